// A flare's pieces: the texture times the vertex colour, added to the screen
// over everything, after the opaque geometry.
Shader "Flare" {
Properties {
	_MainTex ("Texture", 2D) = "black" {}
}
SubShader {
	Tags { "Queue" = "Transparent" }
	Cull Off Lighting Off ZWrite Off ZTest Always Fog { Mode Off }
	Blend One One
	BindChannels {
		Bind "Vertex", vertex
		Bind "TexCoord", texcoord
		Bind "Color", color
	}
	Pass {
		SetTexture [_MainTex] { combine texture * primary, texture }
	}
}
}
