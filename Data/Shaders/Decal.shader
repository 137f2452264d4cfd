// Lit per vertex: the texture with a second one painted over it where the
// second one's alpha says, both times the lighting.
Shader "Decal" {
Properties {
	_Color ("Colour", Color) = (1,1,1,1)
	_MainTex ("Texture", 2D) = "white" {}
	_DecalMap ("Painted over", 2D) = "black" {}
}
SubShader {
	Pass {
		Lighting On
		Material {
			Diffuse [_Color]
			Ambient [_Color]
		}
		SetTexture [_MainTex] { Combine texture }
		SetTexture [_DecalMap] { Combine texture lerp (texture) previous }
		SetTexture [_MainTex] { Combine previous * primary DOUBLE, previous * primary }
	}
}
Fallback "Diffuse"
}
