// Lit per vertex with a highlight and a glow, times the texture; pixels whose
// alpha is not above the cut-off are left out. Drawn after the opaque geometry.
Shader "AlphaTest-VertexLit" {
Properties {
	_Color ("Colour", Color) = (1,1,1,1)
	_SpecularColor ("Highlight colour", Color) = (1,1,1,0)
	_EmissiveColor ("Glow colour", Color) = (0,0,0,0)
	_Shine ("Highlight sharpness", Range (0.1, 1)) = 0.7
	_MainTex ("Texture", 2D) = "white" {}
	_AlphaCutoff ("Alpha cut-off", Range (0,1)) = 0.5
}
SubShader {
	Tags { "Queue" = "AlphaTest" }
	AlphaTest Greater [_AlphaCutoff]
	AlphaToMask True
	ColorMask RGB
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
		SetTexture [_MainTex] { Combine texture * primary DOUBLE, texture * primary }
	}
}
}
