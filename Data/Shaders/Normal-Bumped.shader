// Normal and height maps need per-pixel lighting, which this device lacks: it draws as diffuse.
Shader "Bumped Diffuse" {
Properties {
	_Color ("Main Color", Color) = (1,1,1,1)
	_MainTex ("Base (RGB)", 2D) = "white" {}
	_BumpMap ("Normalmap", 2D) = "bump" {}
}
Fallback "Diffuse"
}
