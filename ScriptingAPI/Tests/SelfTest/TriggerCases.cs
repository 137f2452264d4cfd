// Trigger messages in the player: the scene holds a static trigger box at the
// origin and a falling body with a box collider above it, each with a script
// that logs what reaches it as "<game object>:<message>:<other game object>".
using System.Collections;
using System.Collections.Generic;
using ZorvaEngine;

namespace ZorvaSelfTest
{
    public class TriggerCasesListener : MonoBehaviour
    {
        public static List<string> log = new List<string>();
        public static bool markerDestroyedInside;
        public static GameObject marker;

        public static float bodyHeight = 99f;

        void Update()
        {
            if (gameObject.name == "FallingBody")
                bodyHeight = transform.position.y;
        }

        void OnTriggerEnter(Collider other)
        {
            log.Add(gameObject.name + ":Enter:" + other.gameObject.name);
            // Deferred destruction works inside the message.
            if (gameObject.name == "TriggerBox")
            {
                marker = new GameObject("TriggerMarker");
                Object.Destroy(marker);
                markerDestroyedInside = marker != null;
            }
        }

        void OnTriggerStay(Collider other)
        {
            log.Add(gameObject.name + ":Stay:" + other.gameObject.name);
        }

        void OnTriggerExit(Collider other)
        {
            log.Add(gameObject.name + ":Exit:" + other.gameObject.name);
        }
    }

    public static class TriggerCases
    {
        static int IndexOf(List<string> log, string entry)
        {
            return log.IndexOf(entry);
        }

        [Case]
        static IEnumerator ABodyFallingThroughATriggerEntersStaysAndLeaves()
        {
            List<string> log = TriggerCasesListener.log;
            for (int frame = 0; frame < 300 && IndexOf(log, "FallingBody:Exit:TriggerBox") < 0; ++frame)
                yield return null;
            int triggerEnter = IndexOf(log, "TriggerBox:Enter:FallingBody");
            int bodyEnter = IndexOf(log, "FallingBody:Enter:TriggerBox");
            int triggerStay = IndexOf(log, "TriggerBox:Stay:FallingBody");
            int bodyStay = IndexOf(log, "FallingBody:Stay:TriggerBox");
            int triggerExit = IndexOf(log, "TriggerBox:Exit:FallingBody");
            int bodyExit = IndexOf(log, "FallingBody:Exit:TriggerBox");
            Check.True(triggerEnter == 0, "the trigger's object hears of the entry first (body at " + TriggerCasesListener.bodyHeight + "): " + string.Join(",", log.ToArray()));
            Check.Equal(1, bodyEnter, "then the body's object");
            Check.True(triggerStay > bodyEnter && bodyStay > triggerStay, "both stay while inside");
            Check.True(triggerExit > bodyStay && bodyExit == triggerExit + 1, "both hear it leave, the trigger first");
            Check.Equal(log.Count - 1, bodyExit, "nothing after the exit");
            Check.True(TriggerCasesListener.markerDestroyedInside, "Destroy waits until the messages are over");
            yield return null;
            Check.True(TriggerCasesListener.marker == null, "then the marker is gone");
        }
    }
}
