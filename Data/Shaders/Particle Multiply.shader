// Particles that darken what is behind by their colour; where their alpha is
// low they leave it as it is.
Shader "Particle Multiply" {
Properties {
	_MainTex ("Texture", 2D) = "white" {}
}
SubShader {
	Tags { "Queue" = "Transparent" }
	Cull Off ZWrite Off
	ColorMask RGB
	Lighting Off
	Blend Zero SrcColor
	BindChannels {
		Bind "Vertex", vertex
		Bind "TexCoord", texcoord
		Bind "Color", color
	}
	Pass {
		SetTexture [_MainTex] { combine texture * primary }
		SetTexture [_MainTex] {
			constantColor (1,1,1,1)
			combine previous lerp (previous) constant
		}
	}
}
}
