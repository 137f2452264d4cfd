#pragma once
// Containers for the web-stream tests: serialized files made by the data build
// tool, packed by its container packer, or hand-made payloads for the cases
// the packer would never write. Used by the download tests too.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "External/lzma/LzmaEncoder.h"
#include "Runtime/Misc/WebStream.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Tools/ZorvaData/DataBuilder.h"
#include "Tools/ZorvaData/WebStreamPacker.h"

namespace webstream_test
{
// A serialized file holding one TestBaseAsset (path ID 1) with the value, built
// by the data build tool into the folder.
inline std::vector<UInt8> AssetFile(const std::string& folder, int value)
{
    const nlohmann::json description = {{"files",
                                         {{{"name", "asset.assets"},
                                           {"objects",
                                            {{{"name", "a"},
                                              {"class", "TestBaseAsset"},
                                              {"pathID", 1},
                                              {"fields", {{"m_Value", value}}}}}}}}}};
    std::string error;
    EXPECT_TRUE(BuildDataFiles(description, folder, error)) << error;
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(bytes, folder + "/asset.assets"));
    return std::vector<UInt8>(bytes.begin(), bytes.end());
}

// Bytes that do not compress.
inline std::vector<UInt8> NoiseBytes(size_t size, UInt32 seed)
{
    std::vector<UInt8> bytes(size);
    for (UInt8& byte : bytes)
    {
        seed = seed * 1664525u + 1013904223u;
        byte = UInt8(seed >> 24);
    }
    return bytes;
}

inline std::vector<UInt8> Pack(const std::vector<WebStreamPackFile>& files,
                               const WebStreamPackOptions& options = {})
{
    std::vector<UInt8> container;
    std::string error;
    EXPECT_TRUE(PackWebStream(files, options, container, error)) << error;
    return container;
}

inline void PutNumber(std::vector<UInt8>& out, UInt32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(UInt8(value >> shift));
}

// A container around a payload given as it is (directory included), with the
// levels' uncompressed ends as given.
inline std::vector<UInt8> ContainerFromPayload(const std::vector<UInt8>& payload,
                                               const std::vector<UInt32>& levelEnds, UInt32 levelsForReady)
{
    std::vector<UInt8> compressed;
    EXPECT_TRUE(LzmaEncodeStandalone(payload.data(), payload.size(), 1, compressed));
    std::vector<UInt8> header = {'Z', 'o', 'r', 'v', 'a', 'W', 'e', 'b', 0};
    PutNumber(header, 2);
    header.insert(header.end(), {'t', 0, 0});
    PutNumber(header, 0);
    const UInt32 headerSize = UInt32(header.size() + 4 + 8 + 8 * levelEnds.size() + 4);
    PutNumber(header, headerSize);
    PutNumber(header, levelsForReady);
    PutNumber(header, UInt32(levelEnds.size()));
    for (UInt32 end : levelEnds)
    {
        PutNumber(header, UInt32(compressed.size()));
        PutNumber(header, end);
    }
    PutNumber(header, UInt32(headerSize + compressed.size()));
    header.insert(header.end(), compressed.begin(), compressed.end());
    return header;
}

// A directory of {name, offset, size} entries followed by the given body.
inline std::vector<UInt8> Payload(const std::vector<std::tuple<std::string, UInt32, UInt32>>& entries,
                                  const std::vector<UInt8>& body)
{
    std::vector<UInt8> payload;
    PutNumber(payload, UInt32(entries.size()));
    for (const auto& [name, offset, size] : entries)
    {
        payload.insert(payload.end(), name.begin(), name.end());
        payload.push_back(0);
        PutNumber(payload, offset);
        PutNumber(payload, size);
    }
    payload.insert(payload.end(), body.begin(), body.end());
    return payload;
}

// Size of the directory Payload writes for these names.
inline UInt32 DirectorySize(const std::vector<std::string>& names)
{
    UInt32 size = 4;
    for (const std::string& name : names)
        size += UInt32(name.size() + 1 + 8);
    return size;
}

// Runs UpdateWebStreams until the condition holds, at most for the time given.
inline bool UpdateUntil(const std::function<bool()>& condition, double seconds = 10.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline)
    {
        UpdateWebStreams();
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

// Owns one reference of a stream for a test.
struct StreamHandle
{
    explicit StreamHandle(const char* cacheName = nullptr, int version = 0)
        : stream(new ZorvaWebStream(cacheName, version))
    {
        stream->Retain();
    }
    ~StreamHandle()
    {
        if (stream != nullptr)
            stream->Release();
    }
    StreamHandle(const StreamHandle&) = delete;
    StreamHandle& operator=(const StreamHandle&) = delete;
    ZorvaWebStream* operator->() const { return stream; }

    ZorvaWebStream* stream;
};
} // namespace webstream_test
