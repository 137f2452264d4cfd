/*
 * Free functions without state of their own, split between evaluation and repair. A custom rolloff
 * is read through the same curve reader that serves other distance curves, and curve normalisation
 * uses the property clamp for its single key.
 */
#include "Runtime/Audio/AudioSourceRules.h"

#include <algorithm>
#include <cmath>

float ClampProperty(float value, float low, float high)
{
    if (std::isnan(value))
        return low;
    return std::clamp(value, low, high);
}

float EvaluateDistanceCurve(AnimationCurve& curve, float distance)
{
    const int count = curve.GetKeyCount();
    if (count == 0)
        return 0.0f;
    if (count == 1)
        return curve.GetKey(0).value;
    float start = 0.0f, end = 0.0f;
    curve.GetRange(start, end);
    // std::clamp would hand NaN through unchanged, so it is replaced by the first key's time.
    if (std::isnan(distance))
        distance = start;
    return curve.Evaluate(std::clamp(distance, start, end));
}

float ComputeRolloffGain(int mode, float minDistance, float maxDistance, float rolloffScale,
                         AnimationCurve& customCurve, float distance)
{
    switch (mode)
    {
    case kRolloffLogarithmic:
        // Only the part beyond minDistance is scaled: minimum 1, scale 2 and distance 3 give 1 + 2
        // * 2 = 5, hence a gain of 1/5.
        if (distance > minDistance && rolloffScale != 1.0f)
            distance = minDistance + rolloffScale * (distance - minDistance);
        // The negated comparison also catches NaN, which a plain less-than would let through to
        // the division.
        if (!(distance >= kMinimumRolloffDistance))
            distance = kMinimumRolloffDistance;
        return minDistance / distance;
    case kRolloffLinear:
        // Equal or inverted bounds would divide by zero or reverse the slope.
        if (maxDistance - minDistance <= 0.0f)
            return 1.0f;
        return (maxDistance - distance) / (maxDistance - minDistance);
    case kRolloffCustom:
        return EvaluateDistanceCurve(customCurve, distance);
    default:
        return 1.0f;
    }
}

void SetSingleKeyCurve(AnimationCurve& curve, float value)
{
    AnimationCurve::Key key;
    key.time = 0.0f;
    key.value = value;
    key.inSlope = 0.0f;
    key.outSlope = 0.0f;
    curve.SetKeys(&key, 1);
}

void NormalizeDistanceCurve(AnimationCurve& curve, float defaultValue)
{
    if (curve.GetKeyCount() == 0)
    {
        SetSingleKeyCurve(curve, defaultValue);
        return;
    }
    if (curve.GetKeyCount() == 1)
    {
        AnimationCurve::Key key = curve.GetKey(0);
        key.value = ClampProperty(key.value, 0.0f, 1.0f);
        curve.SetKeys(&key, 1);
    }
}
