/*
 * Moves typed values through a bit stream in either direction. In comparing mode it also walks two
 * byte buffers: TakePrevious consumes the old state and Append builds the next one. There each
 * Serialize takes its old entry, reads or writes the stream, then appends the new entry, so both
 * cursors advance together. Writer and reader must therefore make the same calls in the same
 * order, or bits and entries no longer line up. Except for bools, a failed comparing read falls
 * back to the previous value.
 */
#include "Runtime/Network/StatePacker.h"

#include <cmath>
#include <cstring>

#include "Platform/NetworkKit/BitStream.h"

namespace
{
// Length of a block read as a zero-terminated text that may lack its zero.
UInt32 TextLength(const char* bytes, UInt32 length)
{
    // A zero length skips memchr, because the data pointer of an empty previous block may be null.
    const void* zero = length > 0 ? std::memchr(bytes, 0, length) : nullptr;
    return zero ? static_cast<UInt32>(static_cast<const char*>(zero) - bytes) : length;
}

// Copied to and from the state buffers as raw bytes, so the order and width of these fields are
// the stored layout.
struct ViewIDEntry
{
    UInt32 levelPrefix;
    UInt32 id;
    UInt32 type;
};
} // namespace

StatePacker::StatePacker(RakNet::BitStream& stream, bool reading) : m_Stream(stream), m_Reading(reading)
{
}

// A null previousState forces the size to 0, so TakePrevious gives zeros and does not touch the
// pointer.
StatePacker::StatePacker(RakNet::BitStream& stream, std::vector<UInt8>* newState, const UInt8* previousState,
                         UInt32 previousSize, bool reading)
    : m_Stream(stream), m_PreviousData(previousState), m_PreviousSize(previousState ? previousSize : 0),
      m_NewState(newState), m_Reading(reading)
{
}

void StatePacker::TakePrevious(void* out, UInt32 size)
{
    // The sum is taken in 64 bits so that a position near the 32-bit limit cannot wrap and pass
    // the test. With 6 previous bytes and position 4, a 4-byte entry would need 8, so it reads as
    // zero and the two leftover bytes are ignored.
    if (static_cast<UInt64>(m_PreviousPosition) + size <= m_PreviousSize)
        std::memcpy(out, m_PreviousData + m_PreviousPosition, size);
    else
        std::memset(out, 0, size);
    // The position advances even when nothing was copied, which keeps later entries past the end
    // too. A sum that wraps is pinned to the maximum.
    m_PreviousPosition = m_PreviousPosition + size < m_PreviousPosition ? 0xFFFFFFFF : m_PreviousPosition + size;
}

void StatePacker::Append(const void* data, UInt32 size)
{
    // The buffer only grows: bytes it already holds are overwritten from the start, and those
    // beyond the last entry stay.
    if (m_NewState->size() < static_cast<size_t>(m_NewStatePosition) + size)
        m_NewState->resize(static_cast<size_t>(m_NewStatePosition) + size);
    if (size > 0)
        std::memcpy(m_NewState->data() + m_NewStatePosition, data, size);
    m_NewStatePosition += size;
}

// Comparing-mode read of a value behind its change bit.
template <class T> bool StatePacker::ReadOrKeep(T& value, const T& previous)
{
    // The result is false only for a failed read, not for an unchanged value. In both cases value
    // ends up as previous, so the caller can append it.
    bool changed = false;
    if (!m_Stream.ReadBit(changed))
    {
        m_ReadOK = false;
        value = previous;
        return false;
    }
    if (!changed)
    {
        value = previous;
        return true;
    }
    if (!m_Stream.Read(value))
    {
        m_ReadOK = false;
        value = previous;
        return false;
    }
    return true;
}

void StatePacker::Serialize(bool& value)
{
    if (!Comparing())
    {
        if (m_Reading)
            m_ReadOK = m_Stream.Read(value) && m_ReadOK;
        else
        {
            m_Stream.Write(value);
            m_Changed = true;
        }
        return;
    }
    UInt8 previous;
    TakePrevious(&previous, 1);
    if (m_Reading)
        m_ReadOK = m_Stream.Read(value) && m_ReadOK;
    else
    {
        m_Stream.Write(value);
        // The bit is written either way, so the comparison serves only HasChanged. Any nonzero
        // previous byte counts as true.
        if (value != (previous != 0))
            m_Changed = true;
    }
    const UInt8 entry = value ? 1 : 0;
    Append(&entry, 1);
}

// Whole numbers: sent as they are, or in comparing mode as one bit when equal
// to the previous state's value.
template <class T> void StatePacker::SerializeExact(T& value)
{
    if (!Comparing())
    {
        if (m_Reading)
            m_ReadOK = m_Stream.Read(value) && m_ReadOK;
        else
        {
            m_Stream.Write(value);
            m_Changed = true;
        }
        return;
    }
    T previous;
    TakePrevious(&previous, sizeof(T));
    if (m_Reading)
        ReadOrKeep(value, previous);
    else if (value == previous)
        m_Stream.Write0();
    else
    {
        m_Stream.Write1();
        m_Stream.Write(value);
        m_Changed = true;
    }
    // Appended when reading as well as when writing, so each side has the entry it needs for its
    // next comparison.
    Append(&value, sizeof(T));
}

void StatePacker::Serialize(UInt8& value)
{
    SerializeExact(value);
}

