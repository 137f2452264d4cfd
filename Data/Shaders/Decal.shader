// Diffuse lighting times the main texture with a decal texture laid over it by the decal's alpha.
Shader "Decal" {
Properties {
	_Color ("Main Color", Color) = (1,1,1,1)
	_MainTex ("Base (RGB)", 2D) = "white" {}
	_DecalTex ("Decal (RGBA)", 2D) = "black" {}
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
		SetTexture [_MainTex] { Combine texture }
		SetTexture [_DecalTex] { Combine texture lerp (texture) previous }
		SetTexture [_MainTex] { Combine previous * primary DOUBLE, previous * primary }
	}
}
Fallback "Diffuse"
}
