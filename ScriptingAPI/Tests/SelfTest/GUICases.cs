// The immediate-mode GUI's managed side: events, control IDs, focus, Tab
// order and layout. Passes are framed here as the engine frames them, with
// the framing's own entry points, over a control-ID list of native memory.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.InteropServices;
using ZorvaEngine;

namespace ZorvaSelfTest
{
    static class GUIHarness
    {
        const BindingFlags Any = BindingFlags.Static | BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic;
        static IntPtr s_NativeList;

        internal static object Call(Type type, object target, string name, params object[] args)
        {
            foreach (MethodInfo method in type.GetMethods(Any))
            {
                if (method.Name != name || method.GetParameters().Length != args.Length)
                    continue;
                try
                {
                    return method.Invoke(target, args);
                }
                catch (TargetInvocationException e)
                {
                    System.Runtime.ExceptionServices.ExceptionDispatchInfo.Capture(e.InnerException).Throw();
                }
            }
            throw new CheckFailed("no method " + type.Name + "." + name + " with " + args.Length + " arguments");
        }

        internal static object Get(Type type, object target, string name)
        {
            FieldInfo field = type.GetField(name, Any);
            if (field != null)
                return field.GetValue(target);
            return type.GetProperty(name, Any).GetValue(target, null);
        }

        // An ID list over an empty native list (kept for the run, as a behaviour's is).
        internal static IDList NewIDList()
        {
            if (s_NativeList == IntPtr.Zero)
            {
                s_NativeList = Marshal.AllocHGlobal(32);
                Marshal.Copy(new byte[32], 0, s_NativeList, 32);
            }
            return ListOver(s_NativeList);
        }

        internal static IDList ListOver(IntPtr native)
        {
            ConstructorInfo constructor = typeof(IDList).GetConstructor(Any, null, new[] { typeof(IntPtr) }, null);
            return (IDList)constructor.Invoke(new object[] { native });
        }

        internal static Event NewEvent(EventType type)
        {
            Event evt = new Event();
            evt.type = type;
            return evt;
        }

        internal static void Begin(Event evt, IDList ids)
        {
            Call(typeof(GUIUtility), null, "BeginGUI", evt, 0, 4242, 0, ids);
        }

        internal static void End(IDList ids)
        {
            Call(typeof(GUIUtility), null, "EndGUI", 0, 0, ids);
        }

        internal static int Next(IDList ids, int hint, GUIFocusKind focus)
        {
            return (int)Call(typeof(IDList), ids, "NextControlID", hint, focus, (Rect)Get(typeof(GUIUtility), null, "noRect"));
        }

        internal static void SetKeyboardControl(int id)
        {
            Call(typeof(GUIUtility), null, "Internal_SetKeyboardControl", id);
        }

        internal static int FocusableCount(IDList ids)
        {
            return ((ArrayList)Get(typeof(IDList), ids, "focusables")).Count;
        }
    }

    public static class GUIEventCases
    {
        [Case]
        static void KeyboardEventParsesKeyNames()
        {
            // key, modifiers, key code, character
            object[][] cases = {
                new object[] { "", 0, 0, 0 },
                new object[] { null, 0, 0, 0 },
                new object[] { "#a", 1, 97, 0 },
                new object[] { "a", 0, 97, 'a' },
                new object[] { "A", 0, 97, 'a' },
                new object[] { "#^&%a", 15, 97, 0 },
                new object[] { "%&^#a", 15, 97, 0 },
                new object[] { "&%#^A", 15, 97, 0 },
                new object[] { "tab", 0, 9, 0 },
                new object[] { "#tab", 1, 9, 0 },
                new object[] { "up", 64, 273, 0 },
                new object[] { "f12", 64, 293, 0 },
                new object[] { "[5]", 0, 261, '5' },
                new object[] { "[enter]", 0, 271, 10 },
                new object[] { "return", 0, 13, 10 },
                new object[] { "space", 0, 32, ' ' },
                new object[] { "Escape", 0, 27, 0 },
            };
            foreach (object[] c in cases)
            {
                Event evt = Event.KeyboardEvent((string)c[0]);
                string what = "\"" + c[0] + "\"";
                Check.Equal(EventType.KeyDown, evt.type, what + " type");
                Check.Equal((int)c[1], evt.modifiers, what + " modifiers");
                Check.Equal((int)c[2], (int)evt.keyCode, what + " key code");
                Check.Equal(Convert.ToInt32(c[3]), (int)evt.character, what + " character");
            }
            Check.Equal(49, (int)GUIHarness.Get(typeof(Event), null, "KeyNameCount"), "key names");
        }

