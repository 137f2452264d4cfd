// Behaviours whose methods animation events call; each logs what it received.
using System;
using System.Collections;
using System.Reflection;
using ZorvaEngine;

public enum EventMode
{
    Off = 0,
    On = 7,
}

public class HalfString : MonoBehaviour
{
    void Half(string data) { CallLog.Add("string:" + data); }
}

public class HalfStringAgain : MonoBehaviour
{
    void Half(string data) { CallLog.Add("again:" + data); }
}

public class HalfTwoInts : MonoBehaviour
{
    void Half(int a, int b) { CallLog.Add("two ints"); }
}

public class HalfNone : MonoBehaviour
{
    void Half() { CallLog.Add("none"); }
}

public class HalfFloat : MonoBehaviour
{
    void Half(float value) { CallLog.Add("float:" + value.ToString(System.Globalization.CultureInfo.InvariantCulture)); }
}

public class HalfInt : MonoBehaviour
{
    void Half(int value) { CallLog.Add("int:" + value); }
}

public class HalfEnum : MonoBehaviour
{
    void Half(EventMode mode) { CallLog.Add("enum:" + mode); }
}

public class HalfObject : MonoBehaviour
{
    void Half(ZorvaEngine.Object target) { CallLog.Add("object:" + (target == null ? "null" : target.name)); }
}

public class HalfVector : MonoBehaviour
{
    void Half(Vector3 value) { CallLog.Add("vector"); }
}

public class HalfThrows : MonoBehaviour
{
    void Half() { throw new InvalidOperationException("event failed"); }
}

public class HalfRoutine : MonoBehaviour
{
    IEnumerator Half()
    {
        CallLog.Add("routine start");
        yield return null;
        CallLog.Add("routine resumed");
    }
}

public class HalfEvent : MonoBehaviour
{
    static AnimationEvent kept;
    static readonly FieldInfo record = typeof(AnimationEvent).GetField("m_Ptr", BindingFlags.NonPublic | BindingFlags.Instance);

    void Half(AnimationEvent e)
    {
        kept = e;
        CallLog.Add("event record:" + ((IntPtr)record.GetValue(e) != IntPtr.Zero));
    }

    public static string KeptRecord() { return ((IntPtr)record.GetValue(kept) != IntPtr.Zero).ToString(); }
}

public class HalfDestroysClip : MonoBehaviour
{
    // The test's native side destroys the event's clip at once, as no script call of this engine can.
    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
    static extern void DestroyTheClip();

    void Half(AnimationEvent e)
    {
        DestroyTheClip();
        CallLog.Add("clip destroyed");
    }
}
