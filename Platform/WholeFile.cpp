#include "Platform/WholeFile.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool ReadToTheEnd(int fd, std::string& bytes, std::string& problem)
{
    char buffer[64 * 1024];
    for (;;)
    {
        const ssize_t count = read(fd, buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
        {
            problem = strerror(errno);
            return false;
        }
        if (count == 0)
            return true;
        if (bytes.size() + size_t(count) > size_t(INT_MAX))
        {
            problem = "is 2 GB or larger";
            return false;
        }
        bytes.append(buffer, size_t(count));
    }
}
} // namespace

bool ReadEntireFile(const std::string& path, std::string& bytes, std::string& problem, bool* opened)
{
    bytes.clear();
    problem.clear();
    if (opened != nullptr)
        *opened = false;
    // Without O_NONBLOCK a FIFO's open waits for a writer that may never come;
    // it is refused below once it has opened.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        problem = strerror(errno);
        return false;
    }
    struct stat status = {};
    if (fstat(fd, &status) != 0)
        problem = strerror(errno);
    // A device or a pipe has no end to read to (/dev/zero never ends), and a
    // folder would read as an empty file.
    else if (S_ISDIR(status.st_mode))
        problem = "is a folder";
    else if (!S_ISREG(status.st_mode))
        problem = "is not a regular file";
    if (!problem.empty())
    {
        close(fd);
        return false;
    }
    if (opened != nullptr)
        *opened = true;
    if (status.st_size > INT_MAX)
        problem = "is 2 GB or larger";
    else
    {
        // Read to the end rather than to the measured length: a file that
        // grows meanwhile, or one the system sizes as 0 (/proc), is read whole.
        bytes.reserve(size_t(status.st_size));
        ReadToTheEnd(fd, bytes, problem);
    }
    close(fd);
    if (!problem.empty())
    {
        bytes.clear();
        return false;
    }
    return true;
}
