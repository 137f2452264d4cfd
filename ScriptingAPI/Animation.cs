using System;
using System.Collections;
using System.Runtime.InteropServices;

namespace ZorvaEngine
{
    // How an animation state's time behaves at the ends of its clip.
    public enum WrapMode
    {
        Default = 0,
        Once = 1,
        Loop = 2,
        PingPong = 4,
        ClampForever = 8,
    }

    // Which states give way when one is played.
    public enum PlayMode
    {
        StopSameLayer = 0,
        StopAll = 4,
    }

    // The animation component; enumerating it gives its states.
    public partial class Animation : IEnumerable
    {
        public AnimationState this[string name]
        {
            get { return GetState(name); }
        }

        public bool Play(string animation)
        {
            return Play(animation, PlayMode.StopSameLayer);
        }

        public void CrossFade(string animation, float fadeLength)
        {
            CrossFade(animation, fadeLength, PlayMode.StopSameLayer);
        }

        public void Rewind(string name)
        {
            Internal_RewindByName(name);
        }

        public IEnumerator GetEnumerator()
        {
            return new Enumerator(this);
        }

        // Walks the states by index, so states added meanwhile are seen.
        private sealed class Enumerator : IEnumerator
        {
            readonly Animation m_Outer;
            int m_CurrentIndex = -1;

            internal Enumerator(Animation outer)
            {
                m_Outer = outer;
            }

            public object Current
            {
                get { return m_Outer.GetStateAtIndex(m_CurrentIndex); }
            }

            public bool MoveNext()
            {
                int count = m_Outer.GetStateCount();
                m_CurrentIndex++;
                return m_CurrentIndex < count;
            }

            public void Reset()
            {
                m_CurrentIndex = -1;
            }
        }
    }

    // One clip's playback inside an animation. The engine's state keeps this
    // object alive and hands out the same one while it lives.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class AnimationState : TrackedReference
    {
    }

    // An event record of a clip; the engine's record goes with it.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class AnimationEvent
    {
#pragma warning disable 649
        internal IntPtr m_Ptr;
#pragma warning restore 649

        ~AnimationEvent()
        {
            if (m_Ptr != IntPtr.Zero)
                Destroy();
        }
    }
}
