/*
 * Checks the level table and the file names, lays the files out in one payload, compresses it
 * whole and puts an uncompressed header in front. The layout and the compression come before the
 * header, because the level table needs the directory size, the file ends and the compressed size.
 * The header's own size and the container's are known only once all fields are in place, so they
 * start as zeros and are patched afterwards. The command reads its files into memory and packs
 * them with the default options.
 */
#include "Tools/ZorvaData/WebStreamPacker.h"

#include <cstdio>

#include "External/lzma/LzmaEncoder.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
// Most significant byte first, whatever the host's byte order: 0x01020304 is appended as 01 02 03
// 04.
void PutNumber(std::vector<UInt8>& out, UInt32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(UInt8(value >> shift));
}

// No length is stored: the closing zero byte marks the end, which is why the directory size counts
// one byte more than each name.
void PutString(std::vector<UInt8>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// Readers align positions relative to the start of the payload that holds a
// file, so every file starts at a multiple of this.
const UInt32 kFileAlignment = 16;

UInt32 Aligned(UInt32 offset)
{
    // The mask rounds up only because the alignment is a power of two: 17 gives 32, while 16 stays
    // 16.
    return (offset + kFileAlignment - 1) & ~(kFileAlignment - 1);
}

// The directory and the files; ends[i] is where file i ends.
std::vector<UInt8> BuildPayload(const std::vector<WebStreamPackFile>& files, std::vector<UInt32>& ends,
                                UInt32& directorySizeOut)
{
    // The directory holds offsets from the payload's start, so its size must be known before the
    // first entry: 4 bytes for the count, then per file the name, its zero and two 4-byte numbers.
    // Files "a" of 5 bytes and "b" of 3 make 24, so they start at 32 and 48 and end at 37 and 51.
    size_t directorySize = 4;
    for (const WebStreamPackFile& file : files)
        directorySize += file.name.size() + 1 + 8;
    directorySizeOut = UInt32(directorySize);
    std::vector<UInt8> payload;
    PutNumber(payload, UInt32(files.size()));
    std::vector<UInt32> starts;
    UInt32 offset = UInt32(directorySize);
    for (const WebStreamPackFile& file : files)
    {
        offset = Aligned(offset);
        PutString(payload, file.name);
        PutNumber(payload, offset);
        PutNumber(payload, UInt32(file.bytes.size()));
        starts.push_back(offset);
        offset += UInt32(file.bytes.size());
        ends.push_back(offset);
    }
    for (size_t i = 0; i < files.size(); ++i)
    {
        // Pads with zeros up to the offset already written in the directory.
        payload.resize(starts[i], 0);
        payload.insert(payload.end(), files[i].bytes.begin(), files[i].bytes.end());
    }
    return payload;
}
} // namespace

bool PackWebStream(const std::vector<WebStreamPackFile>& files, const WebStreamPackOptions& options,
                   std::vector<UInt8>& container, std::string& error)
{
    std::vector<size_t> levelEnds = options.levelEnds;
    if (levelEnds.empty())
        levelEnds.push_back(files.size());
    // Equal neighbours pass, so a level may add no file.
    for (size_t i = 0; i < levelEnds.size(); ++i)
        if (levelEnds[i] > files.size() || (i > 0 && levelEnds[i] < levelEnds[i - 1]))
        {
            error = "the level ends must rise and stay within the files";
            return false;
        }
    if (levelEnds.back() != files.size())
    {
        error = "the last level must end with the last file";
        return false;
    }
    // Readers find files by name: a second file of one name would be shadowed or unreadable.
    for (size_t i = 0; i < files.size(); ++i)
        for (size_t k = 0; k < i; ++k)
            if (files[k].name == files[i].name)
            {
                error = "two files are named \"" + files[i].name + "\"; a container holds one file a name";
                return false;
            }

    std::vector<UInt32> fileEnds;
    UInt32 directorySize = 0;
    const std::vector<UInt8> payload = BuildPayload(files, fileEnds, directorySize);
    std::vector<UInt8> compressed;
    if (!LzmaEncodeStandalone(payload.data(), payload.size(), options.compressionLevel, compressed))
    {
        error = "the LZMA encoder failed";
        return false;
    }

    std::vector<UInt8> header;
    PutString(header, "ZorvaWeb");
    PutNumber(header, options.formatVersion);
    PutString(header, "zorva-data");
    PutString(header, "");
    PutNumber(header, 0);
    const size_t headerSizeAt = header.size();
    PutNumber(header, 0); // header size, filled in below
    PutNumber(header, options.levelsForReady);
    PutNumber(header, UInt32(levelEnds.size()));
    for (size_t end : levelEnds)
    {
        PutNumber(header, UInt32(compressed.size())); // one LZMA stream: every level ends with it
        // A level of no files still ends after the directory, and end - 1 would wrap at 0.
        PutNumber(header, end == 0 ? directorySize : fileEnds[end - 1]);
    }
    const size_t completeSizeAt = header.size();
    if (options.formatVersion >= 2)
        PutNumber(header, 0);
    // Measured after the last field, so the placeholders count too: with one level, 53 bytes in
    // version 2 and 49 in version 1.
    const UInt32 headerSize = UInt32(header.size());
    for (int i = 0; i < 4; ++i)
        header[headerSizeAt + i] = UInt8(headerSize >> (24 - 8 * i));
    if (options.formatVersion >= 2)
    {
        const UInt32 completeSize = UInt32(header.size() + compressed.size());
        for (int i = 0; i < 4; ++i)
            header[completeSizeAt + i] = UInt8(completeSize >> (24 - 8 * i));
    }
    // The caller's container is replaced only here, so a failed call leaves it as it was.
    container = header;
    container.insert(container.end(), compressed.begin(), compressed.end());
    return true;
}

int RunPackCommand(const std::vector<std::string>& arguments)
{
    if (arguments.size() < 2)
    {
        fprintf(stderr, "usage: zorva-data pack <container> <file>...\n");
        return 2;
    }
    std::vector<WebStreamPackFile> files;
    for (size_t i = 1; i < arguments.size(); ++i)
    {
        std::string bytes, problem;
        if (!ReadWholeFile(bytes, arguments[i], problem))
        {
            fprintf(stderr, "zorva-data: cannot read %s: %s\n", arguments[i].c_str(), problem.c_str());
            return 1;
        }
        files.push_back(
            {GetLastPathNameComponent(arguments[i]), std::vector<UInt8>(bytes.begin(), bytes.end())});
    }
    std::vector<UInt8> container;
    std::string error;
    if (!PackWebStream(files, WebStreamPackOptions(), container, error))
    {
        fprintf(stderr, "zorva-data: %s\n", error.c_str());
        return 1;
    }
    if (!WriteBytesToFile(container.data(), int(container.size()), arguments[0]))
    {
        fprintf(stderr, "zorva-data: cannot write %s\n", arguments[0].c_str());
        return 1;
    }
    return 0;
}
