// Drawn here as its simpler transparent counterpart (no per-pixel lighting on this device).
Shader "Transparent/Bumped Diffuse" {
Properties {
	_Color ("Main Color", Color) = (1,1,1,1)
	_MainTex ("Base (RGB) Trans (A)", 2D) = "white" {}
	_BumpMap ("Normalmap", 2D) = "bump" {}
}
Fallback "Transparent/Diffuse"
}
