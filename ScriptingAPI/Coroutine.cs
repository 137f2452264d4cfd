using System;
using System.Runtime.InteropServices;

namespace ZorvaEngine
{
    // The base of the values a coroutine yields to tell the engine when to go on.
    [StructLayout(LayoutKind.Sequential)]
    public class YieldInstruction
    {
        public YieldInstruction()
        {
        }
    }

    // Goes on after the given seconds of game time, at the earliest in the next frame.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class WaitForSeconds : YieldInstruction
    {
        internal float m_Seconds;

        public WaitForSeconds(float seconds)
        {
            m_Seconds = seconds;
        }
    }

    // Goes on at the next fixed step.
    public sealed class WaitForFixedUpdate : YieldInstruction
    {
    }

    // Goes on at the end of this frame.
    public sealed class WaitForEndOfFrame : YieldInstruction
    {
    }

    // A running coroutine; yielding it waits until it has finished. It holds
    // the engine's record, released when the object is collected.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class Coroutine : YieldInstruction
    {
#pragma warning disable 649
        internal IntPtr m_Ptr;
#pragma warning restore 649

        private Coroutine()
        {
        }

        ~Coroutine()
        {
            ReleaseCoroutine();
        }
    }

    // The base of managed handles on engine records that are not engine
    // objects; two handles are equal when they hold the same record.
    [StructLayout(LayoutKind.Sequential)]
    public class TrackedReference
    {
#pragma warning disable 649
        internal IntPtr m_Ptr;
#pragma warning restore 649

        protected TrackedReference()
        {
        }

        public static bool operator ==(TrackedReference x, TrackedReference y)
        {
            object left = x;
            object right = y;
            if (left == null && right == null)
                return true;
            IntPtr leftPointer = left == null ? IntPtr.Zero : x.m_Ptr;
            IntPtr rightPointer = right == null ? IntPtr.Zero : y.m_Ptr;
            return leftPointer == rightPointer;
        }

        public static bool operator !=(TrackedReference x, TrackedReference y)
        {
            return !(x == y);
        }

        public override bool Equals(object o)
        {
            return (o as TrackedReference) == this;
        }

        public override int GetHashCode()
        {
            return unchecked((int)m_Ptr.ToInt64());
        }
    }

    // The wall clock as scripts see it.
    public static class SystemClock
    {
        public static DateTime now
        {
            get { return DateTime.Now; }
        }
    }
}
