/*
 * Stores keyframes in time order and evaluates them as cubic Hermite segments, for float, vector
 * and quaternion values. Evaluation finds the two keys around a time, turns them into four
 * polynomial coefficients in a segment cache, and computes the value from there. EvaluateSlow
 * works on one cache and applies the wrap modes, while SampleClampedSlow works on a second one and
 * holds the end values. Each cache also remembers its last segment as a starting point for the
 * next search. Changes to keys or wrap modes through the editing methods have to reset both
 * caches, or old coefficients would go on being used.
 */
#include "Runtime/Animation/AnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/ResourceImage.h"

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Times closer than this count as the same key when a key is moved.
constexpr float kMoveSnapDistance = 0.00001f;
// The shortest segment the cubic is built over, so a degenerate one stays finite.
constexpr float kMinimumSegmentLength = 0.0001f;

// The additive zero used for coefficients. For a quaternion that is four zeros and not the
// identity rotation, and SampleClampedSlow returns it for a curve without keys.
template <class T> T Zero();
template <> float Zero<float>()
{
    return 0.0f;
}
template <> Vector3f Zero<Vector3f>()
{
    return Vector3f(0.0f, 0.0f, 0.0f);
}
template <> Quaternionf Zero<Quaternionf>()
{
    return Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
}

// The start lies after the end, so no time falls inside the cached interval. Index 0 makes the
// next search begin at the first key.
template <class T> void InvalidateSegmentCache(AnimationCurveSegmentCacheTpl<T>& cache)
{
    cache.segmentIndex = 0;
    cache.startTime = kInfinity;
    cache.endTime = -kInfinity;
    for (T& c : cache.coefficients)
        c = Zero<T>();
}

// Only the constant term is set, so the value holds over the whole interval, even one with an
// infinite end. The segment index is left alone and still serves as the hint for the next search.
template <class T> void SetConstantSegment(AnimationCurveSegmentCacheTpl<T>& cache, float start, float end, const T& value)
{
    cache.startTime = start;
    cache.endTime = end;
    cache.coefficients[0] = cache.coefficients[1] = cache.coefficients[2] = Zero<T>();
    cache.coefficients[3] = value;
}

// Gives 0 when the divisor is within 0.00001 of zero, so keys at nearly the same time yield a flat
// slope and not a huge one.
float SafeDivide(float a, float b)
{
    return std::fabs(b) > 0.00001f ? a / b : 0.0f;
}

// s runs from 0 to 1 across the segment, and m0 and m1 must already be multiplied by its length.
// At s = 0.5 the weights are 0.5, 0.125, -0.125 and 0.5, so going from 0 to 10 with flat slopes
// gives 5.
float HermiteInterpolate(float s, float p0, float m0, float m1, float p1)
{
    const float s2 = s * s;
    const float s3 = s2 * s;
    return (2.0f * s3 - 3.0f * s2 + 1.0f) * p0 + (s3 - 2.0f * s2 + s) * m0 + (s3 - s2) * m1 +
           (3.0f * s2 - 2.0f * s3) * p1;
}

// A slope of +infinity marks a step: the segment holds its left value. Only
// +infinity counts. Floats decide once, vectors per component, and a
// quaternion steps all four components when any of its eight slopes does.
void FlattenSteppedSegment(const KeyframeTpl<float>& lhs, const KeyframeTpl<float>& rhs, float* c)
{
    if (lhs.outSlope == kInfinity || rhs.inSlope == kInfinity)
    {
        c[0] = c[1] = c[2] = 0.0f;
        c[3] = lhs.value;
    }
}

void FlattenSteppedSegment(const KeyframeTpl<Vector3f>& lhs, const KeyframeTpl<Vector3f>& rhs, Vector3f* c)
{
    // One test for the common case of no step at all.
    const bool anyStep = (lhs.outSlope.x == kInfinity) | (lhs.outSlope.y == kInfinity) |
                         (lhs.outSlope.z == kInfinity) | (rhs.inSlope.x == kInfinity) |
                         (rhs.inSlope.y == kInfinity) | (rhs.inSlope.z == kInfinity);
    if (!anyStep)
        return;
    for (int i = 0; i < 3; ++i)
    {
        // Each component decides for itself: x may hold its left value while y and z follow their
        // cubics.
        if (lhs.outSlope[i] == kInfinity || rhs.inSlope[i] == kInfinity)
        {
            c[0][i] = c[1][i] = c[2][i] = 0.0f;
            c[3][i] = lhs.value[i];
        }
    }
}

