#pragma once
// The one way a whole file is read, by the engine and by every tool: regular
// files only (a folder would read as an empty file, a device or a pipe may
// never end, and a FIFO without a writer is refused rather than waited on:
// nothing that is not a regular file is even opened), no more than a limit,
// and a failure comes with its reason instead of a report, for the caller to
// word.
#include <cstddef>
#include <string>

// The limit of a file of a person's data (preferences, archives, credentials,
// cookies, the address book, the stand-ins' files): every one of them is
// small, so a larger file is not one of ours to load into memory.
constexpr size_t kPersonalFileMaxBytes = size_t(64) << 20;

// What a read asks beyond the path, and what it tells beyond the reason.
struct WholeFileRead
{
    size_t maxBytes = size_t(-1); // a larger file is refused; at most just under 2 GB whatever is asked
    bool opened = false;          // out: the file opened (and then failed, or was read)
    bool missing = false;         // out: nothing is at the path (ENOENT)
};

// False with the bytes emptied and the reason in problem: "is a folder", "is
// not a regular file", "is 2 GB or larger", "is larger than 64 MB" (the
// limit asked), or the system's text ("No such file or directory", ...).
// The path is used as given.
bool ReadEntireFile(const std::string& path, std::string& bytes, std::string& problem, WholeFileRead& read);
// The same with the 2 GB limit; opened, when given, tells a file that opened
// and then failed from one that could not be opened at all.
bool ReadEntireFile(const std::string& path, std::string& bytes, std::string& problem, bool* opened = nullptr);

// The open under every reader of a file whose path comes from data, a setting
// or a person, and under the appending logs: the descriptor of a regular file
// at path, opened with flags (O_RDONLY, O_RDWR, O_WRONLY | O_CREAT | O_APPEND,
// ...; close-on-exec, and blocking again once open), or -1 with the reason
// in problem, worded as ReadEntireFile words it. Nothing that is not a regular
// file is opened when seen first, and whatever was swapped in since is looked at
// again once open: neither a FIFO nor a device is waited on or read. With
// O_CREAT a missing file is made (mode 0644 less the umask). missing, when
// given, tells that nothing was at the path (ENOENT).
int OpenRegularFile(const std::string& path, int flags, std::string& problem, bool* missing = nullptr);

// Moves a file that was read whole but is not what its reader takes (damaged,
// cut short, another program's) to "<path>.corrupt", replacing an earlier one
// there, so that the next write of the path does not take its bytes with it:
// a person or a later version may still get at them. True with the new name
// in aside; false with the system's reason in problem, the file left where it
// is.
bool SetDamagedFileAside(const std::string& path, std::string& aside, std::string& problem);
