// GUI images copied as they are: the texture times the vertex colour, blended
// by alpha over everything.
Shader "Hidden/Internal-GUITextureBlit" {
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
		SetTexture [_MainTex] { combine primary * texture }
	}
}
}
