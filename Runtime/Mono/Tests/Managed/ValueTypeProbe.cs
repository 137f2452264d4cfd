// Managed halves of the value-type tests: each method runs a table of cases
// and returns their results as text with round-trip float formatting, so the
// native side compares exact values.
using System;
using System.Collections.Generic;
using ZorvaEngine;

namespace ZorvaTests
{
    public static class ValueTypeProbe
    {
        static string F(float f)
        {
            return f.ToString("R", System.Globalization.CultureInfo.InvariantCulture);
        }

        static string V(Vector3 v)
        {
            return F(v.x) + "," + F(v.y) + "," + F(v.z);
        }

        static string B(bool b)
        {
            return b ? "T" : "F";
        }

        public static string Color32FromColor()
        {
            Color[] colors = {
                new Color(1f, 0.5f, 1.7f, -0.2f),
                new Color(float.NaN, 0.999f, 1.0f / 255f, 0.0039f),
            };
            List<string> parts = new List<string>();
            foreach (Color c in colors)
            {
                Color32 c32 = c;
                parts.Add(c32.r + "," + c32.g + "," + c32.b + "," + c32.a);
            }
            return String.Join(" ", parts.ToArray());
        }

        public static string DoublePrecisionIntermediates()
        {
            Vector3 big = new Vector3(16777216f, 1f, -16777216f);
            Vector2 v2 = new Vector2(16777216f, 1f);
            // 2^48 + 1 rounds to 2^48 only once, at the end.
            return F(Vector3.Dot(big, Vector3.one)) + " "
                + B(Vector3.SqrMagnitude(new Vector3(16777216f, 1f, 0f)) == 281474976710656f)
                + B(v2.sqrMagnitude == 281474976710656f) + B(Vector2.SqrMagnitude(v2) == 281474976710656f);
        }

        public static string Normalizing()
        {
            Vector3 inPlace = new Vector3(0f, 3f, 4f);
            inPlace.Normalize();
            return V(Vector3.Normalize(new Vector3(1e-5f, 0f, 0f))) + " "
                + V(Vector3.Normalize(new Vector3(2e-5f, 0f, 0f))) + " "
                + V(new Vector3(float.NaN, 0f, 0f).normalized) + " "
                + V(inPlace) + " " + F(new Vector3(0f, 3f, 4f).magnitude) + " "
                + F(Vector3.Distance(new Vector3(1f, 1f, 1f), new Vector3(1f, 4f, 5f)));
        }

        public static string Equalities()
        {
            Vector3 nan = new Vector3(float.NaN, 0f, 0f);
            Vector2 a = new Vector2(1f, 1f);
            List<string> r = new List<string>();
            r.Add(B(a == new Vector2(1f + 5e-6f, 1f)));
            r.Add(B(a == new Vector2(1f + 2e-5f, 1f)));
            r.Add(B(a == new Vector2(float.NaN, 1f)));
            r.Add(B(nan != Vector3.zero));
            r.Add(B(new Vector3(1f, 0f, 0f) != Vector3.zero));
            r.Add(B(nan.Equals(new Vector3(float.NaN, 0f, 0f))));
            r.Add(B(new Vector3(0f, 0f, 0f).Equals(new Vector3(-0f, 0f, 0f))));
            r.Add(B(new Vector3(1f, 2f, 3f).Equals(new Vector4(1f, 2f, 3f, 0f))));
            r.Add(B(new Vector3(1f, 2f, 3f).Equals(null)));
            r.Add(B(new Color(1f, 2f, 3f, 4f).Equals(new Vector4(1f, 2f, 3f, 4f))));
            r.Add(B(new Rect(0f, 0f, float.NaN, 1f) != new Rect(0f, 0f, float.NaN, 1f)));
            r.Add(B(new Rect(0f, 0f, 1f, 1f) != new Rect(0f, 0f, 1f, 1f)));
            r.Add(B(new Rect(0f, 0f, float.NaN, 1f).Equals(new Rect(0f, 0f, float.NaN, 1f))));
            return String.Join("", r.ToArray());
        }

