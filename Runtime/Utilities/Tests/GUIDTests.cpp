/*
 * Checks the 32-digit text form of a GUID and the values that generation yields. Fixed cases pin
 * the digit order first, then a local parser that inverts this order lets generated values be
 * compared after a round trip through text.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Runtime/Utilities/GUID.h"

namespace
{
struct TextCase
{
    GUID guid;
    const char* text;
};

TEST(GUID, TextWritesEachWordLeastSignificantNibbleFirst)
{
    const TextCase cases[] = {
        {GUID{{0, 0, 0, 0}}, "00000000000000000000000000000000"},
        {GUID{{0x12345678, 0, 0, 0}}, "87654321000000000000000000000000"},
        {GUID{{0, 0x0000000A, 0xF0000000, 0}}, "00000000a00000000000000f00000000"},
        {GUID{{0xFFFFFFFF, 0xDEADBEEF, 0x01234567, 0x89ABCDEF}}, "fffffffffeebdaed76543210fedcba98"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(GUIDToString(c.guid), c.text);
}

// Reads the text back the way it was written, digit i of a word being nibble i.
GUID ParseGUIDText(const std::string& text)
{
    // Digits are OR-ed into the words, so this relies on a default GUID being all zero.
    GUID guid;
    for (int word = 0; word < 4; ++word)
        for (int nibble = 0; nibble < 8; ++nibble)
        {
            // Expects at least 32 lowercase hex digits; 'a' gives 10, and an uppercase letter
            // would give a wrong value.
            const char digit = text[word * 8 + nibble];
            const UInt32 value = digit <= '9' ? digit - '0' : digit - 'a' + 10;
            guid.m_Data[word] |= value << (nibble * 4);
        }
    return guid;
}

TEST(GUID, GeneratedGUIDsAreDistinctVersion4AndSurviveTheirText)
{
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i)
    {
        const GUID guid = GUID::Generate();
        const std::string text = GUIDToString(guid);
        // An assertion that stops the test, because the parser below indexes 32 characters
        // unchecked.
        ASSERT_EQ(text.size(), 32u);
        ASSERT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos) << text;
        EXPECT_EQ(ParseGUIDText(text), guid) << text;
        EXPECT_TRUE(seen.insert(text).second) << text;

        // Byte 6 carries the version, byte 8 the variant; words are little-endian.
        EXPECT_EQ((guid.m_Data[1] >> 20) & 0xF, 4u);
        // Byte 8 is the low byte of word 2, and its top two bits must be 10.
        EXPECT_EQ(guid.m_Data[2] & 0xC0, 0x80u);
    }
}
} // namespace
