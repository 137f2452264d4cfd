#pragma once
// A decoded picture: 32-bit premultiplied ARGB pixels in native byte order,
// top row first, with the scale of the screen it was made for.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct ServerImage
{
    int width = 0;
    int height = 0;
    double scale = 1.0;
    std::vector<uint32_t> pixels;
};

// PNG or JPEG bytes into an image of scale 1; null when they do not decode
// or are larger than 8192 pixels on a side.
std::shared_ptr<ServerImage> DecodeServerImage(const uint8_t* bytes, size_t count);
std::shared_ptr<ServerImage> DecodeServerImageJPEG(const uint8_t* bytes, size_t count);
// The image drawn into a new one of the given size.
std::shared_ptr<ServerImage> ResizeServerImage(const ServerImage& image, int width, int height);
bool EncodeServerImageAsPNG(const ServerImage& image, std::vector<uint8_t>& output);
// Quality 0 to 1; the colours as they show over black (the file is opaque).
bool EncodeServerImageAsJPEG(const ServerImage& image, double quality, std::vector<uint8_t>& output);
