#pragma once
// What a whole-file reader finds at its path when the file is not a file of
// its own: a FIFO, a device, a folder, a file over the reader's limit. Each
// is refused with its reason, without waiting and without reading it.
// Run the reads with RunInChild: a reader that blocks (a FIFO's open waits
// for a writer) then fails its case rather than hanging the run, and readers
// that read their file once a process (the stand-ins configured by the
// environment) read it afresh in each child.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Platform/WholeFile.h"
#include "Tests/Support/ChildRun.h"

struct OddFile
{
    const char* what;
    // Makes it at the path (and the folders above it); false when it could not.
    std::function<bool(const std::string& path)> make;
    std::string reason; // what the refusal names
};

// The device is /dev/null: read whole, it passes as an empty file, which a
// reader without the check shows at once; /dev/zero would fill its memory.
// tooLarge: the refusal of a file one byte over the limit.
inline std::vector<OddFile> OddFilesOver(size_t limit, const std::string& tooLarge)
{
    const auto folderAbove = [](const std::string& path)
    {
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    };
    return {
        {"a FIFO without a writer", [=](const std::string& p) { folderAbove(p); return mkfifo(p.c_str(), 0600) == 0; },
         "is not a regular file"},
        {"a device", [=](const std::string& p) { folderAbove(p); return symlink("/dev/null", p.c_str()) == 0; },
         "is not a regular file"},
        {"a folder", [=](const std::string& p) { folderAbove(p); return mkdir(p.c_str(), 0700) == 0; }, "is a folder"},
        // Sparse: no disk is used, and a reader without the limit reads zeros.
        {"a file over the limit",
         [=](const std::string& p)
         {
             folderAbove(p);
             FILE* file = fopen(p.c_str(), "wb");
             const bool made = file != nullptr && ftruncate(fileno(file), off_t(limit) + 1) == 0;
             if (file != nullptr)
                 fclose(file);
             return made;
         },
         tooLarge},
    };
}

// What the writers' tests look at. The file's bytes, or its reason in <>.
inline std::string FileTextOrReason(const std::string& path)
{
    std::string bytes, problem;
    return ReadEntireFile(path, bytes, problem) ? bytes : "<" + problem + ">";
}

// The names in a folder, sorted: a writer leaves nothing beside its file.
inline std::string FolderListing(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator(folder, failed))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names)
        text += name + " ";
    return text;
}

// In a child (RunInChild): every write of a file's bytes fails from now on as
// on a full disk (EFBIG), while a truncation still empties a file.
inline void FillTheDisk()
{
    signal(SIGXFSZ, SIG_IGN);
    const rlimit none = {0, 0};
    setrlimit(RLIMIT_FSIZE, &none);
}