void FlattenSteppedSegment(const KeyframeTpl<Quaternionf>& lhs, const KeyframeTpl<Quaternionf>& rhs, Quaternionf* c)
{
    bool anyStep = false;
    for (int i = 0; i < 4; ++i)
        anyStep |= (lhs.outSlope[i] == kInfinity) | (rhs.inSlope[i] == kInfinity);
    if (anyStep)
    {
        c[0] = c[1] = c[2] = Zero<Quaternionf>();
        c[3] = lhs.value;
    }
}

} // namespace

// Everything except loop and ping-pong becomes clamp, unknown values included.
int ScriptWrapModeToInfinity(int scriptWrapMode)
{
    switch (scriptWrapMode)
    {
    case kWrapLoop:
        return AnimationCurve::kInfinityRepeat;
    case kWrapPingPong:
        return AnimationCurve::kInfinityPingPong;
    default:
        return AnimationCurve::kInfinityClamp;
    }
}

// Not an exact inverse of the function above: any mode that was stored as clamp reads back as
// kWrapClampForever.
int InfinityToScriptWrapMode(int infinityMode)
{
    switch (infinityMode)
    {
    case AnimationCurve::kInfinityRepeat:
        return kWrapLoop;
    case AnimationCurve::kInfinityPingPong:
        return kWrapPingPong;
    default:
        return kWrapClampForever;
    }
}

template <class T> AnimationCurveTpl<T>::AnimationCurveTpl() : m_PreInfinity(kInfinityClamp), m_PostInfinity(kInfinityClamp)
{
    InvalidateCache();
}

template <class T> void AnimationCurveTpl<T>::InvalidateCache()
{
    InvalidateSegmentCache(m_Cache);
    InvalidateSegmentCache(m_ClampCache);
}

// A start of +infinity occurs only after a reset, since filled segments begin at finite key times.
// One filled cache is enough for true.
template <class T> bool AnimationCurveTpl<T>::IsCacheValid() const
{
    return m_Cache.startTime != kInfinity || m_ClampCache.startTime != kInfinity;
}

// The keys are taken in the order given and are not sorted here. They must already ascend in time,
// because every lookup is a binary search or a walk between neighbours.
template <class T> void AnimationCurveTpl<T>::SetKeys(const Key* keys, int count)
{
    if (count <= 0)
        m_Keys.assign(nullptr, nullptr);
    else
        m_Keys.assign(keys, keys + count);
    InvalidateCache();
}

// Takes the curve's own infinity values as they are, whereas SetPreInfinity and SetPostInfinity
// convert from script wrap modes.
template <class T> void AnimationCurveTpl<T>::SetInfinityRaw(SInt32 pre, SInt32 post)
{
    m_PreInfinity = pre;
    m_PostInfinity = post;
    InvalidateCache();
}

// Inserts in time order and returns the new index, or -1 without inserting when a key has exactly
// this time. With keys at 0, 1 and 2, adding 1.5 returns 2.
template <class T> int AnimationCurveTpl<T>::AddKey(const Key& key)
{
    InvalidateCache();
    const Key* position = std::lower_bound(m_Keys.begin(), m_Keys.end(), key.time,
                                           [](const Key& k, float time) { return k.time < time; });
    if (position != m_Keys.end() && position->time == key.time)
        return -1;
    const int index = static_cast<int>(position - m_Keys.begin());
    m_Keys.insert(index, key);
    return index;
}

// Removes the half-open range from first up to, but not including, last.
template <class T> void AnimationCurveTpl<T>::RemoveKeys(int first, int last)
{
    InvalidateCache();
    m_Keys.erase(first, last);
}

