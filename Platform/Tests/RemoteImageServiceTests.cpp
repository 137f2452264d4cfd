#include <gtest/gtest.h>

#include "Platform/RemoteImageService.h"
#include "Platform/UserDefaults.h"

namespace
{
std::string Reply(const UserDefaults& defaults)
{
    UserDefaultsValue value;
    return defaults.Get(RemoteImageService::kReplyKey, value) ? value.text : "(none)";
}

// A query written under the query key is answered under the reply key; a
// service without a reply answers nothing, and a destroyed one stops.
TEST(RemoteImageService, AnswersEachQueryWithItsReply)
{
    UserDefaults defaults("");
    {
        RemoteImageService silent(defaults, "");
        defaults.SetText(RemoteImageService::kQueryKey, "first");
        EXPECT_EQ(Reply(defaults), "(none)") << "no reply configured: the query waits";
    }
    {
        RemoteImageService service(defaults, "IMG,b,http://127.0.0.1/p.png,d,e");
        defaults.SetText("other", "x");
        EXPECT_EQ(Reply(defaults), "(none)") << "other keys are not queries";
        defaults.SetText(RemoteImageService::kQueryKey, "second");
        EXPECT_EQ(Reply(defaults), "IMG,b,http://127.0.0.1/p.png,d,e");
        defaults.SetText(RemoteImageService::kReplyKey, "");
        defaults.Remove(RemoteImageService::kQueryKey);
        EXPECT_EQ(Reply(defaults), "") << "a removed query asks nothing";
    }
    defaults.SetText(RemoteImageService::kQueryKey, "third");
    EXPECT_EQ(Reply(defaults), "") << "a destroyed service answers nothing";
}
} // namespace
