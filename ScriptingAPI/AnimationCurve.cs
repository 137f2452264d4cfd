using System;
using System.Runtime.InteropServices;

namespace ZorvaEngine
{
    // One key of a curve: time, value and the slopes on either side.
    public partial struct Keyframe
    {
        public Keyframe(float time, float value, float inTangent, float outTangent)
        {
            m_Time = time;
            m_Value = value;
            m_InTangent = inTangent;
            m_OutTangent = outTangent;
        }

        public float time
        {
            get { return m_Time; }
            set { m_Time = value; }
        }

        public float value
        {
            get { return m_Value; }
            set { m_Value = value; }
        }

        public float inTangent
        {
            get { return m_InTangent; }
            set { m_InTangent = value; }
        }

        public float outTangent
        {
            get { return m_OutTangent; }
            set { m_OutTangent = value; }
        }
    }

    // A keyframed curve owned by the script; the engine keeps its keys.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class AnimationCurve
    {
#pragma warning disable 649
        internal IntPtr m_Ptr;
#pragma warning restore 649

        public AnimationCurve(params Keyframe[] keys)
        {
            Init(keys);
        }

        public AnimationCurve()
        {
            Init(null);
        }

        ~AnimationCurve()
        {
            Cleanup();
        }

        public Keyframe[] keys
        {
            get { return GetKeys(); }
            set { SetKeys(value); }
        }

        public Keyframe this[int index]
        {
            get { return GetKey_Internal(index); }
        }

        public int AddKey(Keyframe key)
        {
            return AddKey_Internal(key);
        }

        private int AddKey_Internal(Keyframe key)
        {
            return INTERNAL_CALL_AddKey_Internal(this, ref key);
        }

        public int MoveKey(int index, Keyframe key)
        {
            return INTERNAL_CALL_MoveKey(this, index, ref key);
        }

        // Equal times divide by zero: the tangent becomes infinite or NaN, nothing throws.
        public static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd)
        {
            double tangent = ((double)valueEnd - valueStart) / ((double)timeEnd - timeStart);
            Keyframe[] keys = {
                new Keyframe(timeStart, valueStart, 0.0f, (float)tangent),
                new Keyframe(timeEnd, valueEnd, (float)tangent, 0.0f),
            };
            return new AnimationCurve(keys);
        }

        public static AnimationCurve EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd)
        {
            Keyframe[] keys = {
                new Keyframe(timeStart, valueStart, 0.0f, 0.0f),
                new Keyframe(timeEnd, valueEnd, 0.0f, 0.0f),
            };
            return new AnimationCurve(keys);
        }
    }
}