        [Case]
        static void UnknownKeyNameLogsAndGivesKeyZero()
        {
            List<string> messages = new List<string>();
            Application.RegisterLogCallback((text, trace, type) => messages.Add(text));
            Event evt;
            try
            {
                evt = Event.KeyboardEvent("a#");
            }
            finally
            {
                Application.RegisterLogCallback(null);
            }
            Check.Equal(0, (int)evt.keyCode, "key code");
            Check.Equal(0, (int)evt.character, "character");
            Check.True(messages.Exists(m => m.Contains("a#")), "the error names the text");
        }

        [Case]
        static void EqualEventsHashAlike()
        {
            Event down = GUIHarness.NewEvent(EventType.MouseDown);
            Event sameDown = GUIHarness.NewEvent(EventType.MouseDown);
            Event up = GUIHarness.NewEvent(EventType.MouseUp);
            Event keyA = Event.KeyboardEvent("#a");
            Event otherKeyA = Event.KeyboardEvent("#A");
            Event keyB = Event.KeyboardEvent("#b");
            Check.True(down.Equals(sameDown), "two mouse downs at one point");
            Check.Equal(down.GetHashCode(), sameDown.GetHashCode(), "their hashes");
            Check.True(!down.Equals(up), "mouse down and mouse up at one point");
            Check.True(keyA.Equals(otherKeyA), "a key and its capital");
            Check.Equal(keyA.GetHashCode(), otherKeyA.GetHashCode(), "the keys' hashes");
            Check.True(!keyA.Equals(keyB), "different keys");
            Check.True(!keyA.Equals(Event.KeyboardEvent("a")), "different modifiers");
            Check.True(!down.Equals(null) && !down.Equals("MouseDown"), "null and another class");
            Dictionary<Event, string> bindings = new Dictionary<Event, string>();
            bindings[Event.KeyboardEvent("up")] = "up";
            Check.Equal("up", bindings[Event.KeyboardEvent("UP")], "a key event as a dictionary key");
        }

        [Case]
        static void DisabledGUIShowsOnlyTheEnginesPasses()
        {
            Event evt = new Event();
            Event other = GUIHarness.NewEvent(EventType.MouseDown);
            Event.current = evt;
            GUI.enabled = false;
            try
            {
                for (int t = 0; t <= (int)EventType.Used; ++t)
                {
                    evt.type = (EventType)t;
                    bool passes = t == (int)EventType.Repaint || t == (int)EventType.Layout || t == (int)EventType.Used;
                    Check.Equal(passes ? (EventType)t : EventType.Ignore, evt.type, "filtered " + (EventType)t);
                    Check.Equal((EventType)t, evt.rawType, "raw " + (EventType)t);
                }
                Check.Equal(EventType.MouseDown, other.type, "an event that is not current");

                // With a hot control the engine's passes reach every control.
                GUIUtility.hotControlID = 5;
                object[][] cases = {
                    new object[] { EventType.Repaint, 5, EventType.Repaint },
                    new object[] { EventType.Layout, 9, EventType.Layout },
                    new object[] { EventType.MouseDown, 5, EventType.Ignore },
                    new object[] { EventType.KeyDown, 5, EventType.Ignore },
                };
                foreach (object[] c in cases)
                {
                    evt.type = (EventType)c[0];
                    Check.Equal((EventType)c[2], evt.GetTypeForControl((int)c[1]), "control " + c[1] + " sees " + c[0]);
                }
            }
            finally
            {
                GUIUtility.hotControlID = 0;
                GUI.enabled = true;
                Event.current = null;
            }
        }
    }

