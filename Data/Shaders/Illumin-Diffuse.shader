// A glowing surface lit per pixel. This device lights per vertex only, so it draws as "Illumin-VertexLit".
Shader "Illumin-Diffuse" {
Properties {
	_Color ("Colour", Color) = (1,1,1,1)
	_MainTex ("Texture", 2D) = "white" {}
	_GlowMask ("Glow mask (alpha)", 2D) = "white" {}
}
Fallback "Illumin-VertexLit"
}
