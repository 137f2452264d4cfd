#include "Runtime/Graphics/Image/TextureFormat.h"

#include <algorithm>
#include <limits>

namespace
{
const int kBytesPerPixel[21] = {0, 1, 2, 3, 4, 4, 16, 2, 3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

const TiledFormatInfo kTiledFormats[8] = {
    {4, 8, 8}, {8, 8, 4}, {8, 8, 4}, {16, 4, 4}, {16, 4, 4}, {16, 4, 4}, {32, 4, 4}, {4, 8, 8},
};

SInt64 RoundUp(SInt64 value, SInt64 multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

// The size in 64 bits, so that callers can refuse what does not fit.
SInt64 ImageSize64(SInt64 w, SInt64 h, int format)
{
    if (w <= 0 || h <= 0)
        return 0;
    switch (format)
    {
    case kTexFormatDXT1:
    case kTexFormatATC_RGB4:
        return ((w + 3) / 4) * ((h + 3) / 4) * 8;
    case kTexFormatDXT3:
    case kTexFormatDXT5:
    case kTexFormatATC_RGBA8:
        return ((w + 3) / 4) * ((h + 3) / 4) * 16;
    case kTexFormatPVRTC_RGB4:
    case kTexFormatPVRTC_RGBA4:
        return (std::max<SInt64>(w, 8) * std::max<SInt64>(h, 8) * 4 + 7) / 8;
    case kTexFormatPVRTC_RGB2:
    case kTexFormatPVRTC_RGBA2:
        return (std::max<SInt64>(w, 16) * std::max<SInt64>(h, 8) * 2 + 7) / 8;
    case kTexFormatETC_RGB4:
        return (std::max<SInt64>(w, 4) * std::max<SInt64>(h, 4) * 4 + 7) / 8;
    default:
        break;
    }
    if (IsTiledFormat(format))
    {
        const TiledFormatInfo& info = GetTiledFormatInfo(format);
        return RoundUp(w, info.tileWidth) * RoundUp(h, info.tileHeight) * info.bitsPerPixel / 8;
    }
    return w * GetBytesFromTextureFormat(format) * h;
}

SInt64 LevelSide(int side, int level)
{
    return std::max(side >> std::min(level, 31), 1);
}

SInt64 MipOffset64(int width, int height, int format, int level)
{
    if (width == 0 || height == 0)
        return 0;
    SInt64 total = 0;
    for (int i = 0; i < level; ++i)
        total += ImageSize64(LevelSide(width, i), LevelSide(height, i), format);
    return total;
}

bool FitsInt(SInt64 value)
{
    return value >= 0 && value <= std::numeric_limits<SInt32>::max();
}
} // namespace

bool IsValidTextureFormat(int format)
{
    return (format >= 1 && format <= 20) || (format >= 30 && format <= 36);
}

bool IsCompressedTextureFormat(int format)
{
    return (format >= 10 && format <= 20) || (format >= 30 && format <= 36);
}

int GetBytesFromTextureFormat(int format)
{
    return format >= 0 && format <= 20 ? kBytesPerPixel[format] : 0;
}

const TiledFormatInfo& GetTiledFormatInfo(int format)
{
    const int index = std::clamp(format - kTexFormatTiledFormat13, 0, 7);
    return kTiledFormats[index];
}

int ComputeCompressedImageSize(int width, int height, int format)
{
    return static_cast<int>(ImageSize64(width, height, format));
}

int CalculateMipMapCount(int width, int height, int depth)
{
    const UInt32 largest = static_cast<UInt32>(std::max({width, height, depth, 1}));
    int highest = 0;
    while ((largest >> highest) > 1)
        ++highest;
    return highest + 1;
}

int ComputeMipLevelOffset(int width, int height, int format, int level)
{
    return static_cast<int>(MipOffset64(width, height, format, level));
}

int ComputeMipChainSize(int width, int height, int format)
{
    return ComputeMipLevelOffset(width, height, format, CalculateMipMapCount(width, height, 1));
}

bool TryComputeImageSize(int width, int height, int format, UInt32& size)
{
    const SInt64 value = ImageSize64(width, height, format);
    size = FitsInt(value) ? static_cast<UInt32>(value) : 0;
    return FitsInt(value);
}

bool TryComputeMipChainSize(int width, int height, int format, UInt32& size)
{
    const SInt64 value = MipOffset64(width, height, format, CalculateMipMapCount(width, height, 1));
    size = FitsInt(value) ? static_cast<UInt32>(value) : 0;
    return FitsInt(value);
}

UInt32 NextPowerOfTwoAtLeast(UInt32 value)
{
    UInt32 result = 1;
    while (result < value && result != 0x80000000u)
        result <<= 1;
    return result;
}