    public static class GUIControlIDCases
    {
        [Case]
        static void UsedEventGivesNoIDAndKeepsThePendingName()
        {
            IDList ids = GUIHarness.NewIDList();
            Event evt = GUIHarness.NewEvent(EventType.Repaint);
            GUIHarness.Begin(evt, ids);
            try
            {
                int first = GUIUtility.AllocControlID(7, GUIFocusKind.Passive);
                int second = GUIUtility.AllocControlID(7, GUIFocusKind.Passive);
                Check.True(first > 0 && second != first, "the same hint gives a new ID each time");
                GUIUtility.NameNextControl("named");
                evt.Use();
                Check.Equal(-1, GUIUtility.AllocControlID(GUIFocusKind.Keyboard), "an ID during a used event");
                evt.type = EventType.Repaint;
                int named = GUIUtility.AllocControlID(GUIFocusKind.Keyboard);
                Check.True(named > 0, "an ID once the event is not used");
                GUIUtility.keyboardControl = named;
                Check.Equal("named", GUIUtility.GetFocusedControlName(), "the pending name went to the next control");

                GUIHarness.Call(typeof(IDList), ids, "ResetIDs", false);
                Check.Equal(first, GUIUtility.AllocControlID(7, GUIFocusKind.Passive), "first ID again after a reset");
                Check.Equal(second, GUIUtility.AllocControlID(7, GUIFocusKind.Passive), "second ID again after a reset");
            }
            finally
            {
                GUIUtility.keyboardControl = 0;
                GUIHarness.End(ids);
            }
            Check.True(Event.current == null, "the framing's end clears the current event");
            Check.Throws<ArgumentException>(() => GUIHarness.Call(typeof(GUIUtility), null, "RequireOnGUI"), null,
                                            "a control outside OnGUI");
        }

        [Case]
        static void ContentHintIsThirtySevenTimesTheStringHash()
        {
            // text, hint (h = 31h + c over the UTF-16 units, times 37, 32-bit wrap-around)
            object[][] cases = {
                new object[] { null, 0 },
                new object[] { "", 0 },
                new object[] { "a", 37 * 97 },
                new object[] { "ab", 37 * (31 * 97 + 98) },
                new object[] { "\u00e9t\u00e9", unchecked(37 * ((31 * (31 * 0xe9 + 't')) + 0xe9)) },
                new object[] { "overflowing text", Wrapped("overflowing text") },
            };
            foreach (object[] c in cases)
                Check.Equal((int)c[1], (int)GUIHarness.Get(typeof(GUIContentItem), new GUIContentItem((string)c[0]), "hash"),
                            "hint of \"" + c[0] + "\"");
        }

        static int Wrapped(string text)
        {
            long h = 0;
            foreach (char ch in text)
                h = (31 * h + ch) & 0xffffffffL;
            return unchecked((int)(uint)((37 * h) & 0xffffffffL));
        }

        [Case]
        static void StateObjectsAreReplacedByAnotherType()
        {
            object list = GUIUtility.ObtainStateObject(typeof(ArrayList), 90001);
            Check.True(list == GUIUtility.ObtainStateObject(typeof(ArrayList), 90001), "the same type gives the same object");
            Check.True(GUIUtility.PeekStateObject(typeof(IList), 90001) == list, "peek by a base type");
            object table = GUIUtility.ObtainStateObject(typeof(Hashtable), 90001);
            Check.True(table is Hashtable, "another type replaces it");
            Check.True(GUIUtility.PeekStateObject(typeof(ArrayList), 90001) == null, "peek of the old type");
            Check.True(GUIUtility.PeekStateObject(typeof(ArrayList), 90002) == null, "peek never creates");
        }

