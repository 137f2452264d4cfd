// Script behaviours for the behaviour and coroutine tests: each records what
// happens to it in CallLog, which the native test reads and clears.
using System;
using System.Collections;
using System.Collections.Generic;
using ZorvaEngine;
using ZorvaTests;

public static class CallLog
{
    static List<string> entries = new List<string>();

    public static void Add(string entry)
    {
        entries.Add(entry);
    }

    // Collects the managed heap and runs the finalisers it queued.
    public static void CollectGarbage()
    {
        GC.Collect();
        GC.WaitForPendingFinalizers();
    }

    public static string Take()
    {
        string text = string.Join(",", entries.ToArray());
        entries.Clear();
        return text;
    }

    public static int Count()
    {
        return entries.Count;
    }

    // Forgets the entries and the room they took, as at the start.
    public static void Reset()
    {
        entries = new List<string>();
    }
}

public class LifecycleProbe : MonoBehaviour
{
    public LifecycleProbe() { CallLog.Add(".ctor"); }
    void Awake() { CallLog.Add("Awake"); }
    void OnEnable() { CallLog.Add("OnEnable"); }
    void Start() { CallLog.Add("Start"); }
    void Update() { CallLog.Add("Update"); }
    void LateUpdate() { CallLog.Add("LateUpdate"); }
    void OnDisable() { CallLog.Add("OnDisable"); }
    void OnDestroy() { CallLog.Add("OnDestroy"); }
}

// Awake at once without OnEnable; Main before Start.
public class MainAndStart : MonoBehaviour
{
    void Awake() { CallLog.Add("Awake"); }
    void Main() { CallLog.Add("Main"); }
    void Start() { CallLog.Add("Start"); }
}

public class DestroysItselfInUpdate : MonoBehaviour
{
    void Update()
    {
        CallLog.Add("Destroyer.Update");
        BehaviourProbe.DestroyGameObjectNow(this);
        CallLog.Add("Destroyer after destroy");
    }
    void LateUpdate() { CallLog.Add("Destroyer.LateUpdate"); }
    void OnDisable() { CallLog.Add("Destroyer.OnDisable"); }
    void OnDestroy() { CallLog.Add("Destroyer.OnDestroy"); }
}

public class DestroysItselfInStart : MonoBehaviour
{
    void Start()
    {
        CallLog.Add("Early.Start");
        BehaviourProbe.DestroyGameObjectNow(this);
    }
    void Update() { CallLog.Add("Early.Update"); }
    void OnDestroy() { CallLog.Add("Early.OnDestroy"); }
}

public class StartCoroutineProbe : MonoBehaviour
{
    IEnumerator Start()
    {
        CallLog.Add("Start begins");
        yield return new WaitForSeconds(0);
        CallLog.Add("after WaitForSeconds(0)");
        yield return null;
        CallLog.Add("after null");
        yield return new WaitForEndOfFrame();
        CallLog.Add("after end of frame");
        yield return new WaitForFixedUpdate();
        CallLog.Add("after fixed update");
    }
    void Update() { CallLog.Add("Update"); }
    void FixedUpdate() { CallLog.Add("FixedUpdate"); }
}

public class CoroutineProbe : MonoBehaviour
{
    public Coroutine last;

    public void Run(string which)
    {
        switch (which)
        {
        case "immediate":
            last = StartCoroutine(Immediate());
            CallLog.Add(last == null ? "returned null" : "returned a coroutine");
            break;
        case "awaited twice":
            Coroutine inner = StartCoroutine(Counted("inner", 2));
            StartCoroutine(WaitFor(inner, "first waiter"));
            StartCoroutine(WaitFor(inner, "second waiter"));
            break;
        case "finished":
            StartCoroutine(YieldsAFinishedCoroutine());
            break;
        case "throws":
            StartCoroutine(Throws());
            break;
        case "stop all":
            StartCoroutine(Counted("a", 5));
            StartCoroutine(WaitFor(StartCoroutine(Counted("b", 5)), "waiter of b"));
            break;
        }
    }

    public void Stop()
    {
        StopAllCoroutines();
    }

    IEnumerator Immediate()
    {
        CallLog.Add("immediate ran");
        yield break;
    }

    IEnumerator Counted(string name, int steps)
    {
        for (int i = 0; i < steps; ++i)
        {
            CallLog.Add(name + " " + i);
            yield return null;
        }
        CallLog.Add(name + " done");
    }

    IEnumerator WaitFor(Coroutine other, string name)
    {
        yield return other;
        CallLog.Add(name + " resumed");
    }

    IEnumerator YieldsAFinishedCoroutine()
    {
        Coroutine shortOne = StartCoroutine(Counted("short", 1));
        yield return null;
        yield return null;
        CallLog.Add("yielding the finished one");
        yield return shortOne;
        CallLog.Add("went on at once");
    }

    IEnumerator Throws()
    {
        CallLog.Add("before throw");
        yield return null;
        throw new InvalidOperationException("the coroutine failed");
    }
}

public class MessageProbe : MonoBehaviour
{
    void OnApplicationPause(bool paused) { CallLog.Add("pause " + paused); }
    void OnLevelWasLoaded(int level) { CallLog.Add("level " + level); }
    void OnPreCull() { CallLog.Add("pre cull"); }
    IEnumerator OnBecameVisible()
    {
        CallLog.Add("visible");
        yield return null;
        CallLog.Add("visible next frame");
    }
    public void NoParameters() { CallLog.Add("no parameters"); }
}

public class SecondsProbe : MonoBehaviour
{
    IEnumerator Start()
    {
        CallLog.Add("waits 0.05 s");
        yield return new WaitForSeconds(0.05f);
        CallLog.Add("resumed");
    }
}

// A managed handle on an engine record, compared by the record's address.
public class Handle : TrackedReference
{
    public Handle(long pointer)
    {
        typeof(TrackedReference).GetField("m_Ptr", System.Reflection.BindingFlags.NonPublic |
                                                    System.Reflection.BindingFlags.Instance)
            .SetValue(this, new IntPtr(pointer));
    }

    public static string Compare()
    {
        Handle a = new Handle(64), b = new Handle(64), c = new Handle(128), empty = new Handle(0);
        Handle none = null;
        return (a == b) + " " + a.Equals(b) + " " + (a == c) + " " + (empty == none) + " " + (none == empty) + " " +
               (a == none) + " " + (a.GetHashCode() == 64);
    }
}

// Waits in a coroutine for a download it keeps, so that the test can tell
// when the download has ended after the coroutine was stopped.
public class DownloadProbe : MonoBehaviour
{
    public WWW download;

    public void Fetch(string url)
    {
        download = new WWW(url);
        StartCoroutine(WaitForDownload());
    }

    public bool IsDownloadDone()
    {
        return download.isDone;
    }

    public void Stop()
    {
        StopAllCoroutines();
    }

    public void Forget()
    {
        download.Dispose();
        download = null;
    }

    IEnumerator WaitForDownload()
    {
        CallLog.Add("waiting for the download");
        yield return download;
        CallLog.Add("download resumed");
    }
}
