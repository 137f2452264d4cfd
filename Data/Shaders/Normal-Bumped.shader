// Surface detail from a normal map needs per-pixel lighting. This device lights per vertex only, so it draws as "Diffuse".
Shader "Bumped Diffuse" {
Properties {
	_Color ("Colour", Color) = (1,1,1,1)
	_MainTex ("Texture", 2D) = "white" {}
}
Fallback "Diffuse"
}