// Returns the left key of the segment strictly around time, or -1 when time is at or beyond either
// end key. With keys at 0, 1 and 2, time 1.5 gives 1, while time 1 itself gives 0, the segment
// that ends there.
template <class T> int AnimationCurveTpl<T>::FindSegmentStart(float time) const
{
    const int count = GetKeyCount();
    if (count == 0 || !(m_Keys.front().time < time && time < m_Keys.back().time))
        return -1;
    const int position = static_cast<int>(
        std::lower_bound(m_Keys.begin(), m_Keys.end(), time, [](const Key& k, float t) { return k.time < t; }) -
        m_Keys.begin());
    return std::clamp(position - 1, 0, count - 2);
}

// Takes the key out and adds it back at its new time, returning its new index, which may differ
// from the old one. With keys at 0, 1, 2 and 3, moving key 1 to 2.000001 comes too close to the
// key at 2, so it stays at time 1 but takes the new value and slopes.
template <class T> int AnimationCurveTpl<T>::MoveKey(int index, const Key& key)
{
    const Key old = m_Keys[index];
    // Removed first so that the key is not compared with itself below. Indices from here on refer
    // to the remaining keys.
    RemoveKeys(index, index + 1);

    Key moved = key;
    const int count = GetKeyCount();
    const int segment = FindSegmentStart(moved.time);
    if (segment >= 0)
    {
        int candidates[4];
        int candidateCount = 0;
        if (segment > 0)
            candidates[candidateCount++] = segment - 1;
        candidates[candidateCount++] = segment;
        if (segment + 1 < count)
            candidates[candidateCount++] = segment + 1;
        candidates[candidateCount++] = count - 1;
        for (int i = 0; i < candidateCount; ++i)
        {
            if (std::fabs(m_Keys[std::min(candidates[i], count - 1)].time - moved.time) < kMoveSnapDistance)
            {
                // Only the time falls back; the value and slopes passed in are kept.
                moved.time = old.time;
                break;
            }
        }
    }
    // RemoveKeys and AddKey have both reset the caches, so putting the old key back directly needs
    // no further reset.
    const int result = AddKey(moved);
    // A key moved onto the exact time of another key (the remaining first or
    // last one escapes the snapping above) must not vanish: it goes back.
    if (result < 0)
        m_Keys.insert(index, old);
    return result;
}

// Sets both slopes of a key from the straight lines to its neighbours; an end key uses its single
// neighbour. The index must name an existing key, and a curve with fewer than two keys is left as
// it is.
template <class T>
void AnimationCurveTpl<T>::SmoothTangent(int index, float bias)
    requires std::is_same_v<T, float>
{
    const int count = GetKeyCount();
    if (count < 2)
        return;
    float slope;
    // Equal times give slope 0 at every key, the end keys included.
    if (index == 0)
        slope = SafeDivide(m_Keys[1].value - m_Keys[0].value, m_Keys[1].time - m_Keys[0].time);
    else if (index == count - 1)
        slope = SafeDivide(m_Keys[count - 1].value - m_Keys[count - 2].value,
                           m_Keys[count - 1].time - m_Keys[count - 2].time);
    else
    {
        const Key& previous = m_Keys[index - 1];
        const Key& current = m_Keys[index];
        const Key& next = m_Keys[index + 1];
        const float left = SafeDivide(current.value - previous.value, current.time - previous.time);
        const float right = SafeDivide(next.value - current.value, next.time - current.time);
        // The bias shifts weight between the sides. For slopes 2 on the left and 4 on the right,
        // bias 0 gives 3 and bias 1 gives 2, the left slope alone.
        slope = left * (1.0f + bias) * 0.5f + right * (1.0f - bias) * 0.5f;
    }
    Key& key = m_Keys.mutable_element(index);
    key.inSlope = slope;
    key.outSlope = slope;
    InvalidateCache();
}

