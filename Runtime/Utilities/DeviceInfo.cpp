/*
 * Answers questions about the device and the running application by combining platform queries
 * with small lookup functions. The lookups turn a language code, machine name or set of network
 * flags into an engine constant and depend on their arguments alone, so they can be called without
 * a device. Language, generation and bundle path are fetched on first use and kept in
 * function-level statics, while folders, processor count and reachability are asked for on every
 * call. The copy buffer is a string in this process behind a mutex.
 */
#include "Runtime/Utilities/DeviceInfo.h"

#include "Platform/Clock.h"
#include "Platform/DeviceProfile.h"
#include "Platform/NetworkReachability.h"
#include "Platform/URLOpener.h"

namespace
{
struct LanguageCode
{
    const char* code;
    int language;
};

// Codes must be two lower-case letters, since the lookup lowers its input and compares just two
// characters. Several codes may share a language: "he" and the older "iw" are both Hebrew, "id"
// and the older "in" both Indonesian, and "hr" and "sr" give one common value.
const LanguageCode kLanguageCodes[] = {
    {"af", kSystemLanguageAfrikaans},     {"ar", kSystemLanguageArabic},
    {"eu", kSystemLanguageBasque},        {"be", kSystemLanguageBelarusian},
    {"bg", kSystemLanguageBulgarian},     {"ca", kSystemLanguageCatalan},
    {"zh", kSystemLanguageChinese},       {"cs", kSystemLanguageCzech},
    {"da", kSystemLanguageDanish},        {"nl", kSystemLanguageDutch},
    {"en", kSystemLanguageEnglish},       {"et", kSystemLanguageEstonian},
    {"fo", kSystemLanguageFaroese},       {"fi", kSystemLanguageFinnish},
    {"fr", kSystemLanguageFrench},        {"de", kSystemLanguageGerman},
    {"el", kSystemLanguageGreek},         {"he", kSystemLanguageHebrew},
    {"iw", kSystemLanguageHebrew},        {"hu", kSystemLanguageHungarian},
    {"is", kSystemLanguageIcelandic},     {"id", kSystemLanguageIndonesian},
    {"in", kSystemLanguageIndonesian},    {"it", kSystemLanguageItalian},
    {"ja", kSystemLanguageJapanese},      {"ko", kSystemLanguageKorean},
    {"lv", kSystemLanguageLatvian},       {"lt", kSystemLanguageLithuanian},
    {"no", kSystemLanguageNorwegian},     {"pl", kSystemLanguagePolish},
    {"pt", kSystemLanguagePortuguese},    {"ro", kSystemLanguageRomanian},
    {"ru", kSystemLanguageRussian},       {"hr", kSystemLanguageSerboCroatian},
    {"sr", kSystemLanguageSerboCroatian}, {"sk", kSystemLanguageSlovak},
    {"sl", kSystemLanguageSlovenian},     {"es", kSystemLanguageSpanish},
    {"sv", kSystemLanguageSwedish},       {"th", kSystemLanguageThai},
    {"tr", kSystemLanguageTurkish},       {"uk", kSystemLanguageUkrainian},
    {"vi", kSystemLanguageVietnamese},
};

struct MachineGeneration
{
    const char* machine;
    int generation;
};

// Names are compared whole, so each hardware variant needs its own entry even where several share
// a generation, as the three iPad2 models do.
const MachineGeneration kMachineGenerations[] = {
    {"iPhone1,1", kDeviceGenerationiPhone},      {"iPhone1,2", kDeviceGenerationiPhone3G},
    {"iPhone2,1", kDeviceGenerationiPhone3GS},   {"iPod1,1", kDeviceGenerationiPodTouch1Gen},
    {"iPod2,1", kDeviceGenerationiPodTouch2Gen}, {"iPod3,1", kDeviceGenerationiPodTouch3Gen},
    {"iPad1,1", kDeviceGenerationiPad1Gen},      {"iPhone3,1", kDeviceGenerationiPhone4},
    {"iPhone3,2", kDeviceGenerationiPhone4},     {"iPod4,1", kDeviceGenerationiPodTouch4Gen},
    {"iPad2,1", kDeviceGenerationiPad2Gen},      {"iPad2,2", kDeviceGenerationiPad2Gen},
    {"iPad2,3", kDeviceGenerationiPad2Gen},
};

// Works on ASCII alone, so the result does not depend on the locale; other bytes pass unchanged.
char ToLowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::mutex gCopyBufferMutex;
std::string gCopyBuffer;
} // namespace

