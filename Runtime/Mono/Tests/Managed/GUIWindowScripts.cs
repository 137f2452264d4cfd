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
