// Scroll areas, windows and button grids, driven by events through the
// framing's entry points.
using System;
using System.Collections;
using System.Reflection;
using System.Runtime.InteropServices;
using ZorvaEngine;

namespace ZorvaSelfTest
{
    public static class GUIScrollAreaCases
    {
        // A fresh, empty native ID list, so that its entries are this test's alone.
        static IDList FreshList(out IntPtr native)
        {
            native = Marshal.AllocHGlobal(32);
            Marshal.Copy(new byte[32], 0, native, 32);
            return GUIHarness.ListOver(native);
        }

        // The hints of the IDs the list has handed out, in order.
        static int[] Hints(IntPtr native)
        {
            IntPtr entries = Marshal.ReadIntPtr(native);
            int count = Marshal.ReadInt32(native, IntPtr.Size);
            var hints = new int[count];
            for (int i = 0; i < count; ++i)
                hints[i] = Marshal.ReadInt32(entries, 8 * i);
            return hints;
        }

        static int Hint(string name)
        {
            return (int)GUIHarness.Get(typeof(GUI), null, name);
        }

        static GUIStyle Bar(string name, float width, float height)
        {
            GUIStyle style = new GUIStyle();
            style.name = name;
            style.fixedWidth = width;
            style.fixedHeight = height;
            return style;
        }

        static readonly GUIStyle s_HBar = Bar("Horizontal Scrollbar", 0, 15);
        static readonly GUIStyle s_VBar = Bar("Vertical Scrollbar", 15, 0);
        static readonly Rect s_Area = new Rect(0, 0, 100, 100);

        // One pass with a scroll area over view; inside, probe runs with the area's clip pushed.
        static Vector2 Area(IDList ids, Event evt, Vector2 scroll, Rect view, Action probe)
        {
            return GUIRangeHarness.Pass(ids, evt, () =>
            {
                Vector2 result = GUI.BeginScrollArea(s_Area, scroll, view, false, false, s_HBar, s_VBar,
                                                     GUIStyle.none);
                if (probe != null)
                    probe();
                GUI.EndScrollArea();
                return result;
            });
        }

        [Case]
        static void ScrollAreaShowsTheBarsItsViewNeedsAndClipsToTheRest()
        {
            IDList ids = GUIHarness.NewIDList();
            GUIRangeHarness.ResetControls();
            // view size, scroll in, scroll out (clamped by the bars shown), a point just inside and just outside the clip
            object[][] cases = {
                new object[] { new Vector2(80, 150), new Vector2(30, 500), new Vector2(0, 50),
                               new Vector2(84.5f, 99.5f), new Vector2(85.5f, 50) },
                new object[] { new Vector2(95, 150), new Vector2(30, 500), new Vector2(10, 65),
                               new Vector2(84.5f, 84.5f), new Vector2(50, 85.5f) },
                new object[] { new Vector2(95, 150), new Vector2(30, 500), new Vector2(10, 65),
                               new Vector2(84.5f, 84.5f), new Vector2(85.5f, 50) },
            };
            foreach (object[] c in cases)
            {
                Vector2 size = (Vector2)c[0];
                Rect view = new Rect(0, 0, size.x, size.y);
                Vector2 result = Area(ids, GUIRangeHarness.Mouse(EventType.MouseMove, 50, 50), (Vector2)c[1], view, null);
                Check.Equal((Vector2)c[2], result, "scroll over a view of " + size);
                foreach (int k in new[] { 3, 4 })
                {
                    Vector2 p = (Vector2)c[k];
                    bool inside = true;
                    Area(ids, GUIRangeHarness.Mouse(EventType.MouseMove, p.x, p.y), Vector2.zero, view,
                         () => inside = GUIClip.enabled);
                    Check.Equal(k == 3, inside, "the clip over a view of " + size + " at " + p);
                }
            }
        }

