// The sky as six textures, one square each, drawn behind everything; the
// tint's mid grey leaves the textures as they are.
Shader "skybox" {
Properties {
	_Tint ("Tint", Color) = (.5,.5,.5,.5)
	_Front ("Front (+Z)", 2D) = "white" {}
	_Back ("Back (-Z)", 2D) = "white" {}
	_Left ("Left (+X)", 2D) = "white" {}
	_Right ("Right (-X)", 2D) = "white" {}
	_Top ("Top (+Y)", 2D) = "white" {}
	_Bottom ("Bottom (-Y)", 2D) = "white" {}
}
SubShader {
	Tags { "Queue" = "Background" }
	Cull Off ZWrite Off Fog { Mode Off }
	Color [_Tint]
	Pass { SetTexture [_Front] { combine texture +- primary, texture * primary } }
	Pass { SetTexture [_Back] { combine texture +- primary, texture * primary } }
	Pass { SetTexture [_Left] { combine texture +- primary, texture * primary } }
	Pass { SetTexture [_Right] { combine texture +- primary, texture * primary } }
	Pass { SetTexture [_Top] { combine texture +- primary, texture * primary } }
	Pass { SetTexture [_Bottom] { combine texture +- primary, texture * primary } }
}
}
