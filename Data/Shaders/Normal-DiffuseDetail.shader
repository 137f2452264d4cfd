// Diffuse lighting times the main texture, times a detail texture at twice its brightness.
Shader "Diffuse Detail" {
Properties {
	_Color ("Main Color", Color) = (1,1,1,1)
	_MainTex ("Base (RGB)", 2D) = "white" {}
	_Detail ("Detail (RGB)", 2D) = "gray" {}
}
SubShader {
	Tags { "RenderType" = "Opaque" }
	LOD 250
	Pass {
		Tags { "LightMode" = "Vertex" }
		Material {
			Diffuse [_Color]
			Ambient [_Color]
		}
		Lighting On
		SetTexture [_MainTex] { Combine texture * primary DOUBLE, texture * primary }
		SetTexture [_Detail] { Combine previous * texture DOUBLE, previous }
	}
}
Fallback "Diffuse"
}
