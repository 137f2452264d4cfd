// Lit per vertex, times the texture, plus the surroundings from a cube map,
// as strong as the reflection tint says. Without cube maps the surface draws
// as "VertexLit".
Shader "Reflect-VertexLit" {
Properties {
	_Color ("Colour", Color) = (1,1,1,1)
	_SpecularColor ("Highlight colour", Color) = (1,1,1,1)
	_Shine ("Highlight sharpness", Range (0.03, 1)) = 0.7
	_ReflectionTint ("Reflection tint", Color) = (1,1,1,0.5)
	_MainTex ("Texture", 2D) = "white" {}
	_ReflectionCube ("Surroundings", Cube) = "_Skybox" { TexGen CubeReflect }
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
		SetTexture [_MainTex] { Combine texture * primary DOUBLE, texture * primary }
		SetTexture [_ReflectionCube] {
			constantColor [_ReflectionTint]
			Combine texture * constant + previous, previous
		}
	}
}
Fallback "VertexLit"
}
