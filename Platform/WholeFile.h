#pragma once
// The one way a whole file is read, by the engine and by every tool: regular
// files only (a folder would read as an empty file, a device or a pipe may
// never end, and a FIFO without a writer is refused rather than waited on),
// and a failure comes with its reason instead of a report, for the caller to
// word.
#include <string>

// False with the bytes emptied and the reason in problem: "is a folder", "is
// not a regular file", "is 2 GB or larger", or the system's text ("No such
// file or directory", ...).
// opened, when given, tells a file that opened and then failed from one that
// could not be opened at all. The path is used as given.
bool ReadEntireFile(const std::string& path, std::string& bytes, std::string& problem, bool* opened = nullptr);
