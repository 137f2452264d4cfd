#pragma once
// Writes a whole file so that a crash or a kill leaves the old or the new one:
// the bytes go to a new file beside it that no other writer shares,
// "<path>.<12 hex digits>.tmp" (made exclusively, never through a symbolic
// link, removed on every failure), which is renamed over the path. Writers in
// several processes or threads may write one path at once: each write lands
// whole, the last rename wins. A writer killed before its rename leaves its
// temporary file behind (folder listings skip names ending in ".tmp"). Missing
// folders above the file are made (mode 0755). A destination that exists and
// is not a regular file (a folder, a device, or a symbolic link to one) is
// refused and left as it is: a rename would replace it.
#include <cstddef>
#include <string>

typedef void AtomicWriteHook(const std::string& temporaryPath);

struct AtomicWriteOptions
{
    unsigned mode = 0600; // of a new file, before the process's umask
    // Synced before the rename and the folder after it: survives a power loss,
    // not only a killed process.
    bool sync = true;
    // Sees the complete temporary file just before the rename (tests).
    AtomicWriteHook* hook = nullptr;
};

// False with the reason in problem when given ("is a folder", the system's text).
bool WriteFileAtomically(const std::string& path, const void* bytes, size_t count, const AtomicWriteOptions& options,
                         std::string* problem = nullptr);
// Private (0600) and synced.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, AtomicWriteHook* hook = nullptr);

// The rename step alone, for writers that make the temporary file themselves:
// refuses a destination that is not a regular file; the temporary file is
// removed when the rename does not happen.
bool RenameIntoPlace(const std::string& temporary, const std::string& path, std::string* problem = nullptr);
