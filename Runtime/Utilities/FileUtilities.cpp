/*
 * Serves positioned file streams, whole-file reads and writes, and folder operations through the C
 * library and POSIX calls, resolving relative paths against one process-wide current directory.
 * File tracks the stream's place itself, so a call that continues where the last one ended needs
 * no seek. Opens for reading pass through OpenRegularFile and opens for writing through fopen,
 * inside one retry loop whose pause can be replaced. Recursive creation, deletion and the in-use
 * test call themselves one folder level at a time. The current directory is a plain string without
 * a lock, so it must be set before other threads resolve paths.
 */
#include "Runtime/Utilities/FileUtilities.h"

#include "Platform/AtomicFile.h"
#include "Platform/WholeFile.h"

#include "Runtime/Utilities/DeviceInfo.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Indexed by FilePermission, so the order must match that enum: kReadWritePermission (2) picks
// "r+b". Open checks the range before it indexes.
const char* const kStreamModes[] = {"rb", "wb", "r+b", "ab"};
const int kOpenAttempts = 5;

std::string gCurrentDirectory;

const double kRetryPauseSeconds = 0.2;

// Runtime/Threads sits above this library, so the retry pause is a plain sleep.
void SleepForRetry(double seconds)
{
    // Splits into whole seconds and nanoseconds: 0.2 becomes 0 s and 200,000,000 ns.
    timespec pause = {time_t(seconds), long((seconds - double(time_t(seconds))) * 1e9)};
    // An interrupted nanosleep writes the time left back into pause, so the next round sleeps only
    // the remainder.
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR)
    {
    }
}

// Atomic because the pause may be replaced while another thread is opening a file. Relaxed order
// is enough: the pointer publishes no other data.
std::atomic<void (*)(double)> gRetryPause{&SleepForRetry};

// Editor leftovers and version-control folders are not content.
bool IsIgnoredDirectoryEntry(const char* name)
{
    // The empty name must be caught first, or length - 1 would wrap around.
    size_t length = strlen(name);
    if (length == 0 || name[0] == '.' || name[length - 1] == '~')
        return true;
    if (StrICmp(name, "cvs") == 0)
        return true;
    // The length test keeps the pointer inside the name: "a.TMP" has 5 characters and is compared
    // from index 1.
    return length >= 4 && StrICmp(name + length - 4, ".tmp") == 0;
}

// The well-known folders exist on the device; here they may have to be made first.
std::string ExistingFolderOrEmpty(const std::string& folder)
{
    // An unavailable folder arrives as an empty path and must stop here, before the directory
    // calls try to resolve it.
    if (folder.empty())
        return std::string();
    if (!DirectoryExists(folder) && !CreateDirectoryRecursive(folder))
        return std::string();
    return folder;
}
} // namespace

void SetFileOpenRetryPauseForTests(void (*pause)(double seconds))
{
    gRetryPause.store(pause != nullptr ? pause : &SleepForRetry, std::memory_order_relaxed);
}

File::File() : m_Position(0), m_File(nullptr) {}

File::~File()
{
    Close();
}

