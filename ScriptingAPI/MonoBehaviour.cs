using System.Collections;

namespace ZorvaEngine
{
    // The base of script behaviours; the engine creates their instances and binds them.
    public partial class MonoBehaviour : Behaviour
    {
        // Runs the routine's first step at once; the rest follow as its yielded
        // values decide. Null when the routine has already finished.
        public Coroutine StartCoroutine(IEnumerator routine)
        {
            return StartCoroutine_Auto(routine);
        }

        public static void print(object message)
        {
            Debug.Log(message);
        }
    }
}
