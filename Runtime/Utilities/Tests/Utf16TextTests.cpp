/*
 * Settles who owns the characters of a Utf16Text and what ToNSString makes of missing or
 * ill-formed text. The span tests compare pointers as well as contents, since the pointer is what
 * tells borrowing from copying. The ToNSString tests read the result back as UTF-8.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Runtime/Utilities/Utf16Text.h"

namespace
{
TEST(Utf16Text, MadeFromAStringItBorrowsTheCharacters)
{
    // The last two units are a surrogate pair for a single character, so the expected length of 5
    // counts units, not characters.
    std::vector<UInt16> managed = {'H', 'i', '!', 0xD83D, 0xDE00};
    const std::vector<UInt16> original = managed;
    {
        Utf16Text span(managed.data(), static_cast<SInt32>(managed.size()));
        EXPECT_EQ(span.GetCharacters(), managed.data());
        EXPECT_EQ(span.GetLength(), 5);
        EXPECT_FALSE(span.OwnsCharacters());
    }
    EXPECT_EQ(managed, original); // destroying the borrowed span leaves the string alone
}

TEST(Utf16Text, MissingOrEmptyStringGivesNoCharactersAndItsCopyOwnsNothing)
{
    const UInt16 unit = 'x';
    // Either a null pointer or a zero length is enough to make the span empty; the pointer and
    // length are then both reset, even when the other argument was usable.
    const Utf16Text cases[] = {
        Utf16Text(nullptr, 0),
        Utf16Text(nullptr, 4),
        Utf16Text(&unit, 0),
    };
    for (const Utf16Text& span : cases)
    {
        EXPECT_EQ(span.GetCharacters(), nullptr);
        EXPECT_EQ(span.GetLength(), 0);
        EXPECT_FALSE(span.OwnsCharacters());

        const Utf16Text copy(span);
        EXPECT_EQ(copy.GetCharacters(), nullptr);
        EXPECT_EQ(copy.GetLength(), 0);
        EXPECT_FALSE(copy.OwnsCharacters());
    }
}

TEST(Utf16Text, CopyOwnsItsOwnBufferAndOutlivesTheString)
{
    std::vector<UInt16> managed = {'a', 'b', 'c'};
    Utf16Text borrowed(managed.data(), 3);
    const Utf16Text copy(borrowed);
    const Utf16Text copyOfCopy(copy);

    // Overwrites the source once both copies exist; a copy that still borrowed would now read x,
    // y, z.
    managed.assign({'x', 'y', 'z'});
    managed.shrink_to_fit();
    for (const Utf16Text* span : {&copy, &copyOfCopy})
    {
        EXPECT_TRUE(span->OwnsCharacters());
        EXPECT_NE(span->GetCharacters(), borrowed.GetCharacters());
        ASSERT_EQ(span->GetLength(), 3);
        EXPECT_EQ(std::vector<UInt16>(span->GetCharacters(), span->GetCharacters() + 3),
                  (std::vector<UInt16>{'a', 'b', 'c'}));
    }
    // Were the buffer shared, both destructors would delete it.
    EXPECT_NE(copy.GetCharacters(), copyOfCopy.GetCharacters());
}

struct PlatformCase
{
    const char* utf8;
    const char* expected;
};

TEST(ToNSString, InvalidOrMissingTextGivesTheEmptyString)
{
    // One bad sequence empties the whole result, so "bad" is not kept. Unlike in Utf8ToUtf16, that
    // includes a sequence cut off by the end.
    const PlatformCase cases[] = {
        {nullptr, ""},
        {"", ""},
        {"Content-Type", "Content-Type"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"bad\xFF", ""},
        {"\xED\xA0\x80", ""},     // encoded surrogate
        {"\xC0\xAF", ""},         // overlong
        {"\xF4\x90\x80\x80", ""}, // above U+10FFFF
        {"cut\xE2\x82", ""},      // sequence cut off
        {"\x80", ""},
    };
    for (const PlatformCase& c : cases)
    {
        const PlatformString result = ToNSString(c.utf8);
        EXPECT_STREQ(result.UTF8String(), c.expected) << (c.utf8 ? c.utf8 : "(none)");
        // Repeats the check through the std::string overload, with "" in place of null because a
        // std::string cannot be built from a null pointer.
        EXPECT_EQ(ToNSString(std::string(c.utf8 ? c.utf8 : "")).UTF8String(),
                  std::string(c.utf8 ? c.expected : ""));
    }
}

TEST(ToNSString, MapEntryGivesItsKey)
{
    const std::map<std::string, std::string> headers = {{"Accept", "text/html"}, {"X-\xFF", "v"}};
    EXPECT_EQ(ToNSString(*headers.find("Accept")), ToNSString("Accept"));
    EXPECT_TRUE(ToNSString(*headers.find("X-\xFF")).IsEmpty());
}
} // namespace
