// A cut-out surface lit per pixel. This device lights per vertex only, so it draws as "AlphaTest-VertexLit".
Shader "AlphaTest-Diffuse" {
Properties {
	_Color ("Colour", Color) = (1,1,1,1)
	_MainTex ("Texture", 2D) = "white" {}
	_AlphaCutoff ("Alpha cut-off", Range (0,1)) = 0.5
}
Fallback "AlphaTest-VertexLit"
}
