#pragma once
// Visits only the object references of an object, handing each to a
// GenerateIDFunctor; with write-back on, the functor's answer replaces it.
// Meta flags of enclosing fields are ORed into the flags the functor sees.
#include <vector>

#include "Runtime/Serialize/GenerateIDFunctor.h"
#include "Runtime/Serialize/SerializationMetaFlags.h"
#include "Runtime/Serialize/SerializeTraits.h"

class RemapTransfer
{
public:
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = false;
    static constexpr bool kIsRemapPPtrTransfer = true;
    static constexpr bool kIsTypeTreeBuilder = false;

    RemapTransfer(GenerateIDFunctor& functor, int options, bool writeBack)
        : m_Functor(functor), m_Options(options), m_WriteBack(writeBack)
    {
        m_MetaFlags.reserve(8);
        m_MetaFlags.push_back(0);
    }

    int GetFlags() const { return m_Options; }
    // The functor's answers replace the visited references.
    bool IsWritingBack() const { return m_WriteBack; }
    bool IsReading() const { return false; }
    bool IsWriting() const { return false; }
    int GetMetaFlags() const { return m_MetaFlags.back(); }
    // 0 when every pushed flag word was popped again.
    int GetMetaFlagDepth() const { return static_cast<int>(m_MetaFlags.size()) - 1; }

    template <class T> void Transfer(T& data, const char*, int metaFlags = kNoTransferFlags)
    {
        // Plain values hold no references; skip them without a look inside.
        if constexpr (!SerializeTraits<T>::kIsBasicType && !std::is_same_v<T, std::string>)
        {
            if (metaFlags != 0)
                PushMetaFlag(metaFlags);
            SerializeTraits<T>::Transfer(data, *this);
            if (metaFlags != 0)
                PopMetaFlag();
        }
    }

    template <class T>
    void TransferWithTypeString(T& data, const char* name, const char*, int metaFlags = kNoTransferFlags)
    {
        Transfer(data, name, metaFlags);
    }

    template <class T> void TransferBasicData(T&) {}

    template <class Container> void TransferSTLStyleArray(Container& data)
    {
        typedef typename Container::value_type Element;
        if constexpr (!SerializeTraits<Element>::kIsBasicType)
        {
            for (Element& element : data)
                Transfer(element, "data");
        }
    }

    // Keys hold no references; values are visited in place.
    template<class Map>
    void TransferSTLStyleMap(Map& data)
    {
        if constexpr (!SerializeTraits<typename Map::mapped_type>::kIsBasicType)
        {
            for (auto& entry : data)
                Transfer(entry.second, "second");
        }
    }

    void TransferPPtr(SInt32& instanceID)
    {
        const SInt32 newID = m_Functor.GenerateInstanceID(instanceID, GetMetaFlags());
        if (m_WriteBack)
            instanceID = newID;
    }

    void TransferTypelessData(UInt32&, const char*, int = kNoTransferFlags) {}
    void TransferTypelessDataBytes(UInt32, void*) {}
    void Align() {}
    void SetVersion(int) {}
    void AddMetaFlag(int) {}

    void PushMetaFlag(int flags) { m_MetaFlags.push_back(flags | m_MetaFlags.back()); }
    void PopMetaFlag()
    {
        if (m_MetaFlags.size() > 1)
            m_MetaFlags.pop_back();
    }

private:
    GenerateIDFunctor& m_Functor;
    int m_Options;
    bool m_WriteBack;
    std::vector<int> m_MetaFlags; // starts holding one 0
};
