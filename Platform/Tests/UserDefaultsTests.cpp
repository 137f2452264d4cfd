/*
 * Exercises the preferences store through its public calls: values are set, saved with
 * Synchronize, and read back by a second store opened on the same path. The fixture gives a test a
 * folder of its own, and its helpers look at raw bytes and leftover temporary files, so a test can
 * judge what is on disk apart from what the store reports. Other tests cover number conversion,
 * refusal of damaged files, a writer killed just before its rename, observers, and the choice of
 * the standard store.
 */
#include <gtest/gtest.h>

#include "Platform/DeviceProfile.h"
#include "Platform/UserDefaults.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

class UserDefaultsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zorva-defaults-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        // Neither Library nor Preferences exists yet, so a first successful save also shows that
        // the store makes the folders it needs.
        m_Path = m_Folder + "/Library/Preferences/app.defaults";
    }
    void TearDown() override
    {
        // The hook is static and would outlast the test that set it, so it is cleared here.
        UserDefaults::SetBeforeCommitHookForTests(nullptr);
        fs::remove_all(m_Folder);
    }
    static std::string ReadBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void WriteBytes(const std::string& path, const std::string& bytes)
    {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Names come back relative to m_Folder whichever folder is walked, in the iterator's order,
    // which is unspecified; sort them before comparing more than one.
    std::vector<std::string> FilesUnder(const std::string& folder) const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                names.push_back(entry.path().lexically_relative(m_Folder).string());
        return names;
    }

    // The temporary files that writers left beside the store.
    std::vector<std::string> Temporaries() const
    {
        std::vector<std::string> paths;
        // With an error code, a folder that does not exist yields an empty range instead of an
        // exception, so a store that was not yet saved reads as having no temporaries.
        std::error_code missing;
        for (const auto& entry : fs::directory_iterator(fs::path(m_Path).parent_path(), missing))
            if (entry.path().extension() == ".tmp")
                paths.push_back(entry.path().string());
        return paths;
    }

    std::string m_Folder;
    std::string m_Path;
};

// Keys and values that a file-per-key store or a text format would trip on.
const std::string kAwkwardKey = std::string("../../etc/\npasswd\0x", 19);
// The length is given because a plain literal would stop at the first NUL. The 21 bytes are 20
// written ones and the literal's own terminating NUL, so the stored text also ends in one.
const std::string kAwkwardText = std::string("line one\nline two\0\xff\xfe", 21);
} // namespace

TEST_F(UserDefaultsTest, KindsAndEncodingsSurviveAWriteAndARead)
{
    const std::vector<std::pair<std::string, UserDefaultsValue>> values = {
        {"int", UserDefaultsValue::Integer(-7)},
        {"int32", UserDefaultsValue::Integer(123456, 'i')},
        {"big", UserDefaultsValue::Integer(0x123456789ALL)},
        {"bool", UserDefaultsValue::Bool(true)},
        {"float", UserDefaultsValue::Float(1.5f)},
        {"double", UserDefaultsValue::Double(-0.1)},
        {"text", UserDefaultsValue::Text(kAwkwardText)},
        {"", UserDefaultsValue::Text("")},
        {kAwkwardKey, UserDefaultsValue::Integer(5)},
    };
    {
        // The writing store is gone before the next one opens the file, so what is read back has
        // to come from disk.
        UserDefaults store(m_Path);
        for (const auto& [key, value] : values)
            store.Set(key, value);
        ASSERT_TRUE(store.Synchronize());
    }
    UserDefaults reread(m_Path);
    EXPECT_EQ(reread.TakeLoadProblem(), "");
    EXPECT_EQ(reread.GetCount(), values.size());
    UserDefaultsValue unused;
    for (const auto& [key, value] : values)
    {
        UserDefaultsValue got;
        ASSERT_TRUE(reread.Get(key, got)) << key;
        EXPECT_TRUE(got == value) << key;
    }
    // A number of an encoding the platform does not have would make the file unreadable.
    EXPECT_FALSE(reread.Set("odd", UserDefaultsValue::Integer(1, 'B')));
    EXPECT_FALSE(reread.Get("odd", unused));
    // One file for the whole store, whatever the keys say.
    EXPECT_EQ(FilesUnder(m_Folder), std::vector<std::string>{"Library/Preferences/app.defaults"});
}

