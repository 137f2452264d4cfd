#pragma once
// Texture-format codes and the sizes that follow from them. The codes travel
// with every texture image: in serialized files ("m_TextureFormat"), image
// buffers and every upload to the device, so their numbers never change.
//
// Sizes are byte counts of one image level; block-compressed formats round up
// to whole blocks (PVRTC and ETC1 to their minimum sizes). A mip chain halves
// each side (never below 1) down to and including the 1 x 1 level.
#include "Runtime/Utilities/BaseTypes.h"

enum TextureFormat
{
    kTexFormatAlpha8 = 1,
    kTexFormatARGB4444 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatARGBFloat = 6,
    kTexFormatRGB565 = 7,
    kTexFormatRGB24Alt = 8,
    kTexFormatAlpha16 = 9,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatTiledFormat13 = 13,
    kTexFormatTiledFormat20 = 20,
    kTexFormatPVRTC_RGB2 = 30,
    kTexFormatPVRTC_RGBA2 = 31,
    kTexFormatPVRTC_RGB4 = 32,
    kTexFormatPVRTC_RGBA4 = 33,
    kTexFormatETC_RGB4 = 34,
    kTexFormatATC_RGB4 = 35,
    kTexFormatATC_RGBA8 = 36,
};

// 1 to 20 and 30 to 36.
bool IsValidTextureFormat(int format);
// 10 to 20 and 30 to 36.
bool IsCompressedTextureFormat(int format);
inline bool IsPVRTCFormat(int format)
{
    return format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4;
}
inline bool IsTiledFormat(int format)
{
    return format >= kTexFormatTiledFormat13 && format <= kTexFormatTiledFormat20;
}

// Bytes per pixel of codes 0 to 20 (0 for the block formats); 0 outside that range.
int GetBytesFromTextureFormat(int format);
inline int GetRowBytesFromWidthAndFormat(int width, int format)
{
    return width * GetBytesFromTextureFormat(format);
}

// Bits per pixel, tile width and tile height of the tiled formats 13 to 20.
struct TiledFormatInfo
{
    int bitsPerPixel;
    int tileWidth;
    int tileHeight;
};
const TiledFormatInfo& GetTiledFormatInfo(int format);

// Bytes of one image level of any format.
int ComputeCompressedImageSize(int width, int height, int format);
// 1 + the index of the highest set bit of the largest side (1 for an empty image).
int CalculateMipMapCount(int width, int height, int depth);
// Bytes of levels 0 to level - 1; 0 when width or height is 0.
int ComputeMipLevelOffset(int width, int height, int format, int level);
// Bytes of the whole chain.
int ComputeMipChainSize(int width, int height, int format);

// The same sizes without wrapping: false when the size does not fit in 32 signed bits.
bool TryComputeImageSize(int width, int height, int format, UInt32& size);
bool TryComputeMipChainSize(int width, int height, int format, UInt32& size);

inline bool IsPowerOfTwo(UInt32 value)
{
    return (value & (value - 1)) == 0;
}
// The smallest power of two at least as large (1 for 0).
UInt32 NextPowerOfTwoAtLeast(UInt32 value);
