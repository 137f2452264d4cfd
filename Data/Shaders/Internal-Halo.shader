// Halos: the vertex colour weighted by the global halo falloff texture, added
// to the screen without washing out what is already bright.
Shader "Hidden/Internal-Halo" {
SubShader {
	Tags { "ForceSupported" = "True" "RenderType" = "Overlay" }
	Cull Off Lighting Off ZWrite Off Fog { Mode Off }
	Blend OneMinusDstColor One
	BindChannels {
		Bind "Vertex", vertex
		Bind "TexCoord", texcoord
		Bind "Color", color
	}
	Pass {
		SetTexture [_HaloFalloff] { combine primary * texture alpha }
	}
}
}
