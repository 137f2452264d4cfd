// Lit per vertex, times the texture, then times a second, finer texture at
// double strength, so that its mid grey leaves the surface as it is.
Shader "Diffuse Detail" {
Properties {
	_Color ("Colour", Color) = (1,1,1,1)
	_MainTex ("Texture", 2D) = "white" {}
	_DetailMap ("Fine detail", 2D) = "gray" {}
}
SubShader {
	Pass {
		Lighting On
		Material {
			Diffuse [_Color]
			Ambient [_Color]
		}
		SetTexture [_MainTex] { Combine texture * primary DOUBLE, texture * primary }
		SetTexture [_DetailMap] { Combine previous * texture DOUBLE, previous }
	}
}
Fallback "Diffuse"
}
