/*
 * Gives texture tests an object registry, an optional GL device and encoded test images. SetUp
 * registers the classes, CreateDevice may follow, and TearDown undoes both in reverse, along with
 * the global capabilities and texture limit that tests change. RecordCalls and ReadBack work on
 * the recorder and device that CreateDevice connects, while WritePng and WriteJpeg need no fixture
 * and return their bytes in a vector.
 */
#include "Runtime/Graphics/Tests/TextureTestSupport.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GfxDevice/opengles/Tests/TestDevice.h"
#include "Runtime/GfxDevice/opengles/Tests/TextureReadback.h"

namespace
{
void AppendPngBytes(png_structp png, png_bytep data, png_size_t count)
{
    auto* out = static_cast<std::vector<UInt8>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}

// A null flush callback would make libpng fall back to its own, which treats the I/O pointer as a
// FILE.
void FlushNothing(png_structp) {}
} // namespace

void TextureTest::SetUp()
{
    SetUpObjectModel();
}

void TextureTest::TearDown()
{
    // Textures go while the device is still there, and looking them up by ID skips those a test
    // has already destroyed.
    for (SInt32 id : m_Objects)
        if (Object* object = InstanceIDToObject(id))
            DestroyObject(object);
    if (m_Device)
        DestroyTestDevice(m_Device, m_Recorder, m_Profile);
    gGraphicsCaps = GraphicsCaps();
    Texture::SetMasterTextureLimit(0, false);
    TearDownObjectModel();
}

void TextureTest::CreateDevice(const GLESProfileDescription* profile)
{
    m_Device = CreateTestDevice(profile, m_Recorder, m_Profile);
}

std::vector<std::string> TextureTest::RecordCalls(const char* function, const std::function<void()>& action)
{
    m_Recorder.Reset();
    m_Recorder.SetRecording(true);
    action();
    m_Recorder.SetRecording(false);
    return m_Recorder.GetCalls(function);
}

std::vector<UInt8> TextureTest::ReadBack(int textureID, int width, int height)
{
    std::vector<UInt8> pixels = ReadTexture(textureID, width, height);
    // The read makes GL calls behind the device's back, so the state it has cached must be dropped
    // before it is used again.
    m_Device->InvalidateState();
    return pixels;
}

std::vector<UInt8> WritePng(const PngDescription& d)
{
    std::vector<UInt8> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write the test image";
        return {};
    }
    png_set_write_fn(png, &out, &AppendPngBytes, &FlushNothing);
    png_set_IHDR(png, info, d.width, d.height, d.bitDepth, d.colorType,
                 d.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // An incomplete last triple is dropped: 7 bytes give two colours.
    for (size_t i = 0; i + 2 < d.palette.size(); i += 3)
        palette.push_back({d.palette[i], d.palette[i + 1], d.palette[i + 2]});
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!d.paletteAlpha.empty())
        png_set_tRNS(png, info, d.paletteAlpha.data(), int(d.paletteAlpha.size()), nullptr);
    if (d.gamma > 0.0)
        png_set_gAMA(png, info, d.gamma);
    png_write_info(png, info);
    // The height must not be 0. Rows share the bytes evenly: 32 bytes for 2 rows give 16 each,
    // whatever the bit depth.
    const size_t rowBytes = d.rows.size() / d.height;
    std::vector<png_bytep> rows;
    for (int y = 0; y < d.height; ++y)
        rows.push_back(const_cast<png_bytep>(d.rows.data() + y * rowBytes));
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<UInt8> WriteJpeg(int width, int height, int components, const std::vector<UInt8>& rows,
                             int quality)
{
    jpeg_compress_struct compressor;
    jpeg_error_mgr errors;
    compressor.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compressor);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&compressor, &buffer, &size);
    compressor.image_width = width;
    compressor.image_height = height;
    compressor.input_components = components;
    compressor.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&compressor);
    jpeg_set_quality(&compressor, quality, TRUE);
    jpeg_start_compress(&compressor, TRUE);
    while (compressor.next_scanline < compressor.image_height)
    {
        // jpeg_write_scanlines advances next_scanline, which ends the loop. Row 2 of an RGB image
        // 5 pixels wide starts at 2 * 5 * 3 = 30.
        JSAMPROW row = const_cast<JSAMPROW>(rows.data() + compressor.next_scanline * width * components);
        jpeg_write_scanlines(&compressor, &row, 1);
    }
    jpeg_finish_compress(&compressor);
    // The library allocated the buffer because it was passed in as null, and destroying the
    // compressor does not free it, so the bytes are copied before the free.
    std::vector<UInt8> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&compressor);
    std::free(buffer);
    return bytes;
}