        [Case]
        static void ExitExceptionEndsThePassQuietly()
        {
            // exception, recognised
            object[][] cases = {
                new object[] { new GUIExitException(), true },
                new object[] { new InvalidOperationException("outer", new GUIExitException()), true },
                new object[] { new InvalidOperationException("other"), false },
                new object[] { null, false },
            };
            foreach (object[] c in cases)
            {
                IDList ids = GUIHarness.NewIDList();
                GUIHarness.Begin(GUIHarness.NewEvent(EventType.Repaint), ids);
                bool recognised = (bool)GUIHarness.Call(typeof(GUIUtility), null, "EndGUIFromException", c[0]);
                Check.Equal((bool)c[1], recognised, c[0] == null ? "null" : c[0].GetType().Name);
                if (!recognised)
                    GUIHarness.End(ids);
                Check.Equal(false, (bool)GUIHarness.Get(typeof(GUIUtility), null, "insideOnGUI"), "the pass is closed");
            }
            Event.current = null;
            Check.Throws<GUIExitException>(GUIUtility.ExitGUI, null, "ExitGUI");
        }

        [Case]
        static void DestroyedBehavioursListRaises()
        {
            IDList gone = GUIHarness.ListOver(IntPtr.Zero);
            Check.Throws<NullReferenceException>(() => GUIHarness.Call(typeof(IDList), gone, "ResetIDs", true),
                                                 "ResetIDx accessing GUI state from destroyed monobehaviour", "reset");
            Check.Throws<NullReferenceException>(() => GUIHarness.Call(typeof(IDList), gone, "SkipToControlID", 3),
                                                 "SkipToControlID accessing GUI state from destroyed monobehaviour", "skip");
            Event.current = GUIHarness.NewEvent(EventType.Repaint);
            try
            {
                Check.Throws<NullReferenceException>(() => GUIHarness.Next(gone, 0, GUIFocusKind.Passive),
                                                     "CalculateNextFromHintList accessing GUI state from destroyed monobehaviour",
                                                     "next ID");
            }
            finally
            {
                Event.current = null;
            }
        }

        [Case]
        static void OnlyKeyDownPassesCollectKeyboardFocusables()
        {
            // event, focus kind, GUI enabled, joins the focusables
            object[][] cases = {
                new object[] { EventType.KeyDown, GUIFocusKind.Keyboard, true, true },
                new object[] { EventType.KeyDown, (GUIFocusKind)3, true, true },
                new object[] { EventType.KeyDown, GUIFocusKind.Passive, true, false },
                new object[] { EventType.KeyDown, GUIFocusKind.Default, true, false },
                new object[] { EventType.KeyDown, GUIFocusKind.Keyboard, false, false },
                new object[] { EventType.MouseDown, GUIFocusKind.Keyboard, true, false },
                new object[] { EventType.Repaint, GUIFocusKind.Keyboard, true, false },
            };
            IDList ids = GUIHarness.NewIDList();
            foreach (object[] c in cases)
            {
                Event evt = GUIHarness.NewEvent((EventType)c[0]);
                GUIHarness.Begin(evt, ids);
                try
                {
                    GUIHarness.Call(typeof(IDList), ids, "ResetIDs", true);
                    GUI.enabled = (bool)c[2];
                    GUIUtility.AllocControlID((GUIFocusKind)c[1]);
                    Check.Equal((bool)c[3] ? 1 : 0, GUIHarness.FocusableCount(ids),
                                c[0] + " with " + c[1] + (((bool)c[2]) ? "" : ", GUI disabled"));
                }
                finally
                {
                    GUI.enabled = true;
                    GUIHarness.End(ids);
                }
            }
        }

        // Three keyboard controls allocated in a key-down pass; the pass stays open.
        static int[] OpenKeyPass(IDList ids, Event evt)
        {
            GUIHarness.Begin(evt, ids);
            GUIHarness.Call(typeof(IDList), ids, "ResetIDs", true);
            return new[] {
                GUIUtility.AllocControlID(1, GUIFocusKind.Keyboard),
                GUIUtility.AllocControlID(2, GUIFocusKind.Keyboard),
                GUIUtility.AllocControlID(3, GUIFocusKind.Keyboard),
            };
        }

