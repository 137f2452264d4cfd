/*
 * Builds device profiles from small made-up environments and checks which setting wins, what is
 * used when one is absent or unusable, and how folders derive from the home folder. Processor
 * counts are compared with the affinity mask the system reports, so the expected values follow the
 * machine the tests run on. The last tests change process-wide state, the current profile and the
 * idle timer flag, and check that it can be set and put back.
 */
#include <gtest/gtest.h>

#include "Platform/DeviceProfile.h"
#include "Tests/Support/ChildRun.h"

#include <climits>
#include <map>
#include <sched.h>
#include <string>
#include <unistd.h>

namespace
{
// The lookup answers from the map alone, so the variables of the real process can't leak in
// through it. An absent name gives nullptr while a name set to nothing gives an empty string,
// which lets tests tell the two apart. The pointers returned belong to the map's strings and last
// only as long as the map.
DeviceProfile ProfileFrom(const std::map<std::string, std::string>& environment)
{
    return DeviceProfile::FromEnvironment(
        [&environment](const char* name) -> const char*
        {
            auto found = environment.find(name);
            return found == environment.end() ? nullptr : found->second.c_str();
        });
}

// The processors this test may run on, read from the system directly.
int AllowedProcessors()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // Process id 0 means the calling thread. If the mask can't be read, the count of processors
    // online stands in for it.
    return sched_getaffinity(0, sizeof(allowed), &allowed) == 0 ? CPU_COUNT(&allowed) : int(sysconf(_SC_NPROCESSORS_ONLN));
}
} // namespace

TEST(DeviceProfile, SettingsOverrideDefaults)
{
    // LANG and HOME are set to other values as well, so this also shows that the ZORVA_ settings
    // win over them.
    DeviceProfile profile = ProfileFrom({{"ZORVA_MACHINE", "iPad2,2"},
                                         {"ZORVA_LANGUAGES", "fr,en-GB,,de"},
                                         {"ZORVA_HOME", "/data/app"},
                                         {"ZORVA_BUNDLE_PATH", "/opt/game.app"},
                                         {"ZORVA_PROCESSOR_COUNT", "3"},
                                         {"ZORVA_URL_OPENER", "/usr/bin/web-browser"},
                                         {"ZORVA_IMAGE_QUERY_REPLY", "IMG,a,b,c,d"},
                                         {"LANG", "de_DE.UTF-8"},
                                         {"HOME", "/home/u"}});
    EXPECT_EQ("iPad2,2", profile.GetMachine());
    // The empty item between the two commas is dropped, and the order given is kept.
    EXPECT_EQ((std::vector<std::string>{"fr", "en-GB", "de"}), profile.GetPreferredLanguages());
    EXPECT_EQ("/data/app", profile.GetHomeFolder());
    EXPECT_EQ("/data/app/Documents", profile.GetDocumentsFolder());
    EXPECT_EQ("/data/app/Library/Caches", profile.GetCachesFolder());
    EXPECT_EQ("/opt/game.app", profile.GetBundlePath());
    EXPECT_EQ(3, profile.GetProcessorCount());
    EXPECT_EQ("/usr/bin/web-browser", profile.GetURLOpener());
    EXPECT_EQ("IMG,a,b,c,d", profile.GetImageQueryReply());
}

TEST(DeviceProfile, DefaultsWithoutSettings)
{
    DeviceProfile profile = ProfileFrom({});
    EXPECT_EQ("iPhone3,1", profile.GetMachine());
    EXPECT_EQ((std::vector<std::string>{"en"}), profile.GetPreferredLanguages());
    EXPECT_EQ("", profile.GetHomeFolder());
    // With no home folder the derived folders stay empty too, rather than becoming "/Documents" at
    // the root of the file system.
    EXPECT_EQ("", profile.GetDocumentsFolder());
    EXPECT_EQ("", profile.GetCachesFolder());
    EXPECT_EQ(AllowedProcessors(), profile.GetProcessorCount());
    EXPECT_EQ("xdg-open", profile.GetURLOpener());
    EXPECT_EQ("", profile.GetImageQueryReply());

    char executable[PATH_MAX];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    ssize_t length = readlink("/proc/self/exe", executable, sizeof(executable) - 1);
    ASSERT_GT(length, 0);
    std::string path(executable, size_t(length));
    // The default bundle path is the folder of the running executable: "/a/b/tests" gives "/a/b".
    EXPECT_EQ(path.substr(0, path.rfind('/')), profile.GetBundlePath());
}

TEST(DeviceProfile, LanguageFromLocale)
{
    struct Case
    {
        const char* lang;
        const char* expected;
    };
    // The language is the part before "_", "." or "@". "C" and "POSIX" name no language, with or
    // without an encoding, and give "en" just as an empty LANG does.
    const Case cases[] = {
        {"de_AT.UTF-8", "de"}, {"pt_BR", "pt"}, {"sr_RS@latin", "sr"}, {"ja", "ja"},
        {"C", "en"},           {"POSIX", "en"}, {"C.UTF-8", "en"},     {"", "en"},
    };
    for (const Case& c : cases)
    {
        DeviceProfile profile = ProfileFrom({{"LANG", c.lang}});
        EXPECT_EQ((std::vector<std::string>{c.expected}), profile.GetPreferredLanguages()) << c.lang;
    }
}

