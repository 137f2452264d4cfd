// A see-through surface with a per-pixel highlight. This device lights per vertex only, so it draws as "Transparent/VertexLit".
Shader "Transparent/Specular" {
Properties {
	_Color ("Colour", Color) = (1,1,1,1)
	_MainTex ("Texture", 2D) = "white" {}
}
Fallback "Transparent/VertexLit"
}
