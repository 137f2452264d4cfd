// JPEG pictures for server images, through libjpeg-turbo (server pictures
// decode below the engine's texture readers, so they have their own).
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <vector>
#include <jpeglib.h>

#include "AmbrelSDK/ServerData/ServerImage.h"

namespace
{
// Bounds the memory one picture can claim: 8192 x 8192 pixels of 4 bytes come to 256 MiB.
const unsigned kJPEGMaxSide = 8192;

// The libjpeg manager must stay the first member: ErrorExit gets a pointer to it and casts that to
// the whole structure to find the jump buffer.
struct ErrorManager
{
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// libjpeg requires that this handler does not return, and its default one ends the process. The
// jump goes back to the setjmp in Decode or Encode, which then returns false.
void ErrorExit(j_common_ptr info)
{
    longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Replaces the default, which prints libjpeg's messages to stderr.
void OutputMessage(j_common_ptr) {}

// longjmp lands in these frames, which own nothing to destroy: buffers belong to the caller.
bool Decode(jpeg_decompress_struct& decompressor, ErrorManager& errors, const uint8_t* bytes, size_t count,
            ServerImage& image, std::vector<uint8_t>& line)
{
    // The first pass returns 0 and goes on; an error in a later libjpeg call comes back here with
    // 1.
    if (setjmp(errors.jump))
        return false;
    jpeg_mem_src(&decompressor, bytes, static_cast<unsigned long>(count));
    jpeg_read_header(&decompressor, TRUE);
    // The size is checked before anything is allocated for it: the bytes come from outside.
    if (decompressor.image_width == 0 || decompressor.image_height == 0 || decompressor.image_width > kJPEGMaxSide ||
        decompressor.image_height > kJPEGMaxSide)
        return false;
    // Greyscale files are expanded to RGB as well, so the loop below can count on three bytes per
    // pixel.
    decompressor.out_color_space = JCS_RGB;
    jpeg_start_decompress(&decompressor);
    if (decompressor.output_components != 3)
        return false;
    image.width = int(decompressor.output_width);
    image.height = int(decompressor.output_height);
    image.pixels.resize(size_t(image.width) * size_t(image.height));
    line.resize(size_t(image.width) * 3);
    while (decompressor.output_scanline < decompressor.output_height)
    {
        // The row's address is taken before the read, because jpeg_read_scanlines advances
        // output_scanline.
        uint32_t* out = &image.pixels[size_t(decompressor.output_scanline) * size_t(image.width)];
        JSAMPROW row = line.data();
        jpeg_read_scanlines(&decompressor, &row, 1);
        // Packs three bytes into one opaque pixel: 10 20 30 in hex becomes 0xFF102030.
        for (int x = 0; x < image.width; ++x)
            out[x] = 0xFF000000u | (uint32_t(line[x * 3]) << 16) | (uint32_t(line[x * 3 + 1]) << 8) | line[x * 3 + 2];
    }
    jpeg_finish_decompress(&decompressor);
    return true;
}

bool Encode(jpeg_compress_struct& compressor, ErrorManager& errors, const ServerImage& image, int quality,
            unsigned char*& buffer, unsigned long& size, std::vector<uint8_t>& line)
{
    if (setjmp(errors.jump))
        return false;
    // Given a null buffer and a zero size, libjpeg allocates the output itself and reports it
    // through these two references.
    jpeg_mem_dest(&compressor, &buffer, &size);
    compressor.image_width = JDIMENSION(image.width);
    compressor.image_height = JDIMENSION(image.height);
    compressor.input_components = 3;
    compressor.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that comes first. They also set a standard
    // quality, so the caller's quality has to follow them.
    jpeg_set_defaults(&compressor);
    jpeg_set_quality(&compressor, quality, TRUE);
    jpeg_start_compress(&compressor, TRUE);
    line.resize(size_t(image.width) * 3);
    while (compressor.next_scanline < compressor.image_height)
    {
        // Premultiplied colour is the picture over black, which is what an opaque file shows.
        const uint32_t* in = &image.pixels[size_t(compressor.next_scanline) * size_t(image.width)];
        for (int x = 0; x < image.width; ++x)
        {
            // The alpha byte is dropped: 0x80402010 is written as 40 20 10.
            line[x * 3] = uint8_t(in[x] >> 16);
            line[x * 3 + 1] = uint8_t(in[x] >> 8);
            line[x * 3 + 2] = uint8_t(in[x]);
        }
        JSAMPROW row = line.data();
        jpeg_write_scanlines(&compressor, &row, 1);
    }
    jpeg_finish_compress(&compressor);
    return true;
}
} // namespace

std::shared_ptr<ServerImage> DecodeServerImageJPEG(const uint8_t* bytes, size_t count)
{
    if (bytes == nullptr || count < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return nullptr;
    jpeg_decompress_struct decompressor;
    ErrorManager errors;
    // jpeg_std_error fills in the whole manager, so the two handlers are replaced after it. The
    // manager must be attached before the create call, which may already report errors through it.
    decompressor.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = &ErrorExit;
    errors.manager.output_message = &OutputMessage;
    jpeg_create_decompress(&decompressor);
    auto image = std::make_shared<ServerImage>();
    // The row buffer and the image belong to this frame, which the jump never skips, so their
    // destructors run as usual after a failure.
    std::vector<uint8_t> line;
    const bool decoded = Decode(decompressor, errors, bytes, count, *image, line);
    // Reached after success and failure alike, since Decode returns normally even when an error
    // jumped into it.
    jpeg_destroy_decompress(&decompressor);
    return decoded ? image : nullptr;
}

bool EncodeServerImageAsJPEG(const ServerImage& image, double quality, std::vector<uint8_t>& output)
{
    output.clear();
    // Encode indexes whole rows without checking, so the pixel count must match the dimensions
    // exactly.
    if (image.width <= 0 || image.height <= 0 || image.pixels.size() != size_t(image.width) * size_t(image.height))
        return false;
    jpeg_compress_struct compressor;
    ErrorManager errors;
    compressor.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = &ErrorExit;
    errors.manager.output_message = &OutputMessage;
    jpeg_create_compress(&compressor);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Clamps to 0..100 and rounds to the nearest whole number: 0.856 gives 86.1, cut to 86.
    const int percent = quality <= 0 ? 0 : quality >= 1 ? 100 : int(quality * 100 + 0.5);
    std::vector<uint8_t> line;
    const bool encoded = Encode(compressor, errors, image, percent, buffer, size, line);
    jpeg_destroy_compress(&compressor);
    if (encoded)
        output.assign(buffer, buffer + size);
    // libjpeg's memory destination allocates with malloc, so free is the matching release.
    free(buffer);
    return encoded;
}
