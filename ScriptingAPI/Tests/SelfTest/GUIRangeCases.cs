// Sliders and scrollbars, driven by events through the framing's entry points
// with the engine clock pinned, so that repeat delays pass without waiting.
using System;
using System.Reflection;
using ZorvaEngine;

namespace ZorvaSelfTest
{
    static class GUIRangeHarness
    {
        internal static Event Mouse(EventType type, float x, float y)
        {
            Event evt = GUIHarness.NewEvent(type);
            typeof(Event).GetField("m_MousePosition", BindingFlags.Instance | BindingFlags.NonPublic)
                .SetValue(evt, new Vector2(x, y));
            return evt;
        }

        // One pass of one event; the control's answer.
        internal static T Pass<T>(IDList ids, Event evt, Func<T> control)
        {
            GUIHarness.Begin(evt, ids);
            try
            {
                return control();
            }
            finally
            {
                GUIHarness.End(ids);
            }
        }

        static Type Clock
        {
            get { return typeof(GUI).Assembly.GetType("ZorvaEngine.EngineClock"); }
        }

        internal static void PinClock(DateTime t)
        {
            GUIHarness.Call(Clock, null, "Pin", t);
        }

        internal static void AdvanceClock(int milliseconds)
        {
            GUIHarness.Call(Clock, null, "Advance", TimeSpan.FromMilliseconds(milliseconds));
        }

        internal static void ReleaseClock()
        {
            GUIHarness.Call(Clock, null, "Release");
        }

        internal static void ResetControls()
        {
            GUIUtility.hotControlID = 0;
            typeof(GUI).GetProperty("repeatingScrollbarID", BindingFlags.Static | BindingFlags.NonPublic)
                .SetValue(null, 0, null);
        }

        // A plain style: no padding, the given fixed width.
        internal static GUIStyle Plain(float fixedWidth)
        {
            GUIStyle style = new GUIStyle();
            style.fixedWidth = fixedWidth;
            return style;
        }
    }

    public static class GUIRangeCases
    {
        static readonly GUIStyle s_Track = GUIRangeHarness.Plain(0);
        static readonly GUIStyle s_Thumb = GUIRangeHarness.Plain(10);

        // A 110 px track at x 20 with a 10 px thumb: one pixel per unit over 0..100.
        static float RunSlider(IDList ids, EventType type, float offset, float value, float left, float right,
                               out bool used)
        {
            Event evt = GUIRangeHarness.Mouse(type, 20 + offset, 10);
            float result = GUIRangeHarness.Pass(ids, evt, () =>
                GUI.HorizontalSliderControl(new Rect(20, 0, 110, 20), value, left, right, s_Track, s_Thumb));
            used = evt.type == EventType.Used;
            return result;
        }

        [Case]
        static void SliderJumpsUnderTheMouseAndDragsFromThere()
        {
            IDList ids = GUIHarness.NewIDList();
            GUIRangeHarness.ResetControls();
            bool used;
            GUI.changed = false;
            Check.Equal(55f, RunSlider(ids, EventType.MouseDown, 60, 0, 0, 100, out used), "press at 60");
            Check.True(used && GUIUtility.hotControlID != 0, "the press takes the mouse");
            Check.Equal(65f, RunSlider(ids, EventType.MouseDrag, 70, 55, 0, 100, out used), "drag to 70");
            Check.Equal(100f, RunSlider(ids, EventType.MouseDrag, 200, 65, 0, 100, out used), "drag past the end");
            RunSlider(ids, EventType.MouseUp, 70, 65, 0, 100, out used);
            Check.True(used && GUIUtility.hotControlID == 0, "the release lets go");
            Check.Equal(65f, RunSlider(ids, EventType.MouseDrag, 90, 65, 0, 100, out used), "a drag after the release");
            Check.True(!used, "the late drag is not used");
        }

