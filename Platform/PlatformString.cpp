/*
 * Checks C strings for well-formed UTF-8 before a string object is made from them. The text is
 * walked one sequence at a time, and the first bad sequence rejects the whole of it; nothing is
 * repaired or dropped.
 */
#include "Platform/PlatformString.h"

#include <cstdint>

namespace
{
// Length of the well-formed sequence at text, or 0 when there is none.
int WellFormedSequenceLength(const uint8_t* text)
{
    const uint8_t lead = text[0];
    if (lead < 0x80)
        return 1;
    uint8_t secondMin = 0x80;
    uint8_t secondMax = 0xBF;
    int length;
    // Leads 0x80 to 0xC1 and those above 0xF4 match no branch and are refused.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        // Some leads narrow the second byte's range: ED A0 80 would encode the surrogate U+D800,
        // so after ED the limit is 0x9F.
        if (lead == 0xE0)
            secondMin = 0xA0;
        else if (lead == 0xED)
            secondMax = 0x9F;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        if (lead == 0xF0)
            secondMin = 0x90;
        else if (lead == 0xF4)
            secondMax = 0x8F;
    }
    else
        return 0;

    // A terminating zero fails the range check, so this never reads past it.
    if (text[1] < secondMin || text[1] > secondMax)
        return 0;
    for (int i = 2; i < length; ++i)
    {
        if (text[i] < 0x80 || text[i] > 0xBF)
            return 0;
    }
    return length;
}
} // namespace

std::optional<PlatformString> PlatformString::FromUTF8(const char* text)
{
    if (text == nullptr)
        return std::nullopt;
    const uint8_t* cursor = reinterpret_cast<const uint8_t*>(text);
    while (*cursor != 0)
    {
        const int length = WellFormedSequenceLength(cursor);
        if (length == 0)
            return std::nullopt;
        cursor += length;
    }
    return PlatformString(std::string(text));
}
