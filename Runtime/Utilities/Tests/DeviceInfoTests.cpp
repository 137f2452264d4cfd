/*
 * Checks the device queries: the tables that turn codes into numbers, the values read from the
 * device profile, and the startup clock. Tests that need a particular device copy the current
 * profile, change the copy and install it through a scoped object, so the change ends with the
 * scope. The clock tests do the same with a fake time source, which moves only when told to. Some
 * values are kept after the first reading while others follow the profile, and separate tests pin
 * each behaviour.
 */
#include <gtest/gtest.h>

#include "Platform/Clock.h"
#include "Platform/DeviceProfile.h"
#include "Platform/NetworkReachability.h"
#include "Runtime/Utilities/DeviceInfo.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>

// Letter case is ignored, and several codes may share a number, as "he" and "iw" do with 17.
// Matching takes the whole code: "en-GB", "eng" and "e" all give the fallback 40 and are not cut
// or completed to "en".
TEST(DeviceInfoTables, SystemLanguageFromCode)
{
    struct Case
    {
        const char* code;
        int expected;
    };
    const Case cases[] = {
        {"en", 10}, {"EN", 10}, {"eN", 10},    {"af", 0},  {"vi", 39}, {"he", 17},
        {"iw", 17}, {"id", 20}, {"in", 20},    {"hr", 31}, {"sr", 31}, {"no", 26},
        {"nb", 40}, {"xx", 40}, {"en-GB", 40}, {"e", 40},  {"", 40},   {"eng", 40},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, SystemLanguageFromCode(c.code)) << '"' << c.code << '"';
}

TEST(DeviceInfoTables, OnlyTheFirstPreferredLanguageCounts)
{
    EXPECT_EQ(40, SystemLanguageFromPreferredLanguages({}));
    EXPECT_EQ(15, SystemLanguageFromPreferredLanguages({"de", "en"}));
    // The second entry alone would give 10, but the unknown first one already decides the result;
    // the list is not searched for a known language.
    EXPECT_EQ(40, SystemLanguageFromPreferredLanguages({"en-GB", "en"}));
}

