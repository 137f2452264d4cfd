// The libjpeg and libpng drivers. Both libraries report fatal errors with a
// non-local jump back into the decoding function, so the functions that hold
// a jump target keep only trivially destructible locals alive across library
// calls; everything that owns memory lives outside them.
#include "Runtime/Graphics/ImageDecoding.h"

#include <csetjmp>
#include <cstring>

#include <png.h>

#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/JpegMemorySource.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Utilities/FileUtilities.h"

namespace
{
bool IsAcceptableImageSize(UInt64 width, UInt64 height)
{
    return width > 0 && height > 0 && width <= Texture2D::kMaxTextureSide &&
           height <= Texture2D::kMaxTextureSide && width * height <= kMaxDecodedImagePixels;
}

// The texture as the decoded image needs it: re-initialised only when it differs.
bool PrepareTexture(Texture2D& texture, int width, int height, int format, ImageReference& image)
{
    if (texture.GetDataWidth() != width || texture.GetDataHeight() != height ||
        texture.GetTextureFormat() != format)
    {
        const unsigned flags = texture.HasMipMap() ? Texture2D::kMipmapMask : 0;
        if (!texture.InitTexture(width, height, format, flags, 1))
            return false;
    }
    return texture.GetImageReference(image, 0, 0);
}

// --- JPEG ---

struct JpegErrorManager
{
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void JpegErrorExit(j_common_ptr info)
{
    longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

void JpegOutputMessage(j_common_ptr) {}

bool DecodeJPEG(Texture2D& texture, const UInt8* bytes, size_t size, jpeg_decompress_struct& decompressor)
{
    JpegErrorManager errors;
    decompressor.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = &JpegErrorExit;
    errors.manager.output_message = &JpegOutputMessage;
    if (setjmp(errors.jump))
    {
        jpeg_destroy_decompress(&decompressor);
        return false;
    }
    jpeg_create_decompress(&decompressor);
    AttachJpegMemorySource(&decompressor, bytes, size);
    jpeg_read_header(&decompressor, TRUE);
    if (decompressor.num_components == 3)
        decompressor.out_color_space = JCS_RGB;
    if (!IsAcceptableImageSize(decompressor.image_width, decompressor.image_height))
    {
        jpeg_destroy_decompress(&decompressor);
        return false;
    }
    jpeg_start_decompress(&decompressor);
    const int components = decompressor.output_components;
    const UInt64 stride = static_cast<UInt64>(decompressor.output_width) * components;
    ImageReference image;
    if (stride > 0xFFFFFFFFu || (components != 3 && components != 1) ||
        !PrepareTexture(texture, decompressor.output_width, decompressor.output_height, kTexFormatRGB24,
                        image))
    {
        jpeg_destroy_decompress(&decompressor);
        return false;
    }
    JSAMPARRAY line = (*decompressor.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&decompressor),
                                                        JPOOL_IMAGE, static_cast<JDIMENSION>(stride), 1);
    const int height = image.GetHeight(), width = image.GetWidth();
    while (decompressor.output_scanline < decompressor.output_height)
    {
        const int row = static_cast<int>(decompressor.output_scanline);
        jpeg_read_scanlines(&decompressor, line, 1);
        UInt8* out = image.GetRowPtr(height - 1 - row);
        if (components == 3)
            std::memcpy(out, line[0], static_cast<size_t>(width) * 3);
        else
            for (int x = 0; x < width; ++x)
                out[x * 3] = out[x * 3 + 1] = out[x * 3 + 2] = line[0][x];
    }
    jpeg_finish_decompress(&decompressor);
    jpeg_destroy_decompress(&decompressor);
    return true;
}

// --- PNG ---

struct PngMemorySource
{
    const UInt8* current;
    const UInt8* end;
};

void PngReadFromMemory(png_structp png, png_bytep out, png_size_t count)
{
    PngMemorySource* source = static_cast<PngMemorySource*>(png_get_io_ptr(png));
    // A short read would leave libpng parsing undefined bytes: fail instead.
    if (static_cast<size_t>(source->end - source->current) < count)
        png_error(png, "unexpected end of PNG data");
    std::memcpy(out, source->current, count);
    source->current += count;
}

void PngIgnoreWarning(png_structp, png_const_charp) {}

// Failures print nothing: back to the decoder's jump target, keeping libpng's
// reason for a caller that asked for it.
void PngSilentError(png_structp png, png_const_charp message)
{
    if (std::string* reason = static_cast<std::string*>(png_get_error_ptr(png)))
        *reason = message != nullptr ? message : "";
    png_longjmp(png, 1);
}

void RequestARGB32Conversions(png_structp png, png_infop info)
{
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    const bool transparencyKey = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_strip_16(png);
    png_set_packing(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (transparencyKey)
        png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_swap_alpha(png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !transparencyKey)
        png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
    double gamma = 0.0;
    if (png_get_gAMA(png, info, &gamma))
        png_set_gamma(png, 2.0, gamma);
}

bool DecodePNG(Texture2D& texture, PngMemorySource& source, png_bytep*& rows, std::string* reason)
{
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, reason, &PngSilentError, &PngIgnoreWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_user_limits(png, Texture2D::kMaxTextureSide, Texture2D::kMaxTextureSide);
    png_set_read_fn(png, &source, &PngReadFromMemory);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    ImageReference image;
    if (!IsAcceptableImageSize(width, height))
        png_error(png, "image too large");
    RequestARGB32Conversions(png, info);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4 ||
        !PrepareTexture(texture, static_cast<int>(width), static_cast<int>(height), kTexFormatARGB32, image))
        png_error(png, "unexpected PNG layout");
    rows = static_cast<png_bytep*>(png_malloc(png, sizeof(png_bytep) * height));
    for (png_uint_32 r = 0; r < height; ++r)
        rows[r] = image.GetRowPtr(static_cast<int>(height - 1 - r));
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows(png, rows, nullptr, height);
    png_read_end(png, info);
    png_free(png, rows);
    rows = nullptr;
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

void PngWriteToVector(png_structp png, png_bytep data, png_size_t count)
{
    std::vector<UInt8>* output = static_cast<std::vector<UInt8>*>(png_get_io_ptr(png));
    output->insert(output->end(), data, data + count);
}

void PngFlush(png_structp) {}

// The image is RGB24 or RGBA32 here.
bool EncodePNG(const ImageReference& image, std::vector<UInt8>& output)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, &output, &PngWriteToVector, &PngFlush);
    png_set_compression_level(png, 1);
    const int colorType =
        image.GetFormat() == kTexFormatRGB24 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA;
    png_set_IHDR(png, info, image.GetWidth(), image.GetHeight(), 8, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = image.GetHeight() - 1; y >= 0; --y)
        png_write_row(png, image.GetRowPtr(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

const char* const kErrorImageRows[kErrorImageSize] = {
    // Top row first; "#" red, "." white.
    "..####..", ".##..##.", ".##..##.", "....##..", "...##...", "........", "...##...", "...##...",
};

struct ErrorImage
{
    UInt8 pixels[kErrorImageSize * kErrorImageSize * 3];
    ErrorImage()
    {
        for (int row = 0; row < kErrorImageSize; ++row)
        {
            const char* pattern = kErrorImageRows[kErrorImageSize - 1 - row];
            for (int x = 0; x < kErrorImageSize; ++x)
            {
                UInt8* pixel = pixels + (row * kErrorImageSize + x) * 3;
                const bool red = pattern[x] == '#';
                pixel[0] = 255;
                pixel[1] = red ? 0 : 255;
                pixel[2] = red ? 0 : 255;
            }
        }
    }
};
} // namespace

const UInt8* GetErrorImagePixels()
{
    static const ErrorImage image;
    return image.pixels;
}

bool DecodeJPEGIntoTexture(Texture2D& texture, const UInt8* bytes, size_t size)
{
    if (!bytes)
        return false;
    jpeg_decompress_struct decompressor;
    std::memset(&decompressor, 0, sizeof(decompressor));
    return DecodeJPEG(texture, bytes, size, decompressor);
}

bool DecodePNGIntoTexture(Texture2D& texture, const UInt8* bytes, size_t size, std::string* reason)
{
    if (!bytes || size < 8 || png_sig_cmp(bytes, 0, 8) != 0)
    {
        if (reason != nullptr)
            *reason = "not a PNG file (no PNG signature)";
        return false;
    }
    PngMemorySource source = {bytes, bytes + size};
    png_bytep* rows = nullptr;
    const bool decoded = DecodePNG(texture, source, rows, reason);
    std::free(rows); // only left over after a failed read (png_malloc is malloc by default)
    return decoded;
}

bool LoadImageIntoTexture(Texture2D& texture, const UInt8* bytes, size_t size)
{
    if (!DecodeJPEGIntoTexture(texture, bytes, size) && !DecodePNGIntoTexture(texture, bytes, size))
    {
        texture.InitTexture(kErrorImageSize, kErrorImageSize, kTexFormatRGB24, 0, 1);
        std::memcpy(texture.GetRawImageData(), GetErrorImagePixels(), kErrorImageSize * kErrorImageSize * 3);
    }
    texture.UpdateImageData();
    return true;
}

bool EncodeImageToPNG(const ImageReference& image, std::vector<UInt8>& output)
{
    if (!image.HasPixels())
        return false;
    const bool rgb = image.GetFormat() == kTexFormatRGB24 || image.GetFormat() == kTexFormatRGB565;
    ImageBuffer converted(image.GetWidth(), image.GetHeight(), rgb ? kTexFormatRGB24 : kTexFormatRGBA32);
    converted.BlitImage(image, kImageBlitCopy);
    output.clear();
    output.reserve(4096);
    return EncodePNG(converted, output) && !output.empty();
}

bool WriteImageAsPNG(const ImageReference& image, const std::string& path)
{
    std::vector<UInt8> bytes;
    if (!EncodeImageToPNG(image, bytes))
        return false;
    return ReplaceFileWithBytes(bytes.data(), static_cast<int>(bytes.size()), path);
}
