#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Utilities/UTF8.h"

namespace
{
struct ConversionCase
{
    std::string utf8;
    std::vector<UInt16> expected;
};

std::string Printable(const std::string& bytes)
{
    std::string text;
    for (unsigned char c : bytes)
        text += (c >= 0x20 && c < 0x7F) ? std::string(1, static_cast<char>(c)) : "\\x" + std::to_string(c);
    return text;
}

TEST(UTF8, WellFormedTextConverts)
{
    const ConversionCase cases[] = {
        {"", {}},
        {"Az", {0x41, 0x7A}},
        {std::string("a\0b", 3), {0x61, 0x00, 0x62}},
        {"\x7F", {0x7F}},
        {"\xC2\x80", {0x80}},
        {"\xC2\xA9", {0xA9}},
        {"\xDF\xBF", {0x7FF}},
        {"\xE0\xA0\x80", {0x800}}, // smallest three-byte value
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xED\x9F\xBF", {0xD7FF}}, // just below the surrogates
        {"\xEE\x80\x80", {0xE000}}, // just above them
        {"\xEF\xBF\xBF", {0xFFFF}},
        {"\xF0\x90\x80\x80", {0xD800, 0xDC00}},
        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        {"\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}}, // U+10FFFF
        {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", {0x61, 0xE9, 0x20AC, 0xD83D, 0xDE00, 0x7A}},
    };
    for (const ConversionCase& c : cases)
    {
        std::vector<UInt16> out(3, 0xAAAA);
        EXPECT_TRUE(Utf8ToUtf16(c.utf8, out)) << Printable(c.utf8);
        EXPECT_EQ(out, c.expected) << Printable(c.utf8);
    }
}

TEST(UTF8, IllFormedSequenceDiscardsTheWholeResult)
{
    const std::string cases[] = {
        "\xED\xA0\x80",         // encoded surrogate U+D800
        "\xED\xBF\xBF",         // encoded surrogate U+DFFF
        "\xC0\x80",             // overlong NUL
        "\xC1\xBF",             // overlong U+007F
        "\xE0\x9F\xBF",         // overlong three-byte form
        "\xF0\x8F\xBF\xBF",     // overlong four-byte form
        "\xF4\x90\x80\x80",     // above U+10FFFF
        "\xF5\x80\x80\x80",     // lead byte beyond the range
        "\xF8\x88\x80\x80\x80", // five-byte form
        "\xFC\x84\x80\x80\x80\x80",
        "\xFF\x80\x80\x80\x80\x80",
        "\x80",             // stray trailing byte
        "a\xBFz",           // stray trailing byte after text
        "\xC3\x28",         // trailing byte missing
        "\xE2\x28\xA1",     // second byte not a trailing byte
        "\xE2\x82\x28",     // third byte not a trailing byte
        "\xF0\x9F\x98\x28", // fourth byte not a trailing byte
        "valid text first \xED\xA0\x80",
    };
    for (const std::string& utf8 : cases)
    {
        std::vector<UInt16> out(3, 0xAAAA);
        EXPECT_FALSE(Utf8ToUtf16(utf8, out)) << Printable(utf8);
        EXPECT_TRUE(out.empty()) << Printable(utf8);
    }
}

TEST(UTF8, SequenceCutOffByTheEndKeepsTheUnitsBeforeIt)
{
    const ConversionCase cases[] = {
        {"ab\xE2\x82", {0x61, 0x62}},     {"ab\xE2", {0x61, 0x62}}, {"\xF0\x9F\x98", {}}, {"x\xC3", {0x78}},
        {"\xC3\xA9\xF4\x8F\xBF", {0xE9}}, {"a\xFF", {0x61}}, // 0xFF announces five trailing bytes: cut off
                                                             // before its check
    };
    for (const ConversionCase& c : cases)
    {
        std::vector<UInt16> out;
        EXPECT_TRUE(Utf8ToUtf16(c.utf8, out)) << Printable(c.utf8);
        EXPECT_EQ(out, c.expected) << Printable(c.utf8);
    }
}

TEST(UTF8, OnlyTheGivenLengthIsRead)
{
    const char text[] = "ab\xE2\x82\xAC";
    std::vector<UInt16> out;
    EXPECT_TRUE(Utf8ToUtf16(text, 2, out));
    EXPECT_EQ(out, (std::vector<UInt16>{0x61, 0x62}));
}
} // namespace
