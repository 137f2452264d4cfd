// A movable window with a button: its title area drags it, and the button
// logs its clicks.
using ZorvaEngine;

public class WindowProbe : MonoBehaviour
{
    public GUISkin skin;
    Rect windowRect = new Rect(100, 100, 200, 120);

    void OnGUI()
    {
        GUI.skin = skin;
        windowRect = GUI.WindowControl(1, windowRect, DrawContents, "");
    }

    void DrawContents(int id)
    {
        if (GUI.Button(new Rect(20, 40, 80, 30), "Press"))
            ZorvaLogWriter.WriteStringToZorvaLog("clicked Press\n");
        GUI.DragWindowArea();
    }
}