template <class T>
int AnimationCurveTpl<T>::AddKeyAndSmooth(float time, float value)
    requires std::is_same_v<T, float>
{
    const int index = AddKey(Key{time, value, 0.0f, 0.0f});
    if (index < 0)
        return -1;
    // The neighbours' slopes depend on the new key, so they are computed again, replacing any
    // slopes set by hand.
    if (index > 0)
        SmoothTangent(index - 1, 0.0f);
    SmoothTangent(index, 0.0f);
    if (index + 1 < GetKeyCount())
        SmoothTangent(index + 1, 0.0f);
    return index;
}

template <class T> void AnimationCurveTpl<T>::SetPreInfinity(int scriptWrapMode)
{
    m_PreInfinity = ScriptWrapModeToInfinity(scriptWrapMode);
    InvalidateCache();
}

template <class T> void AnimationCurveTpl<T>::SetPostInfinity(int scriptWrapMode)
{
    m_PostInfinity = ScriptWrapModeToInfinity(scriptWrapMode);
    InvalidateCache();
}

template <class T> int AnimationCurveTpl<T>::GetPreInfinity() const
{
    return InfinityToScriptWrapMode(m_PreInfinity);
}

template <class T> int AnimationCurveTpl<T>::GetPostInfinity() const
{
    return InfinityToScriptWrapMode(m_PostInfinity);
}

// Finds the keys around time, starting from the hint's segment; the curve needs at least one key.
// With keys at 0, 1, 2, 3 and 4, hint 1 and time 2.5, the second forward step returns keys 2 and
// 3. A result with lhs equal to rhs means time lies before the first key or not before the last.
template <class T>
void AnimationCurveTpl<T>::FindSegment(float time, const Cache& hint, int& lhs, int& rhs) const
{
    const int count = GetKeyCount();
    int index = hint.segmentIndex;
    // Animation time mostly moves forward by small steps: try the neighbours of the last segment first.
    if (index >= 0 && index < count)
    {
        if (m_Keys[index].time < time)
        {
            for (int step = 1; step <= 3; ++step)
            {
                const int next = index + step;
                if (next < count && time < m_Keys[next].time)
                {
                    lhs = next - 1;
                    rhs = std::min(next, count - 1);
                    return;
                }
            }
        }
        else
        {
            // Step 0 catches a time exactly on the hinted key; the next two steps look at the keys
            // before it.
            for (int step = 0; step < 3; ++step, --index)
            {
                if (index >= 0 && time >= m_Keys[index].time)
                {
                    lhs = index;
                    rhs = std::min(index + 1, count - 1);
                    return;
                }
            }
        }
    }
    // Too far from the hint: a binary search finds the first key later than time, and the one
    // before it is the left key.
    const int position = static_cast<int>(
        std::upper_bound(m_Keys.begin(), m_Keys.end(), time, [](float t, const Key& k) { return t < k.time; }) -
        m_Keys.begin());
    lhs = std::max(position - 1, 0);
    rhs = std::min(position, count - 1);
}

// The offset moves only the cached interval. The coefficients count from the left key, so the same
// cubic serves every repetition of the curve.
template <class T> void AnimationCurveTpl<T>::FillSegmentCache(int lhs, int rhs, float offset, Cache& cache) const
{
    const Key& left = m_Keys[lhs];
    const Key& right = m_Keys[rhs];
    cache.segmentIndex = lhs;
    cache.startTime = left.time + offset;
    cache.endTime = right.time + offset;

    // The cubic Hermite segment, slopes in value per second; a degenerate segment still gets finite numbers.
    const float dx = std::max(right.time - left.time, kMinimumSegmentLength);
    const T dy = right.value - left.value;
    const T& m1 = left.outSlope;
    const T& m2 = right.inSlope;
    const float inverseSquare = 1.0f / (dx * dx);
    T* c = cache.coefficients;
    // The value is c[0]t³ + c[1]t² + c[2]t + c[3], with t in seconds from the left key. For a
    // length of 2, a rise of 4 and flat slopes, c[0] is -1 and c[1] is 3, which gives -8 + 12 = 4
    // at t = 2.
    c[0] = (m1 * dx + m2 * dx - dy * 2.0f) * inverseSquare / dx;
    c[1] = (dy * 3.0f - m1 * (2.0f * dx) - m2 * dx) * inverseSquare;
    c[2] = m1;
    c[3] = left.value;
    // Has to come last: an infinite slope has just made some coefficients infinite or NaN, and
    // this overwrites them.
    FlattenSteppedSegment(left, right, c);
}

