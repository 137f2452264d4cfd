/*
 * Checks the 4x4 matrix code against hand-worked values and against identities such as inverse
 * times matrix. Expected matrices are written in rows and pass through FromRows, while RandomTRS
 * supplies invertible inputs from generators with fixed seeds, so a failing run can be repeated.
 * ExactlyEqual serves where two routes must agree to the last bit, NearlyEqual where rounding may
 * differ.
 */
#include <gtest/gtest.h>

#include <random>

#include "Runtime/MathTypes/Matrix4x4.h"

namespace
{
// Goes through Get(r, c), so the tables in the tests read as on paper although storage runs by
// columns: rows[0][3] lands in m_Data[12].
Matrix4x4f FromRows(const float rows[4][4])
{
    Matrix4x4f m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.Get(r, c) = rows[r][c];
    return m;
}

// Every element the same float (0 and -0 count as equal).
bool ExactlyEqual(const Matrix4x4f& a, const Matrix4x4f& b)
{
    // A NaN differs from everything, itself included, so a matrix holding one is not even equal to
    // its own copy.
    for (int i = 0; i < 16; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Accepts -0 as zero; a NaN left behind by a failed division makes it false.
bool AllZero(const Matrix4x4f& m)
{
    for (float f : m.m_Data)
        if (f != 0.0f)
            return false;
    return true;
}

// A well-conditioned affine matrix with rotation, translation and scale.
Matrix4x4f RandomTRS(std::mt19937& rng)
{
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    // Scales from 0.5 to 2 keep the determinant between 0.125 and 8, far enough from 0 for the
    // inverse tests to use tight tolerances.
    std::uniform_real_distribution<float> scale(0.5f, 2.0f);
    // C++ leaves the evaluation order of these arguments open, so another compiler may build a
    // different matrix from the same seed. Tests should rely on properties of the result, not on
    // particular values.
    Quaternionf q = Normalize(Quaternionf(value(rng), value(rng), value(rng), value(rng)));
    Matrix4x4f m;
    m.SetTRS(Vector3f(value(rng), value(rng), value(rng)), q, Vector3f(scale(rng), scale(rng), scale(rng)));
    return m;
}

TEST(MathMatrix4x4, LayoutIsColumnMajorWithTranslationAt12)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(1, 2, 3));
    EXPECT_EQ(m[12], 1.0f);
    EXPECT_EQ(m[13], 2.0f);
    EXPECT_EQ(m[14], 3.0f);
    // Comparing addresses shows that Get returns a reference into the array, at row + 4 * column:
    // 1 + 4 * 3 = 13.
    EXPECT_EQ(&m.Get(1, 3), &m.m_Data[13]);
}

TEST(MathMatrix4x4, ProductOfKnownMatrices)
{
    const float aRows[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    const float bRows[4][4] = {{2, 0, 1, 0}, {0, 1, 0, 3}, {1, 0, 0, 1}, {0, 2, 1, 0}};
    // Element (0, 0) is 1*2 + 2*0 + 3*1 + 4*0 = 5. The product b * a would have 2*1 + 0*5 + 1*9 +
    // 0*13 = 11 there, so the table also fixes the operand order. Small integers are exact in
    // float, which allows the exact comparison.
    const float expected[4][4] = {{5, 10, 5, 9}, {17, 22, 13, 25}, {29, 34, 21, 41}, {41, 46, 29, 57}};
    Matrix4x4f out;
    MultiplyMatrices4x4_VFP(FromRows(aRows), FromRows(bRows), out);
    EXPECT_TRUE(ExactlyEqual(out, FromRows(expected)));
}

TEST(MathMatrix4x4, ProductSumsTermsInIndexOrder)
{
    // Row 0 of a times column 0 of b gives the terms 1e8, 1, -1e8, 1. Summed
    // left to right in floats, the 1 is lost against 1e8 and the result is 1;
    // any other grouping gives 0 or 2.
    Matrix4x4f a, b;
    // Floats near 1e8 are 8 apart, so adding 1 rounds back to 1e8.
    a.Get(0, 0) = 1e8f;
    a.Get(0, 1) = 1.0f;
    a.Get(0, 2) = -1e8f;
    a.Get(0, 3) = 1.0f;
    b.SetIdentity();
    b.Get(0, 0) = 1.0f;
    b.Get(1, 0) = 1.0f;
    b.Get(2, 0) = 1.0f;
    b.Get(3, 0) = 1.0f;
    Matrix4x4f out;
    MultiplyMatrices4x4_VFP(a, b, out);
    EXPECT_EQ(out.Get(0, 0), 1.0f);
}

TEST(MathMatrix4x4, ProductIntoEitherOperandMatchesSeparateOutput)
{
    std::mt19937 rng(7);
    for (int i = 0; i < 20; ++i)
    {
        Matrix4x4f a = RandomTRS(rng), b = RandomTRS(rng), separate;
        MultiplyMatrices4x4_VFP(a, b, separate);

        // The output is also an operand here. A product that stored elements before it had read
        // all it needs from that operand would differ from the separate result.
        Matrix4x4f intoA = a;
        MultiplyMatrices4x4_VFP(intoA, b, intoA);
        Matrix4x4f intoB = b;
        MultiplyMatrices4x4_VFP(a, intoB, intoB);
        Matrix4x4f viaOperator = a;
        viaOperator *= b;
        Matrix4x4f square = a, squareSeparate;
        MultiplyMatrices4x4_VFP(a, a, squareSeparate);
        // The hardest overlap: both operands and the output are one object.
        MultiplyMatrices4x4_VFP(square, square, square);

        EXPECT_TRUE(ExactlyEqual(intoA, separate));
        EXPECT_TRUE(ExactlyEqual(intoB, separate));
        EXPECT_TRUE(ExactlyEqual(viaOperator, separate));
        EXPECT_TRUE(ExactlyEqual(square, squareSeparate));
    }
}

TEST(MathMatrix4x4, ArrayProducts)
{
    std::mt19937 rng(11);
    Matrix4x4f base = RandomTRS(rng);
    Matrix4x4f a[3] = {RandomTRS(rng), RandomTRS(rng), RandomTRS(rng)};
    Matrix4x4f b[3] = {RandomTRS(rng), RandomTRS(rng), RandomTRS(rng)};
    Matrix4x4f composed[3], pairwise[3];
    // The expected value is (base * a[i]) * b[i]. Float products are not associative, so base *
    // (a[i] * b[i]) could differ in the last bits and fail the exact comparison.
    MultiplyMatrixArrayWithBase4x4(base, a, b, composed, 3);
    MultiplyMatrixArray4x4_VFP(a, b, pairwise, 3);
    for (int i = 0; i < 3; ++i)
    {
        Matrix4x4f expected = base;
        expected *= a[i];
        expected *= b[i];
        EXPECT_TRUE(ExactlyEqual(composed[i], expected)) << i;
        Matrix4x4f product;
        MultiplyMatrices4x4_VFP(a[i], b[i], product);
        EXPECT_TRUE(ExactlyEqual(pairwise[i], product)) << i;
    }

    Matrix4x4f untouched[1];
    // A recognisable value in the output: a count of 0 must leave it as it was.
    untouched[0].SetScale(Vector3f(7, 7, 7));
    Matrix4x4f before = untouched[0];
    MultiplyMatrixArrayWithBase4x4(base, a, b, untouched, 0);
    MultiplyMatrixArray4x4_VFP(a, b, untouched, 0);
    EXPECT_TRUE(ExactlyEqual(untouched[0], before));
}

TEST(MathMatrix4x4, InverseOfSingularMatrixIsAllZerosAndFalse)
{
    struct Case
    {
        const char* name;
        float rows[4][4];
    };
    // The cases range from a plain zero row or column to dependent ones. In the one where column 3
    // is a sum, no row or column is zero, so the dependence shows only through the arithmetic. The
    // entries are small integers to keep rounding from hiding it.
    const Case cases[] = {
        {"zero column", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}}},
        {"zero row", {{1, 2, 3, 4}, {0, 0, 0, 0}, {5, 6, 7, 8}, {0, 0, 0, 1}}},
        {"all zeros", {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"equal rows", {{1, 2, 4, 8}, {1, 2, 4, 8}, {0, 1, 0, 2}, {4, 0, 1, 0}}},
        {"column 3 = column 0 + column 1", {{1, 0, 2, 1}, {0, 1, 0, 1}, {2, 0, 1, 2}, {1, 1, 1, 2}}},
        {"projection onto the xy plane", {{1, 0, 0, 5}, {0, 1, 0, 6}, {0, 0, 0, 0}, {0, 0, 0, 1}}},
    };
    for (const Case& c : cases)
    {
        Matrix4x4f source = FromRows(c.rows), destination;
        EXPECT_FALSE(InvertMatrix4x4(source, destination)) << c.name;
        EXPECT_TRUE(AllZero(destination)) << c.name;

        // In place, a failed inversion also wipes the source. A caller that still needs the matrix
        // after a false result has to keep a copy.
        Matrix4x4f inPlace = source;
        EXPECT_FALSE(InvertMatrix4x4(inPlace, inPlace)) << c.name;
        EXPECT_TRUE(AllZero(inPlace)) << c.name;
    }
}

TEST(MathMatrix4x4, InverseOfKnownMatrices)
{
    struct Case
    {
        const char* name;
        float rows[4][4];
        float inverse[4][4];
    };
    // A permutation's inverse is its transpose. In the scaled case x' = 2x + 4 gives x = 0.5x' -
    // 2, and y' = 4y - 8 gives y = 0.25y' + 2, which are the first two rows of the expected
    // inverse.
    const Case cases[] = {
        {"identity",
         {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},
         {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
        // Zeros on the diagonal: only row exchanges make it invertible.
        {"permutation",
         {{0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}},
         {{0, 0, 1, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}}},
        {"scale and translate",
         {{2, 0, 0, 4}, {0, 4, 0, -8}, {0, 0, 0.5f, 1}, {0, 0, 0, 1}},
         {{0.5f, 0, 0, -2}, {0, 0.25f, 0, 2}, {0, 0, 2, -2}, {0, 0, 0, 1}}},
    };
    for (const Case& c : cases)
    {
        Matrix4x4f destination;
        EXPECT_TRUE(InvertMatrix4x4(FromRows(c.rows), destination)) << c.name;
        EXPECT_TRUE(destination.NearlyEqual(FromRows(c.inverse), 1e-6f)) << c.name;
    }
}

TEST(MathMatrix4x4, InverseRoundTrips)
{
    std::mt19937 rng(3);
    for (int i = 0; i < 50; ++i)
    {
        Matrix4x4f m = RandomTRS(rng);
        Matrix4x4f inverse;
        // ASSERT rather than EXPECT, because the checks that follow mean nothing without an
        // inverse.
        ASSERT_TRUE(InvertMatrix4x4(m, inverse));
        // Both orders are tried, since rounding can leave one product close to the identity and
        // the other further off.
        Matrix4x4f left = inverse, right = m;
        left *= m;
        right *= inverse;
        EXPECT_TRUE(left.NearlyEqual(Matrix4x4f::identity, 1e-5f)) << i;
        EXPECT_TRUE(right.NearlyEqual(Matrix4x4f::identity, 1e-5f)) << i;

        Matrix4x4f twice;
        ASSERT_TRUE(InvertMatrix4x4(inverse, twice));
        // The tolerance is ten times wider than above because the errors of two inversions add up.
        EXPECT_TRUE(twice.NearlyEqual(m, 1e-4f)) << i;

        Matrix4x4f inPlace = m;
        ASSERT_TRUE(InvertMatrix4x4(inPlace, inPlace));
        EXPECT_TRUE(ExactlyEqual(inPlace, inverse)) << i;
    }

    Matrix4x4f projection, projectionInverse;
    // A perspective matrix has the bottom row 0, 0, -1, 0, so this fails for an inverse that
    // assumes the affine row 0, 0, 0, 1.
    projection.SetPerspective(60, 1.5f, 0.3f, 1000);
    ASSERT_TRUE(InvertMatrix4x4(projection, projectionInverse));
    projectionInverse *= projection;
    EXPECT_TRUE(projectionInverse.NearlyEqual(Matrix4x4f::identity, 1e-5f));
}

TEST(MathMatrix4x4, TRInverseIsExactInverseOfTR)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> value(-5.0f, 5.0f);
    for (int i = 0; i < 30; ++i)
    {
        Vector3f position(value(rng), value(rng), value(rng));
        Quaternionf rotation = Normalize(Quaternionf(value(rng), value(rng), value(rng), value(rng)));
        Matrix4x4f tr, trInverse, general;
        tr.SetTR(position, rotation);
        trInverse.SetTRInverse(position, rotation);
        ASSERT_TRUE(InvertMatrix4x4(tr, general));
        EXPECT_TRUE(trInverse.NearlyEqual(general, 1e-5f)) << i;

        Vector3f back;
        // The inverse of translation times rotation first subtracts the position and then turns
        // back, so the position itself must land on the origin.
        trInverse.TransformPoint3x4(position, back);
        EXPECT_NEAR(Magnitude(back), 0.0f, 1e-5f) << i;
    }
}

TEST(MathMatrix4x4, SetTRSBuildsTranslationTimesRotationTimesScale)
{
    Vector3f position(1, 2, 3), scale(2, 3, 4);
    Quaternionf rotation = AxisAngleToQuaternion(Vector3f::zAxis, kHalfPI);
    Matrix4x4f trs;
    trs.SetTRS(position, rotation, scale);

    Matrix4x4f composed, scaleMatrix;
    composed.SetTR(position, rotation);
    // The factors stand in the order of the test's name; the rightmost acts on a point first.
    composed *= scaleMatrix.SetScale(scale);
    EXPECT_TRUE(trs.NearlyEqual(composed, 1e-6f));

    // x scaled by 2, turned onto y, moved by the position.
    Vector3f p;
    // Step by step: (1, 0, 0), (2, 0, 0), (0, 2, 0), (1, 4, 3). Scaling after the turn would use
    // the y scale of 3 and end at y = 5, so this point tells the two orders apart.
    trs.TransformPoint3x4(Vector3f(1, 0, 0), p);
    EXPECT_NEAR(p.x, 1.0f, 1e-6f);
    EXPECT_NEAR(p.y, 4.0f, 1e-6f);
    EXPECT_NEAR(p.z, 3.0f, 1e-6f);
    // The bottom row is compared exactly, since an affine matrix must not pick up rounding there.
    EXPECT_EQ(trs.Get(3, 0), 0.0f);
    EXPECT_EQ(trs.Get(3, 3), 1.0f);
}

TEST(MathMatrix4x4, PostTranslateAndPostScaleEqualTheProducts)
{
    std::mt19937 rng(13);
    Matrix4x4f m = RandomTRS(rng);
    m.Get(3, 0) = 0.25f; // a projective row, so column 3 of the product uses every row
    Vector3f v(1.5f, -2.0f, 0.75f);

    Matrix4x4f translated = m, translateMatrix, expectedTranslated = m;
    translated.PostTranslate(v);
    expectedTranslated *= translateMatrix.SetTranslate(v);
    // The shortcut has to match the full product to the bit, so either form can replace the other
    // without changing results.
    EXPECT_TRUE(ExactlyEqual(translated, expectedTranslated));

    Matrix4x4f scaled = m, scaleMatrix, expectedScaled = m;
    scaled.PostScale(v);
    expectedScaled *= scaleMatrix.SetScale(v);
    EXPECT_TRUE(ExactlyEqual(scaled, expectedScaled));
}

TEST(MathMatrix4x4, PointsAndDirections)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(10, 20, 30), Quaternionf::identity(), Vector3f(2, 3, 4));
    // If the row were used, w would be 99 * 1 + 1 = 100 for the first point and a divide would
    // shrink it.
    m.Get(3, 0) = 99.0f; // the bottom row must be ignored
    const Vector3f source[2] = {Vector3f(1, 1, 1), Vector3f(-1, 0, 2)};
    Vector3f points[2], directions[2];
    m.TransformPoints3x4(source, points, 2);
    m.TransformDirections(source, directions, 2);
    EXPECT_EQ(points[0], Vector3f(12, 23, 34));
    // Point: -1*2 + 10 = 8, 0*3 + 20 = 20, 2*4 + 30 = 38. The direction drops the added
    // translation and gives (-2, 0, 8).
    EXPECT_EQ(points[1], Vector3f(8, 20, 38));
    EXPECT_EQ(directions[0], Vector3f(2, 3, 4));
    EXPECT_EQ(directions[1], Vector3f(-2, 0, 8));
}

