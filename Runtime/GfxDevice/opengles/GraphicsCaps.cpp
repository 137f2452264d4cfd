/*
 * Fills a GraphicsCaps record by questioning the current GL context through gGL. The constructor
 * gives values that hold before a context exists, and ProbeGraphicsCaps then overwrites most of
 * them from driver strings, integer limits, the extension list and small trials. The trials create
 * scratch GL objects, look at the result and delete them, because a listed extension does not
 * prove that the feature works. Fields the probe does not write keep their earlier value, so the
 * constructor's defaults still matter afterwards. A context must be current before any function
 * here that calls GL is used.
 */
#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/opengles/GLESDispatch.h"
#include "Runtime/Utilities/LogAssert.h"

// Constructed with the defaults alone; the constructor makes no GL calls, so it needs no context.
GraphicsCaps gGraphicsCaps;

namespace
{

// Can return null, which glGetString does on failure; callers have to handle that.
const char* GetString(GLenum name)
{
    return reinterpret_cast<const char*>(gGL->glGetString(name));
}

// A query the driver does not answer leaves the value as it was.
int GetInteger(GLenum name, int fallback)
{
    GLint value = fallback;
    gGL->glGetIntegerv(name, &value);
    return value;
}

// Each 16-bit format is tried as the colour attachment of a scratch framebuffer
// with a 16-bit depth renderbuffer.
void ProbeRenderTextureFormats(GraphicsCaps& caps)
{
    struct Trial
    {
        int format;
        GLint internalFormat;
        GLenum glFormat;
        GLenum type;
    };
    // The format and type pair asks the driver for 16-bit storage. Internal format and format are
    // equal in each row, as OpenGL ES 1.1 requires.
    static const Trial kTrials[] = {
        {kRTFormatRGB565, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
        {kRTFormatARGB4444, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
        {kRTFormatARGB1555, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
    };
    // Without framebuffer objects nothing can be tried, and the three 16-bit entries keep the
    // values they had, false from the constructor.
    if (!gGL->glGenFramebuffersOES || !gGL->glCheckFramebufferStatusOES)
        return;

    // Both bindings are saved because the trials replace them, and the surface's own framebuffer
    // need not be number 0.
    const GLint oldFramebuffer = GetInteger(GL_FRAMEBUFFER_BINDING_OES, 0);
    const GLint oldRenderbuffer = GetInteger(GL_RENDERBUFFER_BINDING_OES, 0);
    GLuint framebuffer = 0, renderbuffer = 0, texture = 0;
    gGL->glGenFramebuffersOES(1, &framebuffer);
    gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
    gGL->glGenRenderbuffersOES(1, &renderbuffer);
    gGL->glBindRenderbufferOES(GL_RENDERBUFFER_OES, renderbuffer);
    // 8 by 8 like the trial texture: the attachments of an OES framebuffer must have equal
    // dimensions to be complete.
    gGL->glRenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, 8, 8);
    gGL->glGenTextures(1, &texture);

    for (const Trial& trial : kTrials)
    {
        gGL->glEnable(GL_TEXTURE_2D);
        gGL->glBindTexture(GL_TEXTURE_2D, texture);
        // The texture has only level 0, so a filter that needs mipmaps would leave it incomplete.
        gGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // A null pointer allocates the level without uploading pixels. Each pass redefines the
        // same texture in the next format.
        gGL->glTexImage2D(GL_TEXTURE_2D, 0, trial.internalFormat, 8, 8, 0, trial.glFormat, trial.type,
                          nullptr);
        gGL->glFramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, texture,
                                       0);
        gGL->glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES,
                                          renderbuffer);
        caps.supportsRenderTextureFormat[trial.format] =
            gGL->glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES;
        gGL->glBindTexture(GL_TEXTURE_2D, 0);
    }

    // Detached while the scratch framebuffer is still bound, since these calls act on the bound
    // one.
    gGL->glFramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, 0, 0);
    gGL->glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, 0);
    // Rebinding comes before deletion: deleting a bound framebuffer or renderbuffer would reset
    // its binding to 0.
    gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, oldFramebuffer);
    gGL->glDeleteFramebuffersOES(1, &framebuffer);
    gGL->glBindRenderbufferOES(GL_RENDERBUFFER_OES, oldRenderbuffer);
    gGL->glDeleteRenderbuffersOES(1, &renderbuffer);
    gGL->glDeleteTextures(1, &texture);
}

