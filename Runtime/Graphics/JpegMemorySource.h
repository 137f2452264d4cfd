#pragma once
// A libjpeg source manager over a block of bytes in memory. When the data
// runs out before the image ends, the decoder gets the library's
// premature-end warning and an end-of-image marker, as often as it asks, so a
// truncated file decodes to its end and nothing is read outside the block.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

// The record comes from the decompressor's permanent pool on the first call
// and is reused by later ones.
void AttachJpegMemorySource(j_decompress_ptr decompressor, const unsigned char* data, size_t size);
