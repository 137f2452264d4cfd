// Lit per vertex, times the texture; the alpha is the texture's times the colour's.
Shader "Diffuse" {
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
		SetTexture [_MainTex] {
			constantColor [_Color]
			Combine texture * primary DOUBLE, texture * constant
		}
	}
}
Fallback "VertexLit"
}
