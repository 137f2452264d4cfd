#pragma once
// The fixed-function state block of a pass: blend, depth and raster state as
// the device's interned state objects, and the values that may come from
// properties (alpha reference, material colours, fog), resolved against the
// drawn material's sheet each time the state is applied. Applying it reaches GL
// only for what differs from the device's cache.
#include "External/tintlore/Library/ParserRecords.h"

struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceRasterState;

namespace Tintlore
{
class Program;
class PropertySheet;

enum
{
    kProgramSlots = 3,
};

struct ShaderState
{
    ShaderState();
    ~ShaderState();
    ShaderState(const ShaderState&) = delete;
    ShaderState& operator=(const ShaderState&) = delete;

    void Apply(const PropertySheet* sheet) const;
    // False for a program the device cannot run and for blend factors it lacks.
    bool IsSupported() const;

    const DeviceBlendState* m_BlendState;
    const DeviceDepthState* m_DepthState;
    const DeviceRasterState* m_RasterState;
    FloatOrProperty m_AlphaRef;
    FloatOrProperty m_Shininess;
    bool m_Lighting;
    bool m_AlphaToMask;
    ColorOrProperty m_Color;
    ColorOrProperty m_Diffuse;
    ColorOrProperty m_Ambient;
    ColorOrProperty m_Specular;
    ColorOrProperty m_Emission;
    int m_SeparateSpecular;
    FloatOrProperty m_FogStart;
    FloatOrProperty m_FogEnd;
    FloatOrProperty m_FogDensity;
    ColorOrProperty m_FogColor;
    int m_FogMode; // -1 the scene's fog mode, 0 off
    int m_ColorMaterial;
    // Owned references; slot 1 the vertex program, slot 2 the fragment program.
    Program* m_Programs[kProgramSlots];
    bool m_ProgramUnsupported;
};
} // namespace Tintlore
