#pragma once
// A resource image is a side file of a serialized file whose bytes objects
// reference by offset instead of holding them (texture and mesh data). A loaded
// image keeps the whole file in memory for as long as its serialized file lives;
// a streamed one keeps only its path, and the objects read their bytes from the
// file themselves (FillStreamingInfo).
//
// The persistent manager owns its images through shared pointers, so that
// objects which borrow an image's bytes in place (curve keys) can keep it
// alive after its serialized file is closed.
//
// ResourceImageOffset hands out addresses inside an image only for byte ranges
// that lie within it; anything else is reported and answered with null, so a
// corrupt offset never turns into a pointer outside the image.
#include <memory>
#include <string>

#include "Runtime/Utilities/BaseTypes.h"

class CachedReader;

class ResourceImage : public std::enable_shared_from_this<ResourceImage>
{
public:
    // Streamed: keeps only the path. Otherwise reads the whole file; a failed read
    // is reported and the image keeps the bytes that were read.
    ResourceImage(const std::string& path, bool streamed);
    ~ResourceImage();
    ResourceImage(const ResourceImage&) = delete;
    ResourceImage& operator=(const ResourceImage&) = delete;

    const UInt8* GetData() const { return m_Data; }
    size_t GetSize() const { return m_Size; }
    const std::string& GetPath() const { return m_Path; }

private:
    UInt8* m_Data;
    size_t m_Size;
    std::string m_Path;
};

// Where a streaming object finds its bytes.
struct StreamingInfo
{
    UInt32 offset = 0;
    UInt32 size = 0;
    std::string path;
};

// The address of [offset, offset + size) inside the active image. Null, with an
// error naming the reader's file, when there is no active image or the bytes do
// not lie inside it.
const UInt8* ResourceImageOffset(const ResourceImage* activeImage, const CachedReader& reader, UInt32 offset,
                                 UInt32 size);
// info = {offset, size, the active image's path (empty without one)}.
void FillStreamingInfo(const ResourceImage* activeImage, UInt32 offset, UInt32 size, StreamingInfo& info);
