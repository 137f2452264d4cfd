using System;

namespace ZorvaEngine
{
    // Single-precision helpers over the class library's double-precision math:
    // each result is rounded once when returned.
    public static class Mathf
    {
        public static float Sin(float f) { return (float)Math.Sin(f); }
        public static float Cos(float f) { return (float)Math.Cos(f); }
        public static float Sqrt(float f) { return (float)Math.Sqrt(f); }
        public static float Floor(float f) { return (float)Math.Floor(f); }
        // Halves go to the even neighbour: Round(2.5) is 2.
        public static float Round(float f) { return (float)Math.Round((double)f, MidpointRounding.ToEven); }
        public static float Abs(float f) { return Math.Abs(f); }

        public static float Min(float a, float b) { return a < b ? a : b; }
        public static float Max(float a, float b) { return a > b ? a : b; }
        public static int Min(int a, int b) { return a < b ? a : b; }
        public static int Max(int a, int b) { return a > b ? a : b; }

        public static float Clamp(float value, float min, float max)
        {
            if (value < min)
                return min;
            if (value > max)
                return max;
            return value;
        }

        public static float Clamp01(float value)
        {
            if (value < 0f)
                return 0f;
            if (value > 1f)
                return 1f;
            return value;
        }

        public static float Lerp(float a, float b, float t)
        {
            return (float)((double)a + ((double)b - a) * Clamp01(t));
        }

        public static float SmoothStep(float from, float to, float t)
        {
            t = Clamp01(t);
            t = (float)(-2.0 * t * t * t + 3.0 * t * t);
            return (float)((double)to * t + (double)from * (1.0 - t));
        }

        public static float Repeat(float t, float length)
        {
            return (float)((double)t - Floor((float)((double)t / length)) * (double)length);
        }
    }
}
