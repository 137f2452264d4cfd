/*
 * Checks that SpawnURLOpener hands a URL to the configured program as a single argument, and that
 * it returns -1 when that program does not exist. The fixture writes a small shell script into a
 * fresh folder and installs a device profile that names it, so a spawn runs the script, which
 * writes what it received to a file. The test waits for that process before it reads the file
 * back.
 */
#include <gtest/gtest.h>

#include "Platform/DeviceProfile.h"
#include "Platform/URLOpener.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace
{
// A stand-in opener that records how many arguments it got and the first one.
class URLOpenerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zorva-opener-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
        m_Opener = m_Folder + "/record-args";
        std::ofstream script(m_Opener);
        // The record is written under another name and moved into place, so a file called args is
        // a whole one. No newline follows the URL, which lets the test compare the text exactly.
        script << "#!/bin/sh\n"
                  "out=\"$(dirname \"$0\")/args\"\n"
                  "printf '%s\\n%s' \"$#\" \"$1\" > \"$out.partial\"\n"
                  "mv \"$out.partial\" \"$out\"\n";
        script.close();
        chmod(m_Opener.c_str(), 0700);

        DeviceProfile profile = GetDeviceProfile();
        profile.SetURLOpener(m_Opener);
        m_Profile = std::make_unique<ScopedDeviceProfile>(profile);
    }

    void TearDown() override
    {
        // The profile goes first, since it names a script in the folder being deleted.
        m_Profile.reset();
        std::filesystem::remove_all(m_Folder);
    }

    std::string RecordedArguments()
    {
        std::ifstream in(m_Folder + "/args");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string m_Folder;
    std::string m_Opener;
    std::unique_ptr<ScopedDeviceProfile> m_Profile;
};
} // namespace

TEST_F(URLOpenerTest, URLIsOneArgumentAndNeverInterpreted)
{
    // A shell given this text would create pwned1 to pwned4, so their absence shows that no shell
    // parsed it.
    const std::string url = "http://example.com/a b?x=1&y=2;touch " + m_Folder + "/pwned1 $(touch " +
                            m_Folder + "/pwned2) `touch " + m_Folder + "/pwned3` 'q' \"d\" | cat\n>" +
                            m_Folder + "/pwned4";
    pid_t pid = SpawnURLOpener(url, false);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));

    EXPECT_EQ("1\n" + url, RecordedArguments());
    for (const char* name : {"pwned1", "pwned2", "pwned3", "pwned4"})
        EXPECT_FALSE(std::filesystem::exists(m_Folder + "/" + name)) << name;
}

TEST_F(URLOpenerTest, MissingOpenerIsNotStarted)
{
    DeviceProfile profile = GetDeviceProfile();
    profile.SetURLOpener(m_Folder + "/no-such-program");
    ScopedDeviceProfile scope(profile);
    EXPECT_EQ(-1, SpawnURLOpener("http://example.com/"));
}
