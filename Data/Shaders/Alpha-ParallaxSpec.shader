// A see-through surface with relief from a height map and a highlight. This device lights per vertex only, so it draws as "Transparent/Bumped Specular".
Shader "Transparent/Parallax Specular" {
Properties {
	_Color ("Colour", Color) = (1,1,1,1)
	_MainTex ("Texture", 2D) = "white" {}
}
Fallback "Transparent/Bumped Specular"
}
