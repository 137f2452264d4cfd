/*
 * Builds a whole file image in memory from the entries and externals added so far, leaving the
 * writer unchanged. Write first lays out the objects to get their relative starts, because the
 * object table stores those starts and in the newer layout comes before the data. Two lambdas then
 * produce the metadata and append the data, and the version decides which comes first. The header
 * is reserved as zeros and filled in last, once the sizes are known.
 */
#include "Runtime/Serialize/Persistent/SerializedFileWriter.h"

#include <algorithm>
#include <cstring>

namespace
{
// Appends to a vector owned by the caller, which must outlive it. Reversing for big-endian output
// assumes a little-endian host.
class ByteWriter
{
public:
    ByteWriter(std::vector<UInt8>& out, bool bigEndian) : m_Out(out), m_BigEndian(bigEndian) {}
    template<class T>
    void Write(T value)
    {
        UInt8 bytes[sizeof(T)];
        memcpy(bytes, &value, sizeof(T));
        if (m_BigEndian)
            std::reverse(bytes, bytes + sizeof(T));
        m_Out.insert(m_Out.end(), bytes, bytes + sizeof(T));
    }
    void WriteString(const std::string& text)
    {
        // No length is stored and no padding follows, so the zero byte alone marks the end, and
        // numbers written afterwards may be unaligned.
        m_Out.insert(m_Out.end(), text.begin(), text.end());
        m_Out.push_back(0);
    }

private:
    std::vector<UInt8>& m_Out;
    bool m_BigEndian;
};

void PutBigEndian(std::vector<UInt8>& out, size_t at, UInt32 value)
{
    out[at] = UInt8(value >> 24);
    out[at + 1] = UInt8(value >> 16);
    out[at + 2] = UInt8(value >> 8);
    out[at + 3] = UInt8(value);
}

// Rounds up by integer division, so 13 with alignment 8 gives 20 / 8 * 8 = 16, and a multiple
// stays as it is. The alignment must not be zero.
size_t AlignUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}
} // namespace

std::vector<UInt8> SerializedFileWriter::Write(const Options& options) const
{
    // Object data relative to the start of the data area, each object 8-byte
    // aligned. The objects go straight into the file, which is sized once:
    // growing or copying a data area of many megabytes costs more than the rest.
    size_t dataSize = 0;
    // Entries of 5 and 12 bytes get starts 0 and 8 and a data size of 20; nothing is padded after
    // the last one.
    std::vector<SInt32> starts;
    for (const Entry& entry : m_Entries)
    {
        dataSize = AlignUp(dataSize, 8);
        starts.push_back(static_cast<SInt32>(dataSize));
        dataSize += entry.data.size();
    }
    auto appendData = [&](std::vector<UInt8>& file) {
        const size_t base = file.size();
        for (size_t i = 0; i < m_Entries.size(); ++i)
        {
            // Zero-fills the gap up to the object's start. Starts are relative to base, so base
            // must itself be a multiple of 8 for objects to be aligned in the file.
            file.resize(base + size_t(starts[i]), 0);
            file.insert(file.end(), m_Entries[i].data.begin(), m_Entries[i].data.end());
        }
    };

    // startBase: what the stored byte starts count from, seen from the data area.
    auto buildMetadata = [&](SInt32 startBase) {
        std::vector<UInt8> metadata;
        ByteWriter writer(metadata, options.byteOrder != 0);
        if (options.version >= 7)
            writer.WriteString(options.engineVersion);
        if (options.version >= 8)
            writer.Write<SInt32>(options.targetPlatform);
        writer.Write<SInt32>(0); // type trees
        if (options.version >= 7)
            writer.Write<SInt32>(options.longPathIDs ? 1 : 0);
        writer.Write<SInt32>(static_cast<SInt32>(m_Entries.size()));
        for (size_t i = 0; i < m_Entries.size(); ++i)
        {
            const Entry& entry = m_Entries[i];
            if (options.longPathIDs)
                writer.Write<SInt64>(entry.pathID);
            else
                writer.Write<SInt32>(entry.pathID);
            // With version 8 the base is 24, the padded header, so an object at relative start 8
            // is stored as 32; with version 9 it stays 8.
            writer.Write<SInt32>(startBase + starts[i]);
            writer.Write<SInt32>(static_cast<SInt32>(entry.data.size()));
            writer.Write<SInt32>(entry.typeID);
            writer.Write<SInt16>(entry.classID);
            writer.Write<UInt16>(entry.isDestroyed);
        }
        writer.Write<SInt32>(static_cast<SInt32>(m_Externals.size()));
        for (const SerializedFile::FileIdentifier& external : m_Externals)
        {
            if (options.version >= 6)
                writer.WriteString(external.assetPath);
            if (options.version >= 5)
            {
                for (UInt32 word : external.guid.m_Data)
                    writer.Write<UInt32>(word);
                writer.Write<SInt32>(external.type);
            }
            writer.WriteString(external.pathName);
        }
        if (options.version >= 5)
            writer.WriteString(options.userInformation);
        return metadata;
    };

    std::vector<UInt8> file(20, 0);
    UInt32 metadataSize, dataOffset;
    if (options.version >= 9)
    {
        // Header, metadata, then the data area at the data offset.
        const std::vector<UInt8> metadata = buildMetadata(0);
        file.reserve(AlignUp(file.size() + metadata.size(), 8) + dataSize);
        metadataSize = static_cast<UInt32>(metadata.size());
        file.insert(file.end(), metadata.begin(), metadata.end());
        file.resize(AlignUp(file.size(), 8), 0);
        dataOffset = static_cast<UInt32>(file.size());
        appendData(file);
        file[16] = options.byteOrder;
    }
    else
    {
        // Header, the data area (starts count from the file start), then the
        // byte-order byte and the metadata at the end.
        file.resize(AlignUp(file.size(), 8), 0);
        const std::vector<UInt8> metadata = buildMetadata(static_cast<SInt32>(file.size()));
        file.reserve(file.size() + dataSize + 1 + metadata.size());
        appendData(file);
        // The extra one counts the byte-order byte, so the block begins at file size minus
        // metadataSize.
        metadataSize = static_cast<UInt32>(metadata.size() + 1);
        dataOffset = 0;
        file.push_back(options.byteOrder);
        file.insert(file.end(), metadata.begin(), metadata.end());
    }
    // Header words are big-endian whatever byteOrder says, as that option affects only the
    // metadata numbers.
    PutBigEndian(file, 0, metadataSize);
    PutBigEndian(file, 4, static_cast<UInt32>(file.size()));
    PutBigEndian(file, 8, options.version);
    PutBigEndian(file, 12, dataOffset);
    return file;
}
