#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#endif

#include "Runtime/Utilities/ThreadIdentity.h"

namespace
{
// The application's home (preferences, caches, documents) and the user's home
// point into a folder of this process's own, so no test reads or writes the
// files of whoever runs the tests. Removed when the tests end.
class TemporaryHome
{
public:
    TemporaryHome()
    {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/zorva-home-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
        {
            perror("cannot make a temporary home folder");
            std::exit(1);
        }
        m_Folder = pattern;
        const std::string user = m_Folder + "/user";
        std::filesystem::create_directory(user);
        setenv("ZORVA_HOME", (m_Folder + "/app").c_str(), 1);
        setenv("HOME", user.c_str(), 1);
        setenv("XDG_CACHE_HOME", (user + "/.cache").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (user + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (user + "/.local/share").c_str(), 1);
    }
    ~TemporaryHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

private:
    std::string m_Folder;
};
} // namespace

int main(int argc, char** argv)
{
#if defined(__SANITIZE_ADDRESS__)
    // Mesa's software driver is loaded and unloaded with every GL display the
    // shell tests open and close; each unload strands a few small allocations
    // the leak checker would report. Kept loaded, they stay reachable.
    dlopen("swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
#endif
    ThreadIdentity::RecordMainThread();
    // Destroyed when main returns, so never in a forked child that exits.
    const TemporaryHome home;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
