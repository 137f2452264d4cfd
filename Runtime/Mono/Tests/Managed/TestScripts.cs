// Script classes for the script host's tests: method caches, calls by the
// script manager, required components.
using System;
using System.Collections;
using System.Globalization;
using ZorvaEngine;

public class UpdateWithParameter : MonoBehaviour
{
    void Update(int frames) { }
}

public class PlainStart : MonoBehaviour
{
    void Start() { }
    void Update() { }
}

public class DerivedStart : PlainStart
{
    void LateUpdate() { }
}

public class CoroutineStart : MonoBehaviour
{
    IEnumerator Start() { yield return null; }
}

public class CoroutineUpdate : MonoBehaviour
{
    IEnumerator Update() { yield return null; }
}

public class MessageReceiver : MonoBehaviour
{
    void OnCollisionEnter(object collision) { }
    void OnCollisionExit(int wrong) { }
    void OnApplicationPause(bool paused) { }
    void OnApplicationFocus(float wrong) { }
    void OnTriggerEnter(Component other) { }
    void OnTriggerStay(Collider other) { }
    void OnTriggerExit(Behaviour wrong) { }
    void OnApplicationQuit(int wrong) { }
    void OnBecameVisible(int first, int second) { }
    void OnLevelWasLoaded(int level) { }
    void OnJointBreak(float force) { }
}

public abstract class AbstractBehaviour : MonoBehaviour
{
    void Update() { }
}

public class NotAScript
{
    void Update() { }
}

public class DataObject : ScriptableObject
{
    public int value = 7;
}

namespace Game
{
    public class NamespacedBehaviour : MonoBehaviour
    {
        void Awake() { }
    }
}

[RequireComponent(typeof(Collider))]
public class NeedsCollider : MonoBehaviour
{
}

public class CallTarget : MonoBehaviour
{
    static string lastCall = "";

    public void TakeInt(int value) { lastCall = "int " + value; }
    public void TakeFloat(float value) { lastCall = "float " + value.ToString(CultureInfo.InvariantCulture); }
    public void TakeString(string value) { lastCall = "string " + value; }
    public void TakeComponent(Component value) { lastCall = "component"; }
    public void NoArgument() { lastCall = "none"; }
    public void Fail() { throw new InvalidOperationException("the script failed"); }
    public static int Twice(int value) { return value * 2; }
    public static float Half(float value) { return value / 2; }

    public static string Last() { return lastCall; }
    public static void Forget() { lastCall = ""; }
}
