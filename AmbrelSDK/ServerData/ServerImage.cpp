/*
 * Turns PNG bytes into premultiplied pixels and back, and rescales pictures, with cairo doing the
 * work. Decoding first looks at the leading two bytes and hands JPEG data to the separate JPEG
 * decoder. Cairo surfaces live only within one call: results are copied out through FromSurface,
 * while input images are wrapped in place by SurfaceOver.
 */
#include "AmbrelSDK/ServerData/ServerImage.h"

#include <cairo.h>
#include <cstring>

#include "Platform/PlatformDrawing.h"

namespace
{
// Cairo calls this once per chunk of the encoded file; closure is the output vector, which grows
// by each chunk in turn.
cairo_status_t WriteBytes(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::vector<uint8_t>*>(closure)->insert(static_cast<std::vector<uint8_t>*>(closure)->end(),
                                                        data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

std::shared_ptr<ServerImage> FromSurface(cairo_surface_t* surface)
{
    // Finishes any pending drawing, so that the memory read below holds the final pixels.
    cairo_surface_flush(surface);
    auto image = std::make_shared<ServerImage>();
    image->width = cairo_image_surface_get_width(surface);
    image->height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    image->pixels.resize(size_t(image->width) * size_t(image->height));
    // Rows are copied one by one because cairo's stride may differ from the tightly packed image,
    // where pixel (x, y) sits at y * width + x.
    for (int y = 0; y < image->height; ++y)
        memcpy(&image->pixels[size_t(y) * size_t(image->width)], data + size_t(y) * size_t(stride),
               size_t(image->width) * 4);
    return image;
}

// A surface over the image's pixels (not copied); valid while the image lives.
cairo_surface_t* SurfaceOver(const ServerImage& image)
{
    return cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(image.pixels.data())), CAIRO_FORMAT_ARGB32,
        image.width, image.height, image.width * 4);
}
} // namespace

std::shared_ptr<ServerImage> DecodeServerImage(const uint8_t* bytes, size_t count)
{
    // FF D8 is the marker that opens every JPEG file.
    if (bytes != nullptr && count >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8)
        return DecodeServerImageJPEG(bytes, count);
    // The header's size is checked before cairo allocates for it: the bytes come from outside.
    cairo_surface_t* surface = CreateSurfaceFromPNGBytes(bytes, count);
    if (surface == nullptr)
        return nullptr;
    // FromSurface copies four bytes per pixel, so only the two 32-bit formats may reach it.
    if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32 &&
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_RGB24)
    {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    std::shared_ptr<ServerImage> image = FromSurface(surface);
    // RGB24 leaves the top byte undefined. Setting it makes the pixel opaque: 0x00123456 becomes
    // 0xFF123456.
    if (cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24)
        for (uint32_t& pixel : image->pixels)
            pixel |= 0xFF000000u;
    cairo_surface_destroy(surface);
    return image;
}

std::shared_ptr<ServerImage> ResizeServerImage(const ServerImage& image, int width, int height)
{
    if (width <= 0 || height <= 0 || image.width <= 0 || image.height <= 0)
        return nullptr;
    cairo_surface_t* source = SurfaceOver(image);
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* context = cairo_create(target);
    // The scale has to be in place before the source is set, because cairo fixes the source to the
    // coordinates in force at that moment. Going from 200 to 50 pixels wide gives a factor of
    // 0.25.
    cairo_scale(context, double(width) / image.width, double(height) / image.height);
    cairo_set_source_surface(context, source, 0, 0);
    // The filter belongs to the source pattern, which the call above has just created, so it
    // cannot be set earlier.
    cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_GOOD);
    cairo_paint(context);
    cairo_destroy(context);
    std::shared_ptr<ServerImage> result = FromSurface(target);
    result->scale = 1.0;
    cairo_surface_destroy(target);
    cairo_surface_destroy(source);
    return result;
}

bool EncodeServerImageAsPNG(const ServerImage& image, std::vector<uint8_t>& output)
{
    output.clear();
    if (image.width <= 0 || image.height <= 0)
        return false;
    cairo_surface_t* surface = SurfaceOver(image);
    const bool written =
        cairo_surface_write_to_png_stream(surface, &WriteBytes, &output) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}
