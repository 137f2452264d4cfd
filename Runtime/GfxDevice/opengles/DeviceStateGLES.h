/*
 * Gathers the values the device compares against before it calls GL, together with the caches and
 * scratch data that live as long as the device. Scalar fields mirror single GL settings, while the
 * arrays hold one record per texture unit and per light. Blend, depth and raster states are stored
 * once per description and referred to by pointer. The immediate-mode block keeps vertices in
 * client memory in the layout that GL reads.
 */
#pragma once
// The device's record of the GL state it last sent (private to the device's
// sources). -1 and the negative floats mean "unknown": the next set reaches GL.
#include <atomic>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/opengles/GfxDeviceTypes.h"
#include "Runtime/MathTypes/Matrix4x4.h"
#include "Runtime/MathTypes/Vector3.h"

class DynamicGLESVBO;
class TextureCombinersGLES;
namespace Tintlore
{
class PropertySheet;
}

enum
{
    // Sizes both the unit records and the texture coordinates of an immediate vertex. Raising it
    // to 9 makes the vertex 100 bytes, which the assertion below rejects until the stride is
    // changed too.
    kMaxSupportedTextureUnitsGLES = 8,
    kMaxSupportedLightsGLES = 8,
    kImmediateQuadCount = 256,
};

struct DeviceBlendState
{
    GfxBlendState desc;
    unsigned alphaFunc; // GL comparison of the alpha test
};

struct DeviceDepthState
{
    GfxDepthState desc;
    unsigned depthFunc;
};

struct DeviceRasterState
{
    GfxRasterState desc;
};

struct TextureUnitStateGLES
{
    int texID = -1;
    UInt32 combColor = 0xFFFFFFFF;
    UInt32 combAlpha = 0xFFFFFFFF;
    int texGen = -1;
    Matrix4x4f matrix;
    float bias = 1000000.0f;
    bool identityMatrix = true;
    bool glMatrixIsIdentity = false;
    bool textureEnabled = false;
    bool texGenPositions = false;
    bool texGenNormals = false;
};

struct LightStateGLES
{
    int enabled = -1;
    float quadAtten = -1.0f;
    float spotAngle = -1000.0f;
};

// One vertex of immediate mode, as the client arrays read it (92 bytes).
struct ImmediateVertexGLES
{
    Vector3f vertex;
    Vector3f normal;
    UInt8 color[4];
    // Coordinates start at byte 28 (12 + 12 + 4), so unit 2 is at 28 + 2 x 8 = 44.
    float texCoords[kMaxSupportedTextureUnitsGLES][2];
};
static_assert(sizeof(ImmediateVertexGLES) == 92, "immediate vertices are read with stride 92");

struct ImmediateModeGLES
{
    std::vector<ImmediateVertexGLES> vertices;
    ImmediateVertexGLES current = {};
    int mode = 0;
    // Room for 1,536 indices. The array has no initialiser and must be filled before it is read.
    UInt16 quadIndices[kImmediateQuadCount * 6];
};

struct DeviceStateGLES
{
    DeviceStateGLES();
    ~DeviceStateGLES();
    // Back to "unknown" (no GL calls; the device makes those).
    void Invalidate();

    UInt32 renderTextureFramebuffer = 0;

    // Fields without an initialiser here rely on the constructor for their first value; a new one
    // must be set there.
    int depthFunc;
    int depthWrite;
    int blending;
    int srcBlend, dstBlend, srcBlendAlpha, dstBlendAlpha;
    int alphaFunc;
    float alphaValue;
    int culling;
    bool appBackfaceMode = false;
    int normalization;
    int scissor;
    int lighting;

    ColorRGBAf matDiffuse, matAmbient, matSpecular, matEmissive, ambient;
    float matShininess;
    int colorMaterial;

    float offsetFactor, offsetUnits;
    int colorWriteMask;
    ColorRGBAf color;

    TextureUnitStateGLES textures[kMaxSupportedTextureUnitsGLES];
    int activeTextureUnit;
    UInt32 texGenPositionMask = 0;
    UInt32 texGenNormalMask = 0;

    LightStateGLES lights[kMaxSupportedLightsGLES];

    DynamicGLESVBO* dynamicVBO = nullptr;

    int viewport[4] = {};
    int scissorRect[4] = {};

    const TextureCombinersGLES* lastTextureCombiners = nullptr;
    const Tintlore::PropertySheet* lastTextureSheet = nullptr;

    // Descriptions that compare equivalent share one entry, so the ordering of the key type has to
    // cover every field that matters.
    std::map<GfxBlendState, DeviceBlendState> blendStates;
    std::map<GfxDepthState, DeviceDepthState> depthStates;
    std::map<GfxRasterState, DeviceRasterState> rasterStates;
    // Adding to a std::map does not move its entries, so a pointer to one stays valid until that
    // entry is erased.
    const DeviceBlendState* currentBlendState = nullptr;
    const DeviceDepthState* currentDepthState = nullptr;
    const DeviceRasterState* currentRasterState = nullptr;

    ImmediateModeGLES immediate;

    Matrix4x4f viewMatrix, worldMatrix, projectionMatrix;
};

// GL comparison for a CompareFunction code.
unsigned GetGLCompareFunction(int function);
