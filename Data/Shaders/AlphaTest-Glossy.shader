// Drawn here as its simpler cutout counterpart (no per-pixel lighting on this device).
Shader "Transparent/Cutout/Specular" {
Properties {
	_Color ("Main Color", Color) = (1,1,1,1)
	_SpecularColor ("Specular Color", Color) = (0.5,0.5,0.5,1)
	_Shininess ("Shininess", Range (0.01, 1)) = 0.078125
	_MainTex ("Base (RGB) TransGloss (A)", 2D) = "white" {}
	_Cutoff ("Alpha cutoff", Range (0,1)) = 0.5
}
Fallback "Transparent/Cutout/VertexLit"
}