// Needs at least one key. Times within the range, both ends included, pass unchanged. For keys
// spanning 1 to 3, time 4.5 becomes 2.5 when repeating and 1.5 in ping-pong, which runs backwards
// there.
template <class T>
float AnimationCurveTpl<T>::MapTimeIntoRange(float time) const
    requires std::is_same_v<T, float>
{
    const float begin = m_Keys.front().time;
    const float end = m_Keys.back().time;
    int mode;
    float clamped;
    if (time < begin)
    {
        mode = m_PreInfinity;
        clamped = begin;
    }
    else if (time > end)
    {
        mode = m_PostInfinity;
        clamped = end;
    }
    else
        return time;
    // Keys that share one time leave nothing to wrap over: every mode holds the end key.
    if (mode == kInfinityClamp || !(end > begin))
        return clamped;
    if (mode == kInfinityPingPong)
        return begin + PingPong(time - begin, end - begin);
    return begin + Repeat(time - begin, end - begin);
}

// Uses the cached segment index as a search hint but changes no cache, so it can be const. It
// needs at least one key.
template <class T>
float AnimationCurveTpl<T>::EvaluateUncached(float time) const
    requires std::is_same_v<T, float>
{
    const float mapped = MapTimeIntoRange(time);
    int lhs, rhs;
    FindSegment(mapped, m_Cache, lhs, rhs);
    const Key& left = m_Keys[lhs];
    const Key& right = m_Keys[rhs];
    // Tested before the interpolation, where an infinite slope would spoil the result.
    if (left.outSlope == kInfinity || right.inSlope == kInfinity)
        return left.value;
    const float dx = right.time - left.time;
    float s = 0.0f, a = 0.0f, c = 0.0f;
    // Keys at the same time leave s and both tangents at 0, which yields the left value without
    // dividing by zero.
    if (dx != 0.0f)
    {
        s = (mapped - left.time) / dx;
        a = dx * left.outSlope;
        c = dx * right.inSlope;
    }
    return HermiteInterpolate(s, left.value, a, c, right.value);
}

// Puts the segment holding time into m_Cache and evaluates it. Ping-pong outside the keys, and
// repeating over keys that share one time, go through EvaluateUncached and leave the cache as it
// was. With fewer than two keys the result is constant and nothing is cached.
template <class T>
float AnimationCurveTpl<T>::EvaluateSlow(float time)
    requires std::is_same_v<T, float>
{
    const int count = GetKeyCount();
    if (count < 2)
        return count == 1 ? m_Keys[0].value : 0.0f;

    const float begin = m_Keys.front().time;
    const float end = m_Keys.back().time;
    int lhs, rhs;
    // The first constant runs from the last key to infinity. The one before the first key starts
    // 1000 seconds ahead of the requested time, so stepping back a little stays inside it: time -5
    // before a key at 0 covers -1005 to 0.
    if (time >= end && m_PostInfinity == kInfinityClamp)
        SetConstantSegment(m_Cache, end, kInfinity, m_Keys.back().value);
    else if (time < begin && m_PreInfinity == kInfinityClamp)
        SetConstantSegment(m_Cache, time - 1000.0f, begin, m_Keys.front().value);
    else if (time >= begin && time < end)
    {
        FindSegment(time, m_Cache, lhs, rhs);
        FillSegmentCache(lhs, rhs, 0.0f, m_Cache);
    }
    else if ((time >= end ? m_PostInfinity : m_PreInfinity) == kInfinityRepeat && end > begin)
    {
        // Cache the segment shifted into the current repetition, so the rest of it stays cached.
        const float wrapped = begin + Repeat(time - begin, end - begin);
        // With two keys at 0 and 2, time 5 wraps to 1 and the offset is 4, so the segment is
        // cached as 4 to 6.
        FindSegment(wrapped, m_Cache, lhs, rhs);
        FillSegmentCache(lhs, rhs, time - wrapped, m_Cache);
    }
    else
        return EvaluateUncached(time);
    return EvaluateCache(m_Cache, time);
}

