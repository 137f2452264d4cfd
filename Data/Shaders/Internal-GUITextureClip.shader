// GUI images inside a clip area: the texture times the vertex colour, with the
// alpha cut by the GUI's clip texture (its coordinates come from the vertex position).
Shader "Hidden/Internal-GUITextureClip" {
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
		SetTexture [_GUIClipTexture] { combine previous, previous * texture alpha }
	}
}
}
