// Plain GUI blits for scripts: the texture times the vertex colour, blended by alpha.
Shader "Hidden/Internal-GUITextureBlit" {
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
		SetTexture [_MainTex] { combine primary * texture }
	}
}
}
