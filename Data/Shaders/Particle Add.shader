// Particles added to what is behind: the texture times the vertex colour and the
// tint, the tint's mid grey leaving both as they are.
Shader "Particle Add" {
Properties {
	_MainTex ("Texture", 2D) = "white" {}
	_Tint ("Tint", Color) = (0.5,0.5,0.5,0.5)
}
SubShader {
	Tags { "Queue" = "Transparent" }
	Cull Off ZWrite Off
	ColorMask RGB
	Lighting Off
	Blend SrcAlpha One
	AlphaTest Greater .01
	BindChannels {
		Bind "Vertex", vertex
		Bind "TexCoord", texcoord
		Bind "Color", color
	}
	Pass {
		SetTexture [_MainTex] {
			constantColor [_Tint]
			combine constant * primary
		}
		SetTexture [_MainTex] { combine texture * previous DOUBLE }
	}
}
}
