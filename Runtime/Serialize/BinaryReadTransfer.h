#pragma once
// Reads an object's field values from a byte stream (a CachedReader over a
// cache). Reads outside the allowed range answer zeros after one reported
// error; every count or size read from the data is checked against the bytes
// that remain before anything is allocated for it.
#include <cstdint>
#include <type_traits>
#include <vector>

#include "Runtime/Serialize/CacheWrap.h"
#include "Runtime/Serialize/PersistentIDMapping.h"
#include "Runtime/Serialize/BinaryTransferBase.h"

class ResourceImage;

enum ActiveResourceImage
{
    kNoResourceImage = -1,
    kGPUResourceImage = 0,
    kResourceImage = 1,
    kStreamingResourceImage = 2,
    kResourceImageCount = 3,
};

class BinaryReadTransfer : public BinaryTransferBase<BinaryReadTransfer>
{
public:
    static constexpr bool kIsReading = true;
    static constexpr bool kIsWriting = false;

    // A transfer set up again (its reader kept a block) starts as a new one.
    void SetupRead(CacheBase& cache, size_t position, size_t length, int options)
    {
        m_Reader.Init(cache, position, length);
        m_Options = options;
        m_ActiveResourceImage = kNoResourceImage;
    }
    // The position reached; the reader is released.
    size_t EndReading() { return m_Reader.End(); }
    CachedReader& GetCachedReader() { return m_Reader; }

    bool IsReading() const { return true; }
    bool IsWriting() const { return false; }

    using BinaryTransferBase::Transfer;

    template <class T> void TransferBasicData(T& data) { m_Reader.Read(data); }
    // A stored bool is one byte that outside data may set to anything; only
    // 0 and 1 are bools, so the byte is read and compared.
    void TransferBasicData(bool& data)
    {
        UInt8 byte = 0;
        m_Reader.Read(byte);
        data = byte != 0;
    }

    template <class Container> void TransferSTLStyleArray(Container& data)
    {
        typedef typename Container::value_type Element;
        SInt32 size = 0;
        m_Reader.Read(size);
        if (!CountFitsInRange(size, SerializeTraits<Element>::kMinimumStreamSize))
            size = 0;
        if constexpr (SerializeTraits<Element>::kIsBasicType && !std::is_same_v<Element, bool>)
        {
            if (!AssignFromBlock(data, size))
            {
                data.resize(size);
                if (size != 0)
                    m_Reader.CachedReaderRead(&data[0], size * sizeof(Element));
            }
        }
        else
        {
            data.resize(size);
            for (Element& element : data)
                Transfer(element, "data");
        }
        if constexpr (kIsOneByteElement<Element>)
            Align();
    }

    template<class Map>
    void TransferSTLStyleMap(Map& data)
    {
        typedef std::pair<typename Map::key_type, typename Map::mapped_type> Element;
        SInt32 size = 0;
        m_Reader.Read(size);
        if (!CountFitsInRange(size, SerializeTraits<Element>::kMinimumStreamSize))
            size = 0;
        data.clear();
        for (SInt32 i = 0; i < size; ++i)
        {
            Element element{};
            Transfer(element, "data");
            data.insert(data.end(), std::move(element));
        }
    }

    void TransferPPtr(SInt32& instanceID)
    {
        SInt32 fileID = 0;
        SInt32 pathID = 0;
        m_Reader.Read(fileID);
        m_Reader.Read(pathID);
        instanceID =
            (m_Options & kReadWriteFromSerializedFile) ? FileAndPathIDToInstanceID(fileID, pathID) : fileID;
    }

    // Reads the byte count; a count larger than the bytes left reads as 0.
    void TransferTypelessData(UInt32& byteCount, const char*, int = kNoTransferFlags)
    {
        SInt32 size = 0;
        m_Reader.Read(size);
        byteCount = CountFitsInRange(size, 1) ? static_cast<UInt32>(size) : 0;
    }
    // Count 0 reads nothing and does not align; a null buffer skips the bytes.
    void TransferTypelessDataBytes(UInt32 byteCount, void* data)
    {
        if (byteCount == 0)
            return;
        if (data == nullptr)
            m_Reader.Skip(byteCount);
        else
            m_Reader.CachedReaderRead(data, byteCount);
        Align();
    }

    void Align() { m_Reader.CachedReaderAlign(); }

    // Resource images: the side files of the file being read. A class selects
    // one before a byte array stored there; see ReadResourceImageArray.
    void SetResourceImages(ResourceImage* const images[kResourceImageCount])
    {
        for (int i = 0; i < kResourceImageCount; ++i)
            m_ResourceImages[i] = images[i];
    }
    void SetActiveResourceImage(ActiveResourceImage which) { m_ActiveResourceImage = which; }
    ResourceImage* GetActiveResourceImage() const;
    // Reads "ri_size" and "ri_offset" and answers the bytes inside the active
    // image (null, with an error, when there is none or the range is outside
    // it); clears the active image.
    const UInt8* ReadResourceImageArray(UInt32& outSize);

    // False (and the reader marked corrupt) when count elements of at least
    // minimumElementSize bytes cannot fit in what remains of the range.
    bool CountFitsInRange(SInt32 count, int minimumElementSize)
    {
        if (m_Reader.IsOutOfRange() || count < 0)
            return CountDoesNotFit();
        const size_t position = m_Reader.GetPosition();
        const size_t end = m_Reader.GetRangeEnd();
        const size_t remaining = position < end ? end - position : 0;
        if (static_cast<UInt64>(count) * static_cast<UInt64>(minimumElementSize) <= remaining)
            return true;
        return CountDoesNotFit();
    }

private:
    // A vector of numbers whose bytes all lie in the locked block is copied
    // from there in one go, with no zero-fill of its new elements; false when
    // the block does not hold them (or they are not aligned for the elements).
    // Strings are left to resize: short ones sit in the string itself.
    template<class Container>
    bool AssignFromBlock(Container& data, SInt32 size)
    {
        typedef typename Container::value_type Element;
        if constexpr (std::is_same_v<Container, std::vector<Element>>)
        {
            const size_t bytes = size_t(size) * sizeof(Element);
            const UInt8* source = m_Reader.Peek(bytes);
            if (source == nullptr || reinterpret_cast<uintptr_t>(source) % alignof(Element) != 0)
                return false;
            const Element* first = reinterpret_cast<const Element*>(source);
            data.assign(first, first + size);
            m_Reader.Skip(bytes);
            return true;
        }
        else
            return false;
    }

    // Marks the reader corrupt unless it is already; always false.
    bool CountDoesNotFit();

    CachedReader m_Reader;
    ResourceImage* m_ResourceImages[kResourceImageCount] = {nullptr, nullptr, nullptr};
    ActiveResourceImage m_ActiveResourceImage = kNoResourceImage;
};
