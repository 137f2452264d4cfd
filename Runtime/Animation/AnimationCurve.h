#pragma once
// The keyframed curve: time-ordered keys joined by cubic segments, and the
// rules for times before the first and after the last key. One template serves
// float curves (scripts, clips' property curves, audio), Vector3f curves
// (positions and scales) and Quaternionf curves (rotations, sampled as four
// independent floats and never normalised here).
//
// Each curve keeps two segment caches: the cubic of the last segment used.
// Cache 1 serves wrapped evaluation (scripts, audio), cache 2 the clamped
// sampling of clips, so the two users never evict each other's segment.
// Evaluating writes a cache: two threads must not evaluate one curve at once.
#include <cmath>
#include <limits>
#include <memory>
#include <type_traits>

#include "Runtime/Animation/HeapArray.h"
#include "Runtime/MathTypes/Quaternion.h"
#include "Runtime/MathTypes/Vector3.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"
#include "Runtime/Utilities/BaseTypes.h"

class BinaryReadTransfer;

// One key: time (seconds), value and the slopes on either side in value per
// second. The layout is the stored one (the reader may map keys straight onto
// file data): 16, 40 or 52 bytes, no padding.
template <class T> struct KeyframeTpl
{
    float time;
    T value;
    T inSlope;
    T outSlope;

    static const char* GetTypeString() { return "Keyframe"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
        transfer.Transfer(inSlope, "inSlope");
        transfer.Transfer(outSlope, "outSlope");
    }
};
typedef KeyframeTpl<float> Keyframe;
static_assert(sizeof(KeyframeTpl<float>) == 16, "a key crosses to scripts and files as four floats");
static_assert(sizeof(KeyframeTpl<Vector3f>) == 40, "Vector3f keys are stored packed");
static_assert(sizeof(KeyframeTpl<Quaternionf>) == 52, "Quaternionf keys are stored packed");

