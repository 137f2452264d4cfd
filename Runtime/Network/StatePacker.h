#pragma once
// Reads or writes a sequence of typed values on a bit stream, with one
// Serialize per type for both directions, so a layout is written once.
//
// Plain mode (no new-state buffer): every value goes as it is.
// Comparing mode: each value is compared with the same entry of the previous
// state (a byte buffer the caller keeps, in host byte order); an unchanged
// value costs one bit (bools always cost their one bit), and the packer writes
// the state for the next comparison into the new-state buffer. Floats count
// as unchanged while they stay strictly within the tolerance of the last value
// sent, so small drifts add up until they reach it.
//
// Entries of the previous state: bool and byte 1 byte, int and float 4, view ID
// 12 (level prefix, ID, type), byte block a 32-bit length then its bytes. A
// previous state too short for an entry reads as zero.
//
// A failed stream read clears IsReadOK for good; later reads still run.
#include <vector>

#include "Runtime/MathTypes/Quaternion.h"
#include "Runtime/MathTypes/Vector3.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Utilities/BaseTypes.h"

namespace RakNet
{
class BitStream;
}

class StatePacker
{
public:
    StatePacker(RakNet::BitStream& stream, bool reading);
    StatePacker(RakNet::BitStream& stream, std::vector<UInt8>* newState, const UInt8* previousState,
                UInt32 previousSize, bool reading);

    void Serialize(bool& value);
    void Serialize(UInt8& value);
    void Serialize(SInt32& value);
    void Serialize(float& value, float tolerance);
    void Serialize(Vector3f& value, float tolerance);
    void Serialize(Quaternionf& value, float tolerance);
    void Serialize(NetworkViewID& value);
    // Plain mode: `length` bytes from or into bytes (the length travels separately).
    void Serialize(char* bytes, UInt32 length);

    bool IsReading() const { return m_Reading; }
    bool HasChanged() const { return m_Changed; }
    bool IsReadOK() const { return m_ReadOK; }
    RakNet::BitStream& GetStream() { return m_Stream; }

private:
    bool Comparing() const { return m_NewState != nullptr; }
    void TakePrevious(void* out, UInt32 size);
    void Append(const void* data, UInt32 size);
    template <class T> bool ReadOrKeep(T& value, const T& previous);
    template <class T> void SerializeExact(T& value);

    RakNet::BitStream& m_Stream;
    UInt32 m_PreviousPosition = 0;
    const UInt8* m_PreviousData = nullptr;
    UInt32 m_PreviousSize = 0;
    std::vector<UInt8>* m_NewState = nullptr;
    UInt32 m_NewStatePosition = 0;
    bool m_Changed = false;
    bool m_Reading;
    bool m_ReadOK = true;
};
