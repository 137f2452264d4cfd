#pragma once
// File access: a File handle with positioned reads and writes over C library
// streams, whole-file operations, directory listing, recursive creation and
// deletion, an in-use test against other processes' advisory locks, and the
// engine's current directory.
//
// Every operation that takes a path makes it absolute against the current
// directory first (ListDirectory's output keeps the caller's spelling). Failures
// are reported as errors through the log sink and answered with false, 0 or an
// empty result. Positions and sizes are 32-bit; files of 2 GB and more are out of scope.
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

enum FilePermission
{
    kReadPermission = 0,      // "rb"
    kWritePermission = 1,     // "wb": created or truncated
    kReadWritePermission = 2, // "r+b"
    kAppendPermission = 3,    // "ab"
};

enum FileOpenFlags
{
    kSilentReturnOnOpenFail = 1, // no message when the file cannot be opened
    kRetryOnOpenFail = 2,        // 5 attempts, 0.2 s apart
};

// The pause between open attempts sleeps for the given seconds; tests put
// their own in its place (called on the opening thread), null restores the sleep.
void SetFileOpenRetryPauseForTests(void (*pause)(double seconds));

// Used by one thread at a time. Closes its stream when destroyed.
class File
{
public:
    enum LockMode
    {
        kExclusive = 2,
        kUnlock = 8,
    };

    File();
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Closes a previous file first. After a failure there is no handle. To
    // read (kReadPermission, kReadWritePermission) only a regular file is
    // opened: a FIFO, a device or a folder is refused at once, without a
    // retry, its reason named in the report.
    bool Open(const std::string& path, int permission, int flags = 0);
    // Why the last Open failed ("is not a regular file", "is a folder", or the
    // system's text); empty after a success.
    const std::string& GetOpenProblem() const { return m_OpenProblem; }
    // False, reported as an error, when the stream's last writes could not be
    // flushed or it could not be closed; there is no handle afterwards either way.
    bool Close();
    // Answers the bytes read: fewer than asked at the end of the file, 0 on failure.
    int Read(int position, void* buffer, int count);
    // At the stream's current place.
    bool Write(const void* data, int count);
    bool Write(int position, const void* data, int count);
    // Advisory lock on the open stream (flock); not blocking answers false at once
    // when another open file holds a conflicting lock.
    bool Lock(LockMode mode, bool block);

    // The position this object believes in; -1 after a failed seek, read or write.
    int GetPosition() const { return m_Position; }
    const std::string& GetPath() const { return m_Path; }

private:
    bool SeekTo(int position);

    int m_Position;
    std::string m_Path;
    std::string m_OpenProblem;
    FILE* m_File;
};

// 0 when the file cannot be opened, is not a regular file (a FIFO, a device or
// a folder is not opened at all) or is 2 GB or larger; then problem, when
// asked for, holds the reason, worded as ReadEntireFile words it.
int GetFileLength(const std::string& path);
int GetFileLength(const std::string& path, std::string& problem);
// False, with the text emptied, when the file cannot be opened, is a folder, or
// not all of it was read (a failed read is reported as an error, the others are silent).
bool ReadWholeFile(std::string& text, const std::string& path);
// The same without any report: on failure the problem holds the reason
// ("is a folder", or the system's text such as "No such file or directory").
// The one way the tools read their input files.
bool ReadWholeFile(std::string& text, const std::string& path, std::string& problem);
// True when the file holds at least count bytes and they were read from its start.
bool ReadFileIntoBuffer(const std::string& path, void* buffer, int count);
// Creates or truncates; true when every byte was written, flushed and closed.
bool WriteBytesToFile(const void* data, int count, const std::string& path);
// For a file of a person's data (a screenshot, the cache's information
// files): the bytes go to a file of their own beside the path, which replaces
// it only once whole (WriteFileAtomically), so that a write that fails (a full
// disk) or is cut short leaves the old file. The folder must exist; none is
// made. Reported as WriteBytesToFile reports, unless kSilentReturnOnOpenFail;
// kRetryOnOpenFail tries again as Open does. A destination that is a folder or
// a device is refused.
bool ReplaceFileWithBytes(const void* data, int count, const std::string& path, int flags = 0);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// False when a file of that name exists; true when the directory exists or was made (mode 0755).
bool CreateDirectory(const std::string& path);
// Creates the missing folders along the path, outermost first.
bool CreateDirectoryRecursive(const std::string& path);
// A file, or a directory with everything below it; symbolic links are removed, not followed.
bool DeleteFileOrDirectory(const std::string& path);
// Inserts path joined with each entry's name. Skips "." and "..", and names that are
// empty, begin with ".", end with "~", equal "cvs" or end with ".tmp" in any letter case.
bool ListDirectory(const std::string& path, std::set<std::string>& entries);
// A file that another open file holds locked (or that cannot be opened), or a
// directory with such a file somewhere below it. Symbolic links below a
// directory are not followed: what they point at is not the directory's (a
// link to a folder above it would make the walk endless).
bool IsFileOrDirectoryInUse(const std::string& path);
// The path itself is a symbolic link (whatever it points at, or nothing).
bool IsSymbolicLink(const std::string& path);

// Set once at start-up (the player sets the data folder); empty until then.
std::string GetCurrentDirectory();
void SetCurrentDirectory(const std::string& path);
std::string MakeAbsolutePath(const std::string& path);

// The bundle's "Data" folder.
std::string GetDataPath();
// The Documents and caches folders, created when missing; empty when they are not
// available or cannot be created.
std::string GetPersistentDataPath();
std::string GetTemporaryCachePath();
