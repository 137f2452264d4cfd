// The PIN on Twitter's page and the composing of status updates.
#include <gtest/gtest.h>

#include "AmbrelSDK/Social/TwitterText.h"

TEST(TwitterText, PinOnThePage)
{
    const struct
    {
        const char* page;
        const char* pin; // null: none
    } cases[] = {
        {"Your PIN: 1234567.", "1234567"},
        {"Code 12345678 here", nullptr},        // eight digits
        {"Your PIN: 1234567", nullptr},         // nothing after the digits
        {"12 and 7654321\n", "7654321"},        // shorter runs passed over
        {"123456789 then 2345678 ok", "2345678"},
        {"", nullptr},
    };
    for (const auto& c : cases)
    {
        const std::optional<std::string> pin = QVLocateTwitterPin(c.page);
        EXPECT_EQ(pin.has_value(), c.pin != nullptr) << c.page;
        if (pin && c.pin)
            EXPECT_EQ(*pin, c.pin) << c.page;
        EXPECT_EQ(QVValidateTwitterPin(pin), c.pin != nullptr) << c.page;
    }
    EXPECT_FALSE(QVValidateTwitterPin(std::string("12a4567")));
    EXPECT_FALSE(QVValidateTwitterPin(std::string("123456")));
}

TEST(TwitterText, PostsStayWithinTheLimit)
{
    const std::string long200(200, 'x');
    const std::string link20 = "http://e.test/abcdef"; // 20 characters
    ASSERT_EQ(link20.size(), 20u);
    const struct
    {
        std::string text, link, tags, expected;
    } cases[] = {
        {"ab", "c", "", "ab c #pellawind"},
        {"hi", "", QVTwitterTagText({"a", "b"}), "hi #pellawind  #a #b"},
        {long200, link20, "", std::string(116, 'x') + "... " + link20},
        {"hi", std::string(140, 'l'), "", ""},
        {"", "c", "", ""},
        // Too long for everything: the tags go first, then the hashtag, then the text is shortened.
        {std::string(125, 'y'), "", " #tag", std::string(125, 'y') + " #pellawind"},
        {std::string(135, 'y'), "", " #tag", std::string(135, 'y')},
        {long200, "", "", std::string(137, 'x') + "..."},
        {std::string(108, 'z'), link20, " #t", std::string(108, 'z') + " " + link20 + " #pellawind"},
        {std::string(110, 'z'), link20, " #t", std::string(110, 'z') + " " + link20},
    };
    for (const auto& c : cases)
    {
        const std::string status = QVTwitterComposeStatus(c.text, c.link, c.tags);
        EXPECT_EQ(status, c.expected) << c.text.size() << " " << c.link.size() << " " << c.tags;
        EXPECT_LE(status.size(), 140u);
    }
    EXPECT_EQ(QVTwitterComposeStatus(long200, link20, "").size(), 140u);
    // Characters, not bytes: a two-byte character counts once.
    EXPECT_EQ(QVTwitterTrimMessage("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 5), "\xC3\xA9\xC3\xA9...");
    EXPECT_EQ(QVTwitterTrimMessage("abcdef", 3), "");
}