// Reading a count of keys checks it against the bytes left at the full key size.
template <class T> struct SerializeTraits<KeyframeTpl<T>>
{
    static const char* GetTypeString() { return "Keyframe"; }
    template <class TransferFunction> static void Transfer(KeyframeTpl<T>& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
    static constexpr bool kIsBasicType = false;
    static constexpr int kMinimumStreamSize = sizeof(KeyframeTpl<T>);
};

// The type-tree shape of a key array is that of a vector.
template <class T> struct SerializeTraits<HeapArray<T>>
{
    static const char* GetTypeString() { return "vector"; }
    template <class TransferFunction> static void Transfer(HeapArray<T>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
    }
    static constexpr bool kIsBasicType = false;
    static constexpr int kMinimumStreamSize = 4;
};

// The cubic of one segment, valid for start <= t < end; invalid while start is
// +infinity. The segment index is also where the next search starts.
template <class T> struct AnimationCurveSegmentCacheTpl
{
    SInt32 segmentIndex;
    float startTime;
    float endTime;
    T coefficients[4];
};
typedef AnimationCurveSegmentCacheTpl<float> AnimationCurveSegmentCache;

// The wrap-mode numbers scripts use.
enum ScriptWrapMode
{
    kWrapDefault = 0,
    kWrapOnce = 1,
    kWrapLoop = 2,
    kWrapPingPong = 4,
    kWrapClampForever = 8,
};

// Time wrapping shared by curves and animation states.
inline float Repeat(float t, float length)
{
    return t - length * std::floor(t / length);
}
inline float PingPong(float t, float length)
{
    return length - std::fabs(Repeat(t, length * 2.0f) - length);
}

template <class T> class AnimationCurveTpl
{
public:
    typedef KeyframeTpl<T> Key;
    typedef AnimationCurveSegmentCacheTpl<T> Cache;
    typedef HeapArray<Key> KeyArray;

    // What the curve does beyond its first or last key.
    enum InfinityMode
    {
        kInfinityPingPong = 0,
        kInfinityRepeat = 1,
        kInfinityClamp = 2,
    };

    // No keys, both modes clamp, both caches invalid.
    AnimationCurveTpl();

    int GetKeyCount() const { return m_Keys.size(); }
    const Key& GetKey(int index) const { return m_Keys[index]; }
    const KeyArray& GetKeys() const { return m_Keys; }
    // Writable keys (borrowed keys are copied first); the caller invalidates the caches.
    KeyArray& GetKeysForWriting() { return m_Keys; }

    // Replaces every key by an exact copy of the range (no sorting).
    void SetKeys(const Key* keys, int count);
    // Inserts in time order; -1 and no change when a key has exactly that time.
    int AddKey(const Key& key);
    // Erases the keys in [first, last).
    void RemoveKeys(int first, int last);
    // Replaces key index by key, possibly at another time; a new time within
    // 1e-05 of a remaining key's time keeps the old time. The new index, or -1
    // with the curve unchanged when another key has exactly the new time.
    int MoveKey(int index, const Key& key);
    // Sets both slopes of key index from its neighbours (float curves).
    void SmoothTangent(int index, float bias)
        requires std::is_same_v<T, float>;
    // Adds (time, value) with flat slopes, then smooths it and its neighbours (float curves).
    int AddKeyAndSmooth(float time, float value)
        requires std::is_same_v<T, float>;

    // In script wrap-mode numbers (ScriptWrapMode): loop and ping-pong are
    // kept, every other number becomes clamp and reads back as clamp-forever.
    void SetPreInfinity(int scriptWrapMode);
    void SetPostInfinity(int scriptWrapMode);
    int GetPreInfinity() const;
    int GetPostInfinity() const;
    InfinityMode GetPreInfinityMode() const { return static_cast<InfinityMode>(m_PreInfinity); }
    InfinityMode GetPostInfinityMode() const { return static_cast<InfinityMode>(m_PostInfinity); }
    // The stored modes as they are (0 ping-pong, 1 repeat, 2 clamp, or whatever a file held).
    SInt32 GetPreInfinityRaw() const { return m_PreInfinity; }
    SInt32 GetPostInfinityRaw() const { return m_PostInfinity; }
    void SetInfinityRaw(SInt32 pre, SInt32 post);

    // The value at the time with both wrap modes, through cache 1 (float
    // curves): 0 without keys, the key's value with one key.
    float Evaluate(float time)
        requires std::is_same_v<T, float>
    {
        if (CacheHolds(m_Cache, time))
            return EvaluateCache(m_Cache, time);
        return EvaluateSlow(time);
    }
    // The value with both ends held, through cache 2; the modes play no part.
    // Zero without keys.
    T SampleClamped(float time)
    {
        if (CacheHolds(m_ClampCache, time))
            return EvaluateCache(m_ClampCache, time);
        return SampleClampedSlow(time);
    }
    // (first key time, last key time); (+infinity, -infinity) without keys.
    void GetRange(float& start, float& end) const
    {
        if (m_Keys.empty())
        {
            start = std::numeric_limits<float>::infinity();
            end = -std::numeric_limits<float>::infinity();
            return;
        }
        start = m_Keys.front().time;
        end = m_Keys.back().time;
    }

    void InvalidateCache();
    bool IsCacheValid() const;

    // Stored as the keys, then the two modes; a read replaces the keys as
    // stored and forgets both caches. In resource-image mode the reader lends
    // the image's memory to the keys instead of copying them.
    static const char* GetTypeString() { return "AnimationCurve"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        if constexpr (TransferFunction::kIsRemapPPtrTransfer)
            return;
        else
        {
            transfer.SetVersion(2);
            if constexpr (TransferFunction::kIsReading)
                ReadKeys(transfer);
            else if constexpr (TransferFunction::kIsWriting)
                WriteKeys(transfer);
            else
                transfer.Transfer(m_Keys, "m_Curve", 1);
            transfer.Transfer(m_PreInfinity, "m_PreInfinity", 1);
            transfer.Transfer(m_PostInfinity, "m_PostInfinity", 1);
            if constexpr (TransferFunction::kIsReading)
                InvalidateCache();
        }
    }

    Cache& GetEvaluationCache() { return m_Cache; }
    Cache& GetClampedCache() { return m_ClampCache; }

    // The keys around time (at or after the first key): up to three
    // neighbouring segments of the hint's segment first, then a binary search.
    void FindSegment(float time, const Cache& hint, int& lhs, int& rhs) const;
    // The cubic of the segment lhs..rhs, shifted in time by offset, with stepped components held.
    void FillSegmentCache(int lhs, int rhs, float offset, Cache& cache) const;

    static bool CacheHolds(const Cache& cache, float time) { return cache.startTime <= time && time < cache.endTime; }
    static T EvaluateCache(const Cache& cache, float time)
    {
        const float u = time - cache.startTime;
        const T* c = cache.coefficients;
        return ((c[0] * u + c[1]) * u + c[2]) * u + c[3];
    }

private:
    float EvaluateSlow(float time)
        requires std::is_same_v<T, float>;
    T SampleClampedSlow(float time);
    // -1 unless first key time < time < last key time; else the segment whose start precedes time.
    int FindSegmentStart(float time) const;
    // Ping-pong and unknown modes: the time folded into the key range, not cached.
    float EvaluateUncached(float time) const
        requires std::is_same_v<T, float>;
    float MapTimeIntoRange(float time) const
        requires std::is_same_v<T, float>;
    void ReadKeys(BinaryReadTransfer& transfer);
    template <class Writer> void WriteKeys(Writer& transfer);

    Cache m_Cache;
    Cache m_ClampCache;
    KeyArray m_Keys;
    SInt32 m_PreInfinity;
    SInt32 m_PostInfinity;
};

template <class T> template <class Writer> void AnimationCurveTpl<T>::WriteKeys(Writer& transfer)
{
    // Keys are written in their stored layout, in one run; borrowed keys stay borrowed.
    SInt32 count = m_Keys.size();
    transfer.Transfer(count, "size");
    if (count != 0)
        transfer.GetCachedWriter().WriteBytes(m_Keys.data(), sizeof(Key) * size_t(count));
}

typedef AnimationCurveTpl<float> AnimationCurve;
typedef AnimationCurveTpl<Vector3f> AnimationCurveVec3;
typedef AnimationCurveTpl<Quaternionf> AnimationCurveQuat;

extern template class AnimationCurveTpl<float>;
extern template class AnimationCurveTpl<Vector3f>;
extern template class AnimationCurveTpl<Quaternionf>;

// Curve modes and script wrap-mode numbers: 2 (loop) <-> 1 (repeat), 4
// (ping-pong) <-> 0 (ping-pong); every other number is stored as clamp and
// reads back as 8 (clamp forever).
int ScriptWrapModeToInfinity(int scriptWrapMode);
int InfinityToScriptWrapMode(int infinityMode);
