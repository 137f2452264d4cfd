// A cut-out surface with detail from a normal map. This device lights per vertex only, so it draws as "AlphaTest-Diffuse".
Shader "AlphaTest-Bumped" {
Properties {
	_Color ("Colour", Color) = (1,1,1,1)
	_MainTex ("Texture", 2D) = "white" {}
	_AlphaCutoff ("Alpha cut-off", Range (0,1)) = 0.5
}
Fallback "AlphaTest-Diffuse"
}
