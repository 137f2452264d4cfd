// Drawn here as its simpler cutout counterpart (no per-pixel lighting on this device).
Shader "Transparent/Cutout/Diffuse" {
Properties {
	_Color ("Main Color", Color) = (1,1,1,1)
	_MainTex ("Base (RGB) Trans (A)", 2D) = "white" {}
	_Cutoff ("Alpha cutoff", Range (0,1)) = 0.5
}
Fallback "Transparent/Cutout/VertexLit"
}
