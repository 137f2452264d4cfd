#pragma once
// Software decoders for the block-compressed formats that a GPU may lack.
// Every decoder writes 32-bit pixels as bytes R, G, B, A.
//
// The ETC1 and S3TC decoders write whole 4 x 4 blocks: their destination must
// be at least the width and the height rounded up to multiples of 4. Source
// sizes are those of ComputeCompressedImageSize.
#include "Runtime/Utilities/BaseTypes.h"

// The colour that stands for what cannot be decoded here (ATC, the tiled formats, malformed PVRTC).
const UInt8 kUndecodableTextureColor[4] = {255, 0, 255, 255};

// PVRTC (30 to 33; power-of-two sides) into rows of width pixels, or ETC1 (34)
// into rows of destinationWidth pixels. False, writing nothing, for any other format.
bool DecompressNativeTextureFormat(int format, int width, int height, const UInt8* source,
                                   int destinationWidth, int destinationHeight, UInt8* destination);

// Sides that are not powers of two have no block order: such images get kUndecodableTextureColor.
void DecompressPVRTC(const UInt8* source, int width, int height, bool twoBitsPerPixel, UInt8* destination);
void DecompressETC1(const UInt8* source, int width, int height, UInt8* destination, int destinationWidth);
// DXT1 (opaque: the fourth colour of three-colour blocks is black), DXT3 and DXT5.
void DecompressS3TC(int format, const UInt8* source, int width, int height, UInt8* destination,
                    int destinationWidth);

// Any compressed format into rows of destinationWidth pixels: the decoders
// above, and a fill with kUndecodableTextureColor for the rest, so the
// destination never keeps undefined bytes. False for an uncompressed format.
bool DecodeCompressedImage(int format, int width, int height, const UInt8* source, int destinationWidth,
                           int destinationHeight, UInt8* destination);
