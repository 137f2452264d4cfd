#pragma once
// The parse records of a Tintlore shader text: plain data, built by the parser
// (ShaderParser.h) and turned into run-time shaders afterwards. A ParserShader
// owns everything below it. Property indices are fast property names
// (FastPropertyName.h), tag names and values are tag IDs (ShaderTags.h).
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "External/tintlore/Library/ChannelAssigns.h"
#include "External/tintlore/Library/ShaderTags.h"

class ShaderErrors;

// A constant, or a property whose value is looked up at draw time (m_Property != -1).
struct FloatOrProperty
{
    float m_Value;
    int m_Property;

    static FloatOrProperty Constant(float value) { return FloatOrProperty{value, -1}; }
    static FloatOrProperty Property(int property) { return FloatOrProperty{0.0f, property}; }
};

// Four components, or one property for the whole colour (m_Property != -1).
struct ColorOrProperty
{
    FloatOrProperty m_Components[4];
    int m_Property;

    static ColorOrProperty Constant(float r, float g, float b, float a);
    static ColorOrProperty Property(int property);
};

namespace Tintlore
{
enum ParserPropertyKind
{
    kParserPropColor = 0,
    kParserPropVector = 1,
    kParserPropFloat = 2,
    kParserPropRange = 3,
    kParserPropTexture = 4,
};

// Texture dimension codes of texture properties and program texture parameters.
enum TextureDimension
{
    kTexDimNone = 0,
    kTexDim1D = 1,
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCube = 4,
    kTexDimAny = 5,
};

// The default of a texture property.
struct ParserTexEnv
{
    std::string m_MatrixName; // empty when none
    std::string m_DefaultTexture;
    int m_Dimension = kTexDimAny;
    int m_TexGen = 0; // 0 none, else 1 SphereMap to 5 CubeNormal
};

struct ParserProperty
{
    std::string m_Name;
    std::string m_Description;
    int m_Kind = kParserPropFloat;
    // Color and Vector: four components; Float: the value; Range: default, minimum, maximum.
    float m_Values[4] = {0, 0, 0, 0};
    ParserTexEnv m_TexEnv; // Texture only
};

// Combiner descriptors: scale in bits 24-31, first operand 16-23, operation
// 8-15, second operand 0-7. Operand byte: source in bits 0-1 (previous, texture,
// constant, primary), bit 2 its alpha, bit 3 one minus it.
enum
{
    kCombinerAlphaBits = 0x00040004, // both operands take their source's alpha
    kCombinerOneMinus = 8,
    kCombinerOpAdd = 2,
    kCombinerOpMultiply = 1,
    kCombinerOpAddSigned = 3,
    kCombinerOpSubtract = 4,
    kCombinerOpDot3 = 6,
    kCombinerOpDot3RGBA = 7,
    kCombinerOpLerp = 0x80,   // + the interpolating source
    kCombinerOpMulAdd = 0xA0, // + the multiplying operand
    kCombinerOpMulAddSigned = 0xC0,
    kCombinerOpMulSubtract = 0xE0,
};

// One SetTexture command of a pass.
struct ParserTextureStage
{
    int m_TextureName = -1;
    int m_MatrixName = -1;
    uint32_t m_ColorCombiner = 0x01010000; // Texture
    uint32_t m_AlphaCombiner = 0x01050004; // Texture Alpha
    ColorOrProperty m_ConstantColor = ColorOrProperty::Constant(0, 0, 0, 0);
    bool m_HasConstantColor = false;
};

// The render state of a block; passes take a complete copy at their end.
struct ParserShaderState
{
    std::string m_Name; // upper case
    int m_DepthCompare;
    int m_AlphaCompare;
    FloatOrProperty m_AlphaRef;
    FloatOrProperty m_Shininess;
    int m_CullMode; // 0 off, 1 front, 2 back
    bool m_DepthWrite;
    bool m_Lighting;
    bool m_AlphaToMask;
    int m_SrcBlend, m_DstBlend, m_SrcBlendAlpha, m_DstBlendAlpha;
    int m_ColorWriteMask; // R 8, G 4, B 2, A 1
    ColorOrProperty m_Color;
    ColorOrProperty m_Diffuse;
    ColorOrProperty m_Ambient;
    ColorOrProperty m_Specular;
    ColorOrProperty m_Emission;
    bool m_SeparateSpecular;
    FloatOrProperty m_FogStart;
    FloatOrProperty m_FogEnd;
    FloatOrProperty m_FogDensity;
    ColorOrProperty m_FogColor;
    int m_FogMode; // -1 the scene's setting
    float m_OffsetFactor;
    float m_OffsetUnits;
    int m_ColorMaterial; // 0 none, 1 Emission, 2 AmbientAndDiffuse
    ChannelAssigns m_Channels;
    TagMap m_Tags;
    int m_LOD;
};

// The defaults every parse starts from; registers the four fog property names.
void InitDefaultShaderState(ParserShaderState& state);

struct ParserValueParam
{
    std::string m_Name;
    int m_Index;
    int m_Dimension; // 1 Float, 4 Vector
};

struct ParserMatrixParam
{
    std::string m_Name;
    int m_Index;
    int m_RowCount;
};

struct ParserTextureParam
{
    std::string m_Name;
    int m_Index;
    int m_Dimension;
};

struct ParserBufferBinding
{
    std::string m_Name;
    int m_Index;
};

struct ParserConstBuffer
{
    std::string m_Name;
    std::vector<ParserMatrixParam> m_MatrixParams;
    std::vector<ParserValueParam> m_ValueParams;
    int m_Size = 0;
};

// One SubProgram variant of a Program block.
struct ParserSubProgram
{
    std::string m_ProgramText;
    ChannelAssigns m_Channels;
    uint32_t m_KeywordMask = 0;
    std::vector<ParserValueParam> m_ValueParams;
    std::vector<ParserMatrixParam> m_MatrixParams;
    std::vector<ParserTextureParam> m_TextureParams;
    std::vector<ParserConstBuffer> m_ConstBuffers;
    std::vector<ParserBufferBinding> m_BufferBindings;
};
typedef std::vector<ParserSubProgram> ParserSubProgramList;

class ParserBasePass
{
public:
    enum Kind
    {
        kPass = 0,
        kUsePass = 1,
        kGrabPass = 2,
    };
    explicit ParserBasePass(Kind kind) : m_Kind(kind) {}
    virtual ~ParserBasePass() = default;
    ParserBasePass(const ParserBasePass&) = delete;
    ParserBasePass& operator=(const ParserBasePass&) = delete;

