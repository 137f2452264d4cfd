/*
 * Starts the device profile's opener as a child process with the URL as its single argument and,
 * unless told otherwise, leaves a detached thread to collect its exit status.
 */
#include "Platform/URLOpener.h"

#include "Platform/DeviceProfile.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

pid_t SpawnURLOpener(const std::string& url, bool reapInBackground)
{
    std::string program = GetDeviceProfile().GetURLOpener();
    char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};

    pid_t pid = -1;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return -1;

    if (reapInBackground)
    {
        std::thread(
            [pid]
            {
                int status;
                // A signal can interrupt the wait with EINTR; only then is it repeated.
                while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
                {
                }
            })
            .detach();
    }
    return pid;
}
