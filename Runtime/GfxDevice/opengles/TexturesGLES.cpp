// Texture upload of GfxDeviceGLES: maps engine texture formats to GL ES,
// converts the formats GL ES cannot take, decodes compressed formats the GPU
// lacks (with a warning) and uploads every mip level. Levels left out at the
// top (master texture limit, or larger than the GPU allows) shift the rest
// down, so the first uploaded level is always GL level 0 and the chain stays
// complete.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/opengles/GLESDispatch.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/TextureDecoders.h"
#include "Runtime/Utilities/LogAssert.h"

#ifndef GL_COMPRESSED_RGBA_S3TC_DXT3_EXT
#define GL_COMPRESSED_RGBA_S3TC_DXT3_EXT 0x83F2
#endif
#ifndef GL_COMPRESSED_RGBA_S3TC_DXT5_EXT
#define GL_COMPRESSED_RGBA_S3TC_DXT5_EXT 0x83F3
#endif

namespace
{
// One row per engine format, looked up by format number, so the order of the table matters.
// Uncompressed rows repeat the same value in internalFormat and format because GL ES requires them
// to match; compressed rows hold -1 in format and type, which glCompressedTexImage2D does not
// take.
struct GLFormatRow
{
    GLint internalFormat; // above 0: GL can take the format itself
    GLint format;
    GLint type;
    int fallback; // what the format becomes when GL cannot take it; 0 decodes to RGBA32
};

// clang-format off
const GLFormatRow kFormatTable[kTextureFormatCount] = {
    {0, 0, 0, 0},
    {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 0},                  // 1 Alpha8
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 0},           // 2 ARGB4444 (nibbles rotated on upload)
    {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 0},                      // 3 RGB24
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 0},                    // 4 RGBA32
    {-1, -1, -1, kTexFormatRGBA32},                             // 5 ARGB32
    {0, 0, 0, kTexFormatRGBA32},                                // 6 ARGBFloat
    {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 0},               // 7 RGB565
    {-1, -1, -1, kTexFormatRGB24},                              // 8 RGB24Alt
    {-1, -1, -1, kTexFormatAlpha8},                             // 9 Alpha16
    {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, -1, -1, 0},               // 10 DXT1
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, -1, -1, 0},              // 11 DXT3
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, -1, -1, 0},              // 12 DXT5
    {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},     // 13 - 16 tiled
    {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},     // 17 - 20 tiled
    {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
    {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},     // 21 - 29 unused
    {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, -1, -1, 0},            // 30 PVRTC_RGB2
    {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, -1, -1, 0},           // 31 PVRTC_RGBA2
    {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, -1, -1, 0},            // 32 PVRTC_RGB4
    {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, -1, -1, 0},           // 33 PVRTC_RGBA4
    {GL_ETC1_RGB8_OES, -1, -1, 0},                              // 34 ETC_RGB4
    {-1, -1, -1, 0},                                            // 35 ATC_RGB4
    {-1, -1, -1, 0},                                            // 36 ATC_RGBA8
};
// clang-format on

const GLFormatRow& FormatRow(int format)
{
    // An unknown format reads row 0, which has no GL format and a fallback of 0, so
    // ChooseUploadFormat turns it into RGBA32.
    return kFormatTable[format >= 0 && format < kTextureFormatCount ? format : 0];
}

// How a level travels: as it is, converted by ConvertLevel when format differs from the source, or
// decoded by DecodeLevel. compressedUpload and decompress are never both set.
struct UploadFormat
{
    int format;
    bool compressedUpload;
    bool decompress;
};

void WarnDecompressing(int format)
{
    if (IsPVRTCFormat(format))
        ConsolePrintf("WARNING: PVRTC texture format is not supported, decompressing texture\n");
    else if (format >= kTexFormatDXT1 && format <= kTexFormatDXT5)
        ConsolePrintf("WARNING: DXT texture format is not supported, decompressing texture\n");
    else if (format == kTexFormatETC_RGB4)
        ConsolePrintf("WARNING: ETC texture format is not supported, decompressing texture\n");
    else if (format == kTexFormatATC_RGB4 || format == kTexFormatATC_RGBA8)
        ConsolePrintf("WARNING: ATC texture format is not supported, decompressing texture\n");
}

