// Shading sprite quads: what is behind multiplied by the texture times the
// vertex colour; unlit, two-sided, no depth writes.
Shader "Sprites/Multiply" {
Properties {
	_MainTex ("Texture", 2D) = "white" {}
}
SubShader {
	Tags { "Queue" = "Transparent" }
	Cull Off Lighting Off ZWrite Off Fog { Mode Off }
	Blend DstColor Zero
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
