/*
 * Hands out complete shader texts as plain strings: DefaultShader returns one literal, and All
 * puts it first in a list followed by longer texts. Those mix letter case, both comment styles and
 * strings that span lines. The parser test expects each entry to parse without messages for
 * renderer kind 7, so a new entry has to meet that too. The fuzz test picks its starting texts by
 * index, which makes the order and number of entries part of its repeatable run.
 */
#pragma once
// Realistic Tintlore texts of the kinds the game ships: fixed-function passes
// with materials, blending, texture stages and channel bindings, and compiled
// program blocks. Shared by the parser tests, the fuzz test and the benchmark.
#include <string>
#include <vector>

namespace SampleShaders
{
// The engine's built-in default shader, byte for byte.
inline const char* DefaultShader()
{
    // The parser test checks the tags, pass and stage this text gives, so the two change together.
    // Adjoining literals join with nothing between them, which is why the first one ends in a
    // space after Off.
    return "Shader \"Default\" {\tSubShader { Tags { \"ForceSupported\" = \"True\" } Pass{ Cull Off "
           "SetTexture[_Dummy] { constantColor (1,0,1,1) combine constant }}}\t \n}";
}

// Returns a reference to one vector that is built on the first call, so callers can hold on to it;
// the fuzz test does so for its whole run. As the function is inline, the source files of a
// program that include this header share the same vector.
inline const std::vector<std::string>& All()
{
    static const std::vector<std::string> texts = {
        DefaultShader(),

        R"TL(Shader "Samples/Lit" {
Properties {
	_Color ("Colour", Color) = (1,1,1,1)
	_SpecularColor ("Highlight colour", Color) = (1,1,1,1)
	_Glow ("Glow colour", Color) = (0,0,0,0)
	_Shine ("Highlight sharpness", Range (0.01, 1)) = 0.7
	_MainTex ("Texture", 2D) = "white" {}
}
SubShader {
	LOD 100
	Tags { "Kind"="Solid" }
	// lit per vertex
	Pass {
		Tags { "LightMode" = "Vertex" }
		Material {
			Diffuse [_Color]
			Ambient [_Color]
			Shininess [_Shine]
			Specular [_SpecularColor]
			Emission [_Glow]
		}
		Lighting On
		SeparateSpecular On
		SetTexture [_MainTex] {
			constantColor [_Color]
			Combine texture * primary DOUBLE, texture * constant
		}
	}
	/* light from a light map instead */
	Pass {
		Tags { "LightMode" = "VertexLMRGBM" }
		BindChannels {
			Bind "Vertex", vertex
			Bind "texcoord1", texcoord0 // the light map has the second coordinates
			Bind "texcoord", texcoord1 // the texture the first
		}
		SetTexture [zorva_Lightmap] {
			matrix [zorva_LightmapMatrix]
			combine texture * texture alpha DOUBLE
		}
		SetTexture [_MainTex] {
			constantColor [_Color]
			combine texture * previous QUAD, texture * constant
		}
	}
}
Fallback "Samples/Plain", 1
}
)TL",

        R"TL(Shader "Samples/Sparks" {
Properties {
	_Tint ("Tint", Color) = (0.5,0.5,0.5,0.5)
	_MainTex ("Texture", 2D) = "white" {}
}
Category {
	Tags { "Queue"="Transparent" "Kind"="Sparks" }
	Blend SrcAlpha OneMinusSrcAlpha
	AlphaTest Greater .01
	ColorMask RGB
	Cull Off Lighting Off ZWrite Off Fog { Color (0,0,0,0) }
	BindChannels {
		Bind "Color", color
		Bind "Vertex", vertex
		Bind "TexCoord", texcoord
	}
	SubShader {
		Pass {
			SetTexture [_MainTex] {
				constantColor [_Tint]
				combine constant * primary
			}
			SetTexture [_MainTex] {
				combine texture * previous DOUBLE
			}
		}
	}
	SubShader {
		Pass {
			SetTexture [_MainTex] {
				combine texture * primary
			}
		}
	}
}
}
)TL",

        R"TL(Shader "Samples/Cut Out" {
Properties {
	_Color ("Colour", Color) = (1,1,1,1)
	_MainTex ("Texture", 2D) = "white" {}
	_AlphaCutoff ("Alpha cut-off", Range(0,1)) = 0.5
	_Surroundings ("Surroundings", Cube) = "_Skybox" { TexGen CubeReflect }
}
SubShader {
	Tags {"Queue"="AlphaTest" "Kind"="CutOut"}
	LOD 100
	Alphatest Greater [_AlphaCutoff]
	AlphaToMask True
	ColorMask RGB
	Pass {
		Name "FIRST"
		Material { Diffuse [_Color] Ambient [_Color] }
		Lighting On
		ColorMaterial AmbientAndDiffuse
		Offset -1, -1
		Blend One One, Zero One
		Fog { Mode Linear Density 0.1 Range 10, 100 }
		SetTexture [_MainTex] { combine texture * primary DOUBLE, texture * primary }
		SetTexture [_Surroundings] { combine previous lerp (previous alpha) texture, previous }
	}
	GrabPass { Name "GRAB" "_GrabTexture" }
	UsePass "Samples/Lit/FIRST"
}
Fallback Off
}
)TL",

        R"TL(Shader "Hidden/Compiled Programs" {
Properties {
	_MainTex ("Texture", 2D) = "white" {}
	_Params ("Params", Vector) = (1, 0.5, 0.25, 0)
	_Strength ("Strength", Float) = 2
}
SubShader {
	Tags { "Queue" = "Overlay" }
	Pass {
		ZTest Always Cull Off ZWrite Off
		Fog { Mode off }
		Program "vp" {
			SubProgram "opengl " {
				Keywords { "LIGHTMAP_OFF" "SHADOWS_OFF" }
				Bind "vertex" Vertex
				Bind "texcoord" TexCoord0
				Vector 5 [_Params]
				Matrix 9 [_Object2World] 3
"!!ARBvp1.0
PARAM c[13] = { program.local[0..4], state.matrix.mvp };
MOV result.texcoord[0].xy, vertex.texcoord[0];
END
# 5 instructions, 0 R-regs
"
			}
			SubProgram "gles " {
				Keywords { "LIGHTMAP_ON" "SHADOWS_OFF" }
"!!GLES
#ifdef VERTEX
varying mediump vec2 xlv_TEXCOORD0;
void main () { gl_Position = gl_Vertex; }
#endif
"
			}
		}
		Program "fp" {
			SubProgram "opengl " {
				Float 0 [_Strength]
				SetTexture 0 [_MainTex] 2D
"!!ARBfp1.0
TEX result.color, fragment.texcoord[0], texture[0], 2D;
END
"
			}
			SubProgram "d3d11 " {
				ConstBuffer "$Globals" 32
				Vector 16 [_Params]
				BindCB "$Globals" 0
				SetTexture [_MainTex] 2D
"ps_4_0
eefiecedabcd
"
			}
		}
	}
}
Fallback Off
}
)TL",
    };
    return texts;
}
} // namespace SampleShaders
