// Surface detail from a normal map needs per-pixel lighting. This device lights per vertex only, so it draws as "Specular".
Shader "Bumped Specular" {
Properties {
	_Color ("Colour", Color) = (1,1,1,1)
	_MainTex ("Texture", 2D) = "white" {}
}
Fallback "Specular"
}
