#pragma once
// The LZMA SDK's one-call encoder, for the tools and tests that make
// web-stream containers. Not used by the player.
#include <cstddef>
#include <cstdint>
#include <vector>

// The stand-alone format: 5 property bytes, the decoded size as a 64-bit
// little-endian number, then the stream (without an end mark). level 0 to 9.
// False when the SDK fails.
bool LzmaEncodeStandalone(const uint8_t* data, size_t size, int level, std::vector<uint8_t>& out);
