// A glowing surface with relief from a height map and a highlight. This device lights per vertex only, so it draws as "Self-Illumin/Bumped Specular".
Shader "Self-Illumin/Parallax Specular" {
Properties {
	_Color ("Colour", Color) = (1,1,1,1)
	_MainTex ("Texture", 2D) = "white" {}
	_GlowMask ("Glow mask (alpha)", 2D) = "white" {}
}
Fallback "Self-Illumin/Bumped Specular"
}
