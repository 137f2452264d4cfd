// Lit per vertex with a highlight of its own colour and a glow, times the texture.
Shader "VertexLit" {
Properties {
	_Color ("Colour", Color) = (1,1,1,1)
	_SpecularColor ("Highlight colour", Color) = (1,1,1,1)
	_EmissiveColor ("Glow colour", Color) = (0,0,0,0)
	_Shine ("Highlight sharpness", Range (0.01, 1)) = 0.7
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
			Emission [_EmissiveColor]
		}
		SetTexture [_MainTex] {
			constantColor [_Color]
			Combine texture * primary DOUBLE, texture * constant
		}
	}
}
}
