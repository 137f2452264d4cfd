#pragma once
// The address of a networked object on the wire. Scene view IDs come from a
// level's saved network views and are qualified at run time by the level
// prefix; allocated view IDs are handed out by peers from the batches the
// server grants (NetworkViewIDAllocator). The all-zero value means "none".
//
// On a bit stream an identifier takes 16 or 32 bits (Write/Read). Identifiers
// beyond those forms (an allocated ID above 0x1FFFFFFF; a scene ID of 0x4000
// or more, or with a prefix of 0x8000 or more) are not written at all, which
// would shift every later field of a message: senders test IsEncodable first.
#include <string>

#include "Runtime/Utilities/BaseTypes.h"

namespace RakNet
{
class BitStream;
}

class NetworkViewID
{
public:
    enum
    {
        kAllocatedViewID = 0,
        kSceneViewID = 1
    };
    // The largest allocated ID the encoding can carry.
    static constexpr UInt32 kMaxAllocatedID = 0x1FFFFFFF;

    NetworkViewID() = default;
    static NetworkViewID Allocated(UInt32 id) { return NetworkViewID(0, id, kAllocatedViewID); }
    static NetworkViewID Scene(UInt32 id, UInt32 levelPrefix = 0) { return NetworkViewID(levelPrefix, id, kSceneViewID); }
    NetworkViewID(UInt32 levelPrefix, UInt32 id, UInt32 type) : m_LevelPrefix(levelPrefix), m_ID(id), m_Type(type) {}

    UInt32 GetLevelPrefix() const { return m_LevelPrefix; }
    UInt32 GetIndex() const { return m_ID; }
    UInt32 GetType() const { return m_Type; }
    bool IsSceneID() const { return m_Type == kSceneViewID; }
    bool IsNone() const { return *this == NetworkViewID(); }
    void SetLevelPrefix(UInt32 prefix) { m_LevelPrefix = prefix; }

    bool operator==(const NetworkViewID& other) const
    {
        return m_ID == other.m_ID && m_LevelPrefix == other.m_LevelPrefix && m_Type == other.m_Type;
    }
    bool operator!=(const NetworkViewID& other) const { return !(*this == other); }

    // Whether Write has a form for this identifier.
    bool IsEncodable() const;
    // Appends the compressed form; appends nothing when !IsEncodable().
    void Write(RakNet::BitStream& stream) const;
    // Decodes the compressed form; false (all fields 0) when the stream is too short.
    bool Read(RakNet::BitStream& stream);

    std::string ToString() const;

    static const char* GetTypeString() { return "NetworkViewID"; }
    // The level prefix is not stored: a network view sets it when it is loaded.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(m_ID, "m_ID", "UInt32");
        transfer.TransferWithTypeString(m_Type, "m_Type", "UInt32");
    }

private:
    UInt32 m_LevelPrefix = 0;
    UInt32 m_ID = 0;
    UInt32 m_Type = kAllocatedViewID;
};
