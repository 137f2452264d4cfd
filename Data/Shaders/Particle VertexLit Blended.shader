// Particles lit per vertex, their vertex colour taking the place of the
// material's, with a glow of their own; blended over what is behind by alpha.
Shader "Particle VertexLit Blended" {
Properties {
	_MainTex ("Texture", 2D) = "white" {}
	_Glow ("Glow colour", Color) = (.2,.2,.2,0)
}
SubShader {
	Tags { "Queue" = "Transparent" }
	Cull Off ZWrite Off
	ColorMask RGB
	Blend SrcAlpha OneMinusSrcAlpha
	AlphaTest Greater .001
	BindChannels {
		Bind "Vertex", vertex
		Bind "TexCoord", texcoord
		Bind "Color", color
	}
	Pass {
		Lighting On
		Material { Emission [_Glow] }
		ColorMaterial AmbientAndDiffuse
		SetTexture [_MainTex] { combine primary * texture }
	}
}
}
