/*
 * Table tests for small value types: colour conversion, rectangle intersection, perpendicular and
 * orthonormal vectors, Vector4f zeroing and box corners. Operations that change their arguments
 * work on copies of the table entries. Simple inputs are compared with exact results, and general
 * vectors are checked by length and dot product within a tolerance.
 */
#include <gtest/gtest.h>

#include "Runtime/MathTypes/AABB.h"
#include "Runtime/MathTypes/Color.h"
#include "Runtime/MathTypes/Rect.h"
#include "Runtime/MathTypes/Vector3.h"
#include "Runtime/MathTypes/Vector4.h"

namespace
{
TEST(MathValueTypes, Color32ToFloatDividesBy255)
{
    struct Case
    {
        ColorRGBA32 in;
        ColorRGBAf out;
    };
    // Each channel is its byte over 255: 51 gives 0.2 and 128 gives about 0.50196, not 0.5.
    const Case cases[] = {
        {ColorRGBA32(255, 0, 128, 5), ColorRGBAf(1.0f, 0.0f, 0.5019608f, 0.019607844f)},
        {ColorRGBA32(0, 0, 0, 0), ColorRGBAf(0, 0, 0, 0)},
        {ColorRGBA32(255, 255, 255, 255), ColorRGBAf(1, 1, 1, 1)},
        {ColorRGBA32(1, 51, 102, 254), ColorRGBAf(0.003921569f, 0.2f, 0.4f, 0.99607843f)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorRGBAf(c.in), c.out) << int(c.in.r) << " " << int(c.in.g) << " " << int(c.in.b);

    // Channels are never mixed up: each byte lands in its own channel.
    ColorRGBAf channels(ColorRGBA32(51, 102, 153, 204));
    EXPECT_EQ(channels, ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f));
}

TEST(MathValueTypes, RectIntersect)
{
    struct Case
    {
        const char* name;
        Rectf a, b, expected;
    };
    // Rectangles are x, y, width, height. In "overlap", x spans 0 to 10 and 5 to 15 meet in 5 to
    // 10, giving width 5. For disjoint input the origin is still the larger minimum, (5, 7), while
    // the negative sizes become 0.
    const Case cases[] = {
        {"overlap", Rectf(0, 0, 10, 10), Rectf(5, 2, 10, 4), Rectf(5, 2, 5, 4)},
        {"contained", Rectf(0, 0, 10, 10), Rectf(2, 3, 1, 1), Rectf(2, 3, 1, 1)},
        {"containing", Rectf(2, 3, 1, 1), Rectf(0, 0, 10, 10), Rectf(2, 3, 1, 1)},
        {"disjoint sizes clamp to 0", Rectf(0, 0, 1, 1), Rectf(5, 7, 2, 2), Rectf(5, 7, 0, 0)},
        {"touching edge", Rectf(0, 0, 2, 2), Rectf(2, 0, 2, 2), Rectf(2, 0, 0, 2)},
        {"negative origin", Rectf(-4, -4, 6, 6), Rectf(-1, -6, 10, 3), Rectf(-1, -4, 3, 1)},
    };
    for (const Case& c : cases)
    {
        Rectf r = c.a;
        r.Intersect(c.b);
        EXPECT_EQ(r, c.expected) << c.name;
    }
}

TEST(MathValueTypes, PerpendicularVector)
{
    // Several inputs are not unit length, yet the result must be.
    const Vector3f cases[] = {
        Vector3f(0, 0, 1), Vector3f(0, 0, -3),         Vector3f(1, 0, 0),           Vector3f(0, 2, 0),
        Vector3f(1, 2, 3), Vector3f(0.7f, 0.7f, 0.1f), Vector3f(0.1f, 0.1f, 0.71f),
    };
    for (const Vector3f& n : cases)
    {
        Vector3f p = PerpendicularVector(n);
        EXPECT_NEAR(Magnitude(p), 1.0f, 1e-6f);
        EXPECT_NEAR(Dot(p, n), 0.0f, 1e-6f);
    }
    // These pin which of the many perpendicular directions is chosen; the replaced tangents in the
    // next test expect the same two vectors.
    EXPECT_EQ(PerpendicularVector(Vector3f(0, 0, 2)), Vector3f(0, -1, 0));
    EXPECT_EQ(PerpendicularVector(Vector3f(2, 0, 0)), Vector3f(0, 1, 0));
}

TEST(MathValueTypes, MakeOrthonormalPair)
{
    struct Case
    {
        const char* name;
        Vector3f normal, tangent;
        Vector3f expectedNormal, expectedTangent;
    };
    // The normal is normalised first and the tangent bent to fit it: with normal z, tangent (3, 0,
    // 5) loses its 5 along z and (3, 0, 0) scales to (1, 0, 0). A zero or parallel tangent has
    // nothing left after that step, so a perpendicular one takes its place.
    const Case cases[] = {
        {"already orthonormal", Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 0, 0)},
        {"scaled and skewed", Vector3f(0, 0, 4), Vector3f(3, 0, 5), Vector3f(0, 0, 1), Vector3f(1, 0, 0)},
        {"zero normal becomes x", Vector3f(0, 0, 0), Vector3f(0, 2, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
        {"parallel tangent replaced", Vector3f(2, 0, 0), Vector3f(-5, 0, 0), Vector3f(1, 0, 0),
         Vector3f(0, 1, 0)},
        {"zero tangent replaced", Vector3f(0, 0, 1), Vector3f(0, 0, 0), Vector3f(0, 0, 1),
         Vector3f(0, -1, 0)},
    };
    for (const Case& c : cases)
    {
        Vector3f normal = c.normal, tangent = c.tangent;
        MakeOrthonormalPair(normal, tangent);
        EXPECT_EQ(normal, c.expectedNormal) << c.name;
        EXPECT_EQ(tangent, c.expectedTangent) << c.name;
    }

    // Neither vector lies on an axis, so the test asks for unit lengths and a right angle rather
    // than exact components.
    Vector3f normal(1, 2, 3), tangent(-2, 0.5f, 4);
    MakeOrthonormalPair(normal, tangent);
    EXPECT_NEAR(Magnitude(normal), 1.0f, 1e-6f);
    EXPECT_NEAR(Magnitude(tangent), 1.0f, 1e-6f);
    EXPECT_NEAR(Dot(normal, tangent), 0.0f, 1e-6f);
}

TEST(MathValueTypes, Vector4ZeroAndBoxCorners)
{
    Vector4f v(1, 2, 3, 4);
    v.Zero();
    EXPECT_EQ(v, Vector4f(0, 0, 0, 0));

    // The box is built from centre and half size: on x, 1 - 0.5 = 0.5 and 1 + 0.5 = 1.5.
    AABB box(Vector3f(1, 2, 3), Vector3f(0.5f, 1, 2));
    EXPECT_EQ(box.GetMin(), Vector3f(0.5f, 1, 1));
    EXPECT_EQ(box.GetMax(), Vector3f(1.5f, 3, 5));
}
} // namespace
