/*
 * Turns a network view's identifier into bits and back, picking the shorter of two forms that
 * holds the values. Two range helpers describe the scene forms, and IsEncodable and Write both
 * rely on them, so the test a sender makes agrees with what gets written. Read takes the fields in
 * the order Write puts them, so a change to a field's width has to be made on both sides.
 */
#include "Runtime/Network/NetworkViewID.h"

#include <cstdio>

#include "Platform/NetworkKit/BitStream.h"

namespace
{
bool FitsShortSceneForm(UInt32 id, UInt32 prefix)
{
    // Ten bits hold IDs up to 1023 and four bits prefixes up to 15; with the two leading zeros
    // that makes 16 bits.
    return id < 0x400 && prefix <= 15;
}

bool FitsLongSceneForm(UInt32 id, UInt32 prefix)
{
    return id < 0x4000 && prefix < 0x8000;
}
} // namespace

bool NetworkViewID::IsEncodable() const
{
    if (m_Type == kSceneViewID)
        return FitsLongSceneForm(m_ID, m_LevelPrefix);
    return m_ID <= kMaxAllocatedID;
}

// Forms: allocated 0 1 id:14 or 1 0 1 id:29; scene 0 0 prefix:4 id:10 or
// 1 0 0 prefix:15 id:14. The second bit 1 after a first 1 is a reserved
// 64-bit form that is read but never written.
void NetworkViewID::Write(RakNet::BitStream& stream) const
{
    if (m_Type == kSceneViewID)
    {
        // Scene ID 5 with prefix 3 takes 16 bits, while ID 1024 with the same prefix needs the
        // 32-bit form.
        if (FitsShortSceneForm(m_ID, m_LevelPrefix))
        {
            stream.Write0();
            stream.Write0();
            stream.WriteBits(m_LevelPrefix, 4);
            stream.WriteBits(m_ID, 10);
        }
        else if (FitsLongSceneForm(m_ID, m_LevelPrefix))
        {
            stream.Write1();
            stream.Write0();
            stream.Write0();
            stream.WriteBits(m_LevelPrefix, 15);
            stream.WriteBits(m_ID, 14);
        }
        return;
    }
    if (m_ID < 0x4000)
    {
        stream.Write0();
        stream.Write1();
        stream.WriteBits(m_ID, 14);
    }
    else if (m_ID <= kMaxAllocatedID)
    {
        stream.Write1();
        stream.Write0();
        stream.Write1();
        stream.WriteBits(m_ID, 29);
    }
}

bool NetworkViewID::Read(RakNet::BitStream& stream)
{
    // Cleared first so that either early failure below leaves the none value.
    m_LevelPrefix = 0;
    m_ID = 0;
    m_Type = kAllocatedViewID;
    if (stream.GetNumberOfUnreadBits() < 16)
        return false;

    enum
    {
        kShortForm,
        kLongForm,
        kReservedForm
    } form = kShortForm;
    bool bit = false;
    stream.ReadBit(bit);
    if (bit)
    {
        stream.ReadBit(bit);
        form = bit ? kReservedForm : kLongForm;
        // Two bits are already consumed, so a 32-bit form still needs 30 and a 64-bit one 62.
        if (stream.GetNumberOfUnreadBits() < (form == kLongForm ? 30u : 62u))
            return false;
    }

    bool allocated = false;
    stream.ReadBit(allocated);
    m_Type = allocated ? kAllocatedViewID : kSceneViewID;
    if (form == kReservedForm)
        return true;
    if (allocated)
    {
        stream.ReadBits(m_ID, form == kShortForm ? 14 : 29);
    }
    else
    {
        stream.ReadBits(m_LevelPrefix, form == kShortForm ? 4 : 15);
        stream.ReadBits(m_ID, form == kShortForm ? 10 : 14);
    }
    return true;
}

std::string NetworkViewID::ToString() const
{
    char text[128];
    if (m_Type == kSceneViewID)
        std::snprintf(text, sizeof(text), "SceneID: %u Level Prefix: %u", m_ID, m_LevelPrefix);
    else
        std::snprintf(text, sizeof(text), "AllocatedID: %d", static_cast<int>(m_ID));
    return text;
}
