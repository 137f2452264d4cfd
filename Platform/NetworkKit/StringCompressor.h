#pragma once
// The kit's string codec: a string travels as a 16-bit byte count followed by
// its bytes, from the current bit position. Only language 0 (bytes as they
// are) exists; any other language is refused on both sides.
#include <cstdint>
#include <string>

namespace RakNet
{
class BitStream;

class StringCompressor
{
public:
    static StringCompressor* Instance();

    // Writes the bytes of input up to its first zero, at most
    // maxCharsToWrite - 1 of them (and never more than 65535). False (nothing
    // written) for a null input, a size below 1 or another language.
    bool EncodeString(const char* input, int maxCharsToWrite, BitStream* output, int languageID = 0);
    bool EncodeString(const std::string& input, int maxCharsToWrite, BitStream* output, int languageID = 0);
    // Reads one string into output and ends it with a zero. A string longer
    // than maxCharsToWrite - 1 bytes is read whole and cut to that length.
    // False, with the stream's read position unchanged and output empty, when
    // the count or its bytes are not all there, or for another language.
    bool DecodeString(char* output, int maxCharsToWrite, BitStream* input, int languageID = 0);
    bool DecodeString(std::string* output, int maxCharsToWrite, BitStream* input, int languageID = 0);
};

} // namespace RakNet