bool File::Open(const std::string& path, int permission, int flags)
{
    // Must come before the new path is stored, since Close clears m_Path and names the old file in
    // its error.
    Close();
    m_Path = path;
    if (permission < kReadPermission || permission > kAppendPermission)
        return false;

    std::string absolute = MakeAbsolutePath(path);
    // What is read comes from data, settings or a person: only a regular file
    // is opened for it, so that a FIFO is not waited on and a device not read
    // to no end. Writes keep what the stream library does (a device such as
    // /dev/full is written to on purpose).
    const bool reads = permission == kReadPermission || permission == kReadWritePermission;
    m_OpenProblem.clear();
    bool refused = false;
    // With the retry flag there are at most 5 attempts and 4 pauses, about 0.8 s of waiting;
    // without it one attempt and no pause.
    int attempts = (flags & kRetryOnOpenFail) ? kOpenAttempts : 1;
    for (int attempt = 0; attempt < attempts && !refused; ++attempt)
    {
        if (attempt > 0)
            gRetryPause.load(std::memory_order_relaxed)(kRetryPauseSeconds);
        if (!reads)
        {
            m_File = fopen(absolute.c_str(), kStreamModes[permission]);
            if (!m_File)
                m_OpenProblem = strerror(errno);
        }
        else
        {
            // The descriptor's access must agree with the mode given to fdopen below: O_RDONLY for
            // "rb", O_RDWR for "r+b".
            const int fd = OpenRegularFile(absolute, permission == kReadPermission ? O_RDONLY : O_RDWR,
                                           m_OpenProblem);
            if (fd >= 0)
            {
                m_File = fdopen(fd, kStreamModes[permission]);
                if (!m_File)
                {
                    // Until fdopen succeeds the descriptor is still ours to close; afterwards
                    // fclose closes it. The error text is taken first because close may change
                    // errno.
                    m_OpenProblem = strerror(errno);
                    close(fd);
                }
            }
            else
            {
                // The file is there but is not one to read: asking again changes nothing.
                struct stat status;
                // A path that stat cannot find is not refused, so a file that appears between
                // attempts can still be opened.
                refused = stat(absolute.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
            }
        }
        if (m_File)
            break;
    }

    if (!m_File)
    {
        if (!(flags & kSilentReturnOnOpenFail))
            ErrorString("Failed to open file at path: " + path + (refused ? " (" + m_OpenProblem + ")" : ""));
        return false;
    }

    m_OpenProblem.clear();
    m_Position = 0;
    // An append stream may start past 0, so its place is asked for instead of assumed.
    if (permission == kAppendPermission)
        m_Position = int(ftell(m_File));
    return true;
}

bool File::Close()
{
    bool closed = true;
    if (m_File)
    {
        // The stream's buffer is written here: a full disk often shows only now.
        if (fclose(m_File) != 0)
        {
            ErrorString("Closing file " + m_Path);
            closed = false;
        }
        // Dropped even when fclose failed: the stream is gone either way and must not be closed
        // twice.
        m_File = nullptr;
    }
    m_Path.clear();
    return closed;
}

bool File::SeekTo(int position)
{
    // After 100 bytes read at 0, a read at 100 skips the seek. After a failure m_Position is -1,
    // which matches no valid offset, so the seek is made.
    if (position == m_Position)
        return true;
    if (fseek(m_File, position, SEEK_SET) != 0)
    {
        m_Position = -1;
        ErrorString("Seeking in file " + m_Path);
        return false;
    }
    m_Position = position;
    return true;
}

int File::Read(int position, void* buffer, int count)
{
    if (!m_File)
    {
        ErrorString("Reading failed because the file was not opened");
        return 0;
    }
    if (!SeekTo(position))
        return 0;

    size_t read = fread(buffer, 1, size_t(count), m_File);
    // A short count means the end of the file or an error; only ferror tells them apart. The flag
    // is then cleared so that a later short read is not taken for a failure.
    if (read < size_t(count) && ferror(m_File))
    {
        clearerr(m_File);
        m_Position = -1;
        ErrorString("Reading from file " + m_Path);
        return 0;
    }
    // Advances by what was read, not by what was asked: 4 bytes asked at 8 in a 10-byte file give
    // 2 and leave the position at 10.
    m_Position += int(read);
    return int(read);
}

bool File::Write(const void* data, int count)
{
    if (!m_File)
    {
        ErrorString("Writing failed because the file was not opened");
        return false;
    }
    size_t written = fwrite(data, 1, size_t(count), m_File);
    if (written < size_t(count))
    {
        clearerr(m_File);
        // Part of the data may have been written, so the stream's place is no longer known.
        m_Position = -1;
        ErrorString("Writing to file " + m_Path);
        return false;
    }
    // An unknown position stays unknown, so that the next positioned call seeks.
    if (m_Position >= 0)
        m_Position += count;
    return true;
}

bool File::Write(int position, const void* data, int count)
{
    if (!m_File)
    {
        ErrorString("Writing failed because the file was not opened");
        return false;
    }
    if (!SeekTo(position))
        return false;
    return Write(data, count);
}

bool File::Lock(LockMode mode, bool block)
{
    if (!m_File)
        return false;
    // The LockMode values are flock's own LOCK_EX and LOCK_UN, so they pass straight through.
    int operation = int(mode) | (block ? 0 : LOCK_NB);
    return flock(fileno(m_File), operation) == 0;
}

int GetFileLength(const std::string& path)
{
    std::string problem;
    return GetFileLength(path, problem);
}

int GetFileLength(const std::string& path, std::string& problem)
{
    // Opened, not only looked at: a file that cannot be read measures 0. A
    // FIFO or a device is not opened at all.
    const int fd = OpenRegularFile(MakeAbsolutePath(path), O_RDONLY, problem);
    if (fd < 0)
        return 0;
    struct stat status;
    // Measures the opened descriptor, so the size belongs to the file that was opened even if the
    // path is replaced meanwhile.
    const bool measured = fstat(fd, &status) == 0;
    if (!measured)
        problem = strerror(errno);
    close(fd);
    if (measured && status.st_size > INT_MAX)
        problem = "is 2 GB or larger";
    // The size is compared before it is narrowed: 2147483647 still fits, 2147483648 answers 0.
    return measured && status.st_size <= INT_MAX ? int(status.st_size) : 0;
}

bool ReadWholeFile(std::string& text, const std::string& path)
{
    std::string problem;
    bool opened = false;
    if (ReadEntireFile(MakeAbsolutePath(path), text, problem, &opened))
        return true;
    if (opened)
        ErrorString("Reading from file " + path);
    return false;
}

bool ReadWholeFile(std::string& text, const std::string& path, std::string& problem)
{
    return ReadEntireFile(MakeAbsolutePath(path), text, problem);
}

bool ReadFileIntoBuffer(const std::string& path, void* buffer, int count)
{
    File file;
    if (!file.Open(path, kReadPermission, kSilentReturnOnOpenFail))
        return false;
    // A file shorter than count fails, though its bytes are already in the buffer by then.
    return file.Read(0, buffer, count) == count;
}

bool WriteBytesToFile(const void* data, int count, const std::string& path)
{
    File file;
    if (!file.Open(path, kWritePermission))
        return false;
    bool written = file.Write(data, count);
    // Close stands first so that it runs after a failed write too; its flush decides whether the
    // bytes really went out.
    return file.Close() && written;
}

bool ReplaceFileWithBytes(const void* data, int count, const std::string& path, int flags)
{
    const std::string absolute = MakeAbsolutePath(path);
    std::string folder = DeleteLastPathNameComponent(absolute);
    // An empty parent of an absolute path stands for the root.
    if (folder.empty())
        folder = "/";
    AtomicWriteOptions options;
    options.mode = 0666; // less the umask, as a file the stream library makes
    std::string problem;
    bool folderFound = false;
    const int attempts = (flags & kRetryOnOpenFail) ? kOpenAttempts : 1;
    // A negative count makes no attempt, as size_t(count) would turn it into a huge size.
    for (int attempt = 0; attempt < attempts && count >= 0; ++attempt)
    {
        if (attempt > 0)
            gRetryPause.load(std::memory_order_relaxed)(kRetryPauseSeconds);
        // The atomic writer would make a missing folder; WriteBytesToFile's open fails there.
        folderFound = DirectoryExists(folder);
        // The folder is looked for again on each attempt, and the last answer picks the message
        // below.
        if (folderFound && WriteFileAtomically(absolute, data, size_t(count), options, &problem))
            return true;
    }
    if (!(flags & kSilentReturnOnOpenFail))
        ErrorString(folderFound ? "Writing to file " + path + " (" + problem + ")"
                                : "Failed to open file at path: " + path);
    return false;
}

bool FileExists(const std::string& path)
{
    struct stat status;
    // stat follows links, so a link to a regular file counts as a file; folders and devices do
    // not.
    return stat(MakeAbsolutePath(path).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool DirectoryExists(const std::string& path)
{
    // Answers by opening the folder, so one that cannot be opened counts as absent.
    DIR* directory = opendir(MakeAbsolutePath(path).c_str());
    if (!directory)
        return false;
    closedir(directory);
    return true;
}

bool CreateDirectory(const std::string& path)
{
    if (FileExists(path))
        return false;
    if (DirectoryExists(path))
        return true;
    return mkdir(MakeAbsolutePath(path).c_str(), 0755) == 0;
}

bool CreateDirectoryRecursive(const std::string& path)
{
    // For "a/b/c" with only "a" present, the inner call makes "a/b" and this one then makes
    // "a/b/c".
    std::string parent = DeleteLastPathNameComponent(path);
    if (!DirectoryExists(parent))
    {
        // A name without a slash has no parent left to make; stopping here ends the recursion.
        if (path.find('/') == std::string::npos)
            return false;
        if (!CreateDirectoryRecursive(parent))
            return false;
    }
    if (DirectoryExists(path))
        return true;
    if (FileExists(path))
        return false;
    return CreateDirectory(path);
}

bool IsSymbolicLink(const std::string& path)
{
    struct stat status;
    return lstat(MakeAbsolutePath(path).c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

bool DeleteFileOrDirectory(const std::string& path)
{
    std::string absolute = MakeAbsolutePath(path);
    struct stat status;
    // lstat looks at the link itself, so a link to a folder is unlinked below instead of being
    // walked into.
    if (lstat(absolute.c_str(), &status) != 0)
        return false;
    if (!S_ISDIR(status.st_mode))
        return unlink(absolute.c_str()) == 0;

    DIR* directory = opendir(absolute.c_str());
    if (!directory)
        return false;
    bool deleted = true;
    // Reads the folder directly because ListDirectory hides names such as dot files, and rmdir
    // needs a folder that is really empty.
    while (dirent* entry = readdir(directory))
    {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        if (!DeleteFileOrDirectory(AppendPathName(absolute, entry->d_name)))
        {
            // The first failure ends the walk; entries removed before it stay removed.
            deleted = false;
            break;
        }
    }
    closedir(directory);
    return deleted && rmdir(absolute.c_str()) == 0;
}

bool ListDirectory(const std::string& path, std::set<std::string>& entries)
{
    DIR* directory = opendir(MakeAbsolutePath(path).c_str());
    if (!directory)
        return false;
    while (dirent* entry = readdir(directory))
    {
        // "." and ".." begin with a dot, so the ignore rule covers them.
        if (IsIgnoredDirectoryEntry(entry->d_name))
            continue;
        // Adds to what the set already holds; the set keeps the names sorted.
        entries.insert(AppendPathName(path, entry->d_name));
    }
    closedir(directory);
    return true;
}

bool IsFileOrDirectoryInUse(const std::string& path)
{
    if (DirectoryExists(path))
    {
        std::set<std::string> entries;
        // Names that ListDirectory ignores are not tested, so a lock on a ".tmp" file below goes
        // unnoticed.
        ListDirectory(path, entries);
        for (const std::string& entry : entries)
            if (!IsSymbolicLink(entry) && IsFileOrDirectoryInUse(entry))
                return true;
        return false;
    }
    if (!FileExists(path))
        return false;

    File file;
    if (!file.Open(path, kReadPermission))
        return true;
    // Getting the lock proves that nobody else holds one. flock locks belong to the open file, so
    // one held through another File in this process conflicts too.
    bool inUse = !file.Lock(File::kExclusive, false);
    if (!inUse)
        file.Lock(File::kUnlock, false);
    file.Close();
    return inUse;
}

std::string GetCurrentDirectory()
{
    return gCurrentDirectory;
}

void SetCurrentDirectory(const std::string& path)
{
    gCurrentDirectory = path;
}

std::string MakeAbsolutePath(const std::string& path)
{
    // An absolute path comes back unchanged, so callers may pass on a path that is already
    // resolved.
    if (IsAbsolutePath(path))
        return path;
    return AppendPathName(gCurrentDirectory, path);
}

std::string GetDataPath()
{
    return AppendPathName(GetBundlePath(), "Data");
}

std::string GetPersistentDataPath()
{
    // Looked up and, if need be, created on each call, so a folder removed meanwhile is made
    // again.
    return ExistingFolderOrEmpty(GetDocumentsFolderPath());
}

std::string GetTemporaryCachePath()
{
    return ExistingFolderOrEmpty(GetCachesFolderPath());
}