int SystemLanguageFromCode(const std::string& code)
{
    // A code with a region, such as "en-US", is unknown here. The test also guarantees that both
    // characters read below exist.
    if (code.size() != 2)
        return kSystemLanguageUnknown;
    const char lowered[3] = {ToLowerAscii(code[0]), ToLowerAscii(code[1]), '\0'};
    for (const LanguageCode& entry : kLanguageCodes)
        if (entry.code[0] == lowered[0] && entry.code[1] == lowered[1])
            return entry.language;
    return kSystemLanguageUnknown;
}

int SystemLanguageFromPreferredLanguages(const std::vector<std::string>& languages)
{
    // Only the first preference counts: if it is unknown, later ones are not tried.
    return languages.empty() ? kSystemLanguageUnknown : SystemLanguageFromCode(languages[0]);
}

int DeviceGenerationFromMachine(const std::string& machine)
{
    for (const MachineGeneration& entry : kMachineGenerations)
        if (machine == entry.machine)
            return entry.generation;
    return kDeviceGenerationUnknown;
}

int InternetReachabilityFromFlags(unsigned int flags)
{
    if (!(flags & kNetworkReachable))
        return kNotReachable;
    bool carrier = (flags & kNetworkIsCarrierData) != 0;
    // A required connection rules out the local network but not the carrier one: reachable with
    // connection required gives not reachable, and adding the carrier flag gives the carrier
    // network.
    if (!(flags & kNetworkConnectionRequired) || carrier)
        return carrier ? kReachableViaCarrierDataNetwork : kReachableViaLocalAreaNetwork;
    return kNotReachable;
}

double StartupClock::GetSeconds()
{
    // Threads racing on the first call share one start: one of them runs the block and the others
    // wait until the start and scale are set.
    std::call_once(m_Started,
                   [this]
                   {
                       m_StartTicks = GetClockTicks();
                       ClockTimebase timebase;
                       // The timebase is a fraction of nanoseconds per tick. With 125 / 3 a tick
                       // lasts about 41.67 ns, so 24,000,000 ticks make one second. A failed query
                       // or a zero denominator leaves the scale as it was.
                       if (GetClockTimebase(timebase) && timebase.denom != 0)
                           m_SecondsPerTick = double(timebase.numer) * 1e-9 / double(timebase.denom);
                   });
    // The difference is taken in whole ticks before converting, so a large absolute tick count
    // costs no precision.
    int64_t elapsed = int64_t(GetClockTicks() - m_StartTicks);
    return double(elapsed) * m_SecondsPerTick;
}

int GetSystemLanguage()
{
    // Evaluated once per process; a language changed later is not noticed until the next start.
    static const int language =
        SystemLanguageFromPreferredLanguages(GetDeviceProfile().GetPreferredLanguages());
    return language;
}

int GetDeviceGeneration()
{
    static const int generation = DeviceGenerationFromMachine(GetDeviceProfile().GetMachine());
    return generation;
}

double GetTimeSinceStartup()
{
    // The clock is made and started by the first call, so time counts from then and not from
    // process launch. Call it early if the origin matters.
    static StartupClock clock;
    return clock.GetSeconds();
}

std::string GetBundlePath()
{
    static const std::string path = GetDeviceProfile().GetBundlePath();
    return path;
}

std::string GetDocumentsFolderPath()
{
    return GetDeviceProfile().GetDocumentsFolder();
}

std::string GetCachesFolderPath()
{
    return GetDeviceProfile().GetCachesFolder();
}

int GetProcessorCount()
{
    return GetDeviceProfile().GetProcessorCount();
}

int GetInternetReachability()
{
    unsigned int flags = 0;
    // A failed query is reported the same way as having no network.
    if (!GetNetworkReachabilityFlags(flags))
        return kNotReachable;
    return InternetReachabilityFromFlags(flags);
}

void OpenURL(const std::string& url)
{
    SpawnURLOpener(url);
}

std::string GetSystemCopyBuffer()
{
    // The returned copy is made while the lock is still held, so a concurrent set cannot change
    // the string halfway through.
    std::lock_guard<std::mutex> lock(gCopyBufferMutex);
    return gCopyBuffer;
}

void SetSystemCopyBuffer(const std::string& text)
{
    std::lock_guard<std::mutex> lock(gCopyBufferMutex);
    gCopyBuffer = text;
}

void SetIdleTimerEnabled(bool enabled)
{
    // The platform switch says when the timer is disabled, so the value is inverted here and in
    // the getter below.
    SetIdleTimerDisabled(!enabled);
}

bool IsIdleTimerEnabled()
{
    return !IsIdleTimerDisabled();
}
