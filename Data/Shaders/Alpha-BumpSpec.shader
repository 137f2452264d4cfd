// A see-through surface with detail from a normal map and a highlight. This device lights per vertex only, so it draws as "Transparent/Specular".
Shader "Transparent/Bumped Specular" {
Properties {
	_Color ("Colour", Color) = (1,1,1,1)
	_MainTex ("Texture", 2D) = "white" {}
}
Fallback "Transparent/Specular"
}
