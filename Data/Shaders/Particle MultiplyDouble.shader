// Particles that darken what is behind below their mid grey and brighten it
// above; where their alpha is low they leave it as it is.
Shader "Particle MultiplyDouble" {
Properties {
	_MainTex ("Texture", 2D) = "white" {}
}
SubShader {
	Tags { "Queue" = "Transparent" }
	Cull Off ZWrite Off
	ColorMask RGB
	Lighting Off
	Blend DstColor SrcColor
	BindChannels {
		Bind "Vertex", vertex
		Bind "TexCoord", texcoord
		Bind "Color", color
	}
	Pass {
		SetTexture [_MainTex] { combine texture * primary }
		SetTexture [_MainTex] {
			constantColor (0.5,0.5,0.5,0.5)
			combine previous lerp (previous) constant
		}
	}
}
}
