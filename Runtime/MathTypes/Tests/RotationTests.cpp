/*
 * Checks quaternions, 3x3 rotation matrices and Euler angles against each other by building the
 * same turn along two routes and comparing the results. The helpers allow for rounding and for the
 * two signs of a quaternion. Angles are in radians, and tables written in degrees are multiplied
 * by kDeg. Inputs without a unique answer, such as poles, opposite vectors, zero lengths and
 * singular matrices, have their own cases, because there the functions fall back to a fixed choice
 * or return false.
 */
#include <gtest/gtest.h>

#include <random>

#include "Runtime/MathTypes/Matrix4x4.h"
#include "Runtime/MathTypes/Quaternion.h"

namespace
{
const float kDeg = kPI / 180.0f;

// The text names the case in the failure message, because the reported line lies in this helper
// and not in the calling test.
void ExpectVectorNear(const Vector3f& actual, const Vector3f& expected, float tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// q and -q are the same rotation.
void ExpectSameRotation(const Quaternionf& actual, const Quaternionf& expected, float tolerance,
                        const char* what)
{
    // Flips the actual value when it lies on the far side: (0, 0, 0, -1) against the identity has
    // dot -1, is negated and matches.
    float sign = Dot(actual, expected) < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(actual.x * sign, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y * sign, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z * sign, expected.z, tolerance) << what;
    EXPECT_NEAR(actual.w * sign, expected.w, tolerance) << what;
}

// Two tests are needed. The product with the transpose is the identity for any orthogonal matrix,
// even the mirror diag(1, 1, -1); the determinant of +1 then rules the mirror out.
void ExpectRotationMatrix(const Matrix3x3f& m, const char* what)
{
    Matrix3x3f product = m, transposed = m;
    transposed.TransposeInPlace();
    product *= transposed;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(product.Get(r, c), r == c ? 1.0f : 0.0f, 1e-5f) << what;
    float det = Dot(m.GetColumn(0), Cross(m.GetColumn(1), m.GetColumn(2)));
    EXPECT_NEAR(det, 1.0f, 1e-5f) << what;
}

// Normalising a point from a cube favours the directions of its corners, so the rotations are not
// evenly spread. That does for round trips but not for anything statistical.
Quaternionf RandomRotation(std::mt19937& rng)
{
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    return Normalize(Quaternionf(value(rng), value(rng), value(rng), value(rng)));
}

TEST(MathRotation, DegreeConversionFactors)
{
    // Compared exactly: computing the factors another way could change the last bit and fail here.
    EXPECT_EQ(DegreesToRadians(1.0f), 0.017453294f);
    EXPECT_EQ(DegreesToRadians(180.0f), kPI);
    EXPECT_EQ(RadiansToDegrees(1.0f), 57.295776f);
    EXPECT_EQ(RadiansToDegrees(kPI), 180.0f);
}

TEST(MathRotation, ProductAppliesRightOperandFirst)
{
    // 90 degrees about z then 90 degrees about x: x axis -> y axis -> z axis.
    Quaternionf aboutZ = AxisAngleToQuaternion(Vector3f::zAxis, kHalfPI);
    Quaternionf aboutX = AxisAngleToQuaternion(Vector3f::xAxis, kHalfPI);
    // With the operands swapped, the x turn would leave the x axis alone and the z turn would then
    // bring it to y, so ending on z proves the order.
    Quaternionf q = aboutX * aboutZ;
    ExpectVectorNear(RotateVectorByQuat(aboutZ, Vector3f::xAxis), Vector3f::yAxis, 1e-6f, "z turn");
    ExpectVectorNear(RotateVectorByQuat(q, Vector3f::xAxis), Vector3f::zAxis, 1e-6f, "composed");
    ExpectVectorNear(QuaternionToMatrix3x3(q).MultiplyVector3(Vector3f::xAxis), Vector3f::zAxis, 1e-6f,
                     "matrix");
    // For a unit quaternion the conjugate is the inverse.
    ExpectVectorNear(RotateVectorByQuat(QuaternionConjugate(q), Vector3f::zAxis), Vector3f::xAxis, 1e-6f,
                     "conjugate undoes");
}

TEST(MathRotation, EulerMeansZThenXThenY)
{
    const Vector3f angles[] = {Vector3f(0.3f, 0.0f, 0.0f), Vector3f(0.3f, 1.1f, -0.7f),
                               Vector3f(-1.2f, 2.5f, 0.4f)};
    for (const Vector3f& e : angles)
    {
        // The right operand acts first, so the z turn stands last in the product and the y turn
        // first.
        Quaternionf expected = AxisAngleToQuaternion(Vector3f::yAxis, e.y) *
                               AxisAngleToQuaternion(Vector3f::xAxis, e.x) *
                               AxisAngleToQuaternion(Vector3f::zAxis, e.z);
        ExpectSameRotation(QuaternionFromEuler(e), expected, 1e-6f, "euler");
    }
}

TEST(MathRotation, QuaternionMatrixRoundTrips)
{
    // Each branch of the matrix-to-quaternion conversion: positive trace, then
    // the largest diagonal element on x, y and z (half turns and near them).
    const Quaternionf cases[] = {
        Quaternionf::identity(),
        AxisAngleToQuaternion(Vector3f::xAxis, kPI),
        AxisAngleToQuaternion(Vector3f::yAxis, kPI),
        AxisAngleToQuaternion(Vector3f::zAxis, kPI),
        AxisAngleToQuaternion(Normalize(Vector3f(1, 0.2f, -0.1f)), 3.0f),
        AxisAngleToQuaternion(Normalize(Vector3f(0.1f, -1, 0.3f)), 2.9f),
        AxisAngleToQuaternion(Normalize(Vector3f(-0.2f, 0.1f, 1)), -3.1f),
        AxisAngleToQuaternion(Normalize(Vector3f(1, 1, 1)), 0.5f),
    };
    // The half turns have w = 0 and trace 1 + 2 * cos(180 degrees) = -1, where a formula dividing
    // by w would fail. The 0.5 radian case has trace of about 2.76 and takes the positive branch.
    for (const Quaternionf& q : cases)
    {
        Matrix3x3f m = QuaternionToMatrix3x3(q);
        ExpectRotationMatrix(m, "from quaternion");
        ExpectSameRotation(MatrixToQuaternion(m), q, 1e-6f, "round trip");
    }

    std::mt19937 rng(21);
    for (int i = 0; i < 100; ++i)
    {
        Quaternionf q = RandomRotation(rng);
        Matrix3x3f m = QuaternionToMatrix3x3(q);
        ExpectSameRotation(MatrixToQuaternion(m), q, 1e-5f, "random round trip");
        Vector3f v(0.3f, -1.2f, 2.0f);
        ExpectVectorNear(m.MultiplyVector3(v), RotateVectorByQuat(q, v), 1e-5f,
                         "matrix rotates like q v q^-1");

        // The 4x4 form must hold the same rotation elements to the bit, with the identity in the
        // rest.
        Matrix4x4f m4 = QuaternionToMatrix4x4(q);
        EXPECT_EQ(m4.Get(0, 1), m.Get(0, 1));
        EXPECT_EQ(m4.Get(3, 3), 1.0f);
        EXPECT_EQ(m4.Get(0, 3), 0.0f);
    }
}

TEST(MathRotation, EulerRoundTripsAwayFromThePoles)
{
    struct Case
    {
        Vector3f degrees;
        Vector3f expectedDegrees; // wrapped into [0, 360)
    };
    // Extracted angles come back in [0, 360), so -30 is expected as 330. The x angles stay within
    // 87 degrees of level: its sine, 0.9986, is just short of the 0.999 band that counts as a
    // pole.
    const Case cases[] = {
        {Vector3f(0, 0, 0), Vector3f(0, 0, 0)},           {Vector3f(0, -30, 0), Vector3f(0, 330, 0)},
        {Vector3f(10, 20, 30), Vector3f(10, 20, 30)},     {Vector3f(-45, 170, -120), Vector3f(315, 170, 240)},
        {Vector3f(87, 200, 359), Vector3f(87, 200, 359)}, {Vector3f(-87, 5, 90), Vector3f(273, 5, 90)},
    };
    for (const Case& c : cases)
    {
        Vector3f euler = EulerFromQuaternion(QuaternionFromEuler(c.degrees * kDeg));
        ExpectVectorNear(euler, c.expectedDegrees * kDeg, 2e-5f, "round trip");
        Vector3f extracted;
        // True tells the caller that all three angles were determined, unlike at the poles below.
        EXPECT_TRUE(QuaternionToMatrix3x3(QuaternionFromEuler(c.degrees * kDeg)).ExtractEuler(extracted));
    }
    Vector3f identity;
    EXPECT_TRUE(Matrix3x3f().ExtractEuler(identity));
    // Exact zeros are required: a rounding residue just below 0 must not be wrapped to a full
    // turn.
    EXPECT_EQ(identity, Vector3f(0, 0, 0));

    Vector3f turnedY;
    QuaternionToMatrix3x3(AxisAngleToQuaternion(Vector3f::yAxis, -30 * kDeg)).ExtractEuler(turnedY);
    EXPECT_NEAR(turnedY.y, 5.7595868f, 1e-6f);
}

TEST(MathRotation, EulerExtractionAtThePoles)
{
    // At x = +-90 degrees only y - z (or y + z) is determined: z becomes 0 and
    // y takes the whole turn, and the extraction answers false.
    struct Case
    {
        Vector3f degrees;
        Vector3f expected; // radians, wrapped
    };
    const Case cases[] = {
        {Vector3f(90, 0, 0), Vector3f(kHalfPI, 0, 0)},
        {Vector3f(90, 30, 10), Vector3f(kHalfPI, 20 * kDeg, 0)},
        {Vector3f(90, 10, 30), Vector3f(kHalfPI, 340 * kDeg, 0)},
        {Vector3f(-90, 30, 10), Vector3f(kTwoPI - kHalfPI, 40 * kDeg, 0)},
        {Vector3f(-90, 0, 50), Vector3f(kTwoPI - kHalfPI, 50 * kDeg, 0)},
        // Within the 0.999 band the angle snaps to the pole.
        {Vector3f(89.99f, 30, 10), Vector3f(kHalfPI, 20 * kDeg, 0)},
    };
    // The first pole row with a turn in it has y - z = 30 - 10 = 20. Swapping the two gives -20,
    // wrapped to 340. At -90 the sum counts: 30 + 10 = 40.
    for (const Case& c : cases)
    {
        Vector3f euler;
        EXPECT_FALSE(QuaternionToMatrix3x3(QuaternionFromEuler(c.degrees * kDeg)).ExtractEuler(euler));
        // Snapping 89.99 degrees to 90 moves x by 0.01 degrees, about 1.75e-4 radians, so the
        // tolerance has to be wider than that.
        ExpectVectorNear(euler, c.expected, 2e-4f, "pole");
        EXPECT_EQ(euler.z, 0.0f);
    }

    // The pole's x is the exact float, not a computed asin.
    Vector3f exact;
    QuaternionToMatrix3x3(AxisAngleToQuaternion(Vector3f::xAxis, kHalfPI)).ExtractEuler(exact);
    EXPECT_EQ(exact.x, 1.5707964f);
}

TEST(MathRotation, WrapEulerAnglesPositiveStepsOnce)
{
    struct Case
    {
        float in, out;
    };
    // One turn at most is added or taken away, so inputs far outside stay outside: -3 pi becomes
    // -pi, and 13 becomes about 6.72, still above 2 pi. Slightly negative values such as -0.00005
    // are left alone, so rounding noise around 0 does not jump to a full turn.
    const Case cases[] = {
        {-0.00005f, -0.00005f},  {0.0f, 0.0f},       {1.0f, 1.0f},          {-0.5f, -0.5f + kTwoPI},
        {kTwoPI, 0.0f},          {6.2830f, 6.2830f}, {7.0f, 7.0f - kTwoPI}, {-3 * kPI, -3 * kPI + kTwoPI},
        {13.0f, 13.0f - kTwoPI},
    };
    for (const Case& c : cases)
    {
        // The same value in all three components checks each of them at once.
        Vector3f v(c.in, c.in, c.in);
        WrapEulerAnglesPositive(v);
        EXPECT_EQ(v, Vector3f(c.out, c.out, c.out)) << c.in;
    }
}

TEST(MathRotation, FromToRotations)
{
    struct Case
    {
        Vector3f from, to;
    };
    // Equal and opposite pairs are included because their cross product is zero and gives no axis
    // to turn about.
    const Case cases[] = {
        {Vector3f::xAxis, Vector3f::xAxis},
        {Vector3f::xAxis, Vector3f::yAxis},
        {Vector3f::yAxis, -Vector3f::yAxis},
        {Vector3f::xAxis, -Vector3f::xAxis},
        {Normalize(Vector3f(1, 2, 3)), Normalize(Vector3f(-2, 0.5f, 1))},
        {Normalize(Vector3f(1, 2, 3)), -Normalize(Vector3f(1, 2, 3))},
        {Normalize(Vector3f(0.2f, -1, 0.1f)), Normalize(Vector3f(0.21f, -1, 0.1f))},
    };
    for (const Case& c : cases)
    {
        Matrix3x3f m;
        m.SetRotationFromTo(c.from, c.to);
        ExpectRotationMatrix(m, "from-to matrix");
        ExpectVectorNear(m.MultiplyVector3(c.from), c.to, 1e-5f, "matrix turns from into to");
        // QuaternionFromToUnit gets unit vectors as they are. The next check scales them by 3 and
        // 0.5 to show that QuaternionFromTo copes with other lengths and still returns the same
        // turn.
        ExpectVectorNear(RotateVectorByQuat(QuaternionFromToUnit(c.from, c.to), c.from), c.to, 1e-5f,
                         "quaternion turns from into to");
        ExpectVectorNear(RotateVectorByQuat(QuaternionFromTo(c.from * 3.0f, c.to * 0.5f), c.from), c.to,
                         1e-5f, "any lengths");
    }

    Matrix3x3f same;
    same.SetRotationFromTo(Vector3f::zAxis, Vector3f::zAxis);
    EXPECT_EQ(same.GetColumn(0), Vector3f::xAxis);
    EXPECT_EQ(same.GetColumn(2), Vector3f::zAxis);

    // Opposite along x: the half turn about y (second choice of axis).
    Matrix3x3f opposite;
    // Any axis across x would give a valid half turn, so these columns pin the one chosen: about
    // y, x and z change sign and y stays.
    opposite.SetRotationFromTo(Vector3f::xAxis, -Vector3f::xAxis);
    EXPECT_EQ(opposite.GetColumn(0), Vector3f(-1, 0, 0));
    EXPECT_EQ(opposite.GetColumn(1), Vector3f(0, 1, 0));
    EXPECT_EQ(opposite.GetColumn(2), Vector3f(0, 0, -1));

    // A vector of zero or nearly zero length has no usable direction; the answer is then the
    // identity, not NaN.
    EXPECT_EQ(QuaternionFromTo(Vector3f::zero, Vector3f::xAxis), Quaternionf::identity());
    EXPECT_EQ(QuaternionFromTo(Vector3f::xAxis, Vector3f(0, 0, 5e-6f)), Quaternionf::identity());
}

TEST(MathRotation, LookRotations)
{
    struct Case
    {
        Vector3f forward, up;
        bool succeeds;
        Quaternionf expected;
    };
    // h is both the sine and the cosine of 45 degrees, the half angle of a quarter turn. So (0, h,
    // 0, h) turns z onto x, and (0, 0, -h, h) turns y onto x.
    const float h = std::sqrt(0.5f);
    const Case cases[] = {
        {Vector3f::zAxis, Vector3f::yAxis, true, Quaternionf::identity()},
        {Vector3f(0, 0, 7), Vector3f(0, 3, 0), true, Quaternionf::identity()},
        {Vector3f::xAxis, Vector3f::yAxis, true, Quaternionf(0, h, 0, h)},
        {-Vector3f::zAxis, Vector3f::yAxis, true, Quaternionf(0, 1, 0, 0)},
        {Vector3f::zAxis, Vector3f::xAxis, true, Quaternionf(0, 0, -h, h)},
        // Up not perpendicular: only its component across forward counts.
        {Vector3f::zAxis, Vector3f(0, 1, 1), true, Quaternionf::identity()},
        {Vector3f::zero, Vector3f::yAxis, false, Quaternionf()},
        {Vector3f(0, 0, 5e-6f), Vector3f::yAxis, false, Quaternionf()},
        {Vector3f::yAxis, Vector3f::yAxis, false, Quaternionf()},
        {Vector3f(0, -2, 0), Vector3f::yAxis, false, Quaternionf()},
        {Vector3f::zAxis, Vector3f::zero, false, Quaternionf()},
    };
    // Not of unit length, so no successful look rotation could produce it; finding it afterwards
    // shows the output was not written.
    const Quaternionf sentinel(0.1f, 0.2f, 0.3f, 0.4f);
    for (const Case& c : cases)
    {
        Quaternionf out = sentinel;
        ASSERT_EQ(Quaternion::LookRotation(c.forward, c.up, out), c.succeeds);
        // Fails for a forward or up that is too short, and for the two being parallel or opposite,
        // since no sideways axis can then be found. Callers can preset the output with a fallback
        // and keep it on false.
        if (!c.succeeds)
        {
            EXPECT_EQ(out, sentinel);
            Matrix3x3f m;
            // The 5 plays the part of the sentinel for the matrix form, which must refuse the same
            // inputs.
            m.SetScale(Vector3f(5, 5, 5));
            EXPECT_FALSE(LookRotationToMatrix(c.forward, c.up, m));
            EXPECT_EQ(m.Get(0, 0), 5.0f);
            continue;
        }
        ExpectSameRotation(out, c.expected, 1e-6f, "look rotation");
        ExpectVectorNear(RotateVectorByQuat(out, Vector3f::zAxis), Normalize(c.forward), 1e-6f,
                         "z follows forward");
    }
}

TEST(MathRotation, Slerp)
{
    Quaternionf a = AxisAngleToQuaternion(Vector3f::zAxis, 0.0f);
    Quaternionf b = AxisAngleToQuaternion(Vector3f::zAxis, kHalfPI);
    ExpectSameRotation(QuaternionSlerp(a, b, 0.5f), AxisAngleToQuaternion(Vector3f::zAxis, kHalfPI / 2),
                       1e-6f, "halfway");
    // The quarter point tells a true slerp from a normalised linear blend: the blend would give
    // about 21.6 degrees, not 22.5. At halfway the two agree by symmetry.
    ExpectSameRotation(QuaternionSlerp(a, b, 0.25f), AxisAngleToQuaternion(Vector3f::zAxis, kHalfPI / 4),
                       1e-6f, "quarter");

    std::mt19937 rng(31);
    for (int i = 0; i < 20; ++i)
    {
        Quaternionf p = RandomRotation(rng), q = RandomRotation(rng);
        // Components are compared directly, not as rotations, because the signs matter here: the
        // start keeps the sign of p, while the end may arrive as -q.
        Quaternionf start = QuaternionSlerp(p, q, 0.0f), end = QuaternionSlerp(p, q, 1.0f);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(start[k], p[k], 1e-5f);
        // The nearer of q and -q.
        Quaternionf nearer = Dot(p, q) < 0.0f ? -q : q;
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(end[k], nearer[k], 1e-5f);
    }

    // The shorter arc: -b is the same rotation, so the halfway point must not swing the long way.
    ExpectSameRotation(QuaternionSlerp(a, -b, 0.5f), AxisAngleToQuaternion(Vector3f::zAxis, kHalfPI / 2),
                       1e-6f, "negated target");

    // Nearly equal inputs use the normalised linear blend.
    Quaternionf c = AxisAngleToQuaternion(Vector3f::zAxis, 0.1f);
    // The turn is 0.1 radians, so the dot product is cos(0.05), about 0.9988. Exact equality with
    // Lerp shows that the linear branch was taken, where dividing by the sine of a tiny angle
    // would lose precision.
    Quaternionf blended = QuaternionSlerp(a, c, 0.3f), lerped = Lerp(a, c, 0.3f);
    EXPECT_EQ(blended, lerped);
}

TEST(MathRotation, NormalizeSafeAndAxisAngle)
{
    EXPECT_EQ(NormalizeSafe(Quaternionf(0, 0, 0, 0)), Quaternionf::identity());
    // A length of 5e-6 counts as zero, so the direction is dropped instead of being blown up to
    // unit length.
    EXPECT_EQ(NormalizeSafe(Quaternionf(0, 0, 5e-6f, 0)), Quaternionf::identity());
    Quaternionf n = NormalizeSafe(Quaternionf(0, 0, 3, 4));
    EXPECT_FLOAT_EQ(n.z, 0.6f);
    EXPECT_FLOAT_EQ(n.w, 0.8f);

    Quaternionf q = AxisAngleToQuaternion(Vector3f::yAxis, kPI / 3);
    // The quaternion holds the half angle: for 60 degrees about y, sin(30 degrees) = 0.5.
    EXPECT_FLOAT_EQ(q.y, 0.5f);
    EXPECT_FLOAT_EQ(q.w, std::cos(kPI / 6));
}

TEST(MathRotation, Matrix3x3InverseAndInverseTranspose)
{
    Matrix3x3f singular;
    // One zero scale makes the determinant 0. As with the 4x4 inverse, failure clears the matrix,
    // so the old contents are gone.
    singular.SetScale(Vector3f(1, 0, 2));
    EXPECT_FALSE(singular.Invert());
    for (float f : singular.m_Data)
        EXPECT_EQ(f, 0.0f);

    Matrix3x3f scale;
    scale.SetScale(Vector3f(2, 4, 0.5f));
    ASSERT_TRUE(scale.Invert());
    // The scales are powers of two, so their reciprocals are exact and need no tolerance.
    EXPECT_EQ(scale.GetColumn(0), Vector3f(0.5f, 0, 0));
    EXPECT_EQ(scale.GetColumn(2), Vector3f(0, 0, 2));

    // A rotation is its own inverse transpose.
    std::mt19937 rng(41);
    Matrix3x3f rotation = QuaternionToMatrix3x3(RandomRotation(rng)), normalMatrix = rotation;
    normalMatrix.InverseTransposeInPlace();
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(normalMatrix[i], rotation[i], 1e-6f);

    // Sheared matrix: M^-1 * M is the identity.
    float data[9] = {1, 0.5f, 0, 0.25f, 2, 0, 0, 1, 3};
    // Invert overwrites its matrix, so the original is kept apart for the product. The determinant
    // is 3 * (1 * 2 - 0.5 * 0.25) = 5.625, well away from 0.
    Matrix3x3f sheared(data), inverse(data);
    ASSERT_TRUE(inverse.Invert());
    inverse *= sheared;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(inverse.Get(r, c), r == c ? 1.0f : 0.0f, 1e-6f);
}
} // namespace