        [Case]
        static void TabWrapsOrHandsOverToTheEngine()
        {
            IDList ids = GUIHarness.NewIDList();
            int[] c = OpenKeyPass(ids, GUIHarness.NewEvent(EventType.KeyDown));
            try
            {
                // from, forward, passToNative, keyboard control after, direction handed over (0 = not asked)
                object[][] cases = {
                    new object[] { c[0], true, false, c[1], 0 },
                    new object[] { c[2], true, false, c[0], 0 },
                    new object[] { c[0], false, false, c[2], 0 },
                    new object[] { -1, true, false, c[0], 0 },
                    new object[] { -1, false, false, c[2], 0 },
                    new object[] { c[2], true, true, c[2], 1 },
                    new object[] { c[0], false, true, c[0], -1 },
                };
                foreach (object[] k in cases)
                {
                    GUIHarness.SetKeyboardControl((int)k[0]);
                    GUIHarness.Call(typeof(GUIUtility), null, "SetKeyboardDirection", 0);
                    GUIHarness.Call(typeof(GUIUtility), null, "StepKeyboardFocus", k[0], k[1], k[2]);
                    string what = "from " + Array.IndexOf(c, (int)k[0]) + (((bool)k[1]) ? " forward" : " backward") +
                                  (((bool)k[2]) ? " to the engine" : "");
                    Check.Equal((int)k[3], GUIUtility.keyboardControl, what);
                    Check.Equal((int)k[4], (int)GUIHarness.Call(typeof(GUIUtility), null, "GetKeyboardDirection"), what + ", direction");
                }
            }
            finally
            {
                GUIHarness.SetKeyboardControl(0);
                GUIHarness.Call(typeof(GUIUtility), null, "SetKeyboardDirection", 0);
                GUIHarness.End(ids);
            }
        }

        [Case]
        static void TabSearchMovesTheKeyboardControl()
        {
            IDList ids = GUIHarness.NewIDList();
            // keyboard control before (index into the controls, -1 none met), direction, index after (-1 gives 0)
            int[][] cases = {
                new[] { 0, 1, 1 },
                new[] { 2, 1, 0 },
                new[] { -1, 1, 0 },
                new[] { 1, -1, 0 },
                new[] { 0, -1, 2 },
                new[] { 2, -1, 1 },
                // Backward without meeting the keyboard control ends on no control.
                new[] { -1, -1, -1 },
            };
            foreach (int[] k in cases)
            {
                Event evt = GUIHarness.NewEvent(EventType.KeyDown);
                GUIHarness.SetKeyboardControl(k[0] >= 0 ? 1000000 : 999999);
                int[] c;
                try
                {
                    GUIHarness.Begin(evt, ids);
                    GUIHarness.Call(typeof(IDList), ids, "ResetIDs", true);
                    // The IDs are stable across passes, so the keyboard control can be named before.
                    int a = GUIUtility.AllocControlID(11, GUIFocusKind.Keyboard);
                    int b = GUIUtility.AllocControlID(12, GUIFocusKind.Keyboard);
                    int d = GUIUtility.AllocControlID(13, GUIFocusKind.Keyboard);
                    c = new[] { a, b, d };
                }
                finally
                {
                    GUIHarness.End(ids);
                }
                // Run the pass again with the keyboard control on the chosen one.
                GUIHarness.Call(typeof(GUIUtility), null, "BeginTabControlSearch");
                GUIHarness.SetKeyboardControl(k[0] >= 0 ? c[k[0]] : 999999);
                GUIHarness.Begin(GUIHarness.NewEvent(EventType.KeyDown), ids);
                try
                {
                    GUIHarness.Call(typeof(IDList), ids, "ResetIDs", true);
                    GUIUtility.AllocControlID(11, GUIFocusKind.Keyboard);
                    GUIUtility.AllocControlID(12, GUIFocusKind.Keyboard);
                    GUIUtility.AllocControlID(13, GUIFocusKind.Keyboard);
                }
                finally
                {
                    GUIHarness.End(ids);
                }
                GUIHarness.Call(typeof(GUIUtility), null, "EndTabControlSearch", k[1]);
                Check.Equal(k[2] >= 0 ? c[k[2]] : 0, GUIUtility.keyboardControl,
                            "from " + k[0] + (k[1] > 0 ? " forward" : " backward"));
            }
            GUIHarness.SetKeyboardControl(0);
        }
    }

