// Particles whose texture already holds its colour times its alpha, laid over
// what is behind.
Shader "Particle Premultiply Blend" {
Properties {
	_MainTex ("Texture", 2D) = "white" {}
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
		SetTexture [_MainTex] { combine texture * primary }
	}
}
}
