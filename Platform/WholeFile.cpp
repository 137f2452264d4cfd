#include "Platform/WholeFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr size_t kLargestFile = size_t(INT_MAX);

std::string TooLarge(size_t limit)
{
    if (limit >= kLargestFile)
        return "is 2 GB or larger";
    if (limit % (size_t(1) << 20) == 0)
        return "is larger than " + std::to_string(limit >> 20) + " MB";
    if (limit % 1024 == 0)
        return "is larger than " + std::to_string(limit >> 10) + " KB";
    return "is larger than " + std::to_string(limit) + " bytes";
}

// "" for a regular file, else why it is not read.
std::string Refusal(const struct stat& status)
{
    // A device or a pipe has no end to read to (/dev/zero never ends), and a
    // folder would read as an empty file.
    if (S_ISDIR(status.st_mode))
        return "is a folder";
    if (!S_ISREG(status.st_mode))
        return "is not a regular file";
    return std::string();
}

bool ReadToTheEnd(int fd, size_t limit, std::string& bytes, std::string& problem)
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
        if (bytes.size() + size_t(count) > limit)
        {
            problem = TooLarge(limit);
            return false;
        }
        bytes.append(buffer, size_t(count));
    }
}
} // namespace

int OpenRegularFile(const std::string& path, int flags, std::string& problem, bool* missing)
{
    problem.clear();
    if (missing != nullptr)
        *missing = false;
    const auto failed = [&](int error)
    {
        if (missing != nullptr)
            *missing = error == ENOENT;
        problem = strerror(error);
        return -1;
    };
    // Looked at before it is opened: opening a device may do something of
    // its own (a terminal would become the process's), and without
    // O_NONBLOCK a FIFO's open waits for a writer (or a reader) that may
    // never come.
    struct stat status = {};
    if (stat(path.c_str(), &status) != 0)
    {
        if (errno != ENOENT || (flags & O_CREAT) == 0)
            return failed(errno);
    }
    else
    {
        problem = Refusal(status);
        if (!problem.empty())
            return -1;
    }
    const int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        // ENXIO: a FIFO swapped in that no one reads; EISDIR: a folder, to write.
        if (errno == ENXIO)
            problem = "is not a regular file";
        else if (errno == EISDIR)
            problem = "is a folder";
        else
            return failed(errno);
        return -1;
    }
    if (fstat(fd, &status) != 0)
        problem = strerror(errno);
    else
        problem = Refusal(status);
    // A regular file's reads and writes never wait, but the stream over it
    // should not see EAGAIN should that ever change.
    const int statusFlags = problem.empty() ? fcntl(fd, F_GETFL) : -1;
    if (problem.empty() && (statusFlags < 0 || fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK) != 0))
        problem = strerror(errno);
    if (!problem.empty())
    {
        close(fd);
        return -1;
    }
    return fd;
}

bool ReadEntireFile(const std::string& path, std::string& bytes, std::string& problem, WholeFileRead& read)
{
    bytes.clear();
    read.opened = false;
    const size_t limit = std::min(read.maxBytes, kLargestFile);
    const int fd = OpenRegularFile(path, O_RDONLY, problem, &read.missing);
    if (fd < 0)
        return false;
    struct stat status = {};
    if (fstat(fd, &status) != 0)
    {
        problem = strerror(errno);
        close(fd);
        return false;
    }
    read.opened = true;
    if (status.st_size < 0 || size_t(status.st_size) > limit)
        problem = TooLarge(limit);
    else
    {
        // Read to the end rather than to the measured length: a file that
        // grows meanwhile, or one the system sizes as 0 (/proc), is read whole
        // (up to the limit).
        bytes.reserve(size_t(status.st_size));
        ReadToTheEnd(fd, limit, bytes, problem);
    }
    close(fd);
    if (!problem.empty())
    {
        bytes.clear();
        return false;
    }
    return true;
}

bool ReadEntireFile(const std::string& path, std::string& bytes, std::string& problem, bool* opened)
{
    WholeFileRead read;
    const bool done = ReadEntireFile(path, bytes, problem, read);
    if (opened != nullptr)
        *opened = read.opened;
    return done;
}

bool SetDamagedFileAside(const std::string& path, std::string& aside, std::string& problem)
{
    aside = path + ".corrupt";
    problem.clear();
    if (rename(path.c_str(), aside.c_str()) == 0)
        return true;
    problem = strerror(errno);
    return false;
}
