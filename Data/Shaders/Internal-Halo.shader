// Halos: the vertex colour weighted by the global falloff texture, added to
// the screen so that what is already bright does not wash out.
Shader "Hidden/Internal-Halo" {
SubShader {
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
