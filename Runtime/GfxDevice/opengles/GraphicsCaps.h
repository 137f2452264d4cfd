#pragma once
// The graphics device's capability record, gGraphicsCaps: defaults from program
// start, filled once by ProbeGraphicsCaps with the new context current, just
// before the device is built. Everything GL is asked goes through gGL, so a
// capability profile (GLESCapabilityProfile) can make the probe report another
// device's limits and extensions.
#include <string>

#include "Runtime/Utilities/BaseTypes.h"

enum
{
    kTextureFormatCount = 37,      // TextureFormat codes 0..36
    kRenderTextureFormatCount = 8, // RenderTextureFormat codes 0..7
};

// RenderTextureFormat codes.
enum RenderTextureFormat
{
    kRTFormatARGB32 = 0,
    kRTFormatDepth = 1,
    kRTFormatShadowMap = 2,
    kRTFormatDepthOnly = 3,
    kRTFormatRGB565 = 4,
    kRTFormatARGB4444 = 5,
    kRTFormatARGB1555 = 6,
    kRTFormatDefault = 7,
};

struct GraphicsCaps
{
    GraphicsCaps();

    std::string rendererString;
    std::string vendorString;
    std::string versionString;
    std::string driverVersionString;

    int shaderCaps;
    int maxLights;
    int maxAnisoLevel;
    int maxProgramTextures;
    int maxTexUnits;
    int maxTextureSize;
    int maxCubeMapSize;
    int maxRenderTextureSize;

    bool hasAnisoFilter;
    bool hasMipLevelBias;
    bool hasMipMaxLevel;
    bool hasFixedFunction;
    bool hasRenderingPathFlag;
    bool hasBlendSquare;
    bool hasSeparateAlphaBlend;
    bool hasRenderTextureMipMaps;

    bool supportsTextureFormat[kTextureFormatCount];
    bool supportsRenderTextureFormat[kRenderTextureFormatCount];

    bool hasCubeMap;
    bool has3DTexture;
    // 0 none, 1 restricted, 2 full support of non-power-of-two textures.
    int npotLevel;
    bool hasRenderToTexture;
    bool needsToSwizzleVertexColors;
    bool hasVertexArrayObject;
    // GL_OES_element_index_uint: glDrawElements takes 32-bit indices.
    bool hasElementIndexUInt;
    bool hasRenderTargetDepth24;
    bool isPowerVR;
};

extern GraphicsCaps gGraphicsCaps;

// Fills the record from the current context (see the file comment).
void ProbeGraphicsCaps(GraphicsCaps& caps);

// Whether the current context lists the extension as a whole word. The list is
// fetched once and kept; ProbeGraphicsCaps refreshes it.
bool HasGLExtension(const char* name);
// The matching rule on its own: name non-empty and free of blanks, found at the
// start of the list or after a blank, and followed by a blank or the end.
bool FindGLExtension(const char* list, const char* name);
