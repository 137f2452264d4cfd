// Lit particles: vertex colour as material colour, blended by alpha.
Shader "Particles/VertexLit Blended" {
Properties {
	_MainTex ("Particle Texture", 2D) = "white" {}
	_EmisColor ("Emissive Color", Color) = (.2,.2,.2,0)
}
Category {
	Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" "RenderType" = "Transparent" }
	Blend SrcAlpha OneMinusSrcAlpha
	AlphaTest Greater .001
	ColorMask RGB
	Cull Off ZWrite Off
	BindChannels {
		Bind "Color", color
		Bind "Vertex", vertex
		Bind "TexCoord", texcoord
	}
	SubShader {
		Pass {
		Material { Emission [_EmisColor] }
		ColorMaterial AmbientAndDiffuse
		Lighting On
			SetTexture [_MainTex] { combine primary * texture }
		}
	}
}
}
