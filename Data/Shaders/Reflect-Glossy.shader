// A reflecting surface with a per-pixel highlight. This device lights per vertex only, so it draws as "Reflect-VertexLit".
Shader "Reflective/Specular" {
Properties {
	_Color ("Colour", Color) = (1,1,1,1)
	_ReflectionTint ("Reflection tint", Color) = (1,1,1,0.5)
	_MainTex ("Texture", 2D) = "white" {}
	_ReflectionCube ("Surroundings", Cube) = "_Skybox" { TexGen CubeReflect }
}
Fallback "Reflect-VertexLit"
}
