/*
 * Makes random 128-bit identifiers from the system's random source and writes them as text.
 * Generate fills 16 bytes, sets the UUID marker bits and packs them into words, which GUIDToString
 * prints low nibble first. If the random source fails, the error is reported and the GUID is all
 * zero.
 */
#include "Runtime/Utilities/GUID.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

#include "Runtime/Utilities/LogAssert.h"

namespace
{
bool FillRandom(unsigned char* bytes, size_t count)
{
    size_t filled = 0;
    while (filled < count)
    {
        // May deliver fewer bytes than asked, so the loop requests the rest.
        const ssize_t got = getrandom(bytes + filled, count - filled, 0);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            ErrorString(FormatString("Could not generate a GUID: %s", std::strerror(errno)));
            return false;
        }
        filled += static_cast<size_t>(got);
    }
    return true;
}
} // namespace

GUID GUID::Generate()
{
    unsigned char bytes[16];
    if (!FillRandom(bytes, sizeof(bytes)))
        return GUID();

    // Version and variant bits, as any UUID generator sets them.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    // Keeps the low six bits: 0xFF becomes 0xBF.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);

    GUID guid;
    for (int word = 0; word < 4; ++word)
    {
        const unsigned char* b = bytes + word * 4;
        guid.m_Data[word] = static_cast<UInt32>(b[0]) | static_cast<UInt32>(b[1]) << 8 |
                            static_cast<UInt32>(b[2]) << 16 | static_cast<UInt32>(b[3]) << 24;
    }
    return guid;
}

std::string GUIDToString(const GUID& guid)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int word = 0; word < 4; ++word)
    {
        UInt32 value = guid.m_Data[word];
        // The lowest nibble goes first: 0x12345678 prints as "87654321".
        for (int nibble = 0; nibble < 8; ++nibble, value >>= 4)
            text[word * 8 + nibble] = kDigits[value & 0xF];
    }
    return text;
}
