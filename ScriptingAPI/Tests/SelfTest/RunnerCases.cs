// Cases of the runner itself: a coroutine case spans frames.
using System.Collections;
using ZorvaEngine;

namespace ZorvaSelfTest
{
    public static class RunnerCases
    {
        [Case]
        static IEnumerator CoroutineCasesSpanFrames()
        {
            int frame = Time.frameCount;
            yield return null;
            yield return null;
            Check.True(Time.frameCount >= frame + 2, "two frames passed");
        }
    }
}
