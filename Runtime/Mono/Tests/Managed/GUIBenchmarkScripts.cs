// Scripts for the GUI benchmark: an empty OnGUI, and an empty static method
// for the bare calls it is measured against.
public class BenchGUI : ZorvaEngine.MonoBehaviour
{
    void OnGUI()
    {
    }

    public static void Empty()
    {
    }
}

// Ten untitled buttons (this host has no font) in a scroll area whose view needs both bars, and the same
// buttons in a clip group, for the container benchmark.
public class BenchScrollArea : ZorvaEngine.MonoBehaviour
{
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
    }
}

public class BenchClipGroup : ZorvaEngine.MonoBehaviour
{
    void OnGUI()
    {
        ZorvaEngine.GUI.skin.FindStyle("Button");
        ZorvaEngine.GUI.BeginClipGroup(new ZorvaEngine.Rect(0, 0, 200, 200));
        for (int i = 0; i < 10; ++i)
            ZorvaEngine.GUI.Button(new ZorvaEngine.Rect(10, 10 + 40 * i, 120, 30), "");
        ZorvaEngine.GUI.EndClipGroup();
    }
}
