// Drawn here as its simpler self-illuminated counterpart (no per-pixel lighting on this device).
Shader "Self-Illumin/Bumped Specular" {
Properties {
	_Color ("Main Color", Color) = (1,1,1,1)
	_SpecularColor ("Specular Color", Color) = (0.5,0.5,0.5,1)
	_Shininess ("Shininess", Range (0.01, 1)) = 0.078125
	_MainTex ("Base (RGB) Gloss (A)", 2D) = "white" {}
	_Illum ("Illumin (A)", 2D) = "white" {}
	_EmissionLM ("Emission (Lightmapper)", Float) = 0
	_BumpMap ("Normalmap", 2D) = "bump" {}
}
Fallback "Self-Illumin/Specular"
}
