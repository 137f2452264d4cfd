#pragma once
// The numeric rules of audio sources, kept apart from the component so that
// they can be checked on their own: the rolloff gain by mode, the reading of
// the pan-level and spread curves at a distance, the normalisation of those
// curves after loading, and the clamping of the stored properties (a value
// that is not a number takes the lower bound of its range).
#include "Runtime/Animation/AnimationCurve.h"

enum AudioRolloffMode
{
    kRolloffLogarithmic = 0,
    kRolloffLinear = 1,
    kRolloffCustom = 2,
};

// Smallest distance the logarithmic rolloff divides by.
constexpr float kMinimumRolloffDistance = 0.000001f;

// The gain for a distance, unclamped: the kit clamps it to 0..1 when it applies it.
// Any mode other than the three gives 1.
float ComputeRolloffGain(int mode, float minDistance, float maxDistance, float rolloffScale,
                         AnimationCurve& customCurve, float distance);

// The curve at the distance held inside its key range; a single key is read
// directly and a curve without keys gives 0.
float EvaluateDistanceCurve(AnimationCurve& curve, float distance);

// A curve without keys becomes one key of defaultValue at time 0 (flat); a
// single key has its value clamped to 0..1.
void NormalizeDistanceCurve(AnimationCurve& curve, float defaultValue);

// Sets the curve to one flat key of the value at time 0.
void SetSingleKeyCurve(AnimationCurve& curve, float value);

// value clamped to low..high; not a number gives low.
float ClampProperty(float value, float low, float high);
