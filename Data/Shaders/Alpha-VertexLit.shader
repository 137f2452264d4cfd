// Lit per vertex with a highlight and a glow, times the texture, blended over
// what is behind by the texture's and the colour's alpha; drawn after the
// opaque geometry without writing depth.
Shader "Transparent/VertexLit" {
Properties {
	_Color ("Colour", Color) = (1,1,1,1)
	_SpecularColor ("Highlight colour", Color) = (1,1,1,0)
	_EmissiveColor ("Glow colour", Color) = (0,0,0,0)
	_Shine ("Highlight sharpness", Range (0.1, 1)) = 0.7
	_MainTex ("Texture", 2D) = "white" {}
}
SubShader {
	Tags { "Queue" = "Transparent" }
	ZWrite Off
	ColorMask RGB
	Blend SrcAlpha OneMinusSrcAlpha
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