TEST(MathMatrix4x4, PerspectiveMatrices)
{
    struct Case
    {
        float fov, aspect, zNear, zFar;
        float m00, m11, m22, m23;
    };
    // fov is the vertical angle in degrees: m11 = cot(fov / 2), and m00 = m11 / aspect. For 90
    // degrees with planes 1 and 100, m22 = -(100 + 1) / 99 = -1.0202020 and m23 = -2 * 100 * 1 /
    // 99 = -2.0202020.
    const Case cases[] = {
        {60, 1.5f, 0.3f, 1000, 1.1547005f, 1.7320508f, -1.0006002f, -0.60018006f},
        {90, 1, 1, 100, 1.0f, 1.0f, -1.0202020f, -2.0202020f},
        {45, 16.0f / 9.0f, 0.1f, 10, 1.3579951f, 2.4142137f, -1.0202020f, -0.20202020f},
    };
    for (const Case& c : cases)
    {
        Matrix4x4f m;
        m.SetPerspective(c.fov, c.aspect, c.zNear, c.zFar);
        EXPECT_FLOAT_EQ(m.Get(0, 0), c.m00) << c.fov;
        EXPECT_FLOAT_EQ(m.Get(1, 1), c.m11) << c.fov;
        EXPECT_FLOAT_EQ(m.Get(2, 2), c.m22) << c.fov;
        EXPECT_FLOAT_EQ(m.Get(2, 3), c.m23) << c.fov;
        EXPECT_EQ(m.Get(3, 2), -1.0f);
        EXPECT_EQ(m.Get(3, 3), 0.0f);
        EXPECT_EQ(m.Get(0, 1), 0.0f);
        EXPECT_EQ(m.Get(3, 0), 0.0f);

        // The near and far planes map to clip depths -1 and +1.
        for (float distance : {c.zNear, c.zFar})
        {
            // The view looks down -z, so a point at a distance has z = -distance and clipW equals
            // the distance. With planes 1 and 100, the near depth is (1.0202 - 2.0202) / 1 = -1.
            float clipZ = m.Get(2, 2) * -distance + m.Get(2, 3);
            float clipW = m.Get(3, 2) * -distance;
            EXPECT_NEAR(clipZ / clipW, distance == c.zNear ? -1.0f : 1.0f, 1e-4f) << c.fov;
        }

        Matrix4x4f fromCotangent;
        // This form takes cot(fov / 2) directly and no aspect, hence m00 equals m11 here.
        fromCotangent.SetPerspectiveFromCotangent(m.Get(1, 1), c.zNear, c.zFar);
        EXPECT_EQ(fromCotangent.Get(0, 0), m.Get(1, 1));
        EXPECT_EQ(fromCotangent.Get(2, 2), m.Get(2, 2));
        EXPECT_EQ(fromCotangent.Get(2, 3), m.Get(2, 3));
        EXPECT_EQ(fromCotangent.Get(3, 2), -1.0f);
    }
}