    public static class GUILayoutCases
    {
        static GUIStyle StyleWith(int left, int right, int top, int bottom, bool margin)
        {
            GUIStyle style = new GUIStyle();
            GUIEdgeOffsets offsets = margin ? style.margin : style.padding;
            offsets.left = left;
            offsets.right = right;
            offsets.top = top;
            offsets.bottom = bottom;
            return style;
        }

        [Case]
        static void EmptyContainerMeasuresToItsPadding()
        {
            GUILayoutContainer container = new GUILayoutContainer();
            container.style = StyleWith(3, 5, 7, 11, false);
            container.MeasureWidth();
            container.MeasureHeight();
            Check.Equal(8f, container.minWidth, "min width");
            Check.Equal(8f, container.maxWidth, "max width");
            Check.Equal(18f, container.minHeight, "min height");
            Check.Equal(18f, container.maxHeight, "max height");
        }

        [Case]
        static void OptionsApplyInOrder()
        {
            // options, min width, max width
            object[][] cases = {
                new object[] { new[] { Width(GUILayoutParamKind.FixedWidth, 100), Width(GUILayoutParamKind.MinWidth, 150) }, 150f, 150f },
                new object[] { new[] { Width(GUILayoutParamKind.MinWidth, 80), Width(GUILayoutParamKind.MaxWidth, 50) }, 50f, 50f },
                new object[] { new[] { Width(GUILayoutParamKind.MaxWidth, 50), Width(GUILayoutParamKind.MinWidth, 80) }, 80f, 80f },
                new object[] { new[] { Width(GUILayoutParamKind.FixedWidth, 30) }, 30f, 30f },
            };
            foreach (object[] c in cases)
            {
                GUILayoutItem item = new GUILayoutItem(0, 0, 0, 0, null);
                GUILayoutParam[] options = (GUILayoutParam[])c[0];
                item.ApplyParams(options);
                Check.Equal((float)c[1], item.minWidth, "min width, case " + Array.IndexOf(cases, c));
                Check.Equal((float)c[2], item.maxWidth, "max width, case " + Array.IndexOf(cases, c));
            }
            GUILayoutItem wrong = new GUILayoutItem(0, 0, 0, 0, null);
            Check.Throws<InvalidCastException>(
                () => wrong.ApplyParams(new[] { new GUILayoutParam(GUILayoutParamKind.MinWidth, 5) }), null,
                "an int where a float belongs");
        }

        static GUILayoutParam Width(GUILayoutParamKind kind, float value)
        {
            return new GUILayoutParam(kind, value);
        }

        [Case]
        static void NeighbouringMarginsOverlap()
        {
            // right margin of the left item, left margin of the right item, gap
            int[][] cases = { new[] { 4, 6, 6 }, new[] { 6, 4, 6 }, new[] { 0, 0, 0 }, new[] { 5, 5, 5 } };
            foreach (int[] c in cases)
            {
                GUILayoutContainer row = new GUILayoutContainer();
                row.isVertical = false;
                GUILayoutItem left = new GUILayoutItem(50, 50, 10, 10, StyleWith(0, c[0], 0, 0, true));
                GUILayoutItem right = new GUILayoutItem(50, 50, 10, 10, StyleWith(c[1], 0, 0, 0, true));
                // Items that take no spare space, so the half-to-even rounding of stretched widths stays out.
                left.stretchWidth = right.stretchWidth = 0;
                row.entries.Add(left);
                row.entries.Add(right);
                row.MeasureWidth();
                row.PlaceHorizontal(0, 300);
                Check.Equal((float)c[2], right.rect.x - (left.rect.x + left.rect.width),
                            "margins " + c[0] + " and " + c[1]);
            }
        }

