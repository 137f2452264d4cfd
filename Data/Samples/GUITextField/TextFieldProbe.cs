// Two text fields, a masked field and two reference labels drawn with the
// text-field style. Every repaint logs one line: the frame, what each field
// returned, whether it set GUI.changed, and which field owns the keyboard
// with the keyboard's text.
using System.Reflection;
using ZorvaEngine;

public class TextFieldProbe : MonoBehaviour
{
    static readonly Rect s_FieldA = new Rect(20, 20, 200, 30);
    static readonly Rect s_FieldB = new Rect(20, 60, 200, 30);
    static readonly Rect s_Masked = new Rect(20, 100, 200, 30);

    string a = "abc";
    string b = "xyz";
    int frame;

    void Update()
    {
        ++frame;
    }

    static string Flag(bool on)
    {
        return on ? "1" : "0";
    }

    // The field that opened the keyboard last, by its rectangle, and the text of its open keyboard.
    static string Owner()
    {
        var property = typeof(GUI).GetProperty("keyboardOwnerID", BindingFlags.Static | BindingFlags.NonPublic);
        int id = (int)property.GetValue(null, null);
        var state = GUIUtility.PeekStateObject(typeof(GUITextFieldState), id) as GUITextFieldState;
        if (id == -1 || state == null)
            return "none";
        string name = state.fieldRect.y == s_FieldA.y ? "A" : state.fieldRect.y == s_FieldB.y ? "B" : "M";
        return name + " keyboard=" + (state.onScreenKeyboard != null ? "'" + state.onScreenKeyboard.text + "'" : "none");
    }

    void OnGUI()
    {
        a = GUI.TextFieldControl(s_FieldA, a);
        bool changedA = GUI.changed;
        GUI.changed = false;
        b = GUI.TextFieldControl(s_FieldB, b);
        bool changedB = GUI.changed;
        GUI.changed = false;
        // The password passed in stays "abc", so the typed one shows only when it is answered.
        string m = GUI.MaskedFieldControl(s_Masked, "abc", '*');
        bool changedM = GUI.changed;
        GUIStyle style = GUI.skin.textFieldStyle;
        GUI.Label(new Rect(20, 140, 200, 30), "***", style);
        GUI.Label(new Rect(20, 180, 200, 30), "abc", style);
        if (Event.current.type == EventType.Repaint)
            ZorvaLogWriter.WriteStringToZorvaLog("repaint " + frame + " A='" + a + "' " + Flag(changedA) + " B='" + b +
                                                 "' " + Flag(changedB) + " M='" + m + "' " + Flag(changedM) +
                                                 " owner=" + Owner() + "\n");
    }
}