// Some drivers list the extension for OpenGL ES 1.1 contexts without serving
// it there (Mesa 22 answers GL_INVALID_OPERATION and no name): an object must
// really be made before the device relies on it.
bool CanMakeVertexArrayObject()
{
    if (!gGL->glGenVertexArraysOES || !gGL->glDeleteVertexArraysOES)
        return false;
    // Starts at 0, so a call that fails without writing a name is recognised below.
    GLuint vertexArray = 0;
    gGL->glGenVertexArraysOES(1, &vertexArray);
    if (vertexArray == 0)
    {
        // Drains the error the failed attempt raised, so that a later glGetError does not report
        // it as its own.
        while (gGL->glGetError() != GL_NO_ERROR)
        {
        }
        return false;
    }
    gGL->glDeleteVertexArraysOES(1, &vertexArray);
    return true;
}

// Mesa 22 lists DXT1 (and the S3TC formats among its compressed formats) for
// OpenGL ES 1.1 contexts but refuses their uploads there: a format counts only
// when a block of it really uploads.
bool CanUploadCompressed(GLenum internalFormat, int blockBytes)
{
    // Large enough for either block size passed in: 8 bytes for DXT1, 16 for DXT3 and DXT5.
    const UInt8 block[16] = {};
    GLint oldTexture = 0;
    gGL->glGetIntegerv(GL_TEXTURE_BINDING_2D, &oldTexture);
    GLuint texture = 0;
    gGL->glGenTextures(1, &texture);
    gGL->glBindTexture(GL_TEXTURE_2D, texture);
    // Errors left by earlier calls are cleared first, otherwise the check after the upload could
    // blame this format for them.
    while (gGL->glGetError() != GL_NO_ERROR)
    {
    }
    gGL->glCompressedTexImage2D(GL_TEXTURE_2D, 0, internalFormat, 4, 4, 0, blockBytes, block);
    const bool accepted = gGL->glGetError() == GL_NO_ERROR;
    gGL->glBindTexture(GL_TEXTURE_2D, oldTexture);
    gGL->glDeleteTextures(1, &texture);
    return accepted;
}

// Codes not assigned here, such as 0 to 4, keep the constructor's value. The DXT formats need both
// the extension and a successful upload; the && skips the upload when the extension is missing.
// PVRTC, ETC1 and ATC are decided by the extension list alone.
void ProbeTextureFormats(GraphicsCaps& caps)
{
    const bool s3tc = HasGLExtension("GL_EXT_texture_compression_s3tc");
    const bool pvrtc = HasGLExtension("GL_IMG_texture_compression_pvrtc");
    const bool atc =
        HasGLExtension("GL_AMD_compressed_ATC_texture") || HasGLExtension("GL_ATI_texture_compression_atitc");
    // ARGB32, RGB24Alt and Alpha16 are converted on upload.
    caps.supportsTextureFormat[5] = false;
    caps.supportsTextureFormat[8] = false;
    caps.supportsTextureFormat[9] = false;
    caps.supportsTextureFormat[10] = (s3tc || HasGLExtension("GL_EXT_texture_compression_dxt1")) &&
                                     CanUploadCompressed(GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8);
    caps.supportsTextureFormat[11] = s3tc && CanUploadCompressed(0x83F2 /* DXT3 */, 16);
    caps.supportsTextureFormat[12] = s3tc && CanUploadCompressed(0x83F3 /* DXT5 */, 16);
    for (int code = 30; code <= 33; ++code)
        caps.supportsTextureFormat[code] = pvrtc;
    caps.supportsTextureFormat[34] = HasGLExtension("GL_OES_compressed_ETC1_RGB8_texture");
    caps.supportsTextureFormat[35] = atc;
    caps.supportsTextureFormat[36] = atc;
}
} // namespace

GraphicsCaps::GraphicsCaps()
    : shaderCaps(5), maxLights(8), maxAnisoLevel(1), maxProgramTextures(1), maxTexUnits(1),
      maxTextureSize(256), maxCubeMapSize(64), maxRenderTextureSize(128), hasAnisoFilter(false),
      hasMipLevelBias(false), hasMipMaxLevel(false), hasFixedFunction(true), hasRenderingPathFlag(false),
      hasBlendSquare(false), hasSeparateAlphaBlend(false), hasRenderTextureMipMaps(false), hasCubeMap(false),
      has3DTexture(false), npotLevel(0), hasRenderToTexture(false), needsToSwizzleVertexColors(false),
      hasVertexArrayObject(false), hasElementIndexUInt(false), hasRenderTargetDepth24(false), isPowerVR(false)
{
    // Codes 0 to 12 start as supported, 13 to 36 as unsupported.
    for (int code = 0; code < kTextureFormatCount; ++code)
        supportsTextureFormat[code] = code <= 12;
    // The probe never writes kRTFormatDefault, so its true comes from here.
    for (int code = 0; code < kRenderTextureFormatCount; ++code)
        supportsRenderTextureFormat[code] = code == kRTFormatARGB32 || code == kRTFormatDefault;
}