TEST(MathMatrix4x4, OrthoMatrices)
{
    Matrix4x4f m;
    m.SetOrtho(-1, 1, -1, 1, -1, 1);
    // The unit box changes nothing but the sign of z, as the view looks down -z.
    float expectedUnit[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}};
    EXPECT_TRUE(m.NearlyEqual(FromRows(expectedUnit), 1e-7f));

    m.SetOrtho(0, 640, 0, 480, 0.5f, 100);
    // x runs from 0 to 640 and maps to 2x / 640 - 1, so the ends give -1 and 1. Depth uses -2 /
    // (far - near) and -(far + near) / (far - near), with far - near = 99.5.
    float expectedScreen[4][4] = {
        {2.0f / 640, 0, 0, -1}, {0, 2.0f / 480, 0, -1}, {0, 0, -2.0f / 99.5f, -100.5f / 99.5f}, {0, 0, 0, 1}};
    EXPECT_TRUE(m.NearlyEqual(FromRows(expectedScreen), 1e-7f));
}

TEST(MathMatrix4x4, ThreeByThreeConversions)
{
    std::mt19937 rng(17);
    Matrix4x4f m = RandomTRS(rng);
    Matrix3x3f upper(m);
    Matrix4x4f back(upper);
    // The 3x3 form cannot hold the random translation, so the way back must fill the fourth row
    // and column from the identity.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(back.Get(r, c), r < 3 && c < 3 ? m.Get(r, c) : (r == c ? 1.0f : 0.0f));
}
} // namespace