TEST(UserDefaultsValueTest, NumbersConvertLikeThePlatformsNumbers)
{
    // Integers keep their low 32 bits: 0x100000005 is 4294967301, which gives 5, while as a float
    // it becomes 4294967296, the nearest one. Reals drop their fraction toward zero, so -3.9 gives
    // -3. Text is not parsed, so "12" gives 0.
    struct Case
    {
        UserDefaultsValue value;
        bool isInteger;
        int32_t intValue;
        float floatValue;
    } cases[] = {
        {UserDefaultsValue::Integer(5), true, 5, 5.0f},
        {UserDefaultsValue::Integer(0x100000005LL), true, 5, 4294967301.0f}, // intValue truncates
        {UserDefaultsValue::Bool(true), true, 1, 1.0f},
        {UserDefaultsValue::Float(2.75f), false, 2, 2.75f},
        {UserDefaultsValue::Double(-3.9), false, -3, -3.9f},
        // Reals that fit no int saturate; a NaN reads as nothing.
        {UserDefaultsValue::Double(1e20), false, INT32_MAX, 1e20f},
        {UserDefaultsValue::Double(-1e20), false, INT32_MIN, -1e20f},
        {UserDefaultsValue::Double(std::nan("")), false, 0, std::nanf("")},
        {UserDefaultsValue::Text("12"), false, 0, 0.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.value.IsIntegerEncoding(), c.isInteger) << c.value.typeEncoding;
        EXPECT_EQ(c.value.IntValue(), c.intValue) << c.value.typeEncoding;
        // A NaN equals nothing, itself included, so it needs a check of its own.
        if (std::isnan(c.floatValue))
            EXPECT_TRUE(std::isnan(c.value.FloatValue()));
        else
            EXPECT_FLOAT_EQ(c.value.FloatValue(), c.floatValue) << c.value.typeEncoding;
    }
}

TEST(UserDefaultsFormatTest, AnythingButAnIntactFileIsRefused)
{
    std::map<std::string, UserDefaultsValue> values = {{"a", UserDefaultsValue::Integer(1)},
                                                       {"b", UserDefaultsValue::Text("two")}};
    const std::string good = UserDefaults::Encode(values);
    std::map<std::string, UserDefaultsValue> decoded;
    ASSERT_TRUE(UserDefaults::Decode(good, decoded));
    EXPECT_EQ(decoded.size(), 2u);

    std::string flipped = good;
    // One bit changes and the length stays the same, so a check of the length alone would accept
    // this copy. The index needs an encoding longer than 20 bytes.
    flipped[20] ^= 0x01;
    std::string badMagic = good;
    badMagic[0] = 'X';
    const std::string cases[] = {"",       good.substr(0, 15), good.substr(0, good.size() - 1), flipped,
                                 badMagic, good + "x",         "not a store at all, just text"};
    for (const std::string& bytes : cases)
    {
        // The map still holds two entries from the good decode when the loop starts, so the first
        // round also shows that a failed Decode empties its output.
        EXPECT_FALSE(UserDefaults::Decode(bytes, decoded)) << bytes.size();
        EXPECT_TRUE(decoded.empty());
    }
}

TEST_F(UserDefaultsTest, ACorruptFileIsSetAsideAndTheStoreStartsEmpty)
{
    // Four letters, one byte of 1, three NULs and ten characters make 18; without the count the
    // string would end after five bytes.
    const std::string garbage("ZUDF\x01\0\0\0 truncated", 18);
    WriteBytes(m_Path, garbage);
    UserDefaults store(m_Path);
    EXPECT_EQ(store.GetCount(), 0u);
    const std::string problem = store.TakeLoadProblem();
    EXPECT_NE(problem.find("corrupt"), std::string::npos) << problem;
    EXPECT_EQ(store.TakeLoadProblem(), ""); // reported once
    EXPECT_EQ(ReadBytes(m_Path + ".corrupt"), garbage);
    EXPECT_FALSE(fs::exists(m_Path));

    // Saving again must write a new file at the old path and leave the set-aside bytes alone.
    store.SetInteger("fresh", 1);
    ASSERT_TRUE(store.Synchronize());
    UserDefaults reread(m_Path);
    EXPECT_EQ(reread.GetCount(), 1u);
    EXPECT_EQ(ReadBytes(m_Path + ".corrupt"), garbage);
}

