// Particles added to what is behind, fading out where it is already bright.
Shader "Particle AddSmooth" {
Properties {
	_MainTex ("Texture", 2D) = "white" {}
}
SubShader {
	Tags { "Queue" = "Transparent" }
	Cull Off ZWrite Off
	ColorMask RGB
	Lighting Off
	Blend One OneMinusSrcColor
	BindChannels {
		Bind "Vertex", vertex
		Bind "TexCoord", texcoord
		Bind "Color", color
	}
	Pass {
		SetTexture [_MainTex] { combine texture * primary, texture * primary }
		SetTexture [_MainTex] { combine previous * previous alpha, previous }
	}
}
}
