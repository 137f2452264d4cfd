/*
 * Stores a quaternion curve in packed vectors for key times, rotations and slopes, and builds the
 * curve again from them. Times are kept as differences between whole hundredths of a second, so
 * they come back rounded down to that grid. In and out slopes share one set of numbers when they
 * are equal on every key. Since the packed data may have been read from a file, unpacking checks
 * that the vectors agree with each other before it writes anything to the caller's curve.
 */
#include "Runtime/Animation/CompressedAnimationCurve.h"

#include <algorithm>
#include <vector>

// Writes each time as the number of hundredths since the previous key. Times 0, 0.25 and 1 become
// 0, 25 and 100, which are stored as 0, 25 and 75.
void PackKeyTimes(const AnimationCurveQuat& curve, PackedIntVector& times)
{
    const int count = curve.GetKeyCount();
    // Starting from 0 keeps the base at or below zero. A curve whose first key is at 0.5 therefore
    // keeps its offset and starts with 50.
    float base = 0.0f;
    for (int i = 0; i < count; ++i)
        base = std::min(base, curve.GetKey(i).time);
    std::vector<UInt32> differences(count);
    UInt32 previous = 0;
    for (int i = 0; i < count; ++i)
    {
        const float step = (curve.GetKey(i).time - base) * 100.0f;
        // Anything not above zero, NaN included, becomes 0, because converting such a value to an
        // unsigned number may be undefined. The cast drops the fraction.
        const UInt32 number = step > 0.0f ? static_cast<UInt32>(step) : 0u;
        differences[i] = number - previous;
        previous = number;
    }
    times.PackInts(differences.data(), count);
}

// Adds the differences up again, so 0, 25 and 75 give 0, 0.25 and 1 second. The caller must
// provide room for as many keys as the vector has items.
void UnpackKeyTimes(const PackedIntVector& times, KeyframeTpl<Quaternionf>* keys)
{
    std::vector<UInt32> differences(times.GetNumItems());
    times.UnpackInts(differences.data());
    UInt32 sum = 0;
    for (size_t i = 0; i < differences.size(); ++i)
    {
        sum += differences[i];
        keys[i].time = static_cast<float>(double(sum) * 0.01);
    }
}

void CompressedAnimationCurve::CompressQuaternionCurve(const std::string& path, const AnimationCurveQuat& curve)
{
    const int count = curve.GetKeyCount();
    PackKeyTimes(curve, m_Times);

    std::vector<float> values(4 * size_t(count));
    bool slopesDiffer = false;
    for (int i = 0; i < count; ++i)
    {
        const KeyframeTpl<Quaternionf>& key = curve.GetKey(i);
        std::copy_n(key.value.GetPtr(), 4, values.data() + 4 * i);
        // A single key with different slopes is enough to store out slopes for the whole curve.
        slopesDiffer = slopesDiffer || key.inSlope != key.outSlope;
    }
    m_Values.PackQuats(values.data(), count);

    // Holds all in slopes first and then, if needed, all out slopes. Three keys take 12 floats, or
    // 24 with the out slopes starting at index 12. The reader tells the two layouts apart by this
    // count alone.
    std::vector<float> slopes(4 * size_t(count) * (slopesDiffer ? 2 : 1));
    for (int i = 0; i < count; ++i)
    {
        const KeyframeTpl<Quaternionf>& key = curve.GetKey(i);
        std::copy_n(key.inSlope.GetPtr(), 4, slopes.data() + 4 * i);
        if (slopesDiffer)
            std::copy_n(key.outSlope.GetPtr(), 4, slopes.data() + 4 * (size_t(count) + i));
    }
    m_Slopes.PackFloats(slopes.data(), static_cast<int>(slopes.size()), 6, false);

    m_PreInfinity = curve.GetPreInfinityRaw();
    m_PostInfinity = curve.GetPostInfinityRaw();
    m_Path = path;
}

// Returns false with path and curve unchanged if the data does not fit together. An empty curve
// passes, since all counts are 0, and leaves the caller's curve without keys.
bool CompressedAnimationCurve::DecompressQuaternionCurve(std::string& path, AnimationCurveQuat& curve) const
{
    const UInt64 count = m_Times.GetNumItems();
    const UInt64 slopeItems = m_Slopes.GetNumItems();
    // The rotations need four bytes per key in the data, which bounds the count by what was read. The
    // slopes must be exactly one or two sets of four per key: their count alone sizes the unpacked
    // slopes, and a vector of 0-bit items is whole for any count.
    if (m_Values.GetNumItems() != count || (slopeItems != 4 * count && slopeItems != 8 * count) ||
        !m_Times.HasConsistentData() || !m_Values.HasConsistentData() || !m_Slopes.HasConsistentData() ||
        count > 0x7FFFFFFFu / sizeof(KeyframeTpl<Quaternionf>))
        return false;

    // The limit checked above keeps both this cast and the byte size of the key array within a
    // signed 32-bit range.
    const int n = static_cast<int>(count);
    AnimationCurveQuat::KeyArray& keys = curve.GetKeysForWriting();
    keys.resize(n, KeyframeTpl<Quaternionf>{});
    // Taken after the resize, which may move the array.
    KeyframeTpl<Quaternionf>* out = keys.mutable_data();
    UnpackKeyTimes(m_Times, out);

    std::vector<float> values(4 * size_t(n));
    m_Values.UnpackQuats(values.data());
    std::vector<float> slopes(slopeItems);
    m_Slopes.UnpackFloats(slopes.data(), 0, -1);
    const bool separateOutSlopes = slopeItems == 8 * count;
    for (int i = 0; i < n; ++i)
    {
        const float* value = values.data() + 4 * size_t(i);
        const float* in = slopes.data() + 4 * size_t(i);
        // With a single set of slopes, the out slope is read from the same four numbers as the in
        // slope.
        const float* outSlope = separateOutSlopes ? slopes.data() + 4 * (size_t(n) + i) : in;
        out[i].value = Quaternionf(value[0], value[1], value[2], value[3]);
        out[i].inSlope = Quaternionf(in[0], in[1], in[2], in[3]);
        out[i].outSlope = Quaternionf(outSlope[0], outSlope[1], outSlope[2], outSlope[3]);
    }
    curve.SetInfinityRaw(m_PreInfinity, m_PostInfinity);
    path = m_Path;
    return true;
}
