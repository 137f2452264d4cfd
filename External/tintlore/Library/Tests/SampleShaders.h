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
    return "Shader \"Default\" {\tSubShader { Tags { \"ForceSupported\" = \"True\" } Pass{ Cull Off "
           "SetTexture[_Dummy] { constantColor (1,0,1,1) combine constant }}}\t \n}";
}

inline const std::vector<std::string>& All()
{
    static const std::vector<std::string> texts = {
        DefaultShader(),

        R"TL(Shader "VertexLit" {
Properties {
	_Color ("Main Color", Color) = (1,1,1,1)
	_SpecularColor ("Specular Color", Color) = (1,1,1,1)
	_Emission ("Emmisive Color", Color) = (0,0,0,0)
	_Shininess ("Shininess", Range (0.01, 1)) = 0.7
	_MainTex ("Base (RGB)", 2D) = "white" {}
}
SubShader {
	LOD 100
	Tags { "RenderType"="Opaque" }
	// Vertex lights
	Pass {
		Tags { "LightMode" = "Vertex" }
		Material {
			Diffuse [_Color]
			Ambient [_Color]
			Shininess [_Shininess]
			Specular [_SpecularColor]
			Emission [_Emission]
		}
		Lighting On
		SeparateSpecular On
		SetTexture [_MainTex] {
			constantColor [_Color]
			Combine texture * primary DOUBLE, texture * constant
		}
	}
	/* Lightmapped, encoded as RGBM */
	Pass {
		Tags { "LightMode" = "VertexLMRGBM" }
		BindChannels {
			Bind "Vertex", vertex
			Bind "texcoord1", texcoord0 // lightmap uses 2nd uv
			Bind "texcoord", texcoord1 // main uses 1st uv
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
Fallback "VertexLit", 1
}
)TL",

        R"TL(Shader "Particles/Alpha Blended" {
Properties {
	_TintColor ("Tint Color", Color) = (0.5,0.5,0.5,0.5)
	_MainTex ("Particle Texture", 2D) = "white" {}
}
Category {
	Tags { "Queue"="Transparent" "IgnoreProjector"="True" "RenderType"="Transparent" }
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
				constantColor [_TintColor]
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

        R"TL(Shader "Transparent/Cutout/VertexLit" {
Properties {
	_Color ("Main Color", Color) = (1,1,1,1)
	_MainTex ("Base (RGB) Trans (A)", 2D) = "white" {}
	_Cutoff ("Alpha cutoff", Range(0,1)) = 0.5
	_Reflect ("Reflection", Cube) = "_Skybox" { TexGen CubeReflect }
}
SubShader {
	Tags {"Queue"="AlphaTest" "IgnoreProjector"="True" "RenderType"="TransparentCutout"}
	LOD 100
	Alphatest Greater [_Cutoff]
	AlphaToMask True
	ColorMask RGB
	Pass {
		Name "BASE"
		Material { Diffuse [_Color] Ambient [_Color] }
		Lighting On
		ColorMaterial AmbientAndDiffuse
		Offset -1, -1
		Blend One One, Zero One
		Fog { Mode Linear Density 0.1 Range 10, 100 }
		SetTexture [_MainTex] { combine texture * primary DOUBLE, texture * primary }
		SetTexture [_Reflect] { combine previous lerp (previous alpha) texture, previous }
	}
	GrabPass { Name "GRAB" "_GrabTexture" }
	UsePass "VertexLit/BASE"
}
Fallback Off
}
)TL",

        R"TL(Shader "Hidden/Compiled Programs" {
Properties {
	_MainTex ("Base", 2D) = "white" {}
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
