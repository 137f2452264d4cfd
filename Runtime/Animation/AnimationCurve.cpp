#include "Runtime/Animation/AnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Times closer than this count as the same key when a key is moved.
constexpr float kMoveSnapDistance = 0.00001f;

void InvalidateSegmentCache(AnimationCurveSegmentCache& cache)
{
    cache = AnimationCurveSegmentCache{0, kInfinity, -kInfinity, {0.0f, 0.0f, 0.0f, 0.0f}};
}

float SafeDivide(float a, float b)
{
    return std::fabs(b) > 0.00001f ? a / b : 0.0f;
}

bool KeyTimeLess(const Keyframe& key, float time)
{
    return key.time < time;
}

bool TimeLessThanKey(float time, const Keyframe& key)
{
    return time < key.time;
}

float Repeat(float time, float length)
{
    return time - length * std::floor(time / length);
}

float PingPong(float time, float length)
{
    return length - std::fabs(Repeat(time, length * 2.0f) - length);
}

bool CacheHolds(const AnimationCurveSegmentCache& cache, float time)
{
    return cache.startTime <= time && time < cache.endTime;
}

float EvaluateCache(const AnimationCurveSegmentCache& cache, float time)
{
    const float u = time - cache.startTime;
    const float* c = cache.coefficients;
    return ((c[0] * u + c[1]) * u + c[2]) * u + c[3];
}

void SetConstantSegment(AnimationCurveSegmentCache& cache, float start, float end, float value)
{
    cache.startTime = start;
    cache.endTime = end;
    cache.coefficients[0] = cache.coefficients[1] = cache.coefficients[2] = 0.0f;
    cache.coefficients[3] = value;
}

float HermiteInterpolate(float s, float p0, float m0, float m1, float p1)
{
    const float s2 = s * s;
    const float s3 = s2 * s;
    return (2.0f * s3 - 3.0f * s2 + 1.0f) * p0 + (s3 - 2.0f * s2 + s) * m0 + (s3 - s2) * m1 +
           (3.0f * s2 - 2.0f * s3) * p1;
}
} // namespace

AnimationCurve::InfinityMode ScriptWrapModeToInfinity(int scriptWrapMode)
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

AnimationCurve::AnimationCurve() : m_PreInfinity(kInfinityClamp), m_PostInfinity(kInfinityClamp)
{
    InvalidateCache();
}

void AnimationCurve::InvalidateCache()
{
    InvalidateSegmentCache(m_Cache);
    InvalidateSegmentCache(m_ClampCache);
}

bool AnimationCurve::IsCacheValid() const
{
    return m_Cache.startTime != kInfinity || m_ClampCache.startTime != kInfinity;
}

void AnimationCurve::SetKeys(const Keyframe* keys, int count)
{
    m_Keys.assign(keys, keys + std::max(count, 0));
    InvalidateCache();
}

int AnimationCurve::AddKey(const Keyframe& key)
{
    InvalidateCache();
    auto position = std::lower_bound(m_Keys.begin(), m_Keys.end(), key.time, KeyTimeLess);
    if (position != m_Keys.end() && position->time == key.time)
        return -1;
    const int index = static_cast<int>(position - m_Keys.begin());
    m_Keys.insert(position, key);
    return index;
}

void AnimationCurve::RemoveKeys(int first, int last)
{
    InvalidateCache();
    m_Keys.erase(m_Keys.begin() + first, m_Keys.begin() + last);
}

int AnimationCurve::FindSegmentStart(float time) const
{
    const int count = GetKeyCount();
    if (count == 0 || !(m_Keys.front().time < time && time < m_Keys.back().time))
        return -1;
    int position =
        static_cast<int>(std::lower_bound(m_Keys.begin(), m_Keys.end(), time, KeyTimeLess) - m_Keys.begin());
    return std::clamp(position - 1, 0, count - 2);
}

int AnimationCurve::MoveKey(int index, const Keyframe& key)
{
    const float oldTime = m_Keys[index].time;
    RemoveKeys(index, index + 1);

    Keyframe moved = key;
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
                moved.time = oldTime;
                break;
            }
        }
    }
    return AddKey(moved);
}

void AnimationCurve::SmoothTangent(int index, float bias)
{
    const int count = GetKeyCount();
    if (count < 2)
        return;
    float slope;
    // The end keys divide unguarded: two keys at one time there give an infinite or NaN slope.
    if (index == 0)
        slope = (m_Keys[1].value - m_Keys[0].value) / (m_Keys[1].time - m_Keys[0].time);
    else if (index == count - 1)
        slope = (m_Keys[count - 1].value - m_Keys[count - 2].value) /
                (m_Keys[count - 1].time - m_Keys[count - 2].time);
    else
    {
        const Keyframe& previous = m_Keys[index - 1];
        const Keyframe& current = m_Keys[index];
        const Keyframe& next = m_Keys[index + 1];
        float left = SafeDivide(current.value - previous.value, current.time - previous.time);
        float right = SafeDivide(next.value - current.value, next.time - current.time);
        slope = left * (1.0f + bias) * 0.5f + right * (1.0f - bias) * 0.5f;
    }
    m_Keys[index].inSlope = slope;
    m_Keys[index].outSlope = slope;
    InvalidateCache();
}

