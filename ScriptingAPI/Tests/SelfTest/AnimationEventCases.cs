// Cases of clip events calling script behaviours, on objects of the self-test
// scene that play looping clips from the start: "EventTarget" (events at
// 0.05 s into an AnimationEvent, an enum and an enumerator method), "Doomed"
// (an event that destroys its own game object) and "Witness" (animated after
// Doomed in the same pass).
using System;
using System.Collections;
using System.Reflection;
using ZorvaEngine;

namespace ZorvaSelfTest
{
    public enum EventMode
    {
        Off = 0,
        On = 7,
    }

    public class EventRecorder : MonoBehaviour
    {
        public static bool pointerDuringCall;
        public static AnimationEvent kept;
        public static int mode = -1;
        public static bool spawnStarted;
        public static bool spawnResumed;

        internal static IntPtr Pointer(AnimationEvent e)
        {
            FieldInfo field = typeof(AnimationEvent).GetField("m_Ptr", BindingFlags.Instance | BindingFlags.NonPublic);
            return (IntPtr)field.GetValue(e);
        }

        void Received(AnimationEvent e)
        {
            if (kept != null)
                return;
            pointerDuringCall = e != null && Pointer(e) != IntPtr.Zero;
            kept = e;
        }

        void Mode(EventMode value)
        {
            mode = (int)value;
        }

        IEnumerator Spawn()
        {
            spawnStarted = true;
            yield return null;
            spawnResumed = true;
        }
    }

    public class DestroyOnEvent : MonoBehaviour
    {
        public static int destroyedAtFrame = -1;

        void End()
        {
            destroyedAtFrame = Time.frameCount;
            ZorvaEngine.Object.Destroy(gameObject);
        }
    }

    // The witness's x after every frame's update, by frame.
    public class WitnessProbe : MonoBehaviour
    {
        public static readonly float[] xByFrame = new float[1000];

        void LateUpdate()
        {
            int frame = Time.frameCount;
            if (frame >= 0 && frame < xByFrame.Length)
                xByFrame[frame] = transform.localPosition.x;
        }
    }

    public static class AnimationEventCases
    {
        [Case]
        static IEnumerator AnEventObjectReachesItsRecordOnlyDuringTheCall()
        {
            for (int wait = 0; wait < 30 && !(EventRecorder.kept != null); wait++)
                yield return null;
            Check.True(EventRecorder.kept != null, "the AnimationEvent method was called");
            Check.True(EventRecorder.pointerDuringCall, "the object points at the record during the call");
            Check.Equal(IntPtr.Zero, EventRecorder.Pointer(EventRecorder.kept), "a kept reference reaches nothing");
        }

        [Case]
        static IEnumerator AnEnumParameterGetsTheIntParameter()
        {
            for (int wait = 0; wait < 30 && !(EventRecorder.mode != -1); wait++)
                yield return null;
            Check.True(EventRecorder.mode != -1, "the enum method was called");
            Check.Equal(7, EventRecorder.mode, "intParameter");
        }

        [Case]
        static IEnumerator AnEnumeratorEventRunsAsACoroutine()
        {
            for (int wait = 0; wait < 30 && !(EventRecorder.spawnStarted); wait++)
                yield return null;
            Check.True(EventRecorder.spawnStarted, "the enumerator method was called");
            for (int wait = 0; wait < 30 && !(EventRecorder.spawnResumed); wait++)
                yield return null;
            Check.True(EventRecorder.spawnResumed, "the enumerator went on in a later frame");
        }

        [Case]
        static IEnumerator DestroyInAnEventLeavesTheRestOfThePassUpdated()
        {
            for (int wait = 0; wait < 30 && !(DestroyOnEvent.destroyedAtFrame != -1); wait++)
                yield return null;
            Check.True(DestroyOnEvent.destroyedAtFrame != -1, "the destroying event fired");
            yield return null;
            Check.True(GameObject.Find("Doomed") == null, "the doomed object is gone");
            int frame = DestroyOnEvent.destroyedAtFrame;
            Check.True(frame > 0, "a frame after the first");
            Check.True(WitnessProbe.xByFrame[frame] > WitnessProbe.xByFrame[frame - 1],
                       "the witness moved in the frame of the destruction: " + WitnessProbe.xByFrame[frame - 1] +
                       " then " + WitnessProbe.xByFrame[frame]);
        }
    }
}
