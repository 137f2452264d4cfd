using System;

namespace ZorvaEngine
{
    // The local date-time the engine's timed behaviours read (control repeats).
    // Tests may pin it so that waits pass without sleeping.
    internal static class EngineClock
    {
        static bool s_Pinned;
        static DateTime s_PinnedNow;

        internal static DateTime now
        {
            get { return s_Pinned ? s_PinnedNow : DateTime.Now; }
        }

        // Pins the clock at t; later reads answer t until it is moved or released.
        internal static void Pin(DateTime t)
        {
            s_Pinned = true;
            s_PinnedNow = t;
        }

        internal static void Advance(TimeSpan span)
        {
            s_PinnedNow += span;
        }

        internal static void Release()
        {
            s_Pinned = false;
        }
    }
}
