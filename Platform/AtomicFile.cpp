#include "Platform/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool MakeFolders(const std::string& folder)
{
    if (folder.empty())
        return true;
    struct stat info;
    if (stat(folder.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    const size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash)))
        return false;
    return mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST;
}

std::string ParentFolder(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, const char* bytes, size_t count)
{
    size_t done = 0;
    while (done < count)
    {
        const ssize_t wrote = write(fd, bytes + done, count - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
        {
            if (wrote == 0)
                errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// 48 bits that no other writer of the same path is likely to draw, the
// system's random bytes when it has them; a name drawn twice is only a retry,
// as the file is made exclusively.
uint64_t DrawNameBits()
{
    uint64_t bits = 0;
    if (getrandom(&bits, sizeof(bits), GRND_NONBLOCK) != ssize_t(sizeof(bits)))
    {
        static std::atomic<uint64_t> counter{0};
        timespec now = {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        bits = (uint64_t(getpid()) << 32) ^ uint64_t(now.tv_nsec) ^ (uint64_t(now.tv_sec) << 20) ^
               (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    }
    return bits & 0xFFFFFFFFFFFFull;
}

// A new file beside the path that no other writer shares: "<path>.<12 hex
// digits>.tmp" (folder listings skip names ending in ".tmp"). Two writers of
// one path each rename only their own complete file, so neither truncates
// nor steals the other's. -1 with errno set when none could be made.
int CreateTemporaryBeside(const std::string& path, unsigned mode, std::string& temporary)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        char suffix[32];
        snprintf(suffix, sizeof(suffix), ".%012llx.tmp", static_cast<unsigned long long>(DrawNameBits()));
        temporary = path + suffix;
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

bool Fail(std::string* problem, const std::string& reason)
{
    if (problem != nullptr)
        *problem = reason;
    return false;
}

// Nothing there, or a regular file: what a rename may replace. A symbolic link
// counts as what it names (the rename replaces the link, as it always has).
bool CheckDestination(const std::string& path, std::string* problem)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return errno == ENOENT || Fail(problem, strerror(errno));
    if (S_ISREG(info.st_mode))
        return true;
    if (S_ISDIR(info.st_mode))
        return Fail(problem, "is a folder");
    return Fail(problem, "is not a regular file");
}
} // namespace

bool RenameIntoPlace(const std::string& temporary, const std::string& path, std::string* problem)
{
    if (!CheckDestination(path, problem))
    {
        unlink(temporary.c_str());
        return false;
    }
    if (rename(temporary.c_str(), path.c_str()) != 0)
    {
        const int error = errno;
        unlink(temporary.c_str());
        return Fail(problem, strerror(error));
    }
    return true;
}

bool WriteFileAtomically(const std::string& path, const void* bytes, size_t count, const AtomicWriteOptions& options,
                         std::string* problem)
{
    // Refused before anything is made beside it.
    if (!CheckDestination(path, problem))
        return false;
    const std::string folder = ParentFolder(path);
    if (!MakeFolders(folder))
        return Fail(problem, "cannot make the folder " + folder);
    std::string temporary;
    const int fd = CreateTemporaryBeside(path, options.mode, temporary);
    if (fd < 0)
        return Fail(problem, temporary + ": " + strerror(errno));
    bool written = WriteAll(fd, static_cast<const char*>(bytes), count) && (!options.sync || fsync(fd) == 0);
    int error = errno;
    if (close(fd) != 0 && written)
    {
        written = false;
        error = errno;
    }
    if (!written)
    {
        unlink(temporary.c_str());
        return Fail(problem, strerror(error));
    }
    if (options.hook != nullptr)
        options.hook(temporary);
    if (!RenameIntoPlace(temporary, path, problem))
        return false;
    if (options.sync)
    {
        const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd >= 0)
        {
            fsync(folderFd);
            close(folderFd);
        }
    }
    return true;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, AtomicWriteHook* hook)
{
    AtomicWriteOptions options;
    options.hook = hook;
    return WriteFileAtomically(path, bytes.data(), bytes.size(), options);
}
