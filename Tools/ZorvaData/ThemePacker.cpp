/*
 * Turns a theme folder into a zip held in memory and puts it on disk in one step at the end.
 * RunThemeCommand checks the arguments and maps the result to an exit status; PackThemeFolder
 * lists and sorts the files, then reads, checks and deflates them one at a time. Minizip reaches
 * the memory buffer through a table of callbacks that stand in for file calls. Errors travel as
 * false plus a message, and the first one ends the packing. The archive must be closed before its
 * bytes are saved, because closing appends the directory of entries.
 */
#include "Tools/ZorvaData/ThemePacker.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <minizip/zip.h>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Platform/AtomicFile.h"
#include "Platform/BoundedJson.h"
#include "Runtime/Utilities/FileUtilities.h"

namespace fs = std::filesystem;

namespace
{
const char kPackageExtension[] = ".ambreltheme";

// The size test comes first: without it the subtraction would wrap for a text shorter than the
// ending. Case matters, so ".PNG" does not match ".png".
bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

struct Member
{
    std::string name; // inside the package, "/"-separated
    fs::path path;
};

// Every file below the folder, checked, in name order.
bool CollectMembers(const fs::path& folder, std::vector<Member>& members, std::string& error)
{
    // The folder's own name becomes the top level inside the package: for themes/Dark, the file
    // themes/Dark/img/a.png is stored as Dark/img/a.png. The caller must have removed a trailing
    // slash, or this name would be empty.
    const std::string root = folder.filename().string();
    std::error_code failed;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::none, failed), end; !failed && it != end;
         it.increment(failed))
    {
        const fs::path& path = it->path();
        const std::string leaf = path.filename().string();
        if (!leaf.empty() && leaf[0] == '.')
        {
            // A skipped folder must also be kept from being entered, or its contents would still
            // be listed.
            if (it->is_directory(failed))
                it.disable_recursion_pending();
            continue;
        }
        // Asked before is_directory, which follows links: a link to a folder would pass for a
        // folder there and be left out silently, since the iterator does not enter it.
        if (it->is_symlink(failed))
        {
            error = path.string() + " is a link; theme packages hold plain files only";
            return false;
        }
        // Folders get no entry of their own, so an empty one leaves no trace in the package.
        if (it->is_directory(failed))
            continue;
        if (!it->is_regular_file(failed))
        {
            error = path.string() + " is not a plain file";
            return false;
        }
        members.push_back({root + "/" + fs::relative(path, folder).generic_string(), path});
    }
    if (failed)
    {
        error = "cannot list " + folder.string() + ": " + failed.message();
        return false;
    }
    std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.name < b.name; });
    return true;
}

// Picks the check by the name's ending; a file with neither ending is packed as it is.
bool CheckMember(const Member& member, const std::string& bytes, std::string& error)
{
    nlohmann::json settings;
    std::string problem;
    if (EndsWith(member.name, ".ctd") && (!ParseBoundedJson(bytes, settings, problem) || !settings.is_object()))
    {
        error = member.path.string() + " is not a JSON object" + (problem.empty() ? "" : " (" + problem + ")");
        return false;
    }
    static const char kPngSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1A', '\n'};
    if (EndsWith(member.name, ".png") && (bytes.size() < 8 || memcmp(bytes.data(), kPngSignature, 8) != 0))
    {
        error = member.path.string() + " is not a PNG file";
        return false;
    }
    return true;
}

// The package is put together in memory and written whole (WriteFileAtomically),
// so a failed pack leaves nothing and two packs of one name never share a file.
struct MemoryPackage
{
    std::string bytes;
    size_t position = 0;
};

