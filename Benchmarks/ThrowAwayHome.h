#pragma once
// A home folder of its own under /tmp for a benchmark, set as the device
// profile's home (and, when asked, its bundle folder, made empty inside it)
// while it lives; at its end the folder goes with all it holds, and a home
// made for one run gives the earlier profile back. One held for the whole
// process (in a static) leaves the profile alone at exit, when the profile
// itself may be gone already.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "Platform/DeviceProfile.h"

class ThrowAwayHome
{
public:
    enum Lifetime
    {
        kForOneRun,
        kForTheProcess,
    };
    ThrowAwayHome(const char* name, bool withBundle, Lifetime lifetime = kForOneRun)
        : m_Before(GetDeviceProfile()), m_Lifetime(lifetime)
    {
        std::string pattern = std::string("/tmp/") + name + "-XXXXXX";
        if (const char* made = mkdtemp(pattern.data()))
            m_Path = made;
        DeviceProfile profile = m_Before;
        profile.SetHomeFolder(m_Path);
        if (withBundle)
        {
            std::error_code ignored;
            std::filesystem::create_directories(m_Path + "/Bundle", ignored);
            profile.SetBundlePath(m_Path + "/Bundle");
        }
        SetDeviceProfile(profile);
    }
    ~ThrowAwayHome()
    {
        if (m_Lifetime == kForOneRun)
            SetDeviceProfile(m_Before);
        std::error_code ignored;
        if (!m_Path.empty())
            std::filesystem::remove_all(m_Path, ignored);
    }
    ThrowAwayHome(const ThrowAwayHome&) = delete;
    ThrowAwayHome& operator=(const ThrowAwayHome&) = delete;

    // Empty when no folder could be made.
    const std::string& Path() const { return m_Path; }

private:
    DeviceProfile m_Before;
    Lifetime m_Lifetime;
    std::string m_Path;
};
