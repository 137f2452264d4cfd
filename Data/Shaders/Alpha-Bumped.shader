// A see-through surface with detail from a normal map. This device lights per vertex only, so it draws as "Transparent/Diffuse".
Shader "Transparent/Bumped Diffuse" {
Properties {
	_Color ("Colour", Color) = (1,1,1,1)
	_MainTex ("Texture", 2D) = "white" {}
}
Fallback "Transparent/Diffuse"
}
