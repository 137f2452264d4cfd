// Drawn here as its simpler transparent counterpart (no per-pixel lighting on this device).
Shader "Transparent/Parallax Diffuse" {
Properties {
	_Color ("Main Color", Color) = (1,1,1,1)
	_MainTex ("Base (RGB) Trans (A)", 2D) = "white" {}
	_Parallax ("Height", Range (0.005, 0.08)) = 0.02
	_ParallaxMap ("Heightmap (A)", 2D) = "black" {}
	_BumpMap ("Normalmap", 2D) = "bump" {}
}
Fallback "Transparent/Bumped Diffuse"
}