        [Case]
        static void ScrollAreaTakesSevenIDsExceptOnAUsedEvent()
        {
            int area = Hint("scrollAreaHint"), slider = Hint("sliderHint"), repeat = Hint("s_RepeatButtonHint");
            int[] seven = { area, slider, repeat, repeat, slider, repeat, repeat };
            // event, view: none of the bars shows for 50 x 50, both for 150 x 150
            object[][] cases = {
                new object[] { EventType.Layout, new Rect(0, 0, 150, 150) },
                new object[] { EventType.Repaint, new Rect(0, 0, 50, 50) },
                new object[] { EventType.Repaint, new Rect(0, 0, 150, 150) },
            };
            foreach (object[] c in cases)
            {
                IntPtr native;
                IDList ids = FreshList(out native);
                Area(ids, GUIRangeHarness.Mouse((EventType)c[0], 50, 50), Vector2.zero, (Rect)c[1], null);
                Check.Equal(string.Join(",", Array.ConvertAll(seven, h => h.ToString())),
                            string.Join(",", Array.ConvertAll(Hints(native), h => h.ToString())),
                            "the IDs of a " + c[0] + " over " + c[1]);
            }

            // A used event takes no ID from the list and decides no bars: the scroll comes back as it went in.
            IntPtr usedNative;
            IDList usedIds = FreshList(out usedNative);
            Vector2 kept = Area(usedIds, GUIRangeHarness.Mouse(EventType.Used, 50, 50), new Vector2(30, 500),
                                new Rect(0, 0, 80, 150), null);
            Check.Equal(new Vector2(30, 500), kept, "the scroll on a used event");
            Check.Equal(0, Hints(usedNative).Length, "IDs listed on a used event");
        }

        [Case]
        static void WheelAndScrollToMoveTheNextBegin()
        {
            IDList ids = GUIHarness.NewIDList();
            GUIRangeHarness.ResetControls();
            Rect view = new Rect(0, 0, 80, 300);
            Event wheel = GUIRangeHarness.Mouse(EventType.ScrollWheel, 50, 50);
            typeof(Event).GetField("m_Delta", BindingFlags.Instance | BindingFlags.NonPublic)
                .SetValue(wheel, new Vector2(0, 3));
            Area(ids, wheel, Vector2.zero, view, null);
            Check.Equal(EventType.Used, wheel.type, "the wheel over the area is used");
            Vector2 scroll = Area(ids, GUIRangeHarness.Mouse(EventType.Layout, 50, 50), Vector2.zero, view, null);
            Check.Equal(new Vector2(0, 60), scroll, "the scroll after a wheel of 3");
            Check.Equal(new Vector2(0, 0), Area(ids, GUIRangeHarness.Mouse(EventType.Layout, 50, 50), Vector2.zero,
                                                view, null), "the wheel's scroll is handed over once");

            // A control at y 150..170 is scrolled just into view: its bottom meets the visible bottom
            // (the visible part leaves room for both bars: 85 high).
            scroll = Area(ids, GUIRangeHarness.Mouse(EventType.Layout, 50, 50), Vector2.zero, view,
                          () => GUI.ScrollAreaTo(new Rect(0, 150, 20, 20)));
            Check.Equal(Vector2.zero, scroll, "ScrollTo acts on the next begin");
            scroll = Area(ids, GUIRangeHarness.Mouse(EventType.Layout, 50, 50), Vector2.zero, view, null);
            Check.Equal(new Vector2(0, 85), scroll, "the scroll that shows the control");

            Check.Throws<InvalidOperationException>(() => GUI.EndScrollArea(), null, "an end without a begin");
            Check.Throws<NullReferenceException>(() => GUI.ScrollAreaTo(new Rect(0, 0, 1, 1)), null,
                                                 "ScrollAreaTo outside a scroll area");
        }
    }

    public static class GUIButtonGridCases
    {
        static readonly Rect s_Row = new Rect(50, 20, 300, 30);
        static readonly string[] s_Three = { "A", "B", "C" };

        static GUIStyle Plain()
        {
            return new GUIStyle();
        }

        static int Row(IDList ids, EventType type, float x, int selected)
        {
            return GUIRangeHarness.Pass(ids, GUIRangeHarness.Mouse(type, x, 30),
                                        () => GUI.ButtonGridControl(s_Row, selected, s_Three, 3, Plain()));
        }

        static Rect[] Rects(Rect area, int count, int xCount, float width, float height, GUIStyle style)
        {
            return (Rect[])GUIHarness.Call(typeof(GUI), null, "ButtonRects", area, count, xCount, width, height,
                                           style, style, style, style);
        }

