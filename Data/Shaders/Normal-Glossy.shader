// Lit per vertex with a highlight, times the texture.
Shader "Specular" {
Properties {
	_Color ("Colour", Color) = (1,1,1,1)
	_SpecularColor ("Highlight colour", Color) = (0.5,0.5,0.5,1)
	_Shine ("Highlight sharpness", Range (0.01, 1)) = 0.078125
	_MainTex ("Texture", 2D) = "white" {}
}
SubShader {
	Pass {
		Lighting On
		SeparateSpecular On
		Material {
			Diffuse [_Color]
			Ambient [_Color]
			Specular [_SpecularColor]
			Shininess [_Shine]
		}
		SetTexture [_MainTex] {
			constantColor [_Color]
			Combine texture * primary DOUBLE, texture * constant
		}
	}
}
Fallback "VertexLit"
}