// Unlike the language codes, machine names match exactly, including case: "ipad2,2" and "iPad2,2 "
// with its trailing space both give 0, the number for unknown machines.
TEST(DeviceInfoTables, DeviceGenerationFromMachine)
{
    struct Case
    {
        const char* machine;
        int expected;
    };
    const Case cases[] = {
        {"iPhone1,1", 1}, {"iPhone1,2", 2}, {"iPhone2,1", 3}, {"iPod1,1", 4},   {"iPod2,1", 5},
        {"iPod3,1", 6},   {"iPad1,1", 7},   {"iPhone3,1", 8}, {"iPhone3,2", 8}, {"iPod4,1", 9},
        {"iPad2,1", 10},  {"iPad2,2", 10},  {"iPad2,3", 10},  {"iPhone4,1", 0}, {"ipad2,2", 0},
        {"iPad2,2 ", 0},  {"iPad2", 0},     {"", 0},          {"x86_64", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, DeviceGenerationFromMachine(c.machine)) << '"' << c.machine << '"';
}

// Without the reachable flag the result is 0 whatever else is set. With it, carrier data gives 1
// even when a connection is still required, whereas the same requirement without carrier data
// gives 0.
TEST(DeviceInfoTables, InternetReachabilityFromFlags)
{
    struct Case
    {
        unsigned int flags;
        int expected;
    };
    const Case cases[] = {
        {0, 0},
        {kNetworkIsCarrierData, 0},
        {kNetworkReachable, 2},
        {kNetworkReachable | kNetworkIsCarrierData, 1},
        {kNetworkReachable | kNetworkConnectionRequired, 0},
        {kNetworkReachable | kNetworkConnectionRequired | kNetworkIsCarrierData, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, InternetReachabilityFromFlags(c.flags)) << c.flags;
}

TEST(DeviceInfo, LanguageGenerationAndBundleAreReadOnce)
{
    // These readings must come before the profile changes, because they fix the values that the
    // later calls are expected to repeat.
    int language = GetSystemLanguage();
    int generation = GetDeviceGeneration();
    std::string bundle = GetBundlePath();

    DeviceProfile changed = GetDeviceProfile();
    changed.SetPreferredLanguages({language == 22 ? "ko" : "ja"});
    // The new value has to differ from the one already read, or the test would prove nothing.
    // "iPad1,1" is generation 7, so a device that reads 7 gets "iPod1,1", generation 4, instead.
    changed.SetMachine(generation == 7 ? "iPod1,1" : "iPad1,1");
    changed.SetBundlePath(bundle + "/elsewhere");
    ScopedDeviceProfile scope(changed);

    EXPECT_EQ(language, GetSystemLanguage());
    EXPECT_EQ(generation, GetDeviceGeneration());
    EXPECT_EQ(bundle, GetBundlePath());
}

TEST(DeviceInfo, FoldersAndProcessorsFollowTheProfile)
{
    DeviceProfile changed = GetDeviceProfile();
    changed.SetHomeFolder("/var/app");
    changed.SetProcessorCount(6);
    ScopedDeviceProfile scope(changed);

    EXPECT_EQ("/var/app/Documents", GetDocumentsFolderPath());
    EXPECT_EQ("/var/app/Library/Caches", GetCachesFolderPath());
    EXPECT_EQ(6, GetProcessorCount());
}

// The result depends on the network of the machine running the test, so only its range can be
// checked.
TEST(DeviceInfo, ReachabilityIsAKnownNumber)
{
    int reachability = GetInternetReachability();
    EXPECT_GE(reachability, 0);
    EXPECT_LE(reachability, 2);
}

TEST(DeviceInfo, CopyBufferKeepsTheTextAsGiven)
{
    // The explicit length of 10 keeps the NUL and the text after it; built from the literal alone,
    // the string would end after five bytes.
    const std::string text("caf\xC3\xA9\0tail", 10);
    SetSystemCopyBuffer(text);
    EXPECT_EQ(text, GetSystemCopyBuffer());
    SetSystemCopyBuffer("");
    EXPECT_EQ("", GetSystemCopyBuffer());
}

TEST(DeviceInfo, IdleTimerIsTheInverseOfTheDisabledProperty)
{
    // The setting is shared by the process, so the value found here is put back at the end.
    bool before = IsIdleTimerEnabled();
    SetIdleTimerEnabled(false);
    EXPECT_FALSE(IsIdleTimerEnabled());
    EXPECT_TRUE(IsIdleTimerDisabled());
    SetIdleTimerEnabled(true);
    EXPECT_TRUE(IsIdleTimerEnabled());
    EXPECT_FALSE(IsIdleTimerDisabled());
    SetIdleTimerEnabled(before);
}

TEST(DeviceInfo, OpenURLStartsTheOpenerWithTheURL)
{
    char pattern[] = "/tmp/zorva-openurl-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string folder = pattern;
    // The scope closes the stream, so the script is fully written, and no longer open for writing,
    // before it is run.
    const std::string opener = folder + "/opener";
    {
        std::ofstream script(opener);
        // The script writes to another name and then renames, so "url" appears only when it is
        // complete and the polling below cannot read half of it.
        script << "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/partial\"\n"
                  "mv \"$(dirname \"$0\")/partial\" \"$(dirname \"$0\")/url\"\n";
    }
    chmod(opener.c_str(), 0700);

    DeviceProfile changed = GetDeviceProfile();
    changed.SetURLOpener(opener);
    {
        ScopedDeviceProfile scope(changed);
        // The space, "&" and "$(id)" would be split or expanded if the address passed through a
        // shell command line; it has to arrive as one untouched argument.
        OpenURL("https://example.com/?q=a b&c=$(id)");
    }

    const std::string recorded = folder + "/url";
    // Waits at most 500 * 10 ms = 5 s for the opener. If nothing appears, the file reads as empty
    // and the comparison fails instead of hanging.
    for (int i = 0; i < 500 && !std::filesystem::exists(recorded); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(recorded);
    std::string url((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ("https://example.com/?q=a b&c=$(id)", url);
    std::filesystem::remove_all(folder);
}

TEST(StartupClock, CountsSecondsFromTheFirstReading)
{
    FakeTimeSource fake(5000000000ull, {125, 3});
    ScopedTimeSource scope(fake);
    StartupClock clock;

    // The fake starts at five thousand million ticks, so 0.0 shows that time is measured from an
    // origin and not from tick zero.
    EXPECT_EQ(0.0, clock.GetSeconds());
    fake.AdvanceTicks(24000000); // 24e6 ticks * 125 / 3 ns = 1 s
    EXPECT_DOUBLE_EQ(1.0, clock.GetSeconds());
    fake.AdvanceSeconds(0.25);
    EXPECT_DOUBLE_EQ(1.25, clock.GetSeconds());
    // The difference is signed: a clock that stepped back gives a negative time.
    fake.SetTicks(5000000000ull - 24000000);
    EXPECT_DOUBLE_EQ(-1.0, clock.GetSeconds());
}

TEST(StartupClock, WithoutATimebaseEveryReadingIsZero)
{
    FakeTimeSource fake(100);
    fake.SetTimebaseAvailable(false);
    ScopedTimeSource scope(fake);
    StartupClock clock;

    EXPECT_EQ(0.0, clock.GetSeconds());
    fake.AdvanceTicks(1000000000);
    EXPECT_EQ(0.0, clock.GetSeconds());
}

TEST(StartupClock, TimeSinceStartupFollowsAnInstalledFakeClock)
{
    FakeTimeSource fake;
    ScopedTimeSource scope(fake);
    // The origin of this clock may have been set earlier in the process, so the test compares
    // differences and not absolute times. The two equal readings hold because the fake stands
    // still.
    double start = GetTimeSinceStartup();
    EXPECT_GE(start, 0.0);
    EXPECT_EQ(start, GetTimeSinceStartup());
    fake.AdvanceSeconds(2.5);
    EXPECT_NEAR(start + 2.5, GetTimeSinceStartup(), 1e-9);
}