// The opaque pointer is the MemoryPackage set in the function table; returning it makes it the
// stream handle that the other callbacks receive.
voidpf OpenPackage(voidpf opaque, const void*, int) { return opaque; }
uLong ReadPackage(voidpf, voidpf stream, void* buffer, uLong size)
{
    MemoryPackage& package = *static_cast<MemoryPackage*>(stream);
    // The inner min keeps the subtraction from wrapping when the position is past the end. With 10
    // bytes, position 8 and a request for 5, count is 2.
    const size_t count = std::min(size_t(size), package.bytes.size() - std::min(package.position, package.bytes.size()));
    memcpy(buffer, package.bytes.data() + package.position, count);
    package.position += count;
    return uLong(count);
}
uLong WritePackage(voidpf, voidpf stream, const void* buffer, uLong size)
{
    MemoryPackage& package = *static_cast<MemoryPackage*>(stream);
    // Grows the buffer only when the write passes its end. Minizip seeks back to fill in an
    // entry's header after its data, and such a write must leave the bytes behind it in place.
    if (package.bytes.size() < package.position + size)
        package.bytes.resize(package.position + size);
    memcpy(&package.bytes[package.position], buffer, size);
    package.position += size;
    return size;
}
ZPOS64_T TellPackage(voidpf, voidpf stream) { return static_cast<MemoryPackage*>(stream)->position; }
long SeekPackage(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    MemoryPackage& package = *static_cast<MemoryPackage*>(stream);
    const ZPOS64_T base = origin == ZLIB_FILEFUNC_SEEK_SET   ? 0
                          : origin == ZLIB_FILEFUNC_SEEK_CUR ? package.position
                                                             : package.bytes.size();
    package.position = size_t(base + offset);
    return 0;
}
int ClosePackage(voidpf, voidpf) { return 0; }
int PackageError(voidpf, voidpf) { return 0; }
} // namespace

bool PackThemeFolder(const std::string& folderText, const std::string& package, std::string& error)
{
    fs::path folder = fs::path(folderText).lexically_normal();
    if (folder.filename().empty())
        folder = folder.parent_path();
    if (!fs::is_directory(folder))
    {
        error = folderText + " is not a folder";
        return false;
    }
    if (!fs::is_regular_file(folder / "master.ctd"))
    {
        error = folderText + " has no master.ctd";
        return false;
    }
    std::vector<Member> members;
    if (!CollectMembers(folder, members, error))
        return false;

    MemoryPackage memory;
    zlib_filefunc64_def functions = {&OpenPackage, &ReadPackage,  &WritePackage, &TellPackage,
                                     &SeekPackage, &ClosePackage, &PackageError, &memory};
    // The name reaches only OpenPackage, which ignores it, so nothing is created on disk here.
    // Both memory and the handle must last until zipClose.
    zipFile zip = zipOpen2_64(package.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
    if (zip == nullptr)
    {
        error = "cannot write " + package;
        return false;
    }
    // Failures in the loop clear this flag and break instead of returning, so that zipClose still
    // runs and frees the handle.
    bool written = true;
    for (const Member& member : members)
    {
        std::string bytes, problem;
        if (!ReadWholeFile(bytes, member.path.string(), problem))
        {
            error = "cannot read " + member.path.string() + ": " + problem;
            written = false;
            break;
        }
        if (!CheckMember(member, bytes, error))
        {
            written = false;
            break;
        }
        zip_fileinfo info{};
        info.tmz_date = {0, 0, 0, 1, 0, 2000}; // a fixed date: the package depends on the files only
        // The upper 16 bits carry the Unix mode, here a plain file with 0644, so the modes on disk
        // do not affect the package.
        info.external_fa = (0100644u << 16);
        if (zipOpenNewFileInZip4_64(zip, member.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                    Z_BEST_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                    3 << 8, 0, 0) != ZIP_OK ||
            zipWriteInFileInZip(zip, bytes.data(), unsigned(bytes.size())) != ZIP_OK ||
            zipCloseFileInZip(zip) != ZIP_OK)
        {
            error = "cannot write " + member.name + " into " + package;
            written = false;
            break;
        }
    }
    // The close stands left of the && so that it runs after a failure too; testing written second
    // keeps the earlier message.
    if (zipClose(zip, nullptr) != ZIP_OK && written)
    {
        error = "cannot finish " + package;
        written = false;
    }
    std::string problem;
    AtomicWriteOptions options;
    options.mode = 0644;
    options.sync = false; // a build's output: a lost write is made again
    if (written && !WriteFileAtomically(package, memory.bytes.data(), memory.bytes.size(), options, &problem))
    {
        error = "cannot write " + package + ": " + problem;
        written = false;
    }
    return written;
}

int RunThemeCommand(const std::vector<std::string>& arguments)
{
    // sizeof counts the terminating zero, hence the minus one: a name that is nothing but the
    // extension is refused. Wrong usage answers 2, a failed pack 1.
    if (arguments.size() != 2 || !EndsWith(arguments[1], kPackageExtension) ||
        arguments[1].size() == sizeof(kPackageExtension) - 1)
    {
        fprintf(stderr, "usage: zorva-data theme <folder> <name>%s\n", kPackageExtension);
        return 2;
    }
    std::string error;
    if (!PackThemeFolder(arguments[0], arguments[1], error))
    {
        fprintf(stderr, "zorva-data: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
