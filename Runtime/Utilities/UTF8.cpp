/*
 * Turns UTF-8 bytes into UTF-16 units in one pass, copying ASCII directly. For other leads
 * Utf8ToUtf16 gets the sequence length from TrailingBytes, makes sure it fits the input, lets
 * IsWellFormed judge it, and only then decodes it. That order matters, because IsWellFormed reads
 * the trailing bytes without knowing where the input ends.
 */
#include "Runtime/Utilities/UTF8.h"

namespace
{
// Trailing bytes announced by a lead byte; 0x80..0xBF announce none and are
// rejected as leads below.
int TrailingBytes(UInt8 lead)
{
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF8)
        return 3;
    if (lead < 0xFC)
        return 4;
    return 5;
}

bool IsWellFormed(const UInt8* sequence, int trailing)
{
    const UInt8 lead = sequence[0];
    if (trailing > 3 || (lead >= 0x80 && lead < 0xC2) || lead > 0xF4)
        return false;
    for (int i = 1; i <= trailing; ++i)
    {
        if (sequence[i] < 0x80 || sequence[i] > 0xBF)
            return false;
    }
    if (trailing == 0)
        return true;
    // The second byte's range narrows after these leads, which rules out
    // overlong forms, encoded surrogates and values above U+10FFFF.
    const UInt8 second = sequence[1];
    switch (lead)
    {
    case 0xE0:
        return second >= 0xA0;
    case 0xED:
        return second <= 0x9F;
    case 0xF0:
        return second >= 0x90;
    case 0xF4:
        return second <= 0x8F;
    default:
        return true;
    }
}
} // namespace

bool Utf8ToUtf16(const char* utf8, size_t length, std::vector<UInt16>& utf16)
{
    // Never more units than bytes.
    utf16.resize(length);
    const UInt8* source = reinterpret_cast<const UInt8*>(utf8);
    const UInt8* end = source + length;
    UInt16* target = utf16.data();

    while (source < end)
    {
        if (*source < 0x80)
        {
            *target++ = *source++;
            continue;
        }
        const int trailing = TrailingBytes(*source);
        // The sequence takes trailing + 1 bytes, so equality already means one byte is lacking.
        if (trailing >= end - source)
            break;
        if (!IsWellFormed(source, trailing))
        {
            utf16.clear();
            return false;
        }

        // The mask keeps the lead's payload bits: two trailing bytes give 0x0F, the low four bits.
        UInt32 value = trailing == 0 ? *source : *source & (0x3F >> trailing);
        for (int i = 1; i <= trailing; ++i)
            value = (value << 6) | (source[i] & 0x3F);
        source += trailing + 1;

        // Larger values become a surrogate pair. For 0x1F600, 0xF600 >> 10 is 0x3D, giving 0xD83D,
        // and the low ten bits, 0x200, give 0xDE00.
        if (value < 0x10000)
        {
            *target++ = static_cast<UInt16>(value);
        }
        else
        {
            *target++ = static_cast<UInt16>(0xD800 + ((value - 0x10000) >> 10));
            *target++ = static_cast<UInt16>(0xDC00 + (value & 0x3FF));
        }
    }

    utf16.resize(static_cast<size_t>(target - utf16.data()));
    return true;
}
