// A glowing surface with detail from a normal map and a highlight. This device lights per vertex only, so it draws as "Self-Illumin/Specular".
Shader "Self-Illumin/Bumped Specular" {
Properties {
	_Color ("Colour", Color) = (1,1,1,1)
	_MainTex ("Texture", 2D) = "white" {}
	_GlowMask ("Glow mask (alpha)", 2D) = "white" {}
}
Fallback "Self-Illumin/Specular"
}
