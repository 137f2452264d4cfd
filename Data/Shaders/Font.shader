// Text meshes: the text colour, with the glyphs' alpha from the font texture,
// blended over the scene after the opaque geometry.
Shader "Font" {
Properties {
	_MainTex ("Font texture", 2D) = "white" {}
	_Color ("Text colour", Color) = (1,1,1,1)
}
SubShader {
	Tags { "Queue" = "Transparent" }
	Lighting Off Cull Off ZWrite Off Fog { Mode Off }
	Blend SrcAlpha OneMinusSrcAlpha
	Pass {
		Color [_Color]
		SetTexture [_MainTex] { combine primary, texture * primary }
	}
}
}
