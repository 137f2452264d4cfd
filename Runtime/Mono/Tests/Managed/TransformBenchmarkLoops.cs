// Loops for the Transform binding benchmark: the same position read-modify-write
// through Transform.position and through bare internal calls registered by hand
// that reach the native transform directly.
using System;
using System.Runtime.CompilerServices;
using ZorvaEngine;

namespace ZorvaTests
{
    public static class TransformBenchmarkLoops
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void BareGetPosition(IntPtr transform, out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void BareSetPosition(IntPtr transform, ref Vector3 value);

        public static float EngineLoop(Transform transform, IntPtr native, int count)
        {
            for (int i = 0; i < count; i++)
            {
                Vector3 p = transform.position;
                p.x = i;
                transform.position = p;
            }
            return transform.position.x;
        }

        public static float BareLoop(Transform transform, IntPtr native, int count)
        {
            Vector3 p;
            for (int i = 0; i < count; i++)
            {
                BareGetPosition(native, out p);
                p.x = i;
                BareSetPosition(native, ref p);
            }
            BareGetPosition(native, out p);
            return p.x;
        }
    }
}
