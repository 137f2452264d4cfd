/*
 * Runs the string helpers over literal inputs and compares the results, using tables where a rule
 * has several edge cases. Case mapping is tested on its own first and then through StrICmp, which
 * depends on it. Non-ASCII bytes, embedded zeros, numbers past the 32-bit range and over-long
 * output have cases of their own.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "Runtime/Utilities/Word.h"

namespace
{
TEST(Word, CaseFoldingTouchesOnlyAsciiLetters)
{
    // Punctuation next to the letter ranges ('@' 'Z' '[' '`' 'z' '{') and UTF-8
    // bytes must pass through unchanged.
    const std::string text = "@AZ[`az{ 09 caf\xC3\xA9 \xC3\x89";
    EXPECT_EQ(ToLowerString(text), "@az[`az{ 09 caf\xC3\xA9 \xC3\x89");
    EXPECT_EQ(ToUpperString(text), "@AZ[`AZ{ 09 CAF\xC3\xA9 \xC3\x89");

    std::string inPlace = text;
    ToUpperInPlace(inPlace);
    EXPECT_EQ(inPlace, ToUpperString(text));
    EXPECT_EQ(ToLower('Q'), 'q');
    EXPECT_EQ(ToUpper('q'), 'Q');
}

struct CompareCase
{
    const char* a;
    const char* b;
    int expectedSign;
};

TEST(Word, StrICmpComparesFoldedBytes)
{
    // In the "[" row '[' is 91 and 'a' is 97, but folding to upper case would give 65 for the
    // letter and flip the sign. In the last row 0xC3 counts as 195 against 122 for 'z'; as a
    // signed char it would be -61 and sort first.
    const CompareCase cases[] = {
        {"LIBRARY/Zorva", "library/zorva", 0},
        {"", "", 0},
        {"a", "B", -1},
        {"b", "A", 1},
        {"ab", "abc", -1},
        {"abc", "AB", 1},
        {"[", "a", -1},       // folded to lower case, not upper: '[' < 'a'
        {"\xC3\xA9", "z", 1}, // bytes compare unsigned
    };
    for (const CompareCase& c : cases)
    {
        const int result = StrICmp(c.a, c.b);
        // Reduces the result to -1, 0 or 1, since StrICmp returns a byte difference of any size.
        EXPECT_EQ((result > 0) - (result < 0), c.expectedSign) << c.a << " vs " << c.b;
    }
    // The third byte 'c' meets the terminator of "AB", so the difference is 'c' - 0.
    EXPECT_EQ(StrICmp("abc", "AB"), 'c');
}

struct PrefixCase
{
    const char* text;
    const char* prefix;
    bool expected;
};

TEST(Word, BeginsWith)
{
    const PrefixCase cases[] = {
        {"Assets/Level", "Assets", true},
        {"abc", "", true},
        {"", "", true},
        {"ab", "abc", false},
        {"abc", "abd", false},
        {"ABC", "abc", false},
    };
    for (const PrefixCase& c : cases)
        EXPECT_EQ(BeginsWith(c.text, c.prefix), c.expected) << c.text << " / " << c.prefix;
}

TEST(Word, ConcatCStrings)
{
    EXPECT_EQ(ConcatCStrings("Cube", " (Instance)"), "Cube (Instance)");
    EXPECT_EQ(ConcatCStrings("", ""), "");
}

TEST(Word, IntToStringUsesTheFormatAndKeepsAtMost254Characters)
{
    EXPECT_EQ(IntToString(-5, "%i"), "-5");
    EXPECT_EQ(IntToString(INT32_MIN, "%i"), "-2147483648");
    EXPECT_EQ(IntToString(42, "%05i"), "00042");
    // The format asks for 300 characters, but the buffer of 255 bytes holds 254 and the
    // terminator.
    EXPECT_EQ(IntToString(7, "%300i").size(), 254u);
}

struct NumberCase
{
    const char* text;
    SInt32 expected;
};

TEST(Word, StringToIntReadsLikeAtol)
{
    // The two eleven-digit values fit in a 64-bit long, so it is the explicit clamp after parsing
    // that brings them to the int32 bounds.
    const NumberCase cases[] = {
        {"42", 42},
        {"  -17xyz", -17},
        {"+8", 8},
        {"12 34", 12},
        {"abc", 0},
        {"", 0},
        {"2147483647", INT32_MAX},
        {"99999999999", INT32_MAX}, // saturates as a 32-bit long would
        {"-99999999999", INT32_MIN},
    };
    for (const NumberCase& c : cases)
    {
        EXPECT_EQ(CStringToInt(c.text), c.expected) << c.text;
        EXPECT_EQ(StringToInt(std::string(c.text)), c.expected) << c.text;
    }
}

struct SplitCase
{
    // A std::string, not a C string, so that a row can hold a zero byte and still report its full
    // size.
    std::string bytes;
    char separator;
    std::vector<std::string> expected;
};

TEST(Word, SplitDropsEmptyPieces)
{
    const SplitCase cases[] = {
        {"a\n\nb", '\n', {"a", "b"}},
        {"\nline\n", '\n', {"line"}},
        {"", '\n', {}},
        {"\n\n", '\n', {}},
        {"one", '\n', {"one"}},
        {"x,y,,z", ',', {"x", "y", "z"}},
        {std::string("a\0b", 3), '\n', {std::string("a\0b", 3)}}, // bytes, not C strings
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(Split(c.bytes.data(), c.bytes.size(), c.separator), c.expected);

    // Only count bytes are read.
    const char text[] = "a\nbXYZ";
    // Three bytes cover 'a', the separator and 'b'; the end of the range closes the last piece
    // just as a separator would.
    EXPECT_EQ(Split(text, 3, '\n'), (std::vector<std::string>{"a", "b"}));
}
} // namespace
