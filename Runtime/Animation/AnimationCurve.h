#pragma once
// A keyframed float curve as scripts create and edit it: time-ordered keys
// joined by cubic segments, and the rules for times before the first and
// after the last key. Evaluation keeps the cubic of the last segment it used,
// so successive times in one segment cost one polynomial. The second cache
// belongs to the clamped sampling of animation clips, which comes with the
// rest of the animation subsystem.
#include <vector>

#include "Runtime/Utilities/BaseTypes.h"

// One key: time (seconds), value and the slopes on either side in value per
// second; 16 bytes, the layout scripts and files use.
struct Keyframe
{
    float time;
    float value;
    float inSlope;
    float outSlope;

    static const char* GetTypeString() { return "Keyframe"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
        transfer.Transfer(inSlope, "inSlope");
        transfer.Transfer(outSlope, "outSlope");
    }
};
static_assert(sizeof(Keyframe) == 16, "a key crosses to scripts and files as four floats");

// The cubic of one segment, valid for start <= t < end; invalid while start is +infinity.
struct AnimationCurveSegmentCache
{
    SInt32 segmentIndex;
    float startTime;
    float endTime;
    float coefficients[4];
};

// The wrap-mode numbers scripts use.
enum ScriptWrapMode
{
    kWrapDefault = 0,
    kWrapOnce = 1,
    kWrapLoop = 2,
    kWrapPingPong = 4,
    kWrapClampForever = 8,
};

class AnimationCurve
{
public:
    // What the curve does beyond its first or last key.
    enum InfinityMode
    {
        kInfinityPingPong = 0,
        kInfinityRepeat = 1,
        kInfinityClamp = 2,
    };

    // No keys, both modes clamp, both caches invalid.
    AnimationCurve();

    int GetKeyCount() const { return static_cast<int>(m_Keys.size()); }
    const Keyframe& GetKey(int index) const { return m_Keys[index]; }
    const std::vector<Keyframe>& GetKeys() const { return m_Keys; }

    // Replaces every key by an exact copy of the range (no sorting).
    void SetKeys(const Keyframe* keys, int count);
    // Inserts in time order; -1 and no change when a key has exactly that time.
    int AddKey(const Keyframe& key);
    // Erases the keys in [first, last).
    void RemoveKeys(int first, int last);
    // Replaces key index by key, possibly at another time; a new time within
    // 1e-05 of a remaining key's time keeps the old time. The new index or -1.
    int MoveKey(int index, const Keyframe& key);
    // Sets both slopes of key index from its neighbours.
    void SmoothTangent(int index, float bias);
    // Adds (time, value) with flat slopes, then smooths it and its neighbours.
    int AddKeyAndSmooth(float time, float value);

    // In script wrap-mode numbers (ScriptWrapMode): loop and ping-pong are
    // kept, every other number becomes clamp and reads back as clamp-forever.
    void SetPreInfinity(int scriptWrapMode);
    void SetPostInfinity(int scriptWrapMode);
    int GetPreInfinity() const;
    int GetPostInfinity() const;
    InfinityMode GetPreInfinityMode() const { return static_cast<InfinityMode>(m_PreInfinity); }
    InfinityMode GetPostInfinityMode() const { return static_cast<InfinityMode>(m_PostInfinity); }

    // The value at the time with both wrap modes (through the evaluation
    // cache, so evaluating changes the curve): 0 without keys, the key's value
    // with one key.
    float Evaluate(float time);

    void InvalidateCache();
    bool IsCacheValid() const;

    // Stored as the keys, then the two modes (0 ping-pong, 1 repeat, 2 clamp);
    // a read replaces the keys as stored and forgets both caches.
    static const char* GetTypeString() { return "AnimationCurve"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Keys, "m_Curve", 1);
        transfer.Transfer(m_PreInfinity, "m_PreInfinity", 1);
        transfer.Transfer(m_PostInfinity, "m_PostInfinity", 1);
        if constexpr (TransferFunction::kIsReading)
            InvalidateCache();
    }
    // Cache 1 serves wrapped evaluation, cache 2 clamped sampling.
    AnimationCurveSegmentCache& GetEvaluationCache() { return m_Cache; }
    AnimationCurveSegmentCache& GetClampedCache() { return m_ClampCache; }

private:
    // -1 unless first key time < time < last key time; else the segment whose start precedes time.
    int FindSegmentStart(float time) const;
    // The keys around time (at or after the first key), searched near the cache's segment first.
    void FindSegment(float time, const AnimationCurveSegmentCache& hint, int& lhs, int& rhs) const;
    // The cubic of the segment lhs..rhs, shifted in time by offset.
    void FillSegmentCache(int lhs, int rhs, float offset, AnimationCurveSegmentCache& cache) const;
    // Ping-pong and unknown modes: the time folded into the key range, not cached.
    float EvaluateUncached(float time) const;
    float MapTimeIntoRange(float time) const;

    AnimationCurveSegmentCache m_Cache;
    AnimationCurveSegmentCache m_ClampCache;
    std::vector<Keyframe> m_Keys;
    SInt32 m_PreInfinity;
    SInt32 m_PostInfinity;
};

AnimationCurve::InfinityMode ScriptWrapModeToInfinity(int scriptWrapMode);
int InfinityToScriptWrapMode(int infinityMode);
