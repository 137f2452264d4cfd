// The value types as the player's runtime computes them: rounding,
// precision, thresholds and the degenerate rotations.
using ZorvaEngine;

namespace ZorvaSelfTest
{
    public static class ValueTypeCases
    {
        [Case]
        static void ColorToColor32ClampsAndTruncates()
        {
            Color32 c = new Color(1f, 0.5f, 1.7f, -0.2f);
            byte[] expected = { 255, 127, 255, 0 };
            byte[] actual = { c.r, c.g, c.b, c.a };
            for (int i = 0; i < 4; i++)
                Check.Equal(expected[i], actual[i], "channel " + i);
        }

        [Case]
        static void ArithmeticRoundsOnceAtTheEnd()
        {
            // 2^24 + 1 - 2^24 is 1 only when the intermediate sum is not rounded to float.
            Check.Equal(1f, Vector3.Dot(new Vector3(16777216f, 1f, -16777216f), Vector3.one), "dot product");
            float[][] rounding = {
                new float[] { 2.5f, 2f }, new float[] { 3.5f, 4f }, new float[] { -2.5f, -2f }, new float[] { 2.6f, 3f },
            };
            foreach (float[] c in rounding)
                Check.Equal(c[1], Mathf.Round(c[0]), "Round(" + c[0] + ")");
        }

        [Case]
        static void NaNEquality()
        {
            Vector3 nan = new Vector3(float.NaN, 0f, 0f);
            object[][] cases = {
                new object[] { "Equals treats NaN as equal to NaN", true, nan.Equals(new Vector3(float.NaN, 0f, 0f)) },
                new object[] { "Equals treats -0 as +0", true, Vector3.zero.Equals(new Vector3(-0f, 0f, 0f)) },
                new object[] { "!= with a NaN difference", false, nan != Vector3.zero },
                new object[] { "Vector2 == with a NaN difference", false, new Vector2(float.NaN, 1f) == new Vector2(1f, 1f) },
                new object[] { "Vector2 == within the tolerance", true, new Vector2(1f, 1f) == new Vector2(1.000005f, 1f) },
                new object[] { "Vector3 does not equal a Vector4", false, new Vector3(1f, 2f, 3f).Equals(new Vector4(1f, 2f, 3f, 0f)) },
            };
            foreach (object[] c in cases)
                Check.Equal((bool)c[1], (bool)c[2], (string)c[0]);
        }

        [Case]
        static void NormalizeThreshold()
        {
            Check.Near(Vector3.zero, Vector3.Normalize(new Vector3(1e-5f, 0f, 0f)), 0f, "1e-5 is too short");
            Check.Near(Vector3.right, Vector3.Normalize(new Vector3(2e-5f, 0f, 0f)), 1e-6f, "2e-5 normalises");
            Check.Near(Vector3.zero, new Vector3(float.NaN, 0f, 0f).normalized, 0f, "NaN gives zero");
            Check.Near(Vector3.zero, new Ray(Vector3.one, new Vector3(0f, 1e-5f, 0f)).direction, 0f,
                       "a ray's short direction");
            Check.Near(Vector3.forward, new Ray(Vector3.one, new Vector3(0f, 0f, 5f)).direction, 1e-6f,
                       "a ray's direction is normalised");
        }

        [Case]
        static void EulerAnglesWrapPositive()
        {
            Check.Near(new Vector3(0f, 0f, 270f), Quaternion.Euler(0f, 0f, -90f).eulerAngles, 1e-3f, "(0, 0, -90)");
            Check.Near(new Vector3(30f, 45f, 60f), Quaternion.Euler(30f, 45f, 60f).eulerAngles, 1e-3f, "(30, 45, 60)");
        }

        [Case]
        static void SlerpClampsT()
        {
            Quaternion to = Quaternion.Euler(0f, 90f, 0f);
            Check.Near(Vector3.right, Quaternion.Slerp(new Quaternion(0f, 0f, 0f, 1f), to, 1.5f) * Vector3.forward, 1e-5f, "t = 1.5");
            Check.Near(Vector3.forward, Quaternion.Slerp(new Quaternion(0f, 0f, 0f, 1f), to, -0.5f) * Vector3.forward, 1e-5f, "t = -0.5");
        }

        [Case]
        static void LookRotationOfDegenerateDirections()
        {
            // A zero view keeps the identity; a view along up turns +z onto it.
            Check.Near(Vector3.forward, Quaternion.LookRotation(Vector3.zero) * Vector3.forward, 1e-6f, "zero view");
            Check.Near(Vector3.up, Quaternion.LookRotation(Vector3.up) * Vector3.forward, 1e-5f, "view along up");
            Check.Near(new Vector3(0f, -1f, 0f), Quaternion.LookRotation(new Vector3(0f, -3f, 0f)) * Vector3.forward, 1e-5f,
                       "view along down");
        }

        [Case]
        static void IntegerRangeWithReversedBounds()
        {
            bool sawFour = false, sawFive = false;
            for (int i = 0; i < 200; i++)
            {
                int value = Random.Range(5, 3);
                Check.True(value == 4 || value == 5, "Range(5, 3) gave " + value);
                sawFour |= value == 4;
                sawFive |= value == 5;
            }
            Check.True(sawFour && sawFive, "Range(5, 3) gives both 4 and 5");
            Check.Equal(5, Random.Range(5, 5), "Range(5, 5)");
        }
    }
}