// Holds the end values outside the keys whatever the wrap modes are. Its separate cache keeps it
// from displacing the segment that EvaluateSlow works with.
template <class T> T AnimationCurveTpl<T>::SampleClampedSlow(float time)
{
    const int count = GetKeyCount();
    // Sampling mostly moves on into the next segment: the answer the search below would give, found directly.
    const int segment = m_ClampCache.segmentIndex;
    // The bound guarantees that three keys exist from the hinted one on, which also rules out an
    // empty curve before the check below.
    if (segment >= 0 && segment + 2 < count)
    {
        const Key* keys = m_Keys.data() + segment;
        if (keys[0].time < time && keys[1].time <= time && time < keys[2].time)
        {
            FillSegmentCache(segment + 1, segment + 2, 0.0f, m_ClampCache);
            return EvaluateCache(m_ClampCache, time);
        }
    }
    if (count == 0)
        return Zero<T>();
    if (time > m_Keys.back().time)
        SetConstantSegment(m_ClampCache, m_Keys.back().time, kInfinity, m_Keys.back().value);
    else if (time < m_Keys.front().time)
        SetConstantSegment(m_ClampCache, time - 1000.0f, m_Keys.front().time, m_Keys.front().value);
    else
    {
        int lhs, rhs;
        // A time exactly on the last key, or on a single key, can give the same key twice. That
        // segment has no length, and its value at the start is the key's value.
        FindSegment(time, m_ClampCache, lhs, rhs);
        FillSegmentCache(lhs, rhs, 0.0f, m_ClampCache);
    }
    return EvaluateCache(m_ClampCache, time);
}

// Reads the keys in one of two layouts: a count and an offset into the active resource image, or a
// count followed by the keys in the stream. Both take keys as raw memory, so the layout of Key is
// also the stored format.
template <class T> void AnimationCurveTpl<T>::ReadKeys(BinaryReadTransfer& transfer)
{
    CachedReader& reader = transfer.GetCachedReader();
    if (ResourceImage* image = transfer.GetActiveResourceImage())
    {
        // The image serves this one array; it is deactivated so that later transfers do not use
        // it.
        transfer.SetActiveResourceImage(kNoResourceImage);
        UInt32 count = 0, offset = 0;
        reader.Read(count);
        reader.Read(offset);
        // Computed in 64 bits because 32 could wrap: 0x10000001 keys of 16 bytes would appear to
        // need only 16 bytes.
        const UInt64 bytes = UInt64(count) * sizeof(Key);
        // A count whose bytes do not fit in 32 bits lies outside any image: let the check report it.
        const UInt8* memory =
            ResourceImageOffset(image, reader, offset, bytes <= 0x7FFFFFFFu ? static_cast<UInt32>(bytes) : 0xFFFFFFFFu);
        // A refused range leaves the curve without keys.
        if (memory == nullptr)
        {
            m_Keys.clear();
            return;
        }
        // The keys borrow the image's memory only while they can keep the image
        // alive; an image nobody shares is copied from at once.
        std::shared_ptr<const void> owner = image->weak_from_this().lock();
        if (owner != nullptr)
            m_Keys.attach_external(reinterpret_cast<const Key*>(memory), static_cast<int>(count), std::move(owner));
        else
            m_Keys.assign(reinterpret_cast<const Key*>(memory), reinterpret_cast<const Key*>(memory) + count);
        return;
    }
    SInt32 count = 0;
    reader.Read(count);
    // A count the remaining data cannot hold is treated as 0, before any memory is sized from it.
    if (!transfer.CountFitsInRange(count, sizeof(Key)))
        count = 0;
    m_Keys.clear();
    // The new elements need no initial values, because the read below overwrites all of them.
    m_Keys.resize_uninitialized(count);
    if (count != 0)
        reader.CachedReaderRead(m_Keys.mutable_data(), sizeof(Key) * size_t(count));
}

// The member bodies are visible only in this source file, so a curve of another value type needs
// its own line here to link.
template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;