void StatePacker::Serialize(SInt32& value)
{
    SerializeExact(value);
}

void StatePacker::Serialize(float& value, float tolerance)
{
    if (!Comparing())
    {
        if (m_Reading)
            m_ReadOK = m_Stream.Read(value) && m_ReadOK;
        else
        {
            m_Stream.Write(value);
            m_Changed = true;
        }
        return;
    }
    float previous;
    TakePrevious(&previous, 4);
    if (m_Reading)
    {
        ReadOrKeep(value, previous);
        Append(&value, 4);
        return;
    }
    // A NaN difference fails the test and is sent.
    if (std::fabs(value - previous) < tolerance)
    {
        m_Stream.Write0();
        // Stores the old value, not the current one, because the reader keeps the old one too.
        // With tolerance 0.1 and previous 1.0, 1.06 costs one bit and 1.0 stays stored; a later
        // 1.12 differs by 0.12 and is sent.
        Append(&previous, 4);
        return;
    }
    // A tolerance of 0 always ends up here, since no difference is strictly below 0.
    m_Stream.Write1();
    m_Stream.Write(value);
    m_Changed = true;
    Append(&value, 4);
}

void StatePacker::Serialize(Vector3f& value, float tolerance)
{
    // Each component has its own change bit and its own tolerance test, so an unchanged vector
    // costs three bits.
    for (int i = 0; i < 3; ++i)
        Serialize(value[i], tolerance);
}

void StatePacker::Serialize(Quaternionf& value, float tolerance)
{
    // Components are compared one by one, so a quaternion and its negation count as different
    // although they describe the same rotation.
    for (int i = 0; i < 4; ++i)
        Serialize(value[i], tolerance);
}

void StatePacker::Serialize(NetworkViewID& value)
{
    if (!Comparing())
    {
        if (m_Reading)
            m_ReadOK = value.Read(m_Stream) && m_ReadOK;
        else
        {
            value.Write(m_Stream);
            m_Changed = true;
        }
        return;
    }
    ViewIDEntry entry;
    TakePrevious(&entry, sizeof(entry));
    const NetworkViewID previous(entry.levelPrefix, entry.id, entry.type);
    if (m_Reading)
    {
        // Same steps as ReadOrKeep, written out because an ID is decoded by its own Read.
        bool changed = false;
        if (!m_Stream.ReadBit(changed))
        {
            m_ReadOK = false;
            value = previous;
        }
        else if (!changed)
            value = previous;
        else if (!value.Read(m_Stream))
        {
            m_ReadOK = false;
            value = previous;
        }
    }
    else if (value == previous)
        m_Stream.Write0();
    else
    {
        m_Stream.Write1();
        value.Write(m_Stream);
        m_Changed = true;
    }
    entry = {value.GetLevelPrefix(), value.GetIndex(), value.GetType()};
    Append(&entry, sizeof(entry));
}

void StatePacker::Serialize(char* bytes, UInt32 length)
{
    if (!Comparing())
    {
        if (m_Reading)
            m_ReadOK = m_Stream.Read(bytes, length) && m_ReadOK;
        else
        {
            m_Stream.Write(bytes, length);
            m_Changed = true;
        }
        return;
    }
    // The previous block: its length, then that many bytes; an entry too short
    // to hold them is an empty block.
    UInt32 previousLength = 0;
    TakePrevious(&previousLength, 4);
    std::vector<char> previous;
    if (static_cast<UInt64>(m_PreviousPosition) + previousLength <= m_PreviousSize)
        previous.assign(m_PreviousData + m_PreviousPosition, m_PreviousData + m_PreviousPosition + previousLength);
    // Skips the whole stated length even if the block was cut short, pinned to the maximum like in
    // TakePrevious.
    m_PreviousPosition = static_cast<UInt64>(m_PreviousPosition) + previousLength > 0xFFFFFFFF
                             ? 0xFFFFFFFF
                             : m_PreviousPosition + previousLength;

    if (m_Reading)
    {
        bool changed = false;
        // The block itself is read only after a change bit of 1; a failure of either read leads to
        // the previous block below.
        const bool ok = m_Stream.ReadBit(changed) && (!changed || m_Stream.Read(bytes, length));
        m_ReadOK = m_ReadOK && ok;
        if (!changed || !ok)
        {
            // Unchanged: the previous block, cut or zero-filled to the length.
            const UInt32 kept = previous.size() < length ? static_cast<UInt32>(previous.size()) : length;
            // With a previous block of 3 bytes and a length of 5, 3 bytes are copied and 2 are
            // zeroed.
            if (kept > 0)
                std::memcpy(bytes, previous.data(), kept);
            if (length > kept)
                std::memset(bytes + kept, 0, length - kept);
        }
    }
    else
    {
        // Only the text up to the first zero decides, so a difference in the bytes behind it does
        // not cause a send.
        const UInt32 textLength = TextLength(bytes, length);
        const UInt32 previousTextLength = TextLength(previous.data(), static_cast<UInt32>(previous.size()));
        const bool same =
            textLength == previousTextLength && (textLength == 0 || std::memcmp(bytes, previous.data(), textLength) == 0);
        if (same)
            m_Stream.Write0();
        else
        {
            m_Stream.Write1();
            m_Stream.Write(bytes, length);
            m_Changed = true;
        }
    }
    // The length goes first because the next comparison reads it to find where the bytes end.
    Append(&length, 4);
    Append(bytes, length);
}
