#pragma once
// The device this process stands in for: what the phone's platform would answer
// about the hardware, the user's languages and the application's folders.
//
// Settings (environment variables, read once on first use; an empty value counts
// as unset):
//   ZORVA_MACHINE          machine name as "hw.machine" gives it. Default "iPhone3,1".
//   ZORVA_LANGUAGES        the user's preferred languages, most preferred first,
//                          separated by commas, as the platform lists them ("en,fr",
//                          "en-GB"). Default: one entry, the language part of LANG
//                          ("de_AT.UTF-8" gives "de"); "en" when LANG is unset, "C"
//                          or "POSIX".
//   ZORVA_HOME             the application's home folder; Documents and Library/Caches
//                          live under it. Default $XDG_DATA_HOME/dravenmoor, else
//                          $HOME/.local/share/dravenmoor, else empty (no folders).
//   ZORVA_BUNDLE_PATH      the application bundle (its "Data" folder holds the engine's
//                          files). Default the folder of the running executable.
//   ZORVA_PROCESSOR_COUNT  processors to report; a positive integer. Default the
//                          processors this process may run on (its affinity set,
//                          as taskset or a container limits it), else the
//                          processors online; 0 when both queries fail.
//   ZORVA_URL_OPENER       the program that opens URLs; looked up on PATH unless it
//                          contains a "/". It gets the URL as its only argument.
//                          Default "xdg-open".
//   ZORVA_IMAGE_QUERY_REPLY  what the picture-query service answers (see
//                          RemoteImageService). Default none: queries wait.
//   ZORVA_PICTURES         the folder whose PNG pictures the image picker offers
//                          (see PlatformImagePicker). Default none: no pictures.
//
// Tests change the process-wide profile with SetDeviceProfile (see ScopedDeviceProfile).
#include <functional>
#include <string>
#include <vector>

class DeviceProfile
{
public:
    // Answers the value of an environment variable, or null when unset.
    typedef std::function<const char*(const char*)> EnvironmentLookup;

    // Every setting from the given lookup, defaults where a value is unset or invalid.
    static DeviceProfile FromEnvironment(const EnvironmentLookup& lookup);
    static DeviceProfile FromProcessEnvironment();

    const std::string& GetMachine() const { return m_Machine; }
    void SetMachine(const std::string& machine) { m_Machine = machine; }

    const std::vector<std::string>& GetPreferredLanguages() const { return m_PreferredLanguages; }
    void SetPreferredLanguages(const std::vector<std::string>& languages)
    {
        m_PreferredLanguages = languages;
    }

    const std::string& GetHomeFolder() const { return m_HomeFolder; }
    void SetHomeFolder(const std::string& folder) { m_HomeFolder = folder; }
    // Below the home folder; empty when there is no home folder.
    std::string GetDocumentsFolder() const;
    std::string GetCachesFolder() const;

    const std::string& GetBundlePath() const { return m_BundlePath; }
    void SetBundlePath(const std::string& path) { m_BundlePath = path; }

    int GetProcessorCount() const { return m_ProcessorCount; }
    void SetProcessorCount(int count) { m_ProcessorCount = count; }

    const std::string& GetURLOpener() const { return m_URLOpener; }
    void SetURLOpener(const std::string& program) { m_URLOpener = program; }
    const std::string& GetImageQueryReply() const { return m_ImageQueryReply; }
    void SetImageQueryReply(const std::string& reply) { m_ImageQueryReply = reply; }
    const std::string& GetPicturesFolder() const { return m_PicturesFolder; }
    void SetPicturesFolder(const std::string& folder) { m_PicturesFolder = folder; }

private:
    std::string m_Machine;
    std::vector<std::string> m_PreferredLanguages;
    std::string m_HomeFolder;
    std::string m_BundlePath;
    int m_ProcessorCount = 0;
    std::string m_URLOpener;
    std::string m_ImageQueryReply;
    std::string m_PicturesFolder;
};

// The processors the calling thread may run on: its affinity set where the
// system answers, else the processors online, else 0. A process kept to two of
// fifteen processors gets two, so that it starts no more workers than can run.
int UsableProcessorCount();

// The process-wide profile, loaded from the process environment on first use.
DeviceProfile GetDeviceProfile();
void SetDeviceProfile(const DeviceProfile& profile);

// Replaces the process-wide profile for the scope and restores the previous one after it.
class ScopedDeviceProfile
{
public:
    explicit ScopedDeviceProfile(const DeviceProfile& profile) : m_Previous(GetDeviceProfile())
    {
        SetDeviceProfile(profile);
    }
    ~ScopedDeviceProfile() { SetDeviceProfile(m_Previous); }
    ScopedDeviceProfile(const ScopedDeviceProfile&) = delete;
    ScopedDeviceProfile& operator=(const ScopedDeviceProfile&) = delete;

private:
    DeviceProfile m_Previous;
};

// The application's idle-timer-disabled property (the screen may dim and lock
// while it is clear). Clear at start.
void SetIdleTimerDisabled(bool disabled);
bool IsIdleTimerDisabled();
