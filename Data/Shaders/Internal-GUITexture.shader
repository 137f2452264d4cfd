// GUI images: the texture times the vertex colour at double strength (the
// neutral colour of a GUI image is mid grey), blended by alpha over everything.
Shader "Hidden/Internal-GUITexture" {
Properties {
	_MainTex ("Texture", 2D) = "white" {}
}
SubShader {
	Cull Off Lighting Off ZWrite Off ZTest Always Fog { Mode Off }
	Blend SrcAlpha OneMinusSrcAlpha
	BindChannels {
		Bind "Vertex", vertex
		Bind "TexCoord", texcoord
		Bind "Color", color
	}
	Pass {
		SetTexture [_MainTex] { combine primary * texture DOUBLE, primary * texture DOUBLE }
	}
}
}
