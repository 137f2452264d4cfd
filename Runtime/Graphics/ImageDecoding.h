#pragma once
// JPEG and PNG bytes into textures, and images into PNG files.
//
// Decoding: JPEG gives RGB24, PNG gives ARGB32 (palette, grey, 16-bit and
// transparency-keyed files converted; a gAMA chunk is corrected for a screen
// gamma of 2.0). File rows are stored top first and texture rows bottom
// first, so file row r becomes texture row height - 1 - r. The texture is
// re-initialised only when its size or format differ, and keeps its mip-map
// setting. Failures are silent: the decoder answers false. Images of more than
// kMaxDecodedImagePixels pixels (or sides above 10000) are refused before
// anything is allocated for them, since the bytes may come from a download.
//
// Encoding writes the texture's top row first: RGB for RGB24 and RGB565
// images, RGBA for everything else.
#include <string>
#include <vector>

#include "Runtime/Utilities/BaseTypes.h"

class ImageReference;
class Texture2D;

enum
{
    kMaxDecodedImagePixels = 4096 * 4096,
    kErrorImageSize = 8,
};

// JPEG, else PNG, else the 8 x 8 question-mark image; then mip maps and upload. Always true.
bool LoadImageIntoTexture(Texture2D& texture, const UInt8* bytes, size_t size);
bool DecodeJPEGIntoTexture(Texture2D& texture, const UInt8* bytes, size_t size);
// reason, when given, receives libpng's own description of a failure.
bool DecodePNGIntoTexture(Texture2D& texture, const UInt8* bytes, size_t size, std::string* reason = nullptr);

// The error image: RGB24, bottom row first.
const UInt8* GetErrorImagePixels();

bool EncodeImageToPNG(const ImageReference& image, std::vector<UInt8>& output);
// Replaces the file only with a whole one (ReplaceFileWithBytes): a write that
// fails leaves the file that was there.
bool WriteImageAsPNG(const ImageReference& image, const std::string& path);
