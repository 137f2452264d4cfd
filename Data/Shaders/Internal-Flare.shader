// The lens flares' own material: like FX/Flare, drawn over everything.
Shader "Hidden/Internal-Flare" {
SubShader {
	Tags { "ForceSupported" = "True" "RenderType" = "Overlay" }
	Cull Off Lighting Off ZWrite Off Ztest Always Fog { Mode Off }
	Blend One One
	BindChannels {
		Bind "Vertex", vertex
		Bind "TexCoord", texcoord
		Bind "Color", color
	}
	Pass {
		SetTexture [_FlareTexture] { combine previous * texture }
	}
}
}
