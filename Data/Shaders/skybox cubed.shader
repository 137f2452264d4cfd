// The sky from one cube map, drawn behind everything, tinted as "skybox" is.
// A device without cube maps cannot draw it, and nothing takes its place.
Shader "skybox cubed" {
Properties {
	_Tint ("Tint", Color) = (.5,.5,.5,.5)
	_SkyCube ("Sky", Cube) = "white" {}
}
SubShader {
	Tags { "Queue" = "Background" }
	Cull Off ZWrite Off Fog { Mode Off }
	Color [_Tint]
	Pass {
		SetTexture [_SkyCube] { combine texture +- primary, texture * primary }
	}
}
Fallback Off
}
