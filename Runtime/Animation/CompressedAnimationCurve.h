#pragma once
// A rotation curve in its stored compressed form: key times in hundredths of
// a second (an integer vector of differences), key rotations as 32-bit packed
// unit quaternions and slopes quantised to 6 bits. Clips pack their rotation
// curves into this form when they are written compressed and expand them
// again when they are read, so nothing after loading sees it.
#include <string>

#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Utilities/PackedBitVector.h"

class CompressedAnimationCurve
{
public:
    // Times below zero are shifted up with the whole curve: the stored form has no negative times.
    void CompressQuaternionCurve(const std::string& path, const AnimationCurveQuat& curve);
    // False, with the curve and path left alone, when the item counts do not
    // agree with each other or with the stored data (n times, n rotations, at
    // least 4n slopes): such a record cannot be expanded without reading past
    // it. Out-slopes are read apart only from exactly 8n slopes.
    bool DecompressQuaternionCurve(std::string& path, AnimationCurveQuat& curve) const;

    const PackedIntVector& GetTimes() const { return m_Times; }
    const PackedQuatVector& GetValues() const { return m_Values; }
    const PackedFloatVector& GetSlopes() const { return m_Slopes; }
    const std::string& GetPath() const { return m_Path; }

    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Path, "m_Path");
        transfer.Transfer(m_Times, "m_Times");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Slopes, "m_Slopes");
        transfer.Transfer(m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(m_PostInfinity, "m_PostInfinity");
    }

private:
    PackedIntVector m_Times;
    PackedQuatVector m_Values;
    PackedFloatVector m_Slopes;
    SInt32 m_PreInfinity = AnimationCurveQuat::kInfinityClamp;
    SInt32 m_PostInfinity = AnimationCurveQuat::kInfinityClamp;
    std::string m_Path;
};

// Whole hundredths of a second from the smaller of 0 and the earliest time, as differences.
void PackKeyTimes(const AnimationCurveQuat& curve, PackedIntVector& times);
// The running sums of the stored differences times 0.01 into the first n keys' times.
void UnpackKeyTimes(const PackedIntVector& times, KeyframeTpl<Quaternionf>* keys);
