// A glowing surface with detail from a normal map. This device lights per vertex only, so it draws as "Illumin-Diffuse".
Shader "Self-Illumin/Bumped Diffuse" {
Properties {
	_Color ("Colour", Color) = (1,1,1,1)
	_MainTex ("Texture", 2D) = "white" {}
	_GlowMask ("Glow mask (alpha)", 2D) = "white" {}
}
Fallback "Illumin-Diffuse"
}