bool FindGLExtension(const char* list, const char* name)
{
    // An empty name must be refused: strstr matches it everywhere and the search would advance by
    // 0 characters, looping forever. The list is null when glGetString fails.
    if (!list || !name || !*name || std::strchr(name, ' '))
        return false;
    const size_t length = std::strlen(name);
    // Resuming after the whole hit skips no valid match, because a word starts after a blank and
    // the name contains none. Looking for GL_EXT_abc in "GL_EXT_abcd GL_EXT_abc", the first hit is
    // followed by d and rejected, the second ends the list and is accepted.
    for (const char* found = std::strstr(list, name); found; found = std::strstr(found + length, name))
    {
        // The comparison with list comes first, so found[-1] is not read before the start of the
        // string.
        const bool startsWord = found == list || found[-1] == ' ';
        const bool endsWord = found[length] == '\0' || found[length] == ' ';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

bool HasGLExtension(const char* name)
{
    // Asked of the current context each time: a list kept from an earlier
    // context would point into memory its driver has released.
    return FindGLExtension(GetString(GL_EXTENSIONS), name);
}

void ProbeGraphicsCaps(GraphicsCaps& caps)
{
    const char* renderer = GetString(GL_RENDERER);
    const char* vendor = GetString(GL_VENDOR);
    const char* version = GetString(GL_VERSION);
    const char* extensions = GetString(GL_EXTENSIONS);

    // The fallbacks also keep a null pointer from reaching std::string.
    caps.rendererString = renderer ? renderer : "OpenGLES";
    caps.vendorString = vendor ? vendor : "POWERVR";
    caps.versionString = version ? version : "MBXlite";
    caps.driverVersionString = caps.versionString;
    ConsolePrintf("Renderer: %s\n", caps.rendererString.c_str());
    ConsolePrintf("Vendor:   %s\n", caps.vendorString.c_str());
    ConsolePrintf("Version:  %s\n", caps.versionString.c_str());
    ConsoleDetailPrintf("%s\n", extensions ? extensions : "glGetString(GL_EXTENSIONS) - failure");

    caps.shaderCaps = 6;
    caps.maxLights = 8;
    caps.hasAnisoFilter = HasGLExtension("GL_EXT_texture_filter_anisotropic");
    caps.maxAnisoLevel = caps.hasAnisoFilter ? GetInteger(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, 1) : 1;

    caps.maxProgramTextures = 0;
    // A driver reporting 10 units gives 8, one reporting 0 gives 1, and one that does not answer
    // gives 2.
    caps.maxTexUnits = std::clamp(GetInteger(GL_MAX_TEXTURE_UNITS, 2), 1, 8);
    caps.maxTextureSize = GetInteger(GL_MAX_TEXTURE_SIZE, 1024);
    caps.maxCubeMapSize = 0;
    caps.maxRenderTextureSize = GetInteger(GL_MAX_RENDERBUFFER_SIZE_OES, 1024);

    caps.hasMipLevelBias = HasGLExtension("GL_EXT_texture_lod_bias");
    caps.hasMipMaxLevel = HasGLExtension("GL_APPLE_texture_max_level");
    caps.hasRenderingPathFlag = false;
    caps.hasBlendSquare = true;
    caps.hasSeparateAlphaBlend = false;
    caps.hasRenderTextureMipMaps = false;
    caps.hasCubeMap = false;
    caps.has3DTexture = false;
    caps.npotLevel = 0;
    // The stronger extensions are tested second, so a context listing both kinds ends at 2.
    if (HasGLExtension("GL_APPLE_texture_2D_limited_npot") || HasGLExtension("GL_IMG_texture_npot"))
        caps.npotLevel = 1;
    if (HasGLExtension("GL_OES_texture_npot") || HasGLExtension("GL_ARB_texture_non_power_of_two"))
        caps.npotLevel = 2;

    caps.hasRenderToTexture = true;
    ProbeTextureFormats(caps);
    caps.supportsRenderTextureFormat[kRTFormatARGB32] = true;
    caps.supportsRenderTextureFormat[kRTFormatDepth] = false;
    caps.supportsRenderTextureFormat[kRTFormatShadowMap] = false;
    caps.supportsRenderTextureFormat[kRTFormatDepthOnly] = false;
    // Runs after the fixed entries and writes just the three 16-bit formats.
    ProbeRenderTextureFormats(caps);

    caps.needsToSwizzleVertexColors = false;
    caps.hasVertexArrayObject = HasGLExtension("GL_OES_vertex_array_object") && CanMakeVertexArrayObject();
    caps.hasElementIndexUInt = HasGLExtension("GL_OES_element_index_uint");
    caps.hasRenderTargetDepth24 = HasGLExtension("GL_OES_depth24");
    // Reads the string stored above, so it has to follow that assignment; the fallback name yields
    // false.
    caps.isPowerVR = caps.rendererString.find("PowerVR") != std::string::npos;
}