int AnimationCurve::AddKeyAndSmooth(float time, float value)
{
    int index = AddKey(Keyframe{time, value, 0.0f, 0.0f});
    if (index < 0)
        return -1;
    if (index > 0)
        SmoothTangent(index - 1, 0.0f);
    SmoothTangent(index, 0.0f);
    if (index + 1 < GetKeyCount())
        SmoothTangent(index + 1, 0.0f);
    return index;
}

void AnimationCurve::SetPreInfinity(int scriptWrapMode)
{
    m_PreInfinity = ScriptWrapModeToInfinity(scriptWrapMode);
    InvalidateCache();
}

void AnimationCurve::SetPostInfinity(int scriptWrapMode)
{
    m_PostInfinity = ScriptWrapModeToInfinity(scriptWrapMode);
    InvalidateCache();
}

int AnimationCurve::GetPreInfinity() const
{
    return InfinityToScriptWrapMode(m_PreInfinity);
}

int AnimationCurve::GetPostInfinity() const
{
    return InfinityToScriptWrapMode(m_PostInfinity);
}

void AnimationCurve::FindSegment(float time, const AnimationCurveSegmentCache& hint, int& lhs, int& rhs) const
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
    const int position = static_cast<int>(
        std::upper_bound(m_Keys.begin(), m_Keys.end(), time, TimeLessThanKey) - m_Keys.begin());
    lhs = std::max(position - 1, 0);
    rhs = std::min(position, count - 1);
}

void AnimationCurve::FillSegmentCache(int lhs, int rhs, float offset, AnimationCurveSegmentCache& cache) const
{
    const Keyframe& left = m_Keys[lhs];
    const Keyframe& right = m_Keys[rhs];
    cache.segmentIndex = lhs;
    cache.startTime = left.time + offset;
    cache.endTime = right.time + offset;

    // A degenerate segment still gets finite coefficients.
    float dx = std::max(right.time - left.time, 0.0001f);
    const float dy = right.value - left.value;
    const float m1 = left.outSlope;
    const float m2 = right.inSlope;
    const float inverseSquare = 1.0f / (dx * dx);
    float* c = cache.coefficients;
    c[0] = (dx * m1 + dx * m2 - 2.0f * dy) * inverseSquare / dx;
    c[1] = (3.0f * dy - 2.0f * dx * m1 - dx * m2) * inverseSquare;
    c[2] = m1;
    c[3] = left.value;
    // A slope of +infinity marks a step: the segment holds its left value.
    if (m1 == kInfinity || m2 == kInfinity)
        c[0] = c[1] = c[2] = 0.0f;
}

float AnimationCurve::MapTimeIntoRange(float time) const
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
    if (mode == kInfinityClamp)
        return clamped;
    if (mode == kInfinityPingPong)
        return begin + PingPong(time - begin, end - begin);
    return begin + Repeat(time - begin, end - begin);
}

float AnimationCurve::EvaluateUncached(float time) const
{
    const float mapped = MapTimeIntoRange(time);
    int lhs, rhs;
    FindSegment(mapped, m_Cache, lhs, rhs);
    const Keyframe& left = m_Keys[lhs];
    const Keyframe& right = m_Keys[rhs];
    if (left.outSlope == kInfinity || right.inSlope == kInfinity)
        return left.value;
    const float dx = right.time - left.time;
    float s = 0.0f, a = 0.0f, c = 0.0f;
    if (dx != 0.0f)
    {
        s = (mapped - left.time) / dx;
        a = dx * left.outSlope;
        c = dx * right.inSlope;
    }
    return HermiteInterpolate(s, left.value, a, c, right.value);
}

float AnimationCurve::Evaluate(float time)
{
    if (CacheHolds(m_Cache, time))
        return EvaluateCache(m_Cache, time);
    const int count = GetKeyCount();
    if (count < 2)
        return count == 1 ? m_Keys[0].value : 0.0f;

    const float begin = m_Keys.front().time;
    const float end = m_Keys.back().time;
    int lhs, rhs;
    if (time >= end && m_PostInfinity == kInfinityClamp)
        SetConstantSegment(m_Cache, end, kInfinity, m_Keys.back().value);
    else if (time < begin && m_PreInfinity == kInfinityClamp)
        SetConstantSegment(m_Cache, time - 1000.0f, begin, m_Keys.front().value);
    else if (time >= begin && time < end)
    {
        FindSegment(time, m_Cache, lhs, rhs);
        FillSegmentCache(lhs, rhs, 0.0f, m_Cache);
    }
    else if ((time >= end ? m_PostInfinity : m_PreInfinity) == kInfinityRepeat)
    {
        // Cache the segment shifted into the current repetition, so the rest of it stays cached.
        const float wrapped = begin + Repeat(time - begin, end - begin);
        FindSegment(wrapped, m_Cache, lhs, rhs);
        FillSegmentCache(lhs, rhs, time - wrapped, m_Cache);
    }
    else
        return EvaluateUncached(time);
    return EvaluateCache(m_Cache, time);
}