        [Case]
        static void SliderThumbPressKeepsTheValueAndReversedRangeRunsRightToLeft()
        {
            IDList ids = GUIHarness.NewIDList();
            GUIRangeHarness.ResetControls();
            bool used;
            // The thumb of 120 sits clamped at 100..110; a press on it answers 120 unclamped.
            Check.Equal(120f, RunSlider(ids, EventType.MouseDown, 105, 120, 0, 100, out used), "press on the thumb");
            Check.True(used, "the thumb press is used");
            RunSlider(ids, EventType.MouseUp, 105, 120, 0, 100, out used);

            // 100 to 0: value 100 is at the left end, and dragging right lowers it.
            Check.Equal(100f, RunSlider(ids, EventType.MouseDown, 5, 100, 100, 0, out used), "press on the left end");
            Check.True(used, "the reversed thumb is at the left");
            Check.Equal(90f, RunSlider(ids, EventType.MouseDrag, 15, 100, 100, 0, out used), "drag right by 10");
            RunSlider(ids, EventType.MouseUp, 15, 90, 100, 0, out used);
            Check.Equal(45f, RunSlider(ids, EventType.MouseDown, 60, 0, 100, 0, out used), "press at 60 reversed");
            RunSlider(ids, EventType.MouseUp, 60, 45, 100, 0, out used);

            // An empty range ignores presses, and its thumb still draws at the track's start.
            Check.Equal(7f, RunSlider(ids, EventType.MouseDown, 60, 7, 50, 50, out used), "press on an empty range");
            Check.True(!used && GUIUtility.hotControlID == 0, "the empty range takes nothing");
            Check.Equal(7f, RunSlider(ids, EventType.Repaint, 60, 7, 50, 50, out used), "repaint of an empty range");
        }

        [Case]
        static void EmptyRangeThumbRestsAtTheStart()
        {
            Type handlerType = typeof(GUI).Assembly.GetType("ZorvaEngine.SliderHandler");
            GUIStyle track = new GUIStyle();
            track.padding.left = 3;
            track.padding.top = 2;
            object handler = Activator.CreateInstance(handlerType, BindingFlags.Instance | BindingFlags.NonPublic,
                null, new object[] { new Rect(20, 0, 110, 20), 7f, 0f, 50f, 50f, track, s_Thumb, true, 1 }, null);
            Rect thumb = (Rect)GUIHarness.Get(handlerType, handler, "ThumbRect");
            Check.Equal(new Rect(23, 2, 10, 18), thumb, "the thumb of an empty range");
        }

        static readonly GUIStyle s_NoButton = GUIRangeHarness.Plain(0);
        static readonly GUIStyle s_StepButton = GUIRangeHarness.Plain(15);
        static readonly GUIStyle s_BarThumb = GUIRangeHarness.Plain(0);

        static float RunBar(IDList ids, EventType type, float x, float value, float left, float right,
                            GUIStyle buttons, float width)
        {
            Event evt = GUIRangeHarness.Mouse(type, x, 10);
            return GUIRangeHarness.Pass(ids, evt, () =>
                GUI.ScrollbarControl(new Rect(0, 0, width, 20), value, 10, left, right, s_Track, s_BarThumb,
                                     buttons, buttons, true));
        }

        [Case]
        static void IdleScrollbarRepaintOnlyClampsTheValue()
        {
            IDList ids = GUIHarness.NewIDList();
            GUIRangeHarness.ResetControls();
            // left, right, value, expected: a 10 px thumb of size 10 on a 100 px track between 15 px buttons
            float[][] cases = { new float[] { 0, 100, 50, 50 }, new float[] { 0, 100, 95, 90 },
                                new float[] { 0, 100, -5, 0 }, new float[] { 100, 0, 95, 90 },
                                new float[] { 100, 0, -5, 0 } };
            // the mouse over the decrease button, the track, the increase button, and off the bar
            float[] mouseX = { 5, 60, 120, 200 };
            foreach (float[] c in cases)
            {
                foreach (float x in mouseX)
                {
                    // No control held, and a control elsewhere held.
                    foreach (int hot in new[] { 0, 12345 })
                    {
                        GUIUtility.hotControlID = hot;
                        string what = c[0] + ".." + c[1] + " at " + c[2] + ", mouse x " + x + ", hot " + hot + ": ";
                        Event evt = GUIRangeHarness.Mouse(EventType.Repaint, x, 10);
                        float value = GUIRangeHarness.Pass(ids, evt, () =>
                            GUI.ScrollbarControl(new Rect(0, 0, 130, 20), c[2], 10, c[0], c[1], s_Track, s_BarThumb,
                                                 s_StepButton, s_StepButton, true));
                        Check.Equal(c[3], value, what + "the value");
                        Check.Equal(hot, GUIUtility.hotControlID, what + "the hot control stays");
                        Check.Equal(EventType.Repaint, evt.type, what + "the repaint is not used");
                    }
                }
            }
            GUIUtility.hotControlID = 0;
            Check.Equal(0, (int)GUIHarness.Get(typeof(GUI), null, "repeatingScrollbarID"), "nothing repeats");
        }

