// Drawn here as its simpler self-illuminated counterpart (no per-pixel lighting on this device).
Shader "Self-Illumin/Bumped Diffuse" {
Properties {
	_Color ("Main Color", Color) = (1,1,1,1)
	_MainTex ("Base (RGB)", 2D) = "white" {}
	_Illum ("Illumin (A)", 2D) = "white" {}
	_EmissionLM ("Emission (Lightmapper)", Float) = 0
	_BumpMap ("Normalmap", 2D) = "bump" {}
}
Fallback "Self-Illumin/Diffuse"
}
