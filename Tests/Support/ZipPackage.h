#pragma once
// Writes a zip package of named entries, as the theme fixtures of the SDK's
// tests and benchmarks need. Entries: a range of (name, bytes) pairs of strings.
#include <minizip/zip.h>

#include <string>

// False when the package or one of its entries cannot be written.
template <class Entries> bool WriteZipPackage(const std::string& path, const Entries& entries)
{
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr)
        return false;
    bool written = true;
    for (const auto& [name, bytes] : entries)
    {
        zip_fileinfo info{};
        written = written &&
                  zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                      Z_DEFAULT_COMPRESSION) == ZIP_OK &&
                  zipWriteInFileInZip(zip, bytes.data(), unsigned(bytes.size())) == ZIP_OK &&
                  zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && written;
}