TEST_F(UserDefaultsTest, AWriterKilledBeforeTheRenameLeavesTheOldStore)
{
    {
        UserDefaults store(m_Path);
        store.SetText("level", "old");
        ASSERT_TRUE(store.Synchronize());
    }
    // The child ends with _exit, which skips destructors and TearDown, so it does not delete the
    // folder the parent still uses. Its exit code tells where it stopped: 42 in the hook, 1 after
    // a Synchronize that went past it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        UserDefaults::SetBeforeCommitHookForTests([](const std::string&) { _exit(42); });
        UserDefaults store(m_Path);
        store.SetText("level", "new");
        store.SetInteger("extra", 3);
        store.Synchronize();
        _exit(1); // the hook did not run
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 42);

    // The new store was complete in the temporary file when the writer died.
    const std::vector<std::string> left = Temporaries();
    ASSERT_EQ(left.size(), 1u);
    std::map<std::string, UserDefaultsValue> pending;
    EXPECT_TRUE(UserDefaults::Decode(ReadBytes(left[0]), pending));
    EXPECT_EQ(pending.size(), 2u);

    UserDefaults survivor(m_Path);
    EXPECT_EQ(survivor.TakeLoadProblem(), "");
    UserDefaultsValue value;
    ASSERT_TRUE(survivor.Get("level", value));
    EXPECT_EQ(value.text, "old");
    EXPECT_FALSE(survivor.Get("extra", value));

    // The next writer writes beside it in a file of its own: what a writer
    // left may be a live writer's (another process sharing the home folder).
    survivor.SetText("level", "newer");
    ASSERT_TRUE(survivor.Synchronize());
    // The list is unchanged: the dead writer's file is still there, and the survivor's own
    // temporary file is gone after its rename.
    EXPECT_EQ(Temporaries(), left);
    UserDefaults reread(m_Path);
    ASSERT_TRUE(reread.Get("level", value));
    EXPECT_EQ(value.text, "newer");
}

TEST_F(UserDefaultsTest, ObserversHearEveryWriteOfTheirKeyAtOnce)
{
    UserDefaults store(m_Path);
    std::vector<std::string> heard;
    // The callback reads the store inside the write that woke it, so it must find the new value
    // already there, or no value after Remove.
    const int id = store.AddObserver("QVCommands",
                                     [&](const std::string& key)
                                     {
                                         UserDefaultsValue value;
                                         const bool present = store.Get(key, value);
                                         heard.push_back(present ? value.text : "(removed)");
                                         // An observer may write the store itself.
                                         if (present && value.text == "clear me")
                                             store.SetText(key, "");
                                     });
    store.SetText("QVCommands", "a");
    store.SetText("Other", "b");
    store.SetText("QVCommands", "a"); // the same value again is still a write
    store.SetText("QVCommands", "clear me");
    store.Remove("QVCommands");
    // Five entries: two for "a", one for "clear me", one for the observer's own write inside that
    // call, and one for Remove. The write to Other adds none.
    EXPECT_EQ(heard, (std::vector<std::string>{"a", "a", "clear me", "", "(removed)"}));

    store.RemoveObserver(id);
    store.SetText("QVCommands", "unheard");
    EXPECT_EQ(heard.size(), 5u);
}

TEST_F(UserDefaultsTest, StoresWithoutAFileAndUnchangedStores)
{
    UserDefaults memoryOnly("");
    memoryOnly.SetInteger("k", 1);
    EXPECT_FALSE(memoryOnly.Synchronize());

    UserDefaults store(m_Path);
    EXPECT_TRUE(store.Synchronize()); // nothing to write
    EXPECT_FALSE(fs::exists(m_Path));
}

// The store's file is replaced by a rename: never where something that is not
// a preferences file stands, even behind a link.
TEST_F(UserDefaultsTest, WhatIsNotARegularFileAtThePathIsNeverReplaced)
{
    fs::create_directories(m_Folder + "/elsewhere");
    fs::create_directories(fs::path(m_Path).parent_path());
    // The link leads to a folder. A rename onto the path would replace the link itself, so the
    // test checks afterwards that it is still a link.
    fs::create_symlink(m_Folder + "/elsewhere", m_Path);
    UserDefaults store(m_Path);
    EXPECT_NE(store.TakeLoadProblem().find("could not be read"), std::string::npos);
    store.SetInteger("k", 1);
    EXPECT_FALSE(store.Synchronize());
    EXPECT_TRUE(fs::is_symlink(m_Path));
    EXPECT_TRUE(fs::is_directory(m_Folder + "/elsewhere"));
    EXPECT_EQ(Temporaries(), std::vector<std::string>{});
}

TEST_F(UserDefaultsTest, TheStandardStoreLivesInTheProfilesLibraryFolder)
{
    DeviceProfile profile = GetDeviceProfile();
    profile.SetHomeFolder(m_Folder);
    ScopedDeviceProfile scope(profile);
    EXPECT_EQ(GetStandardUserDefaultsPath(), m_Folder + "/Library/Preferences/dravenmoor.defaults");
    profile.SetHomeFolder("");
    // The path follows the profile in force at the time of the call, so it must change here and
    // not be remembered from the first call.
    SetDeviceProfile(profile);
    EXPECT_EQ(GetStandardUserDefaultsPath(), "");

    // Declared outside the block so that it outlives the time it is installed as the standard
    // store.
    UserDefaults mine(m_Path);
    {
        ScopedStandardUserDefaults installed(mine);
        EXPECT_EQ(&GetStandardUserDefaults(), &mine);
    }
    EXPECT_NE(&GetStandardUserDefaults(), &mine);
}
