/*
 * Serializes fields by sending each value through its SerializeTraits, which calls back into the
 * matching function here for numbers, arrays, maps or references. SetupWrite must come first, as
 * it attaches the writer to the cache and sets the options, and CompleteWriting ends the run. Each
 * write must mirror the read in BinaryReadTransfer, since the stream carries no names to
 * resynchronize on.
 */
#pragma once
// Writes an object's field values into a byte stream (a CachedWriter over a
// cache), in the layout BinaryReadTransfer reads back: numbers in native
// (little-endian) order, strings and vectors as an SInt32 count then the
// elements, 1-byte element runs padded to 4 from the start of the cache.
#include "Runtime/Serialize/CacheWrap.h"
#include "Runtime/Serialize/PersistentIDMapping.h"
#include "Runtime/Serialize/BinaryTransferBase.h"

class BinaryWriteTransfer : public BinaryTransferBase<BinaryWriteTransfer>
{
public:
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = true;

    void SetupWrite(CacheBase& cache, int options, int targetPlatform = -2)
    {
        m_Writer.InitWrite(cache);
        m_Options = options;
        // Only stored and handed out; no write in this class depends on it.
        m_TargetPlatform = targetPlatform;
    }
    bool CompleteWriting() { return m_Writer.CompleteWriting(); }
    CachedWriter& GetCachedWriter() { return m_Writer; }

    int GetTargetPlatform() const { return m_TargetPlatform; }
    bool IsReading() const { return false; }
    bool IsWriting() const { return true; }

    using BinaryTransferBase::Transfer;

    template <class T> void TransferBasicData(T& data) { m_Writer.Write(data); }

    // Three UInt8 elements starting at a multiple of 4 take 4 bytes of count, 3 of data and 1 of
    // padding, 8 in all.
    template <class Container> void TransferSTLStyleArray(Container& data)
    {
        typedef typename Container::value_type Element;
        SInt32 size = static_cast<SInt32>(data.size());
        m_Writer.Write(size);
        if constexpr (SerializeTraits<Element>::kIsBasicType)
        {
            if (!data.empty())
                m_Writer.WriteBytes(data.data(), data.size() * sizeof(Element));
        }
        else
        {
            for (Element& element : data)
                Transfer(element, "data");
        }
        if constexpr (kIsOneByteElement<Element>)
            Align();
    }

    template<class Map>
    void TransferSTLStyleMap(Map& data)
    {
        SInt32 size = static_cast<SInt32>(data.size());
        m_Writer.Write(size);
        for (const auto& entry : data)
        {
            // Map keys are const while Transfer takes a mutable reference, so each entry is copied
            // into a pair that can be passed.
            std::pair<typename Map::key_type, typename Map::mapped_type> element(entry.first, entry.second);
            Transfer(element, "data");
        }
    }

    // A reference is always two SInt32 values. Without the serialized-file option, instance ID 42
    // is written as 42 and 0, and the reader takes the first value back as the ID.
    void TransferPPtr(SInt32& instanceID)
    {
        SInt32 fileID = instanceID;
        SInt32 pathID = 0;
        if (m_Options & kReadWriteFromSerializedFile)
            InstanceIDToFileAndPathID(instanceID, fileID, pathID);
        m_Writer.Write(fileID);
        m_Writer.Write(pathID);
    }

    // Writes only the count; the bytes follow through TransferTypelessDataBytes.
    void TransferTypelessData(UInt32& byteCount, const char*, int = kNoTransferFlags)
    {
        SInt32 size = static_cast<SInt32>(byteCount);
        m_Writer.Write(size);
    }
    void TransferTypelessDataBytes(UInt32 byteCount, void* data)
    {
        if (byteCount != 0 && data != nullptr)
            m_Writer.WriteBytes(data, byteCount);
        Align();
    }

    void Align() { m_Writer.CachedWriterAlign(); }

private:
    CachedWriter m_Writer;
    int m_TargetPlatform = -2;
};