        [Case]
        static void ScrollbarPagesOnTheTrackAndRepeatsUntilTheThumbReachesTheMouse()
        {
            IDList ids = GUIHarness.NewIDList();
            GUIRangeHarness.ResetControls();
            GUIRangeHarness.PinClock(new DateTime(2030, 1, 1, 12, 0, 0));
            try
            {
                // 100 px of track over 0..100: the thumb of size 10 spans 10 px.
                Check.Equal(90f, RunBar(ids, EventType.MouseDown, 97, 85, 0, 100, s_NoButton, 100), "page clamps at 90");
                RunBar(ids, EventType.MouseUp, 97, 90, 0, 100, s_NoButton, 100);

                float value = RunBar(ids, EventType.MouseDown, 50, 0, 0, 100, s_NoButton, 100);
                Check.Near(9f, value, 1e-4f, "a click right of the thumb");
                // elapsed ms since the press, expected value after a repaint then
                int[] elapsed = { 100, 249, 250, 260, 279, 280, 310, 340, 370 };
                float[] expected = { 9, 9, 18, 18, 18, 27, 36, 45, 45 };
                int clock = 0;
                for (int i = 0; i < elapsed.Length; ++i)
                {
                    GUIRangeHarness.AdvanceClock(elapsed[i] - clock);
                    clock = elapsed[i];
                    value = RunBar(ids, EventType.Repaint, 50, value, 0, 100, s_NoButton, 100);
                    Check.Near(expected[i], value, 1e-3f, "repaint at " + elapsed[i] + " ms");
                }
                Check.Equal(0, GUIUtility.hotControlID, "the thumb under the mouse ends the paging");
            }
            finally
            {
                GUIRangeHarness.ReleaseClock();
            }
        }

        [Case]
        static void StepButtonsRepeatAfterTheirDelayAndFollowTheRangesDirection()
        {
            IDList ids = GUIHarness.NewIDList();
            GUIRangeHarness.PinClock(new DateTime(2030, 1, 1, 12, 0, 0));
            try
            {
                // left, right, the change per step of the decrease button
                float[][] ranges = { new float[] { 0, 100, -10 }, new float[] { 100, 0, 10 } };
                foreach (float[] r in ranges)
                {
                    GUIRangeHarness.ResetControls();
                    string what = r[0] + ".." + r[1] + ": ";
                    // Buttons of 15 px at each end of a 130 px bar; the decrease button is at x 0..15.
                    float value = RunBar(ids, EventType.MouseDown, 5, 50, r[0], r[1], s_StepButton, 130);
                    Check.Equal(50f, value, what + "the press itself steps nothing");
                    int[] elapsed = { 0, 100, 249, 250, 270, 280, 310 };
                    int[] steps = { 1, 1, 1, 2, 2, 3, 4 };
                    int clock = 0;
                    for (int i = 0; i < elapsed.Length; ++i)
                    {
                        GUIRangeHarness.AdvanceClock(elapsed[i] - clock);
                        clock = elapsed[i];
                        value = RunBar(ids, EventType.Repaint, 5, value, r[0], r[1], s_StepButton, 130);
                        Check.Equal(50 + steps[i] * r[2], value, what + "repaint at " + elapsed[i] + " ms");
                    }
                    RunBar(ids, EventType.MouseUp, 5, value, r[0], r[1], s_StepButton, 130);
                    Check.Equal(0, (int)GUIHarness.Get(typeof(GUI), null, "repeatingScrollbarID"),
                                what + "the release ends the repeat");
                }
            }
            finally
            {
                GUIRangeHarness.ReleaseClock();
            }
        }
    }
}
