// Immediate-mode GUI images: the texture times the vertex colour, with the
// alpha cut by the GUI clip texture (published by the GUI with its own
// texture coordinates from the vertex position).
Shader "Hidden/Internal-GUITextureClip" {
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
		SetTexture [_GUIClipTexture] { combine previous, previous * texture alpha }
	}
}
}
