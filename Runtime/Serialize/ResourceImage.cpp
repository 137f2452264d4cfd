/*
 * Loads a side file whole into one block, or keeps just its path when streamed, and turns offsets
 * into addresses inside that block. A failed load is logged and not thrown, so ranges are checked
 * against the bytes that arrived.
 */
#include "Runtime/Serialize/ResourceImage.h"

#include <climits>
#include <cstdlib>

#include "Runtime/Serialize/CacheWrap.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"

ResourceImage::ResourceImage(const std::string& path, bool streamed)
    : m_Data(nullptr), m_Size(0), m_Path(path)
{
    if (streamed)
        return;

    // A FIFO or a device is not opened: it would be waited on, or read without end.
    std::string problem;
    const int length = GetFileLength(path, problem);
    if (!problem.empty())
    {
        ErrorString("Resource image couldn't be loaded completely: '" + path + "' cannot be read (" + problem + ")");
        return;
    }
    if (length > 0)
        m_Data = static_cast<UInt8*>(malloc(size_t(length)));
    File file;
    int read = 0;
    bool opened = file.Open(path, kReadPermission);
    // m_Data is null for an empty file and after a failed allocation. Neither is read, but only
    // the second is reported, because 0 then differs from length.
    if (opened && m_Data)
        read = file.Read(0, m_Data, length);
    if (!opened || read != length)
        ErrorString("Resource image couldn't be loaded completely");
    // Only the bytes that arrived are handed out.
    m_Size = size_t(read);
}

ResourceImage::~ResourceImage()
{
    // Pairs with malloc; a streamed image passes null, which free ignores.
    free(m_Data);
}

namespace
{
std::string ReaderPathName(const CachedReader& reader)
{
    return reader.GetCache() ? reader.GetCache()->GetPathName() : std::string();
}
} // namespace

const UInt8* ResourceImageOffset(const ResourceImage* activeImage, const CachedReader& reader, UInt32 offset,
                                 UInt32 size)
{
    if (!activeImage)
    {
        ErrorString("Resource image for '" + ReaderPathName(reader) + "' couldn't be loaded!");
        return nullptr;
    }
    // Widened before adding: with a 64-bit size_t, offset 0xFFFFFFFF and size 2 give 0x100000001,
    // where a 32-bit sum would wrap to 1 and pass.
    if (size_t(offset) + size > activeImage->GetSize())
    {
        ErrorString(
            FormatString("Resource image '%s' of '%s' holds %zu bytes; %u bytes at offset %u lie outside it",
                         activeImage->GetPath().c_str(), ReaderPathName(reader).c_str(),
                         activeImage->GetSize(), size, offset));
        return nullptr;
    }
    return activeImage->GetData() + offset;
}

void FillStreamingInfo(const ResourceImage* activeImage, UInt32 offset, UInt32 size, StreamingInfo& info)
{
    info.offset = offset;
    info.size = size;
    info.path = activeImage ? activeImage->GetPath() : std::string();
}
