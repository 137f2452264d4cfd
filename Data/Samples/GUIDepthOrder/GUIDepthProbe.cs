// Prints every GUI pass it sees with its label, the pass, the frame, the
// event and the two control IDs it allocates, and sets its GUI depth during
// layout.
using ZorvaEngine;

public class GUIDepthProbe : MonoBehaviour
{
    public string label;
    public int guiDepth;

    void OnGUI()
    {
        Event e = Event.current;
        if (e.type == EventType.Layout)
            GUI.depth = guiDepth;
        int passive = GUIUtility.AllocControlID(17, GUIFocusKind.Passive);
        int keyboard = GUIUtility.AllocControlID(GUIFocusKind.Keyboard);
        string pass = e.type == EventType.Layout ? "layout" : e.type == EventType.Repaint ? "repaint" : "input";
        ZorvaLogWriter.WriteStringToZorvaLog("gui " + pass + " " + label + " frame " + Time.frameCount + " " +
                                             e.rawType + " ids " + passive + " " + keyboard + "\n");
    }
}

// Passes a wrongly boxed layout option (an int where a float belongs) during
// the repaint: the invalid cast leaves OnGUI and the framing logs it.
public class GUIBadOptionProbe : MonoBehaviour
{
    void OnGUI()
    {
        if (Event.current.type != EventType.Repaint)
            return;
        GUILayoutItem item = new GUILayoutItem(0, 0, 0, 0, null);
        item.ApplyParams(new[] { new GUILayoutParam(GUILayoutParamKind.MinWidth, 5) });
        ZorvaLogWriter.WriteStringToZorvaLog("gui bad option accepted\n");
    }
}
