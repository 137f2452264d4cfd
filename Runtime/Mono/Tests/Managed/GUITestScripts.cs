// Two overlapping GUI windows drawn with a given style, for the window pass
// tests: A at (0, 0) declared first (in front), B at (50, 50) behind it.
public static class GUIWindowPair
{
    static string s_Ran = "";

    // The windows whose contents ran since the last call, in order.
    public static string TakeRan()
    {
        string ran = s_Ran;
        s_Ran = "";
        return ran;
    }

    public static void Declare(ZorvaEngine.GUIStyle style)
    {
        ZorvaEngine.GUI.WindowControl(1, new ZorvaEngine.Rect(0, 0, 100, 100), Contents, "A", style);
        ZorvaEngine.GUI.WindowControl(2, new ZorvaEngine.Rect(50, 50, 100, 100), Contents, "B", style);
    }

    static void Contents(int id)
    {
        s_Ran += id;
    }
}

// A behaviour whose OnGUI counts its calls and then returns, throws, leaves
// the GUI through ExitGUI, logs or keeps its stack trace, as the test sets.
public class GUIFramingProbe : ZorvaEngine.MonoBehaviour
{
    public static int calls;
    public static int mode;
    public static string trace = "";

    void OnGUI()
    {
        ++calls;
        if (mode == 1)
            throw new System.InvalidOperationException("thrown by OnGUI");
        if (mode == 2)
            ZorvaEngine.GUIUtility.ExitGUI();
        if (mode == 3)
            ZorvaEngine.Debug.Log("logged by OnGUI");
        if (mode == 4)
            trace = ZorvaEngine.StackTraceUtility.ExtractStackTrace();
        if (mode == 5)
            ZorvaEngine.GUIClip.Push(new ZorvaEngine.Rect(0, 0, 10, 10));
    }

    public static int TakeCalls()
    {
        int taken = calls;
        calls = 0;
        return taken;
    }

    public static void SetMode(int value)
    {
        mode = value;
    }
}
