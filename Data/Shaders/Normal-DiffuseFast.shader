// Lit per vertex, times the texture; the alpha is the texture's alone.
Shader "Legacy Shaders/Diffuse Fast" {
Properties {
	_Color ("Colour", Color) = (1,1,1,1)
	_MainTex ("Texture", 2D) = "white" {}
}
SubShader {
	Pass {
		Lighting On
		Material {
			Diffuse [_Color]
			Ambient [_Color]
		}
		SetTexture [_MainTex] { Combine texture * primary DOUBLE, texture }
	}
}
Fallback "VertexLit"
}
