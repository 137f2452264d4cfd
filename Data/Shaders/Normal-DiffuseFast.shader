// The cheapest lit shader: diffuse lighting times the main texture, no colour in the alpha.
Shader "Legacy Shaders/Diffuse Fast" {
Properties {
	_Color ("Main Color", Color) = (1,1,1,1)
	_MainTex ("Base (RGB)", 2D) = "white" {}
}
SubShader {
	Tags { "RenderType" = "Opaque" }
	LOD 150
	Pass {
		Tags { "LightMode" = "Vertex" }
		Material {
			Diffuse [_Color]
			Ambient [_Color]
		}
		Lighting On
		SetTexture [_MainTex] { Combine texture * primary DOUBLE, texture }
	}
}
Fallback "VertexLit"
}
