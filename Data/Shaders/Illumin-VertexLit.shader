// Vertex lighting plus self-illumination: where the illumination map's alpha
// is high, the main texture shows at full brightness without light.
Shader "Self-Illumin/VertexLit" {
Properties {
	_Color ("Main Color", Color) = (1,1,1,1)
	_SpecularColor ("Specular Color", Color) = (1,1,1,1)
	_Shininess ("Shininess", Range (0.1, 1)) = 0.7
	_MainTex ("Base (RGB)", 2D) = "white" {}
	_Illum ("Illumin (A)", 2D) = "white" {}
	_EmissionLM ("Emission (Lightmapper)", Float) = 0
}
SubShader {
	Tags { "RenderType" = "Opaque" }
	LOD 100
	Pass {
		Tags { "LightMode" = "Vertex" }
		Material {
			Diffuse [_Color]
			Ambient [_Color]
			Shininess [_Shininess]
			Specular [_SpecularColor]
		}
		Lighting On
		SeparateSpecular On
		SetTexture [_Illum] {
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
