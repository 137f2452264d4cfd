// Vertex lighting times the main texture, plus a reflection cube map weighted
// by the main texture's alpha. Without cube maps the surface draws as VertexLit.
Shader "Reflective/VertexLit" {
Properties {
	_Color ("Main Color", Color) = (1,1,1,1)
	_SpecularColor ("Specular Color", Color) = (1,1,1,1)
	_Shininess ("Shininess", Range (0.03, 1)) = 0.7
	_ReflectColor ("Reflection Color", Color) = (1,1,1,0.5)
	_MainTex ("Base (RGB) RefStrength (A)", 2D) = "white" {}
	_Cube ("Reflection Cubemap", Cube) = "_Skybox" { TexGen CubeReflect }
}
SubShader {
	Tags { "RenderType" = "Opaque" }
	LOD 150
	Pass {
		Name "BASE"
		Tags { "LightMode" = "Vertex" }
		Material {
			Diffuse [_Color]
			Ambient [_Color]
			Shininess [_Shininess]
			Specular [_SpecularColor]
		}
		Lighting On
		SeparateSpecular On
		SetTexture [_MainTex] { Combine texture * primary DOUBLE, texture * primary }
		SetTexture [_Cube] {
			constantColor [_ReflectColor]
			Combine texture * constant + previous, previous
		}
	}
}
Fallback "VertexLit"
}
