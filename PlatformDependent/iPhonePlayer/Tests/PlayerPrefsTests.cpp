/*
 * Checks integer, float and text preferences against a UserDefaults store kept in a temporary
 * folder. The fixture makes that store the standard one for the length of a test, so values
 * written through PlayerPrefs can be looked up in m_Store, and values put into m_Store can be read
 * through PlayerPrefs. The tests cover which stored kinds each getter accepts, what becomes of
 * text that is not UTF-8, and how the store reaches the disk or fails to load from it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "Platform/UserDefaults.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TempFolder.h"

namespace
{
class PlayerPrefsTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        m_Store = std::make_unique<UserDefaults>(PathOf("prefs.defaults"));
        m_Scope = std::make_unique<ScopedStandardUserDefaults>(*m_Store);
    }
    void TearDown() override
    {
        // The scope was built on the store, so it goes first; the temporary folder goes last,
        // after the store whose file lies in it.
        m_Scope.reset();
        m_Store.reset();
        TempFolderTest::TearDown();
    }
    std::unique_ptr<UserDefaults> m_Store;
    std::unique_ptr<ScopedStandardUserDefaults> m_Scope;
};
} // namespace

TEST_F(PlayerPrefsTest, EachKindReadsOnlyAsItself)
{
    ASSERT_TRUE(PlayerPrefs::SetInt("int", 5));
    ASSERT_TRUE(PlayerPrefs::SetString("text", "12"));
    // Values another writer stored.
    m_Store->Set("bool", UserDefaultsValue::Bool(true));
    m_Store->Set("float", UserDefaultsValue::Float(2.5f));
    m_Store->Set("double", UserDefaultsValue::Double(0.25));
    m_Store->Set("unsigned", UserDefaultsValue::Integer(7, 'I'));
    m_Store->Set("short", UserDefaultsValue::Integer(-3, 's'));

    // Each row gives what the three getters return for one key; a getter's default means that it
    // does not accept the stored kind. A bool reads as the integer 1, but a float is not cut down
    // to an integer: 2.5 gives -1 from GetInt.
    struct Case
    {
        const char* key;
        int asInt;          // default -1
        float asFloat;      // default 1.5
        const char* asText; // default "none"
    } cases[] = {
        {"int", 5, 1.5f, "none"},      {"text", -1, 1.5f, "12"},
        {"bool", 1, 1.5f, "none"},     {"float", -1, 2.5f, "none"},
        {"double", -1, 0.25f, "none"}, {"unsigned", 7, 1.5f, "none"},
        {"short", -3, 1.5f, "none"},   {"never written", -1, 1.5f, "none"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(PlayerPrefs::GetInt(c.key, -1), c.asInt) << c.key;
        EXPECT_EQ(PlayerPrefs::GetFloat(c.key, 1.5f), c.asFloat) << c.key;
        EXPECT_EQ(PlayerPrefs::GetString(c.key, "none"), c.asText) << c.key;
    }
    EXPECT_EQ(PlayerPrefs::GetString("never written", ""), "");

    // Setters replace the kind.
    PlayerPrefs::SetInt("text", 9);
    EXPECT_EQ(PlayerPrefs::GetString("text", "none"), "none");
    EXPECT_EQ(PlayerPrefs::GetInt("text", 0), 9);
}

TEST_F(PlayerPrefsTest, TextThatIsNotUTF8CannotBeAKeyOrValue)
{
    // 0xC3 opens a two-byte UTF-8 sequence and the string ends there. Followed by 0xA9, as further
    // down, the same byte is accepted.
    const std::string broken = "caf\xC3";
    EXPECT_FALSE(PlayerPrefs::SetInt(broken, 1));
    EXPECT_FALSE(PlayerPrefs::SetString("key", broken));
    EXPECT_EQ(PlayerPrefs::GetInt(broken, 4), 4);
    EXPECT_EQ(m_Store->GetCount(), 0u);
    EXPECT_TRUE(PlayerPrefs::SetString("caf\xC3\xA9", "cr\xC3\xA8me"));
    EXPECT_EQ(PlayerPrefs::GetString("caf\xC3\xA9"), "cr\xC3\xA8me");
    // Key and text end at a zero byte, as the platform's strings do.
    EXPECT_TRUE(PlayerPrefs::SetString(std::string("plain\0tail", 10), std::string("ab\0cd", 5)));
    EXPECT_EQ(PlayerPrefs::GetString("plain"), "ab");
}

TEST_F(PlayerPrefsTest, SyncWritesTheStoreAndACorruptFileIsReported)
{
    PlayerPrefs::SetInt("ZorvaGraphicsQuality", 4);
    ASSERT_TRUE(PlayerPrefs::Sync());
    // A second store on the same path knows only what reached the disk.
    UserDefaults reread(PathOf("prefs.defaults"));
    UserDefaultsValue value;
    ASSERT_TRUE(reread.Get("ZorvaGraphicsQuality", value));
    EXPECT_EQ(value.IntValue(), 4);

    std::ofstream(PathOf("broken.defaults"), std::ios::binary) << "garbage";
    UserDefaults broken(PathOf("broken.defaults"));
    ScopedStandardUserDefaults scope(broken);
    // Capturing starts once the store is constructed, so the one message counted below comes from
    // the first read.
    LogCapture log;
    EXPECT_EQ(PlayerPrefs::GetInt("ZorvaGraphicsQuality", 2), 2);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("corrupt"));
    EXPECT_EQ(log.Messages()[0].mode & kError, kError);
    PlayerPrefs::GetInt("ZorvaGraphicsQuality", 2);
    EXPECT_EQ(log.Count(), 1u); // reported once
    struct stat info;
    EXPECT_EQ(stat(PathOf("broken.defaults.corrupt").c_str(), &info), 0);
}
