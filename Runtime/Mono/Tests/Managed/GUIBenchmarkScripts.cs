// Scripts for the GUI benchmark: an OnGUI that only counts its calls (the
// benchmark checks that every frame made them all), and an empty static method
// for the bare calls it is measured against.
public class BenchGUI : ZorvaEngine.MonoBehaviour
{
    public static int calls;

    void OnGUI()
    {
        ++calls;
    }

    public static void Empty()
    {
    }
}

// Ten untitled buttons (this host has no font) in a scroll area whose view needs both bars, and the same
// buttons in a clip group, for the container benchmark.
public class BenchScrollArea : ZorvaEngine.MonoBehaviour
{
    // OnGUI calls that reached their end, for the benchmark's check.
    public static int completed;
    ZorvaEngine.Vector2 scroll;
    void OnGUI()
    {
        // The bare skin of this host fills its style slots on its first lookup.
        ZorvaEngine.GUI.skin.FindStyle("Button");
        scroll = ZorvaEngine.GUI.BeginScrollArea(new ZorvaEngine.Rect(0, 0, 200, 200), scroll,
                                                 new ZorvaEngine.Rect(0, 0, 300, 400));
        for (int i = 0; i < 10; ++i)
            ZorvaEngine.GUI.Button(new ZorvaEngine.Rect(10, 10 + 40 * i, 120, 30), "");
        ZorvaEngine.GUI.EndScrollArea();
        completed++;
    }
}

public class BenchClipGroup : ZorvaEngine.MonoBehaviour
{
    public static int completed;

    void OnGUI()
    {
        ZorvaEngine.GUI.skin.FindStyle("Button");
        ZorvaEngine.GUI.BeginClipGroup(new ZorvaEngine.Rect(0, 0, 200, 200));
        for (int i = 0; i < 10; ++i)
            ZorvaEngine.GUI.Button(new ZorvaEngine.Rect(10, 10 + 40 * i, 120, 30), "");
        ZorvaEngine.GUI.EndClipGroup();
        completed++;
    }
}

// Fifteen controls a frame (five labels, five buttons, five toggles, each with
// text; buttons and toggles with a nine-sliced background), drawn with styles
// of their own over the texture and font the benchmark hands in.
public class BenchControls : ZorvaEngine.MonoBehaviour
{
    public static ZorvaEngine.Texture2D background;
    public static ZorvaEngine.Font font;
    static ZorvaEngine.GUIStyle s_Label, s_Button, s_Toggle;
    static bool s_On;

    static ZorvaEngine.GUIStyle NewStyle(bool withBackground, int alignment)
    {
        var style = new ZorvaEngine.GUIStyle();
        style.font = font;
        style.alignment = alignment;
        style.padding.left = style.padding.right = 4;
        style.padding.top = style.padding.bottom = 2;
        if (withBackground)
        {
            style.normal.background = background;
            style.border.left = style.border.right = style.border.top = style.border.bottom = 4;
        }
        style.normal.textColor = ZorvaEngine.Color.white;
        return style;
    }

    void OnGUI()
    {
        if (s_Label == null)
        {
            s_Label = NewStyle(false, 0);
            s_Button = NewStyle(true, 4);
            s_Toggle = NewStyle(true, 3);
        }
        for (int i = 0; i < 5; ++i)
        {
            float y = 10 + 40 * i;
            ZorvaEngine.GUI.Label(new ZorvaEngine.Rect(10, y, 80, 24), "Score", s_Label);
            ZorvaEngine.GUI.Button(new ZorvaEngine.Rect(100, y, 70, 30), "Go", s_Button);
            s_On = ZorvaEngine.GUI.Toggle(new ZorvaEngine.Rect(180, y, 70, 30), s_On, "Sound", s_Toggle);
        }
    }
}
