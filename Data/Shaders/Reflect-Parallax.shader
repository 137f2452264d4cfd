// A reflecting surface with relief from a height map. This device lights per vertex only, so it draws as "Reflective/Bumped Diffuse".
Shader "Reflective/Parallax Diffuse" {
Properties {
	_Color ("Colour", Color) = (1,1,1,1)
	_ReflectionTint ("Reflection tint", Color) = (1,1,1,0.5)
	_MainTex ("Texture", 2D) = "white" {}
	_ReflectionCube ("Surroundings", Cube) = "_Skybox" { TexGen CubeReflect }
}
Fallback "Reflective/Bumped Diffuse"
}
