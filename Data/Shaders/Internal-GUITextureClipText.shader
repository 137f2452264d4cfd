// Immediate-mode GUI text: the text colour with the glyph texture's alpha,
// cut by the GUI clip texture.
Shader "Hidden/Internal-GUITextureClipText" {
Properties {
	_MainTex ("Texture", 2D) = "white" {}
	_Color ("Text Color", Color) = (1,1,1,1)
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
		SetTexture [_MainTex] {
			constantColor [_Color]
			combine constant * primary, constant * texture alpha
		}
		SetTexture [_GUIClipTexture] { combine previous, previous * texture alpha }
	}
}
}