// Picks the format GL receives. ARGB32 has no GL format of its own and becomes RGBA32 by
// conversion; Alpha16 becomes Alpha8; DXT1 on a GPU without it is marked for decoding and becomes
// RGBA32.
UploadFormat ChooseUploadFormat(int format)
{
    UploadFormat choice = {format, IsCompressedTextureFormat(format), false};
    const bool supported =
        format >= 0 && format < kTextureFormatCount && gGraphicsCaps.supportsTextureFormat[format];
    // The table says whether GL has a name for the format, the caps whether this GPU takes it;
    // both must hold to send the pixels unchanged.
    if (FormatRow(format).internalFormat > 0 && supported)
        return choice;
    if (choice.compressedUpload)
    {
        choice.decompress = true;
        choice.compressedUpload = false;
        WarnDecompressing(format);
    }
    const int fallback = FormatRow(format).fallback;
    choice.format = fallback == 0 ? kTexFormatRGBA32 : fallback;
    return choice;
}

// The scratch buffer is value-initialised, so a conversion that refuses its
// input (float pixels) uploads zeros, never stale memory.
void ConvertLevel(const UInt8* source, int width, int height, int sourceFormat, int uploadFormat,
                  std::vector<UInt8>& scratch)
{
    // Widened before multiplying, so the product is computed in size_t rather than int.
    const size_t pixels = static_cast<size_t>(width) * height;
    // At least one byte per pixel is reserved, even if the format reports no size. Reusing the
    // caller's vector lets the smaller mip levels keep the first level's allocation.
    scratch.assign(pixels * std::max(GetBytesFromTextureFormat(uploadFormat), 1), 0);
    if (sourceFormat == kTexFormatAlpha16 && uploadFormat == kTexFormatAlpha8)
    {
        // One 16-bit channel, little-endian: keep its high byte.
        for (size_t i = 0; i < pixels; ++i)
            scratch[i] = source[i * 2 + 1];
        return;
    }
    if (sourceFormat == kTexFormatARGB4444 && uploadFormat == kTexFormatARGB4444)
    {
        // GL reads R, G, B, A from the high nibble down.
        for (size_t i = 0; i < pixels; ++i)
        {
            UInt16 value;
            std::memcpy(&value, source + i * 2, 2);
            // Rotates left by one nibble, moving alpha from the top to the bottom: 0xF123 becomes
            // 0x123F. The cast drops the bits shifted above 16.
            value = static_cast<UInt16>(value << 4 | value >> 12);
            std::memcpy(&scratch[i * 2], &value, 2);
        }
        return;
    }
    const int sourceBytes = GetBytesFromTextureFormat(sourceFormat);
    // Rows are packed without padding on both sides, which matches the unpack alignment of 1 set
    // before upload. The const_cast only satisfies the constructor; the source is just read.
    const ImageReference from(width, height, width * sourceBytes, sourceFormat, const_cast<UInt8*>(source));
    ImageReference to(width, height, width * GetBytesFromTextureFormat(uploadFormat), uploadFormat,
                      scratch.data());
    to.BlitImage(from, kImageBlitCopy);
}

// Decodes one level into RGBA32 rows of width pixels.
void DecodeLevel(const UInt8* source, int width, int height, int format, std::vector<UInt8>& scratch)
{
    // The decoder writes whole blocks, so both sides are rounded up to a multiple of 4, with 4 as
    // the minimum: a width of 6 gives a pitch of 8, and a 2x2 level decodes into 4x4 pixels.
    const int pitch = (std::max(width, 4) + 3) & ~3;
    const int rows = (std::max(height, 4) + 3) & ~3;
    scratch.assign(static_cast<size_t>(pitch) * rows * 4, 0);
    DecodeCompressedImage(format, width, height, source, pitch, rows, scratch.data());
    // Closes the gap between pitch and width, as GL reads tight rows. At width 6 and pitch 8, row
    // 1 moves from byte 32 to byte 24; the ranges overlap, hence memmove, and going upward never
    // overwrites a row still to be moved. Row 0 is already in place.
    for (int y = 1; y < height && pitch != width; ++y)
        std::memmove(&scratch[static_cast<size_t>(y) * width * 4],
                     &scratch[static_cast<size_t>(y) * pitch * 4], static_cast<size_t>(width) * 4);
}

// Whole part of the base-2 logarithm: 1024 gives 10, the level at which a 1024-pixel side reaches
// 1. Sizes of 1 or less give 0.
int HighestLevelFor(int maxTextureSize)
{
    int level = 0;
    while ((maxTextureSize >> (level + 1)) > 0)
        ++level;
    return level;
}
} // namespace