    const Kind m_Kind;
};

enum
{
    kProgramSlotCount = 3,
    kProgramSlotVertex = 1,   // Program "vp"
    kProgramSlotFragment = 2, // Program "fp"
};

class ParserPass : public ParserBasePass
{
public:
    ParserPass() : ParserBasePass(kPass) {}

    ParserShaderState m_State;
    std::vector<ParserTextureStage> m_Stages;
    // Null or an owned list; slot 0 is never filled by the grammar.
    std::unique_ptr<ParserSubProgramList> m_Programs[kProgramSlotCount];
};

class ParserUsePass : public ParserBasePass
{
public:
    ParserUsePass() : ParserBasePass(kUsePass) {}

    std::string m_Name; // shader name, "/", pass name
};

class ParserGrabPass : public ParserBasePass
{
public:
    ParserGrabPass() : ParserBasePass(kGrabPass) {}

    std::string m_Name;        // upper case
    std::string m_TextureName; // empty: the unnamed grab texture
    TagMap m_Tags;
};

struct ParserSubShader
{
    std::vector<std::unique_ptr<ParserBasePass>> m_Passes;
    TagMap m_Tags;
    int m_LOD = 0;
};

struct ParserShader
{
    std::vector<ParserProperty> m_Properties;
    std::vector<std::unique_ptr<ParserSubShader>> m_SubShaders; // Category nesting flattened
    std::string m_Name;
    std::string m_FallbackName;
    std::vector<std::pair<std::string, std::string>> m_Dependencies;
    bool m_FallbackOff = false;
};

} // namespace Tintlore

// Whether a SubProgram with this header is for another renderer kind. A
// SubProgram without a header (null) is never skipped.
bool ShouldSkipSubProgram(int rendererKind, const char* header);

// Which mesh channel may feed which vertex input in a BindChannels block. An
// invalid pair is reported to the message list (at line 0).
bool IsChannelBindingValid(int source, int target, ShaderErrors& errors);
