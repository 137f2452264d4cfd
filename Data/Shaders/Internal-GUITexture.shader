// GUI textures: the texture times the vertex colour at twice its brightness
// (a GUI texture's neutral colour is grey), blended by alpha over everything.
Shader "Hidden/Internal-GUITexture" {
Properties {
	_MainTex ("Texture", 2D) = "white" {}
}
SubShader {
	Tags { "ForceSupported" = "True" "RenderType" = "Overlay" }
	Lighting Off Cull Off ZWrite Off ZTest Always Fog { Mode Off }
	Blend SrcAlpha OneMinusSrcAlpha
	BindChannels {
		Bind "Vertex", vertex
		Bind "Color", color
		Bind "TexCoord", texcoord
	}
	Pass {
		SetTexture [_MainTex] { combine primary * texture DOUBLE, primary * texture DOUBLE }
	}
}
}
