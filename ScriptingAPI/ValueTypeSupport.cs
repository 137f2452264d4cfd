using System.Runtime.InteropServices;

namespace ZorvaEngine
{
    // Reads a float's IEEE bit pattern without unsafe code, so hashes mix the
    // raw bits (signed zero and NaN payloads included).
    [StructLayout(LayoutKind.Explicit)]
    internal struct FloatBits
    {
        [FieldOffset(0)] private float m_Float;
        [FieldOffset(0)] private int m_Int;

        public static int Of(float value)
        {
            FloatBits bits = new FloatBits();
            bits.m_Float = value;
            return bits.m_Int;
        }
    }
}
