// A see-through surface with relief from a height map. This device lights per vertex only, so it draws as "Transparent/Bumped Diffuse".
Shader "Transparent/Parallax Diffuse" {
Properties {
	_Color ("Colour", Color) = (1,1,1,1)
	_MainTex ("Texture", 2D) = "white" {}
}
Fallback "Transparent/Bumped Diffuse"
}
