// Normal and height maps need per-pixel lighting, which this device lacks: it draws as bumped diffuse.
Shader "Parallax Diffuse" {
Properties {
	_Color ("Main Color", Color) = (1,1,1,1)
	_MainTex ("Base (RGB)", 2D) = "white" {}
	_Parallax ("Height", Range (0.005, 0.08)) = 0.02
	_ParallaxMap ("Heightmap (A)", 2D) = "black" {}
	_BumpMap ("Normalmap", 2D) = "bump" {}
}
Fallback "Bumped Diffuse"
}
