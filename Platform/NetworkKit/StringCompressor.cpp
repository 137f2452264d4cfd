/*
 * Packs strings into a BitStream and reads them back, with both encoders and both decoders sharing
 * one wire form. The std::string encoder goes through the pointer one, and both decoders take
 * their bytes from ReadEncoded before cutting them to the caller's limit. The shared instance
 * holds no state, so calls depend only on their arguments and the stream.
 */
#include "Platform/NetworkKit/StringCompressor.h"

#include <cstring>
#include <vector>

#include "Platform/NetworkKit/BitStream.h"

namespace RakNet
{

StringCompressor* StringCompressor::Instance()
{
    static StringCompressor instance;
    return &instance;
}

bool StringCompressor::EncodeString(const char* input, int maxCharsToWrite, BitStream* output, int languageID)
{
    if (input == nullptr || output == nullptr || maxCharsToWrite < 1 || languageID != 0)
        return false;
    // One place is kept for the terminator: with a limit of 4, "hello" is sent as count 3 and
    // "hel".
    size_t length = strnlen(input, static_cast<size_t>(maxCharsToWrite - 1));
    // Without this cap a length of 65536 would wrap to a count of 0, and the reader would take the
    // bytes after it for the next value.
    if (length > 0xFFFF)
        length = 0xFFFF;
    output->Write(static_cast<uint16_t>(length));
    if (length > 0)
        output->Write(input, static_cast<uint32_t>(length));
    return true;
}

bool StringCompressor::EncodeString(const std::string& input, int maxCharsToWrite, BitStream* output, int languageID)
{
    return EncodeString(input.c_str(), maxCharsToWrite, output, languageID);
}

namespace
{
// Reads the count and the bytes; false with nothing moved when they are not all there.
bool ReadEncoded(BitStream& input, std::vector<char>& bytes)
{
    const size_t start = input.GetReadOffset();
    uint16_t length = 0;
    if (!input.Read(length))
        return false;
    // Compared in bits and before the resize: a count of 3 needs 24 unread bits. On failure the
    // rewind also gives back the 16 bits of the count.
    if (input.GetNumberOfUnreadBits() < static_cast<size_t>(length) * 8)
    {
        input.SetReadOffset(start);
        return false;
    }
    bytes.resize(length);
    if (length > 0)
        input.Read(bytes.data(), length);
    return true;
}
} // namespace

bool StringCompressor::DecodeString(char* output, int maxCharsToWrite, BitStream* input, int languageID)
{
    if (output == nullptr || maxCharsToWrite < 1)
        return false;
    // Emptied before the remaining checks, so that each later failure leaves a terminated empty
    // string.
    output[0] = 0;
    if (input == nullptr || languageID != 0)
        return false;
    std::vector<char> bytes;
    if (!ReadEncoded(*input, bytes))
        return false;
    const size_t kept = bytes.size() < static_cast<size_t>(maxCharsToWrite - 1) ? bytes.size()
                                                                                 : static_cast<size_t>(maxCharsToWrite - 1);
    if (kept > 0)
        std::memcpy(output, bytes.data(), kept);
    output[kept] = 0;
    return true;
}

bool StringCompressor::DecodeString(std::string* output, int maxCharsToWrite, BitStream* input, int languageID)
{
    if (output == nullptr || maxCharsToWrite < 1)
        return false;
    output->clear();
    if (input == nullptr || languageID != 0)
        return false;
    std::vector<char> bytes;
    if (!ReadEncoded(*input, bytes))
        return false;
    const size_t kept = bytes.size() < static_cast<size_t>(maxCharsToWrite - 1) ? bytes.size()
                                                                                 : static_cast<size_t>(maxCharsToWrite - 1);
    output->assign(bytes.data(), kept);
    return true;
}

} // namespace RakNet