        public static string Hashes()
        {
            // Bit patterns: 1f = 0x3F800000, -2f = 0xC0000000, 0.5f = 0x3F000000.
            List<string> r = new List<string>();
            r.Add(new Vector2(1f, -2f).GetHashCode().ToString("X8"));
            r.Add(new Vector3(1f, 0.5f, -2f).GetHashCode().ToString("X8"));
            r.Add(new Vector4(1f, 0.5f, -2f, -2f).GetHashCode().ToString("X8"));
            r.Add(new Color(1f, 0.5f, -2f, -2f).GetHashCode().ToString("X8"));
            r.Add(new Rect(1f, -2f, 0.5f, -2f).GetHashCode().ToString("X8"));
            r.Add(B(new Vector3(0f, 0f, 0f).GetHashCode() == new Vector3(-0f, 0f, 0f).GetHashCode()));
            return String.Join(" ", r.ToArray());
        }

        public static string BoundsMembers()
        {
            // Scripts get bounds only from the engine; the default value stands in here.
            Bounds b = new Bounds();
            return V(b.center) + " " + V(b.extents) + " " + b.GetHashCode().ToString("X8") + " "
                + B(b.Equals(new Bounds())) + B(b.Equals(Vector3.zero)) + B(b.Equals(null)) + " " + b.ToString();
        }

        public static string Rectangles()
        {
            List<string> r = new List<string>();
            Rect rect = new Rect(0f, 0f, 10f, 10f);
            rect.xMin = 5f;
            r.Add(F(rect.x) + "," + F(rect.y) + "," + F(rect.width) + "," + F(rect.height));
            rect = new Rect(0f, 0f, 10f, 10f);
            rect.xMax = 4f;
            r.Add(F(rect.width));
            rect = new Rect(2f, 3f, 10f, 10f);
            rect.yMin = 1f;
            rect.yMax = 20f;
            r.Add(F(rect.y) + "," + F(rect.height));
            Rect square = new Rect(0f, 0f, 10f, 10f);
            r.Add(B(square.Contains(new Vector2(0f, 0f))) + B(square.Contains(new Vector2(10f, 5f)))
                  + B(square.Contains(new Vector2(5f, 10f))) + B(square.Contains(new Vector3(9.5f, 9.5f, 100f)))
                  + B(square.Contains(new Vector2(float.NaN, 1f)))
                  + B(new Rect(10f, 0f, -10f, 10f).Contains(new Vector2(5f, 5f))));
            return String.Join(" ", r.ToArray());
        }

        public static string IndexerAndScale()
        {
            Vector3 v = new Vector3(1f, 2f, 3f);
            v[0] = 7f;
            v[2] = 9f;
            string raised = "";
            foreach (int index in new int[] { 3, -1 })
            {
                try
                {
                    v[index] = 100f;
                }
                catch (IndexOutOfRangeException)
                {
                    raised += "I";
                }
            }
            v.Scale(new Vector3(2f, 0.5f, -1f));
            Vector2 v2 = new Vector3(4f, 5f, 6f);
            Vector3 back = new Vector2(4f, 5f);
            return V(v) + " " + raised + " " + F(v2.x) + "," + F(v2.y) + " " + V(back);
        }

        public static string Rounding()
        {
            float[] values = { 2.5f, 3.5f, -2.5f, 2.6f, 0.5f };
            List<string> r = new List<string>();
            foreach (float f in values)
                r.Add(F(Mathf.Round(f)));
            r.Add(F(Mathf.Min(float.NaN, 1f)) + "," + F(Mathf.Min(1f, float.NaN)));
            r.Add(F(Mathf.Clamp(float.NaN, 0f, 1f)) + "," + F(Mathf.Clamp(-3f, 0f, 1f)) + "," + F(Mathf.Clamp(3f, 0f, 1f)));
            r.Add(F(Mathf.Lerp(2f, 4f, 1.5f)) + "," + F(Mathf.Lerp(2f, 4f, 0.25f)));
            r.Add(F(Mathf.Lerp(0f, 10f, 2f)) + "," + F(Mathf.Clamp(5f, 10f, 0f)) + "," + F(Mathf.Max(float.NaN, 1f))
                  + "," + F(Mathf.Min(-2, 3)) + "," + F(Mathf.Max(-2, 3)) + "," + F(Mathf.Abs(-0.5f)));
            r.Add(F(Mathf.Sqrt(2f)) + "," + F(Mathf.Floor(-1.5f)) + "," + F(Mathf.Sin(0f)) + "," + F(Mathf.Cos(0f)));
            r.Add(F(Mathf.SmoothStep(0f, 10f, 0.5f)) + "," + F(Mathf.Repeat(-1f, 3f)) + "," + F(Mathf.Repeat(7f, 3f)));
            return String.Join(" ", r.ToArray());
        }
    }
}
