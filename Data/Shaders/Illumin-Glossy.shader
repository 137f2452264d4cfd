// A glowing surface with a per-pixel highlight. This device lights per vertex only, so it draws as "Illumin-VertexLit".
Shader "Self-Illumin/Specular" {
Properties {
	_Color ("Colour", Color) = (1,1,1,1)
	_MainTex ("Texture", 2D) = "white" {}
	_GlowMask ("Glow mask (alpha)", 2D) = "white" {}
}
Fallback "Illumin-VertexLit"
}
