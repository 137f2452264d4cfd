// The particle system's colour blend and cross-product helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Runtime/MathTypes/ParticleGeometry.h"

namespace
{
int ChannelLerp(int a, int b, int t)
{
    // floor division toward minus infinity
    const int n = t * (b - a);
    return a + (n >= 0 ? n / 256 : -((-n + 255) / 256));
}
} // namespace

TEST(ParticleGeometry, ColorLerpEndsAndTheStepBelowTheEnd)
{
    const ColorRGBA32 a(10, 200, 0, 255), b(250, 20, 255, 0);
    EXPECT_EQ(LerpColorRGBA32(a, b, 0), a);
    EXPECT_EQ(LerpColorRGBA32(a, b, 256), b);
    // At 255 a rising channel stops one short, a falling one arrives.
    EXPECT_EQ(LerpColorRGBA32(a, b, 255), ColorRGBA32(249, 20, 254, 0));
}

TEST(ParticleGeometry, ColorLerpMatchesThePerChannelFormula)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255), weight(0, 256);
    for (int i = 0; i < 20000; ++i)
    {
        const ColorRGBA32 a(byte(random), byte(random), byte(random), byte(random));
        const ColorRGBA32 b(byte(random), byte(random), byte(random), byte(random));
        const int t = weight(random);
        const ColorRGBA32 r = LerpColorRGBA32(a, b, t);
        ASSERT_EQ(r.r, ChannelLerp(a.r, b.r, t)) << t;
        ASSERT_EQ(r.g, ChannelLerp(a.g, b.g, t)) << t;
        ASSERT_EQ(r.b, ChannelLerp(a.b, b.b, t)) << t;
        ASSERT_EQ(r.a, ChannelLerp(a.a, b.a, t)) << t;
    }
}

TEST(ParticleGeometry, NormalizeAndScaledCross)
{
    EXPECT_EQ(NormalizeXY(Vector2f(0, 0)), Vector2f(0, 0));
    const Vector2f n = NormalizeXY(Vector2f(3, 4));
    EXPECT_FLOAT_EQ(n.x, 0.6f);
    EXPECT_FLOAT_EQ(n.y, 0.8f);
    // No epsilon: a tiny vector still gets length 1.
    const Vector2f tiny = NormalizeXY(Vector2f(1e-15f, 0));
    EXPECT_FLOAT_EQ(tiny.x, 1.0f);

    // (1, 0, 0) x (0, 0, 1) = (0, -1, 0): scaled by 2.
    const Vector2f c = ScaledCrossXY(Vector3f(1, 0, 0), Vector3f(0, 0, 1), 2.0f);
    EXPECT_FLOAT_EQ(c.x, 0.0f);
    EXPECT_FLOAT_EQ(c.y, -2.0f);
    // Parallel to z: the x and y of the cross are zero whatever the scale.
    EXPECT_EQ(ScaledCrossXY(Vector3f(1, 0, 0), Vector3f(0, 1, 0), 5.0f), Vector2f(0, 0));
}
