#pragma once
// Writes a whole file so that a crash leaves the old or the new one: the
// bytes go to "<path>.tmp" (mode 0600, not through a symbolic link), which is
// synced and renamed over the path; the folder is synced after the rename.
// Missing folders above the file are made (mode 0755). The hook, when given,
// sees the complete temporary file just before the rename (tests).
#include <string>

typedef void AtomicWriteHook(const std::string& temporaryPath);

bool WriteFileAtomically(const std::string& path, const std::string& bytes, AtomicWriteHook* hook = nullptr);
