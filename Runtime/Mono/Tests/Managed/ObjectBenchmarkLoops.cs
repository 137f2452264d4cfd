// Loops for the GetComponent benchmark: the search by type through the
// engine's binding, and the same search through a bare internal call
// registered by hand. Each answers how many searches found a component.
using System;
using System.Runtime.CompilerServices;
using ZorvaEngine;

namespace ZorvaTests
{
    public static class ObjectBenchmarkLoops
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Component BareGetComponent(GameObject gameObject, Type type);

        public static int EngineLoop(GameObject gameObject, Type type, int count)
        {
            int found = 0;
            for (int i = 0; i < count; i++)
                if ((object)gameObject.GetComponent(type) != null)
                    found++;
            return found;
        }

        public static int BareLoop(GameObject gameObject, Type type, int count)
        {
            int found = 0;
            for (int i = 0; i < count; i++)
                if ((object)BareGetComponent(gameObject, type) != null)
                    found++;
            return found;
        }
    }
}
