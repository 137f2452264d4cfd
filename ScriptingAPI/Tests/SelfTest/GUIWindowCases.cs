// GUI windows through the window passes, as the framing runs them around a
// behaviour's GUI code.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using ZorvaEngine;

namespace ZorvaSelfTest
{
    public static class GUIWindowCases
    {
        static List<string> Logged(Action action)
        {
            List<string> messages = new List<string>();
            Application.RegisterLogCallback((text, trace, type) => messages.Add(text));
            try
            {
                action();
            }
            finally
            {
                Application.RegisterLogCallback(null);
            }
            return messages;
        }

        static IDList FreshList()
        {
            IntPtr native = Marshal.AllocHGlobal(32);
            Marshal.Copy(new byte[32], 0, native, 32);
            return GUIHarness.ListOver(native);
        }

        // One event: the input window pass, the script's declarations, the drawing window pass.
        static void Pass(IDList ids, IDList windowIDs, Event evt, Action declare)
        {
            GUIHarness.Begin(evt, ids);
            try
            {
                GUIHarness.Call(typeof(GUI), null, "BeginWindows", evt, 0, windowIDs, 0);
                declare();
                GUIHarness.Call(typeof(GUI), null, "EndWindows", windowIDs);
            }
            finally
            {
                GUIHarness.End(ids);
            }
        }

        static Hashtable Windows()
        {
            object list = GUIHarness.Get(typeof(GUI), null, "s_DefaultWindowList");
            return (Hashtable)GUIHarness.Get(list.GetType(), list, "table");
        }

        static int FocusedWindow()
        {
            return (int)GUIHarness.Get(typeof(GUI), null, "focusedWindowID");
        }

        static Event Mouse(EventType type, float x, float y)
        {
            return GUIRangeHarness.Mouse(type, x, y);
        }

        [Case]
        static void WindowsLiveOnlyWhileDeclaredAndTheFrontOneTakesTheClick()
        {
            IDList ids = GUIHarness.NewIDList(), windowIDs = FreshList();
            GUIRangeHarness.ResetControls();
            var ran = new List<int>();
            GUIWindowCallback contents = id => ran.Add(id);
            Rect a = new Rect(0, 0, 100, 100), b = new Rect(50, 50, 100, 100);
            Action both = () =>
            {
                GUI.WindowControl(1, a, contents, "A");
                GUI.WindowControl(2, b, contents, "B");
            };
            Pass(ids, windowIDs, Mouse(EventType.Layout, 0, 0), both);
            Check.Equal(2, Windows().Count, "declared windows");
            ran.Sort();
            Check.Equal("1,2", string.Join(",", ran.ConvertAll(i => i.ToString()).ToArray()),
                        "the layout pass runs each window once");

            // A is in front (declared first); a click on the overlap goes to it.
            ran.Clear();
            Pass(ids, windowIDs, Mouse(EventType.MouseDown, 75, 75), both);
            Check.Equal(1, FocusedWindow(), "the click on the overlap focuses the front window");
            Check.Equal("1", string.Join(",", ran.ConvertAll(i => i.ToString()).ToArray()), "the window clicked runs");
            // A click on B alone brings it to the front; the overlap then belongs to B.
            Pass(ids, windowIDs, Mouse(EventType.MouseDown, 140, 140), both);
            Pass(ids, windowIDs, Mouse(EventType.MouseDown, 75, 75), both);
            Check.Equal(2, FocusedWindow(), "the overlap after B came to the front");
            Pass(ids, windowIDs, Mouse(EventType.MouseDown, 300, 300), both);
            Check.Equal(-1, FocusedWindow(), "a click outside clears the focus");

            // The repaint pass does nothing on input, then draws back to front.
            ran.Clear();
            Pass(ids, windowIDs, Mouse(EventType.Repaint, 75, 75), () =>
            {
                both();
                Check.Equal(0, ran.Count, "windows run before the script's repaint");
            });
            Check.Equal("1,2", string.Join(",", ran.ConvertAll(i => i.ToString()).ToArray()),
                        "the repaint runs the back window (A, behind B) first");

            // Raising an unknown window logs and changes no depth.
            List<string> messages = null;
            Pass(ids, windowIDs, Mouse(EventType.MouseMove, 0, 0), () =>
            {
                messages = Logged(() => GUI.RaiseWindow(99));
                both();
            });
            Check.Equal(1, messages.Count, "raising an unknown window logs");
            Pass(ids, windowIDs, Mouse(EventType.MouseDown, 75, 75), both);
            Check.Equal(2, FocusedWindow(), "the order after raising an unknown window");

            // A layout cycle without B drops it.
            Pass(ids, windowIDs, Mouse(EventType.Layout, 0, 0), () => GUI.WindowControl(1, a, contents, "A"));
            Check.Equal(1, Windows().Count, "windows after a cycle without B");
            Check.True(Windows()[2] == null, "B is gone");
            Pass(ids, windowIDs, Mouse(EventType.Layout, 0, 0), () => { });
            Check.Equal(0, Windows().Count, "windows after a cycle without any");
        }

        [Case]
        static void DraggingAWindowMovesItsRectangle()
        {
            IDList ids = GUIHarness.NewIDList(), windowIDs = FreshList();
            GUIRangeHarness.ResetControls();
            Rect declared = new Rect(20, 30, 120, 80);
            Rect placed = declared;
            GUIWindowCallback contents = id => GUI.DragWindowArea();
            Action declare = () => placed = GUI.WindowControl(5, declared, contents, "Drag me");
            Pass(ids, windowIDs, Mouse(EventType.Layout, 0, 0), declare);
            Pass(ids, windowIDs, Mouse(EventType.MouseDown, 40, 40), declare);
            Check.True(GUIUtility.hotControlID != 0, "the press in the window takes the mouse");
            Pass(ids, windowIDs, Mouse(EventType.MouseDrag, 50, 45), declare);
            Check.Equal(new Rect(30, 35, 120, 80), placed, "the declaration after the drag");
            Pass(ids, windowIDs, Mouse(EventType.MouseUp, 50, 45), declare);
            Check.Equal(0, GUIUtility.hotControlID, "the release lets go");
            Check.Equal(declared, placed, "an undragged declaration places the window anew");

            List<string> messages = null;
            Pass(ids, windowIDs, Mouse(EventType.MouseMove, 0, 0), () => messages = Logged(() => GUI.DragWindowArea()));
            Check.Equal(1, messages.Count, "dragging outside a window logs");
            Pass(ids, windowIDs, Mouse(EventType.Layout, 0, 0), () => { });
        }
    }
}