TEST(DeviceProfile, HomeFolderFallbacks)
{
    struct Case
    {
        std::map<std::string, std::string> environment;
        const char* expectedHome;
        const char* expectedDocuments;
    };
    // ZORVA_HOME is taken as it stands, and its trailing slash isn't doubled when "Documents" is
    // joined on. The other two sources get a folder of the game's own appended. A relative
    // XDG_DATA_HOME is passed over for HOME, and an empty ZORVA_HOME counts as unset.
    const Case cases[] = {
        {{{"ZORVA_HOME", "/h/"}, {"XDG_DATA_HOME", "/x"}}, "/h/", "/h/Documents"},
        {{{"XDG_DATA_HOME", "/x"}, {"HOME", "/u"}}, "/x/dravenmoor", "/x/dravenmoor/Documents"},
        {{{"XDG_DATA_HOME", "relative"}, {"HOME", "/u"}},
         "/u/.local/share/dravenmoor",
         "/u/.local/share/dravenmoor/Documents"},
        {{{"ZORVA_HOME", ""}, {"HOME", "/u"}},
         "/u/.local/share/dravenmoor",
         "/u/.local/share/dravenmoor/Documents"},
    };
    for (const Case& c : cases)
    {
        DeviceProfile profile = ProfileFrom(c.environment);
        EXPECT_EQ(c.expectedHome, profile.GetHomeFolder());
        EXPECT_EQ(c.expectedDocuments, profile.GetDocumentsFolder());
    }
}

TEST(DeviceProfile, InvalidProcessorCountFallsBackToTheSystem)
{
    // In turn: no number, below one, negative, trailing text, and a value too large for a 32-bit
    // int.
    for (const char* setting : {"abc", "0", "-3", "4x", "99999999999"})
        EXPECT_EQ(AllowedProcessors(), ProfileFrom({{"ZORVA_PROCESSOR_COUNT", setting}}).GetProcessorCount())
            << setting;
}

// A process kept to fewer processors than the machine has (taskset, a
// container's limit) counts only those: a worker for each processor online
// would crowd the two it may use.
TEST(DeviceProfile, DefaultProcessorCountIsTheProcessorsTheProcessMayRunOn)
{
    for (int keep : {1, 2})
    {
        const ChildRun run = RunInChild(
            [keep]
            {
                cpu_set_t allowed, kept;
                CPU_ZERO(&allowed);
                CPU_ZERO(&kept);
                // A machine that allows one processor can't run the round for two, so that round
                // is skipped instead of failing.
                if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0 || CPU_COUNT(&allowed) < keep)
                    return std::string("skip");
                int taken = 0;
                // Picks from the processors already allowed instead of counting up from 0, because
                // the process may be barred from the low numbers and a mask without a permitted
                // processor is refused.
                for (int cpu = 0; cpu < CPU_SETSIZE && taken < keep; ++cpu)
                    if (CPU_ISSET(cpu, &allowed))
                    {
                        CPU_SET(cpu, &kept);
                        ++taken;
                    }
                if (sched_setaffinity(0, sizeof(kept), &kept) != 0)
                    return std::string("no affinity");
                // Kept to two processors this reads "2 2 6": the limit sets the default, but an
                // explicit setting of 6 goes beyond it.
                return std::to_string(UsableProcessorCount()) + " " +
                       std::to_string(ProfileFrom({}).GetProcessorCount()) + " " +
                       std::to_string(ProfileFrom({{"ZORVA_PROCESSOR_COUNT", "6"}}).GetProcessorCount());
            });
        ASSERT_TRUE(run.ended) << run.output;
        if (run.output == "skip")
            continue;
        EXPECT_EQ(std::to_string(keep) + " " + std::to_string(keep) + " 6", run.output) << "kept to " << keep;
    }
}

TEST(DeviceProfile, ProcessWideProfileIsReplacedForAScope)
{
    // A copy, not a reference, so the comparisons at the end are made with the values from before
    // the replacement.
    DeviceProfile before = GetDeviceProfile();
    {
        DeviceProfile changed = before;
        changed.SetMachine("iPod4,1");
        changed.SetProcessorCount(7);
        ScopedDeviceProfile scope(changed);
        EXPECT_EQ("iPod4,1", GetDeviceProfile().GetMachine());
        EXPECT_EQ(7, GetDeviceProfile().GetProcessorCount());
    }
    EXPECT_EQ(before.GetMachine(), GetDeviceProfile().GetMachine());
    EXPECT_EQ(before.GetProcessorCount(), GetDeviceProfile().GetProcessorCount());
}

TEST(DeviceProfile, IdleTimerFlag)
{
    bool before = IsIdleTimerDisabled();
    SetIdleTimerDisabled(true);
    EXPECT_TRUE(IsIdleTimerDisabled());
    SetIdleTimerDisabled(false);
    EXPECT_FALSE(IsIdleTimerDisabled());
    // The flag belongs to the whole process, so later tests get it back as it was. The checks
    // above are EXPECT, not ASSERT, so this line is reached even when one fails.
    SetIdleTimerDisabled(before);
}
