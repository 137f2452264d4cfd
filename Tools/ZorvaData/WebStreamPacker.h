#pragma once
// Packs files into a web-stream container, the download format that
// ZorvaWebStream reads (Runtime/Misc/WebStream.h): the big-endian header with
// the magic "ZorvaWeb" and the level table, then one LZMA payload (stand-alone
// format) holding the directory and the files one after the other, each
// starting at a multiple of 16 (readers align relative to the payload start).
//
//   zorva-data pack <container> <file>...   every file under its last path
//                                           component, in one level
#include <string>
#include <vector>

#include "Runtime/Utilities/BaseTypes.h"

struct WebStreamPackFile
{
    std::string name;
    std::vector<UInt8> bytes;
};

struct WebStreamPackOptions
{
    // For each level, how many files (from the first) are complete at its end;
    // rising, the last one all files. Empty: one level of every file.
    std::vector<size_t> levelEnds;
    UInt32 levelsForReady = 1;
    UInt32 formatVersion = 2;
    int compressionLevel = 5;
};

// False with a message when the options do not fit the files or the encoder fails.
bool PackWebStream(const std::vector<WebStreamPackFile>& files, const WebStreamPackOptions& options,
                   std::vector<UInt8>& container, std::string& error);

// The pack command's work: arguments after "pack". Answers the exit status.
int RunPackCommand(const std::vector<std::string>& arguments);
