// A skybox from one cube map, tinted. Devices without cube maps cannot draw it.
Shader "RenderFX/Skybox Cubed" {
Properties {
	_Tint ("Tint Color", Color) = (.5,.5,.5,.5)
	_Tex ("Cubemap", Cube) = "white" {}
}
SubShader {
	Tags { "Queue" = "Background" "RenderType" = "Background" }
	Cull Off ZWrite Off Fog { Mode Off }
	Color [_Tint]
	Pass {
		SetTexture [_Tex] { combine texture +- primary, texture * primary }
	}
}
Fallback Off
}
