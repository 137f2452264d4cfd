// GUI text inside a clip area: the text colour times the vertex colour, the
// glyphs' alpha from the font texture, cut by the GUI's clip texture.
Shader "Hidden/Internal-GUITextureClipText" {
Properties {
	_MainTex ("Font texture", 2D) = "white" {}
	_Color ("Text colour", Color) = (1,1,1,1)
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
		SetTexture [_MainTex] {
			constantColor [_Color]
			combine constant * primary, constant * texture alpha
		}
		SetTexture [_GUIClipTexture] { combine previous, previous * texture alpha }
	}
}
}
