/*
 * Builds a device profile from named settings, each with its own fallback, and keeps one for the
 * whole process. The settings come through a lookup function, so the same code serves the real
 * environment and any substitute. The shared profile is filled on first use under a mutex and
 * handed out as a copy, so a change reaches readers only when they ask for the profile again. The
 * idle timer flag is separate from it and has no lock.
 */
#include "Platform/DeviceProfile.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <sched.h>
#include <unistd.h>

namespace
{
const char* const kDefaultMachine = "iPhone3,1";
const char* const kDefaultLanguage = "en";
const char* const kDefaultURLOpener = "xdg-open";
const char* const kApplicationFolderName = "dravenmoor";

std::string Setting(const DeviceProfile::EnvironmentLookup& lookup, const char* name)
{
    // Null and empty both come out as an empty string, which lets callers test for a missing
    // setting with empty() alone.
    const char* value = lookup(name);
    return value ? std::string(value) : std::string();
}

std::vector<std::string> SplitLanguageList(const std::string& list)
{
    std::vector<std::string> languages;
    size_t start = 0;
    while (start <= list.size())
    {
        size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        // Empty pieces are dropped: "en,,fr" gives "en" and "fr", because the second piece starts
        // and ends at 3.
        if (end > start)
            languages.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return languages;
}

// A locale name is language[_territory][.codeset][@modifier]; the platform lists a
// language by its code alone unless the user picked a regional variant, which the
// locale name cannot tell us.
std::string LanguageFromLocale(const std::string& locale)
{
    // The cut comes before the comparison, so "C.UTF-8" becomes "C" and gets the default as well.
    std::string language = locale.substr(0, locale.find_first_of("_.@"));
    if (language.empty() || language == "C" || language == "POSIX")
        return kDefaultLanguage;
    return language;
}

std::string HomeFolderFromEnvironment(const DeviceProfile::EnvironmentLookup& lookup)
{
    std::string home = Setting(lookup, "ZORVA_HOME");
    if (!home.empty())
        return home;
    // The XDG rules ignore a relative XDG_DATA_HOME.
    std::string dataHome = Setting(lookup, "XDG_DATA_HOME");
    if (!dataHome.empty() && dataHome[0] == '/')
        return dataHome + "/" + kApplicationFolderName;
    std::string userHome = Setting(lookup, "HOME");
    if (!userHome.empty())
        return userHome + "/.local/share/" + kApplicationFolderName;
    return std::string();
}

std::string ExecutableFolder()
{
    char buffer[PATH_MAX];
    // readlink adds no terminating zero, so the string below is built from the returned length.
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return std::string();
    std::string path(buffer, size_t(length));
    size_t slash = path.rfind('/');
    // "/opt/game/run" gives "/opt/game"; for "/run" the slash is at 0 and is kept, since the
    // folder is the root and not an empty path.
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

int ProcessorCountFromEnvironment(const DeviceProfile::EnvironmentLookup& lookup)
{
    std::string setting = Setting(lookup, "ZORVA_PROCESSOR_COUNT");
    if (!setting.empty())
    {
        char* end = nullptr;
        long count = strtol(setting.c_str(), &end, 10);
        // The whole text must be a number: "4x" stops at the "x" and is refused, as are "0" and
        // "-2". The upper bound keeps the conversion to int from changing the value.
        if (*end == '\0' && count > 0 && count <= INT_MAX)
            return int(count);
    }
    return UsableProcessorCount();
}

std::string JoinFolder(const std::string& folder, const char* name)
{
    // Without this, an empty folder would turn into a path at the root, such as "/Documents".
    if (folder.empty())
        return std::string();
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Guards gProfile, both its first load and its replacement.
std::mutex gProfileMutex;
std::optional<DeviceProfile> gProfile;
std::atomic<bool> gIdleTimerDisabled{false};
} // namespace

DeviceProfile DeviceProfile::FromEnvironment(const EnvironmentLookup& lookup)
{
    DeviceProfile profile;

    profile.m_Machine = Setting(lookup, "ZORVA_MACHINE");
    if (profile.m_Machine.empty())
        profile.m_Machine = kDefaultMachine;

    std::string languages = Setting(lookup, "ZORVA_LANGUAGES");
    if (!languages.empty())
        profile.m_PreferredLanguages = SplitLanguageList(languages);
    else
        profile.m_PreferredLanguages = {LanguageFromLocale(Setting(lookup, "LANG"))};

    profile.m_HomeFolder = HomeFolderFromEnvironment(lookup);

    profile.m_BundlePath = Setting(lookup, "ZORVA_BUNDLE_PATH");
    if (profile.m_BundlePath.empty())
        profile.m_BundlePath = ExecutableFolder();

    profile.m_ProcessorCount = ProcessorCountFromEnvironment(lookup);

    profile.m_URLOpener = Setting(lookup, "ZORVA_URL_OPENER");
    if (profile.m_URLOpener.empty())
        profile.m_URLOpener = kDefaultURLOpener;
    profile.m_ImageQueryReply = Setting(lookup, "ZORVA_IMAGE_QUERY_REPLY");
    profile.m_PicturesFolder = Setting(lookup, "ZORVA_PICTURES");

    return profile;
}

DeviceProfile DeviceProfile::FromProcessEnvironment()
{
    return FromEnvironment([](const char* name) -> const char* { return getenv(name); });
}

std::string DeviceProfile::GetDocumentsFolder() const
{
    return JoinFolder(m_HomeFolder, "Documents");
}

std::string DeviceProfile::GetCachesFolder() const
{
    return JoinFolder(m_HomeFolder, "Library/Caches");
}

DeviceProfile GetDeviceProfile()
{
    std::lock_guard<std::mutex> lock(gProfileMutex);
    // A profile set before the first read fills this already, and the environment is then not
    // consulted.
    if (!gProfile)
        gProfile = DeviceProfile::FromProcessEnvironment();
    return *gProfile;
}

void SetDeviceProfile(const DeviceProfile& profile)
{
    std::lock_guard<std::mutex> lock(gProfileMutex);
    gProfile = profile;
}

void SetIdleTimerDisabled(bool disabled)
{
    gIdleTimerDisabled.store(disabled, std::memory_order_relaxed);
}

bool IsIdleTimerDisabled()
{
    return gIdleTimerDisabled.load(std::memory_order_relaxed);
}

int UsableProcessorCount()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // Process id 0 means the calling thread. The call fails when the kernel's mask does not fit in
    // cpu_set_t, and the count of online processors is used instead.
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
    {
        const int count = CPU_COUNT(&allowed);
        if (count > 0)
            return count;
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf answers -1 on failure, which becomes 0 here.
    return online > 0 && online <= INT_MAX ? int(online) : 0;
}
