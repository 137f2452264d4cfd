// A see-through surface lit per pixel. This device lights per vertex only, so it draws as "Transparent/VertexLit".
Shader "Transparent/Diffuse" {
Properties {
	_Color ("Colour", Color) = (1,1,1,1)
	_MainTex ("Texture", 2D) = "white" {}
}
Fallback "Transparent/VertexLit"
}
