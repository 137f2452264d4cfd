// Particles that brighten what is behind where they are light and darken it
// where their alpha is high: colour added, alpha taken away.
Shader "Particle AddMultiply" {
Properties {
	_MainTex ("Texture", 2D) = "white" {}
	_Tint ("Tint", Color) = (0.5,0.5,0.5,0.5)
}
SubShader {
	Tags { "Queue" = "Transparent" }
	Cull Off ZWrite Off
	ColorMask RGB
	Lighting Off
	Blend One OneMinusSrcAlpha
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
		SetTexture [_MainTex] { combine texture * previous QUAD, texture * primary alpha }
	}
}
}
