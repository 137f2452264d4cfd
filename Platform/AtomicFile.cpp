#include "Platform/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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
    const std::string temporary = path + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, options.mode);
    if (fd < 0)
        return Fail(problem, temporary + ": " + strerror(errno));
    // A temporary file left by a killed writer keeps its mode through O_CREAT.
    if ((options.mode & 077) == 0)
        fchmod(fd, options.mode);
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
