// Native bodies of ZorvaEngine.Random: one xorshift generator for all scripts,
// seeded once from the calendar time when the library is initialised.
#include <cmath>
#include <ctime>

#include "Runtime/Export/ScriptingRandom.h"
#include "Runtime/MathTypes/Random.h"
#include "Runtime/ExportGenerated/InternalCalls.h"

namespace
{
XorShift128 MakeSeededGenerator()
{
    XorShift128 generator;
    generator.SetSeed(static_cast<UInt32>(std::time(nullptr)));
    return generator;
}

XorShift128 gScriptingRandom = MakeSeededGenerator();
} // namespace

void SeedScriptingRandom(UInt32 seed)
{
    gScriptingRandom.SetSeed(seed);
}

float Random_Range(float min, float max)
{
    // Slightly above 2^-23, so c can reach a hair over 1 - 2^-23: max can come
    // out exactly (c = 0) and min cannot.
    const float kScale = 1.192093e-7f;
    float c = static_cast<float>(gScriptingRandom.Next() & 0x7FFFFFu) * kScale;
    return (1.0f - c) * max + c * min;
}

int Random_RandomRangeInt(int min, int max)
{
    return RandomRangeInt(gScriptingRandom, min, max);
}

void Random_INTERNAL_get_onUnitSphere(Vector3f* value)
{
    // Uniform on the sphere: a uniform height and a uniform angle around it.
    float z = Random_Range(-1.0f, 1.0f);
    float angle = Random_Range(0.0f, 6.2831855f);
    float r = std::sqrt(1.0f - z * z);
    *value = Vector3f(r * std::cos(angle), r * std::sin(angle), z);
}
