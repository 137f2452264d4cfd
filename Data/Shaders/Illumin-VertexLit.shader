// Lit per vertex, but glowing in its colour where the glow mask's alpha is
// high, times the texture.
Shader "Illumin-VertexLit" {
Properties {
	_Color ("Colour", Color) = (1,1,1,1)
	_SpecularColor ("Highlight colour", Color) = (1,1,1,1)
	_Shine ("Highlight sharpness", Range (0.1, 1)) = 0.7
	_MainTex ("Texture", 2D) = "white" {}
	_GlowMask ("Glow mask (alpha)", 2D) = "white" {}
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
		SetTexture [_GlowMask] {
			constantColor [_Color]
			Combine constant lerp (texture) previous
		}
		SetTexture [_MainTex] {
			constantColor (1,1,1,1)
			Combine texture * previous, constant
		}
	}
}
Fallback "VertexLit"
}
