// The lens flares' own material: the global flare texture times the vertex
// colour, added to the screen over everything.
Shader "Hidden/Internal-Flare" {
SubShader {
	Cull Off Lighting Off ZWrite Off ZTest Always Fog { Mode Off }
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
