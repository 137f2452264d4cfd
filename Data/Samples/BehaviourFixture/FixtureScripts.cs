// The behaviour fixture's scripts: each prints what happens to it, one line
// per call, through the engine's console.
using System.Collections;
using ZorvaEngine;

public static class Fixture
{
    public static void Print(string text)
    {
        ZorvaLogWriter.WriteStringToZorvaLog("script: " + text + "\n");
    }
}

public class LifecyclePrinter : MonoBehaviour
{
    public string label = "unset";
    int frame;

    public LifecyclePrinter() { Fixture.Print(".ctor"); }
    void Awake() { Fixture.Print("Awake " + label); }
    void OnEnable() { Fixture.Print("OnEnable"); }
    void Start()
    {
        Fixture.Print("Start");
        StartCoroutine(WaitZeroSeconds());
    }
    void Update()
    {
        ++frame;
        Fixture.Print("Update " + frame);
    }
    void LateUpdate() { Fixture.Print("LateUpdate " + frame); }
    void OnDisable() { Fixture.Print("OnDisable"); }
    void OnDestroy() { Fixture.Print("OnDestroy"); }

    IEnumerator WaitZeroSeconds()
    {
        Fixture.Print("WaitForSeconds(0) in frame " + (frame + 1));
        yield return new WaitForSeconds(0);
        Fixture.Print("resumed in frame " + frame);
    }
}

public class CoroutineStartPrinter : MonoBehaviour
{
    IEnumerator Start()
    {
        Fixture.Print("Start as a coroutine");
        yield return null;
        Fixture.Print("Start resumed");
    }
}
