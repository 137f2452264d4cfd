// Lens flare elements: the flare texture times the element colour, added to the screen.
Shader "FX/Flare" {
Properties {
	_MainTex ("Particle Texture", 2D) = "black" {}
}
SubShader {
	Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" "RenderType" = "Overlay" }
	Cull Off Lighting Off ZWrite Off Ztest Always Fog { Mode Off }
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
