// Loops for the scripting benchmark: the same comparison through the engine's
// generated binding frame and through a bare internal call registered by hand.
using System.Runtime.CompilerServices;

namespace ZorvaTests
{
    public static class BenchmarkLoops
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool BareCompare(ZorvaEngine.Object a, ZorvaEngine.Object b);

        public static int EngineLoop(ZorvaEngine.Object a, ZorvaEngine.Object b, int count)
        {
            int equal = 0;
            for (int i = 0; i < count; i++)
                if (a == b)
                    equal++;
            return equal;
        }

        public static int BareLoop(ZorvaEngine.Object a, ZorvaEngine.Object b, int count)
        {
            int equal = 0;
            for (int i = 0; i < count; i++)
                if (BareCompare(a, b))
                    equal++;
            return equal;
        }
    }
}

// Script behaviours for the behaviour benchmark: an Update that counts, and
// coroutines that yield null for ever.
public class BenchUpdate : ZorvaEngine.MonoBehaviour
{
    public static int calls;

    void Update()
    {
        ++calls;
    }
}

public static class BenchCoroutines
{
    // Steps taken by all the loops, for the benchmark's check that each was stepped.
    public static int steps;

    public static System.Collections.IEnumerator Loop()
    {
        while (true)
        {
            steps++;
            yield return null;
        }
    }
}
