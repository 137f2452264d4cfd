// Glowing sprite quads: the texture times the vertex colour, added to what is
// behind in proportion to alpha; unlit, two-sided, no depth writes.
Shader "Sprites/Additive" {
Properties {
	_MainTex ("Texture", 2D) = "white" {}
}
SubShader {
	Tags { "Queue" = "Transparent" }
	Cull Off Lighting Off ZWrite Off Fog { Mode Off }
	Blend SrcAlpha One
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
