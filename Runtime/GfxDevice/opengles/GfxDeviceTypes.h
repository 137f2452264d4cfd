#pragma once
// Codes and state descriptions shared by the graphics device and the code that
// sets state through it (shader passes, renderers, textures). The numbers are
// stored in shader data and must not change.
#include "Runtime/MathTypes/Color.h"
#include "Runtime/MathTypes/Vector4.h"
#include "Runtime/Utilities/BaseTypes.h"

enum CompareFunction
{
    kFuncDisabled = 0,
    kFuncNever,
    kFuncLess,
    kFuncEqual,
    kFuncLEqual,
    kFuncGreater,
    kFuncNotEqual,
    kFuncGEqual,
    kFuncAlways,
    kFuncCount
};

enum BlendMode
{
    kBlendZero = 0,
    kBlendOne,
    kBlendDstColor,
    kBlendSrcColor,
    kBlendOneMinusDstColor,
    kBlendSrcAlpha,
    kBlendOneMinusSrcColor,
    kBlendDstAlpha,
    kBlendOneMinusDstAlpha,
    kBlendSrcAlphaSaturate,
    kBlendOneMinusSrcAlpha,
    kBlendCount
};

enum CullMode
{
    kCullOff = 0,
    kCullFront,
    kCullBack
};

enum FogMode
{
    kFogDisabled = 0,
    kFogLinear,
    kFogExp,
    kFogExp2
};

enum ColorMaterialMode
{
    kColorMatDisabled = 0,
    kColorMatEmission,
    kColorMatAmbientAndDiffuse
};

// Any value other than these two normalises.
enum NormalizationMode
{
    kNormalizationDisabled = 0,
    kNormalizationFull = 1,
    kNormalizationRescale = 2
};

enum TexGenMode
{
    kTexGenDisabled = 0,
    kTexGenSphereMap,
    kTexGenObject,
    kTexGenEyeLinear,
    kTexGenCubeReflect,
    kTexGenCubeNormal
};

enum TextureDimension
{
    kTexDimNone = 0,
    kTexDim1D,
    kTexDim2D,
    kTexDim3D,
    kTexDimCube,
    kTexDimAny
};

enum TextureFilterMode
{
    kTexFilterNearest = 0,
    kTexFilterBilinear,
    kTexFilterTrilinear
};

enum TextureWrapMode
{
    kTexWrapRepeat = 0,
    kTexWrapClamp
};

// Colour write mask bits.
enum
{
    kColorWriteA = 1,
    kColorWriteB = 2,
    kColorWriteG = 4,
    kColorWriteR = 8,
    kColorWriteAll = 15
};

// Clear flags.
enum
{
    kGfxClearColor = 1,
    kGfxClearDepth = 2,
    kGfxClearStencil = 4,
    kGfxClearAll = 7
};

// Two descriptions are the same state when every field is equal.
struct GfxBlendState
{
    int srcBlend = kBlendOne;
    int dstBlend = kBlendZero;
    int srcBlendAlpha = kBlendOne;
    int dstBlendAlpha = kBlendZero;
    int renderTargetWriteMask = kColorWriteAll;
    int alphaTest = kFuncDisabled;
    // Kept but not applied by the OpenGL ES 1.1 device.
    bool alphaToMask = false;

    auto operator<=>(const GfxBlendState&) const = default;
};

struct GfxDepthState
{
    bool depthWrite = true;
    int depthFunc = kFuncLEqual;

    auto operator<=>(const GfxDepthState&) const = default;
};

struct GfxRasterState
{
    int cullMode = kCullBack;
    int depthBias = 0;
    float slopeScaledDepthBias = 0.0f;

    auto operator<=>(const GfxRasterState&) const = default;
};

struct GfxFogParams
{
    int mode = kFogDisabled;
    ColorRGBAf color;
    float start = 0.0f;
    float end = 0.0f;
    float density = 0.0f;
};

// One fixed-function light as the renderers hand it over. A position with
// w = 0 is a directional light whose x, y, z is the direction it travels.
struct GfxVertexLight
{
    Vector4f position;
    Vector4f spotDirection;
    ColorRGBAf color;
    float range = 0.0f; // not read by this device
    float quadAtten = 0.0f;
    // Degrees; -1 for a light that is not a spot.
    float spotAngle = -1.0f;
};
