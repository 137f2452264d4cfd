// Drawn here as its simpler self-illuminated counterpart (no per-pixel lighting on this device).
Shader "Self-Illumin/Parallax Diffuse" {
Properties {
	_Color ("Main Color", Color) = (1,1,1,1)
	_MainTex ("Base (RGB)", 2D) = "white" {}
	_Parallax ("Height", Range (0.005, 0.08)) = 0.02
	_ParallaxMap ("Heightmap (A)", 2D) = "black" {}
	_Illum ("Illumin (A)", 2D) = "white" {}
	_EmissionLM ("Emission (Lightmapper)", Float) = 0
	_BumpMap ("Normalmap", 2D) = "bump" {}
}
Fallback "Self-Illumin/Bumped Diffuse"
}
