// Sprite quads and bitmap text: the texture times the vertex colour, blended
// over what is behind by alpha; unlit, two-sided, no depth writes.
Shader "Sprites/Tinted" {
Properties {
	_MainTex ("Texture", 2D) = "white" {}
}
SubShader {
	Tags { "Queue" = "Transparent" }
	Cull Off Lighting Off ZWrite Off Fog { Mode Off }
	Blend SrcAlpha OneMinusSrcAlpha
	BindChannels {
		Bind "Vertex", vertex
		Bind "TexCoord", texcoord
		Bind "Color", color
	}
	Pass {
		SetTexture [_MainTex] { combine texture * primary }
	}
}
}
