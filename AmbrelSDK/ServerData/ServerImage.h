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

// PNG bytes into an image of scale 1; null when they do not decode.
std::shared_ptr<ServerImage> DecodeServerImage(const uint8_t* bytes, size_t count);
// The image drawn into a new one of the given size.
std::shared_ptr<ServerImage> ResizeServerImage(const ServerImage& image, int width, int height);
bool EncodeServerImageAsPNG(const ServerImage& image, std::vector<uint8_t>& output);