// Walks the source chain from its largest level, sending those from first on and only stepping
// over the earlier ones. Null pixels upload nothing, though the texture is still bound on unit 0
// and its parameters set.
void GfxDeviceGLES::UploadTexture2D(int textureID, int dimension, const UInt8* pixels, int width, int height,
                                    int format, int mipCount, bool, int skipLevels)
{
    if (dimension != kTexDim2D)
    {
        ErrorString(FormatString("Incorrect texture dimension! (dimension = %d)", dimension));
        return;
    }
    const UploadFormat upload = ChooseUploadFormat(format);
    SetTexture(0, textureID, kTexDim2D);
    // GL's default alignment of 4 would expect padded rows: an RGB24 row 3 pixels wide has 9
    // bytes, but GL would step 12.
    gGL->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    const int maxSize = gGraphicsCaps.maxTextureSize;
    // The clamp leaves at least the last level: with 5 levels, a skipLevels of 9 gives 4.
    int first = std::clamp(skipLevels, 0, std::max(mipCount - 1, 0));
    // Drops further levels until one fits the GPU: 4096x4096 with a limit of 1024 and no skipped
    // levels starts at level 2, so GL level 0 is 1024x1024.
    while (first < mipCount - 1 &&
           (std::max(width >> first, 1) > maxSize || std::max(height >> first, 1) > maxSize))
        ++first;
    // Names the last GL level to expect, so a chain that ends before 1x1 can still be complete: 5
    // levels starting at 2 give 2.
    if (gGraphicsCaps.hasMipMaxLevel)
        gGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL_APPLE, std::max(mipCount - 1 - first, 0));
    const int highestLevel = HighestLevelFor(maxSize);
    const GLFormatRow& row = FormatRow(upload.format);

    std::vector<UInt8> scratch;
    const UInt8* source = pixels;
    int w = width, h = height;
    for (int level = 0; level < mipCount; ++level)
    {
        // Measured in the source format, because it steps through the source. It is also right for
        // the compressed upload, where the format is unchanged.
        const int levelBytes = ComputeCompressedImageSize(w, h, format);
        const int glLevel = level - first;
        // The size test still matters after first is chosen: if even the last level is too large,
        // nothing is sent.
        if (level >= first && w <= maxSize && h <= maxSize && glLevel <= highestLevel && source)
        {
            const UInt8* data = source;
            if (upload.decompress)
            {
                DecodeLevel(source, w, h, format, scratch);
                data = scratch.data();
            }
            else if (upload.format != format || format == kTexFormatARGB4444)
            {
                ConvertLevel(source, w, h, format, upload.format, scratch);
                data = scratch.data();
            }
            if (row.internalFormat < 1)
            {
                ErrorString(FormatString("Format not supported: %d!", upload.format));
                return;
            }
            if (upload.compressedUpload)
                gGL->glCompressedTexImage2D(GL_TEXTURE_2D, glLevel, row.internalFormat, w, h, 0, levelBytes,
                                            data);
            else
                gGL->glTexImage2D(GL_TEXTURE_2D, glLevel, row.internalFormat, w, h, 0, row.format, row.type,
                                  data);
        }
        // Runs for skipped levels too, or the next level would read from the wrong place.
        if (source)
            source += levelBytes;
        // Sides stop at 1 independently: 8x2 goes to 4x1, 2x1, 1x1.
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }
}

void GfxDeviceGLES::UploadTextureSubData2D(int textureID, const UInt8* pixels, int mipLevel, int x, int y,
                                           int width, int height, int format)
{
    // Compressed pixels have no rectangle to convert: refuse them rather than send undefined bytes.
    if (IsCompressedTextureFormat(format) || !pixels)
    {
        ErrorString(FormatString("Texture sub-image upload does not support format %d", format));
        return;
    }
    // The same choice as in the full upload, so the format and type agree with the existing level
    // as long as the caller passes the same engine format.
    const UploadFormat upload = ChooseUploadFormat(format);
    SetTexture(0, textureID, kTexDim2D);
    gGL->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<UInt8> scratch;
    const UInt8* data = pixels;
    if (upload.format != format || format == kTexFormatARGB4444)
    {
        ConvertLevel(pixels, width, height, format, upload.format, scratch);
        data = scratch.data();
    }
    const GLFormatRow& row = FormatRow(upload.format);
    // mipLevel is passed on unchanged, so it counts GL levels, where 0 is the first level that was
    // uploaded.
    gGL->glTexSubImage2D(GL_TEXTURE_2D, mipLevel, x, y, width, height, row.format, row.type, data);
}

// Only reports the error; no GL state changes and the texture ID gets no storage.
void GfxDeviceGLES::UploadTextureCube(int, const UInt8*, int, int, int, int, bool)
{
    ErrorString("Cube textures are not supported by OpenGLES!");
}

void GfxDeviceGLES::UploadTexture3D(int, const UInt8*, int, int, int, int, int, bool)
{
    ErrorString("3D textures are not supported by OpenGLES!");
}
