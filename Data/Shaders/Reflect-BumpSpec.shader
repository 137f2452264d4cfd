// A reflecting surface with detail from a normal map and a highlight. This device lights per vertex only, so it draws as "Reflective/Specular".
Shader "Reflective/Bumped Specular" {
Properties {
	_Color ("Colour", Color) = (1,1,1,1)
	_ReflectionTint ("Reflection tint", Color) = (1,1,1,0.5)
	_MainTex ("Texture", 2D) = "white" {}
	_ReflectionCube ("Surroundings", Cube) = "_Skybox" { TexGen CubeReflect }
}
Fallback "Reflective/Specular"
}