        [Case]
        static void RowButtonsShareThePixelsAndReleasePicksTheNearest()
        {
            Rect[] rects = Rects(new Rect(0, 0, 300, 30), 3, 3, 100, 30, Plain());
            for (int i = 0; i < 3; ++i)
                Check.Equal(new Rect(100 * i, 0, 100, 30), rects[i], "button " + i);
            // Widths of a third of a pixel: edges round half to even and neighbours meet.
            rects = Rects(new Rect(0, 0, 5, 10), 3, 3, 5f / 3, 10, Plain());
            Check.Equal(rects[0].x + rects[0].width, rects[1].x, "the first two meet");
            Check.Equal(5f, rects[2].x + rects[2].width, "the last ends at the edge");
            rects = Rects(new Rect(0.5f, 0, 4, 10), 2, 2, 2, 10, Plain());
            Check.Equal(0f, rects[0].x, "0.5 rounds to 0");
            Check.Equal(2f, rects[1].x, "2.5 rounds to 2");

            IDList ids = GUIHarness.NewIDList();
            GUIRangeHarness.ResetControls();
            GUI.changed = false;
            Check.Equal(0, Row(ids, EventType.MouseDown, 200, 0), "the press keeps the selection");
            bool changed = false;
            int picked = GUIRangeHarness.Pass(ids, GUIRangeHarness.Mouse(EventType.MouseUp, 200, 30), () =>
            {
                int r = GUI.ButtonGridControl(s_Row, 0, s_Three, 3, Plain());
                changed = GUI.changed;
                return r;
            });
            Check.Equal(1, picked, "release on the middle button");
            Check.True(changed, "the release sets changed");

            Row(ids, EventType.MouseDown, 60, 0);
            Check.Equal(2, Row(ids, EventType.MouseUp, 450, 0), "release 100 px right of the row");

            Event outside = GUIRangeHarness.Mouse(EventType.MouseDown, 400, 30);
            GUIRangeHarness.Pass(ids, outside, () => GUI.ButtonGridControl(s_Row, 0, s_Three, 3, Plain()));
            Check.True(GUIUtility.hotControlID == 0 && outside.type == EventType.MouseDown,
                       "a press outside takes nothing");
            Check.Equal(0, Row(ids, EventType.MouseUp, 200, 0), "a release without a press");
        }

        [Case]
        static void GridRowsAndStylesByName()
        {
            Rect[] rects = Rects(new Rect(0, 0, 200, 90), 5, 2, 100, 30, Plain());
            Check.Equal(new Rect(0, 60, 100, 30), rects[4], "the fifth button starts the third row");
            Check.Equal(new Rect(100, 30, 100, 30), rects[3], "the fourth button");

            // Five buttons in two columns make three rows of 30 in 90 px: y 75 is in the fifth button.
            IDList ids = GUIHarness.NewIDList();
            GUIRangeHarness.ResetControls();
            string[] five = { "1", "2", "3", "4", "5" };
            Func<int> grid = () => GUI.ButtonGridControl(new Rect(0, 0, 200, 90), 0, five, 2, Plain());
            GUIRangeHarness.Pass(ids, GUIRangeHarness.Mouse(EventType.MouseDown, 50, 75), grid);
            Check.Equal(4, GUIRangeHarness.Pass(ids, GUIRangeHarness.Mouse(EventType.MouseUp, 50, 75), grid),
                        "the button at y 75 of a grid of five in two columns");

            GUIStyle first = Plain(), middle = Plain(), last = Plain();
            first.margin.right = 3;
            middle.margin.left = 4;
            middle.margin.right = 6;
            last.margin.left = 5;
            // (first right | middle left) + (middle right | last left) + two middle gaps of (left | right)
            Check.Equal(4 + 6 + 6 * 2, (int)GUIHarness.Call(typeof(GUI), null, "RowSpacing", 5, first, middle, last),
                        "spacing of five");
            Check.Equal(5, (int)GUIHarness.Call(typeof(GUI), null, "RowSpacing", 2, first, middle, last),
                        "spacing of two");
            Check.Equal(0, (int)GUIHarness.Call(typeof(GUI), null, "RowSpacing", 1, first, middle, last),
                        "spacing of one");

            GUIHarness.Begin(GUIHarness.NewEvent(EventType.Repaint), ids);
            try
            {
                // The skin has no end variants of its button: every button takes the base style.
                object[] args = { null, null, null, null };
                typeof(GUI).GetMethod("FindButtonStyles", BindingFlags.Static | BindingFlags.NonPublic)
                    .Invoke(null, args);
                GUIStyle button = GUI.skin.buttonStyle;
                for (int i = 0; i < 4; ++i)
                    Check.True(ReferenceEquals(button, args[i]), "style " + i + " is the skin's button");
                Check.Throws<DivideByZeroException>(
                    () => GUI.ButtonGridControl(new Rect(0, 0, 10, 10), 0, new[] { "x" }, 0, Plain()), null,
                    "a grid of 0 columns");
            }
            finally
            {
                GUIHarness.End(ids);
            }
        }
    }
}