        // The instance fields of a plain container, its item's among them.
        static List<FieldInfo> ContainerFields()
        {
            List<FieldInfo> fields = new List<FieldInfo>();
            for (Type type = typeof(GUILayoutContainer); type != typeof(object); type = type.BaseType)
                fields.AddRange(type.GetFields(BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic |
                                               BindingFlags.DeclaredOnly));
            return fields;
        }

        // A value unlike the one a new container holds, for each kind of field a container has; a field of
        // another kind fails the case until it is taught here (and its reset checked).
        static object Changed(Type type, object made, string name)
        {
            if (type == typeof(float))
                return (float)made + 7.5f;
            if (type == typeof(int))
                return (int)made + 7;
            if (type == typeof(bool))
                return !(bool)made;
            if (type == typeof(Rect))
            {
                Rect r = (Rect)made;
                return new Rect(r.x + 1, r.y + 2, r.width + 3, r.height + 4);
            }
            throw new CheckFailed("the container's field " + name + " is of a kind the reset check cannot change: " +
                                  type.Name);
        }

        static void ChangeField(FieldInfo field, GUILayoutContainer target, GUILayoutContainer fresh)
        {
            object made = field.GetValue(fresh);
            if (field.FieldType == typeof(GUIStyle))
                field.SetValue(target, StyleWith(1, 2, 3, 4, true));
            else if (field.FieldType == typeof(ArrayList))
                ((ArrayList)field.GetValue(target)).Add(new GUILayoutItem(1, 2, 3, 4, null));
            else if (field.FieldType == typeof(GUIEdgeOffsets))
            {
                object offsets = field.GetValue(target);
                foreach (FieldInfo part in typeof(GUIEdgeOffsets).GetFields(BindingFlags.Instance | BindingFlags.NonPublic))
                    if (part.FieldType.IsValueType)
                        part.SetValue(offsets, Changed(part.FieldType, part.GetValue(made), field.Name + "." + part.Name));
            }
            else
                field.SetValue(target, Changed(field.FieldType, made, field.Name));
        }

        static void CheckFieldAsMade(FieldInfo field, GUILayoutContainer fresh, GUILayoutContainer reset)
        {
            object made = field.GetValue(fresh), now = field.GetValue(reset);
            if (field.FieldType == typeof(GUIStyle))
                Check.True(ReferenceEquals(made, now), field.Name + " as made");
            else if (field.FieldType == typeof(ArrayList))
                Check.Equal(((ArrayList)made).Count, ((ArrayList)now).Count, field.Name + " as made");
            else if (field.FieldType == typeof(GUIEdgeOffsets))
            {
                foreach (FieldInfo part in typeof(GUIEdgeOffsets).GetFields(BindingFlags.Instance | BindingFlags.NonPublic))
                    if (part.FieldType.IsValueType)
                        Check.Equal(part.GetValue(made), part.GetValue(now), field.Name + "." + part.Name + " as made");
            }
            else
                Check.Equal(made, now, field.Name + " as made");
        }

