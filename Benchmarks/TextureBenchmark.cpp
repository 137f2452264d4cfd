// Texture decoding, each against the bare dependency or raw operation in the same run:
// - ETC1 and PVRTC (4 and 2 bits per pixel) software decoding of a 512 x 512
//   image against copying the same number of decoded bytes ("MB/s" in
//   decoded bytes). Mesa is no baseline here: it keeps ETC1 compressed and
//   decodes while sampling, and has no PVRTC;
// - PNG: a 256 x 256 RGBA file decoded into a Texture2D (ARGB32, rows
//   flipped) against libpng alone reading the same file into rows.
// "ratio" is the median over iterations of our time over the baseline's, the
// two timed next to each other and taking turns going first (PairedRatio.h).
#include <benchmark/benchmark.h>

#include <png.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/Image/TextureDecoders.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/ImageDecoding.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Classes/InstallSubsystems.h"
#include "Classes/RegisterAllClasses.h"
#include "Runtime/Utilities/LogAssert.h"

#include "Benchmarks/PairedSetUp.h"
#include "Benchmarks/RunCheck.h"

namespace
{
std::vector<UInt8> RandomBytes(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<UInt8> bytes(count);
    for (UInt8& byte : bytes)
        byte = UInt8(random());
    return bytes;
}

// The decode of a block-compressed 512 x 512 image against copying the same
// number of decoded bytes; "MB/s" counts decoded bytes at the decode's
// median time. Every decode must write the image that a first, untimed one
// wrote (the buffer is cleared before each, untimed), and that image must not
// be blank. The copy is bound by memory: an untimed copy before each timed
// one brings both buffers into the cache, whichever side ran before it.
// `format` tells the check of one format from another's.
void DecodeAgainstCopy(benchmark::State& state, const std::vector<UInt8>& data, int format,
                       void (*decode)(const std::vector<UInt8>&, int, UInt8*))
{
    const int size = 512;
    std::vector<UInt8> decoded(size * size * 4), copy(size * size * 4);
    PairedRatio pairs;
    decode(data, size, decoded.data());
    const std::vector<UInt8> first = decoded;
    bool wroteEach = std::any_of(first.begin(), first.end(), [](UInt8 byte) { return byte != 0; });
    const auto clear = [&] { std::fill(decoded.begin(), decoded.end(), UInt8(0)); };
    const auto decodeSide = [&]
    {
        decode(data, size, decoded.data());
        benchmark::DoNotOptimize(decoded.data());
    };
    const auto copySide = [&]
    {
        std::memcpy(copy.data(), first.data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
    };
    for (auto _ : state)
    {
        const auto pair = TimePairAfterSetUp(PairWallSeconds, pairs.Pairs(), clear, decodeSide, copySide, copySide);
        pairs.Add(pair);
        state.SetIterationTime(pair.first);
        wroteEach = wroteEach && decoded == first;
    }
    if (!CheckRan(state, wroteEach, "a decode did not write every pixel", format))
        return;
    state.counters["ratio"] = pairs.Ratio();
    state.counters["MB/s"] = decoded.size() / pairs.EngineSeconds() / 1e6;
}

void BM_ETC1DecodeAgainstCopy(benchmark::State& state)
{
    std::vector<UInt8> etc = RandomBytes(ComputeCompressedImageSize(512, 512, kTexFormatETC_RGB4), 3);
    for (size_t b = 0; b < etc.size(); b += 8)
        etc[b + 3] &= ~2; // individual blocks: always defined colours
    DecodeAgainstCopy(state, etc, kTexFormatETC_RGB4,
                      [](const std::vector<UInt8>& data, int size, UInt8* out)
                      { DecompressETC1(data.data(), size, size, out, size); });
}
BENCHMARK(BM_ETC1DecodeAgainstCopy)->UseManualTime();

void BM_PVRTCDecodeAgainstCopy(benchmark::State& state)
{
    const int format = state.range(0) == 2 ? kTexFormatPVRTC_RGB2 : kTexFormatPVRTC_RGB4;
    const std::vector<UInt8> pvrtc = RandomBytes(ComputeCompressedImageSize(512, 512, format), 4);
    if (format == kTexFormatPVRTC_RGB2)
        DecodeAgainstCopy(state, pvrtc, format,
                          [](const std::vector<UInt8>& data, int size, UInt8* out)
                          { DecompressPVRTC(data.data(), size, size, true, out); });
    else
        DecodeAgainstCopy(state, pvrtc, format,
                          [](const std::vector<UInt8>& data, int size, UInt8* out)
                          { DecompressPVRTC(data.data(), size, size, false, out); });
}
BENCHMARK(BM_PVRTCDecodeAgainstCopy)->Arg(4)->Arg(2)->UseManualTime();

void AppendBytes(png_structp png, png_bytep data, png_size_t count)
{
    auto* out = static_cast<std::vector<UInt8>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}

void NoFlush(png_structp) {}

// A 256 x 256 RGBA picture with some structure, so that it compresses like an image.
std::vector<UInt8> MakePngPixels(int size)
{
    std::vector<UInt8> pixels(size * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            UInt8* p = &pixels[(y * size + x) * 4];
            p[0] = UInt8(x);
            p[1] = UInt8(y);
            p[2] = UInt8((x * y) >> 4);
            p[3] = UInt8(255 - ((x + y) & 63));
        }
    return pixels;
}

std::vector<UInt8> MakePng(int size)
{
    const std::vector<UInt8> pixels = MakePngPixels(size);
    std::vector<UInt8> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, &AppendBytes, &NoFlush);
    png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y)
        png_write_row(png, &pixels[y * size * 4]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

struct PngSource
{
    const UInt8* current;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t count)
{
    PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
    std::memcpy(out, source->current, count);
    source->current += count;
}

// libpng alone: the file's rows as they are stored.
void DecodeWithLibpng(const std::vector<UInt8>& file, std::vector<UInt8>& pixels,
                      std::vector<png_bytep>& rows)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    PngSource source = {file.data()};
    png_set_read_fn(png, &source, &ReadBytes);
    png_read_info(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    pixels.resize(rowBytes * height);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = &pixels[y * rowBytes];
    png_read_image(png, rows.data());
    png_read_end(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
}

void BM_PNGDecodeAgainstLibpng(benchmark::State& state)
{
    if (FindClassRecord(ClassID_Texture2D) == nullptr)
    {
        InstallAllSubsystemHooks();
        RegisterAllClasses();
        InitializeClassRegistry();
    }
    const std::vector<UInt8> file = MakePng(256);
    Texture2D* texture =
        static_cast<Texture2D*>(CreateObjectFromClassID(ClassID_Texture2D, 0, nullptr, kCreateObjectDefault));
    std::vector<UInt8> pixels;
    std::vector<png_bytep> rows;
    PairedRatio pairs;
    bool decodedEach = true;
    const auto ours = [&] { decodedEach = DecodePNGIntoTexture(*texture, file.data(), file.size()) && decodedEach; };
    const auto libpng = [&] { DecodeWithLibpng(file, pixels, rows); };
    for (auto _ : state)
    {
        const auto pair = TimePair(PairWallSeconds, pairs.Pairs(), ours, libpng);
        if (!decodedEach)
            break;
        pairs.Add(pair);
        state.SetIterationTime(pair.first);
    }
    // libpng gave the picture's rows as they were written; the texture holds the
    // same pixels as ARGB, bottom row first.
    const std::vector<UInt8> picture = MakePngPixels(256);
    bool samePixels = pixels == picture && rows.size() == 256 && texture->GetDataWidth() == 256 &&
                      texture->GetDataHeight() == 256;
    const UInt8* argb = samePixels ? texture->GetRawImageData() : nullptr;
    for (int y = 0; y < 256 && samePixels; ++y)
        for (int x = 0; x < 256 && samePixels; ++x)
        {
            const UInt8* in = &picture[(y * 256 + x) * 4];
            const UInt8* out = argb + ((255 - y) * 256 + x) * 4;
            samePixels = out[0] == in[3] && out[1] == in[0] && out[2] == in[1] && out[3] == in[2];
        }
    DestroyObject(texture);
    // Each check called in every repetition, so that one that failed fails every later one too (RunCheck.h).
    if (!CheckRan(state, decodedEach, "the PNG did not decode") ||
        !CheckRan(state, samePixels, "the texture or libpng's rows do not hold the picture's pixels"))
        return;
    state.counters["ratio"] = pairs.Ratio();
    state.counters["MB/s"] = 256.0 * 256 * 4 / pairs.EngineSeconds() / 1e6;
}
BENCHMARK(BM_PNGDecodeAgainstLibpng)->UseManualTime();
} // namespace
