// Surface relief from a height map needs per-pixel lighting. This device lights per vertex only, so it draws as "Bumped Diffuse".
Shader "Parallax Diffuse" {
Properties {
	_Color ("Colour", Color) = (1,1,1,1)
	_MainTex ("Texture", 2D) = "white" {}
}
Fallback "Bumped Diffuse"
}