        // A layout event's top-level container is the last one made fresh while no script has been given a
        // store's containers; once one has, every layout event makes new ones and the old ones stay as they were.
        [Case]
        static void LayoutEventRenewsContainersInPlaceUntilAScriptReachesThem()
        {
            FieldInfo handedOut = typeof(GUILayoutSystem).GetField("s_ContainersHandedOut", BindingFlags.Static | BindingFlags.NonPublic);
            FieldInfo topField = typeof(GUILayoutStore).GetField("m_TopLevel", BindingFlags.Instance | BindingFlags.NonPublic);
            FieldInfo windowsField = typeof(GUILayoutStore).GetField("m_Windows", BindingFlags.Instance | BindingFlags.NonPublic);
            MethodInfo beginLayout = typeof(GUILayoutSystem).GetMethod("BeginLayout", BindingFlags.Static | BindingFlags.NonPublic,
                                                                       null, new[] { typeof(GUILayoutStore) }, null);
            object kept = handedOut.GetValue(null);
            Event.current = GUIHarness.NewEvent(EventType.Layout);
            try
            {
                handedOut.SetValue(null, false);
                GUILayoutStore store = new GUILayoutStore();
                GUILayoutContainer top = (GUILayoutContainer)topField.GetValue(store);
                GUILayoutContainer windows = (GUILayoutContainer)windowsField.GetValue(store);
                top.style = StyleWith(1, 2, 3, 4, true);
                top.entries.Add(new GUILayoutItem(5, 6, 7, 8, null));
                top.rect = new Rect(1, 2, 3, 4);
                top.isVertical = false;
                top.ApplyParams(new[] { Width(GUILayoutParamKind.MinWidth, 40), new GUILayoutParam(GUILayoutParamKind.Spacing, 3) });
                top.MeasureWidth();
                // Every other field too, whatever fields the container has by now.
                GUILayoutContainer fresh = new GUILayoutContainer();
                foreach (FieldInfo field in ContainerFields())
                    ChangeField(field, top, fresh);
                beginLayout.Invoke(null, new object[] { store });
                Check.True(ReferenceEquals(top, topField.GetValue(store)), "the unreached top level is kept");
                Check.True(ReferenceEquals(windows, windowsField.GetValue(store)), "the unreached windows container is kept");
                foreach (FieldInfo field in ContainerFields())
                    CheckFieldAsMade(field, fresh, top);
                Check.True(ReferenceEquals(top.style, GUIStyle.none), "the style as made");
                Check.Equal(0, top.entries.Count, "no entries");
                Check.Equal(fresh.margin.left + "," + fresh.margin.right + "," + fresh.margin.top + "," + fresh.margin.bottom,
                            top.margin.left + "," + top.margin.right + "," + top.margin.top + "," + top.margin.bottom, "the margins as made");
                Check.Equal(1, store.containerStack.Count, "the stack holds the top level alone");

                // The stack was just given out: from now on the containers are new ones.
                GUILayoutContainer reached = store.topLevel;
                reached.rect = new Rect(9, 9, 9, 9);
                beginLayout.Invoke(null, new object[] { store });
                Check.True(!ReferenceEquals(reached, topField.GetValue(store)), "a reached top level is replaced");
                Check.True(!ReferenceEquals(windows, windowsField.GetValue(store)), "the windows container is replaced");
                Check.Equal(new Rect(9, 9, 9, 9), reached.rect, "the reached container keeps its state");
                Check.True(ReferenceEquals(store.containerStack.Peek(), store.topLevel), "the stack holds the new top level");
            }
            finally
            {
                handedOut.SetValue(null, kept);
                Event.current = null;
            }
        }

        [Case, ReachesLayoutContainers]
        static void WindowContainerTakesItsFixedSize()
        {
            Event.current = GUIHarness.NewEvent(EventType.Layout);
            try
            {
                GUILayoutSystem.BeginWindowLayout(77, GUIStyle.none,
                                                  new[] { GUILayoutParams.FixedWidth(200), GUILayoutParams.FixedHeight(100) });
                GUILayoutContainer window = GUILayoutSystem.currentStore.topLevel;
                window.rect = new Rect(30, 40, 0, 0);
                window.entries.Add(new GUILayoutItem(500, 500, 400, 400, null));
                GUILayoutSystem.DoLayoutPass();
                Check.Equal(new Rect(30, 40, 200, 100), window.rect, "the window's rectangle");
            }
            finally
            {
                Event.current = null;
            }
        }
    }
}
