#pragma once
// Small queries about the device and the application: language, hardware
// generation, time since start, folders, processors, reachability, opening a
// URL, the copy buffer and the idle timer. Values come from the device profile
// (Platform/DeviceProfile.h) and the platform clock (Platform/Clock.h).
//
// The language, the generation and the bundle path are read on the first call
// and kept for the process. Every function may be called from any thread.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Numbers of the script API's system languages.
enum SystemLanguage
{
    kSystemLanguageAfrikaans = 0,
    kSystemLanguageArabic = 1,
    kSystemLanguageBasque = 2,
    kSystemLanguageBelarusian = 3,
    kSystemLanguageBulgarian = 4,
    kSystemLanguageCatalan = 5,
    kSystemLanguageChinese = 6,
    kSystemLanguageCzech = 7,
    kSystemLanguageDanish = 8,
    kSystemLanguageDutch = 9,
    kSystemLanguageEnglish = 10,
    kSystemLanguageEstonian = 11,
    kSystemLanguageFaroese = 12,
    kSystemLanguageFinnish = 13,
    kSystemLanguageFrench = 14,
    kSystemLanguageGerman = 15,
    kSystemLanguageGreek = 16,
    kSystemLanguageHebrew = 17,
    kSystemLanguageHungarian = 18,
    kSystemLanguageIcelandic = 19,
    kSystemLanguageIndonesian = 20,
    kSystemLanguageItalian = 21,
    kSystemLanguageJapanese = 22,
    kSystemLanguageKorean = 23,
    kSystemLanguageLatvian = 24,
    kSystemLanguageLithuanian = 25,
    kSystemLanguageNorwegian = 26,
    kSystemLanguagePolish = 27,
    kSystemLanguagePortuguese = 28,
    kSystemLanguageRomanian = 29,
    kSystemLanguageRussian = 30,
    kSystemLanguageSerboCroatian = 31,
    kSystemLanguageSlovak = 32,
    kSystemLanguageSlovenian = 33,
    kSystemLanguageSpanish = 34,
    kSystemLanguageSwedish = 35,
    kSystemLanguageThai = 36,
    kSystemLanguageTurkish = 37,
    kSystemLanguageUkrainian = 38,
    kSystemLanguageVietnamese = 39,
    kSystemLanguageUnknown = 40,
};

// Numbers of the script API's device generations.
enum DeviceGeneration
{
    kDeviceGenerationUnknown = 0,
    kDeviceGenerationiPhone = 1,
    kDeviceGenerationiPhone3G = 2,
    kDeviceGenerationiPhone3GS = 3,
    kDeviceGenerationiPodTouch1Gen = 4,
    kDeviceGenerationiPodTouch2Gen = 5,
    kDeviceGenerationiPodTouch3Gen = 6,
    kDeviceGenerationiPad1Gen = 7,
    kDeviceGenerationiPhone4 = 8,
    kDeviceGenerationiPodTouch4Gen = 9,
    kDeviceGenerationiPad2Gen = 10,
};

enum InternetReachability
{
    kNotReachable = 0,
    kReachableViaCarrierDataNetwork = 1,
    kReachableViaLocalAreaNetwork = 2,
};

int GetSystemLanguage();
int GetDeviceGeneration();
// Seconds since the first call (which answers 0).
double GetTimeSinceStartup();
std::string GetBundlePath();
std::string GetDocumentsFolderPath();
std::string GetCachesFolderPath();
int GetProcessorCount();
int GetInternetReachability();
// Leaves for the platform's handler; nothing is reported back.
void OpenURL(const std::string& url);
// A process-wide text, empty at start; the desktop's clipboard is not used.
std::string GetSystemCopyBuffer();
void SetSystemCopyBuffer(const std::string& text);
void SetIdleTimerEnabled(bool enabled);
bool IsIdleTimerEnabled();

// The tables behind the cached queries, without the cache.
// The first preferred language decides; it must be a two-letter code.
int SystemLanguageFromPreferredLanguages(const std::vector<std::string>& languages);
int SystemLanguageFromCode(const std::string& code);
int DeviceGenerationFromMachine(const std::string& machine);
// flags: the NetworkReachabilityFlags of Platform/NetworkReachability.h.
int InternetReachabilityFromFlags(unsigned int flags);

// Seconds since its first reading, on the platform clock. GetTimeSinceStartup
// keeps one for the process; tests make their own under a fake clock.
class StartupClock
{
public:
    double GetSeconds();

private:
    std::once_flag m_Started;
    uint64_t m_StartTicks = 0;
    double m_SecondsPerTick = 0.0; // stays 0 when the clock has no timebase
};
