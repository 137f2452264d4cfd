using System;

namespace ZorvaEngine
{
    // Where a slider's thumb drag began; kept per control ID between events.
    internal sealed class SliderDragState
    {
        internal float grabPosition;
        internal float grabValue;
        internal bool dragging;
    }

    // One slider call: maps the value onto the track and answers the new value
    // for the current event. Built afresh on every call.
    internal struct SliderHandler
    {
        // Paging moves by this share of the thumb's size.
        const float PageShare = 0.9f;
        // Thumbs are easier to pick than to see: at least this many pixels.
        const float MinPickSize = 12f;

        readonly Rect position;
        readonly float currentValue;
        readonly float size;
        readonly float start;
        readonly float end;
        readonly GUIStyle slider;
        readonly GUIStyle thumb;
        readonly bool horiz;
        readonly int id;
        Rect m_ThumbRect;
        bool m_HasThumbRect;

        internal SliderHandler(Rect position, float currentValue, float size, float start, float end,
                               GUIStyle slider, GUIStyle thumb, bool horiz, int id)
            : this(ref position, currentValue, size, start, end, slider, thumb, horiz, id)
        {
        }

        // The same with the track's rectangle passed by reference.
        internal SliderHandler(ref Rect position, float currentValue, float size, float start, float end,
                               GUIStyle slider, GUIStyle thumb, bool horiz, int id)
        {
            this.position = position;
            this.currentValue = currentValue;
            this.size = size;
            this.start = start;
            this.end = end;
            this.slider = slider;
            this.thumb = thumb;
            this.horiz = horiz;
            this.id = id;
            m_ThumbRect = new Rect();
            m_HasThumbRect = false;
        }

        internal float Handle()
        {
            if (slider == null || thumb == null)
                return currentValue;
            switch (CurrentEvent.GetTypeForControl(id))
            {
                case EventType.MouseDown: return HandlePress();
                case EventType.MouseDrag: return HandleDrag();
                case EventType.MouseUp: return HandleRelease();
                case EventType.Repaint: return HandleRepaint();
                default: return currentValue;
            }
        }

        float HandlePress()
        {
            if (!position.Contains(CurrentEvent.mousePosition) || start == end)
                return currentValue;
            GUI.scrollTroughSide = 0;
            GUIUtility.hotControlID = id;
            CurrentEvent.Use();
            if (ThumbPickRect.Contains(CurrentEvent.mousePosition))
            {
                BeginDrag(ClampedValue);
                return currentValue;
            }
            GUI.changed = true;
            if (UsesPageSteps)
            {
                DragState.dragging = false;
                GUI.nextScrollStepTime = EngineClock.now.AddMilliseconds(250);
                GUI.scrollTroughSide = TroughSideOfMouse;
                return PageStepValue;
            }
            // A plain slider jumps so that the thumb's centre is under the mouse.
            float v = ValueAtMouse;
            BeginDrag(v);
            return ClampToRange(v);
        }

        float HandleDrag()
        {
            if (GUIUtility.hotControlID != id)
                return currentValue;
            SliderDragState state = DragState;
            if (!state.dragging)
                return currentValue;
            GUI.changed = true;
            CurrentEvent.Use();
            return ClampToRange(state.grabValue + (MouseOffset - state.grabPosition) / PixelsPerValue);
        }

        float HandleRelease()
        {
            if (GUIUtility.hotControlID == id)
            {
                CurrentEvent.Use();
                GUIUtility.hotControlID = 0;
            }
            return currentValue;
        }

        float HandleRepaint()
        {
            slider.Draw(position, GUIContentItem.none, id);
            thumb.Draw(ThumbRect, GUIContentItem.none, id);
            if (GUIUtility.hotControlID != id || !position.Contains(CurrentEvent.mousePosition) || start == end)
                return currentValue;
            if (ThumbRect.Contains(CurrentEvent.mousePosition))
            {
                // Paging stops once the thumb reaches the mouse.
                if (GUI.scrollTroughSide != 0)
                    GUIUtility.hotControlID = 0;
                return currentValue;
            }
            GUI.AskRepaint();
            DateTime now = EngineClock.now;
            if (now < GUI.nextScrollStepTime)
                return currentValue;
            if (TroughSideOfMouse != GUI.scrollTroughSide)
                return currentValue;
            GUI.nextScrollStepTime = now.AddMilliseconds(30);
            if (UsesPageSteps)
            {
                DragState.dragging = false;
                GUI.changed = true;
                return PageStepValue;
            }
            return ClampedValue;
        }

        static Event CurrentEvent
        {
            get { return Event.current; }
        }

        float MouseOffset
        {
            get
            {
                Vector2 mouse = CurrentEvent.mousePosition;
                return horiz ? mouse.x - position.x : mouse.y - position.y;
            }
        }

        float ThumbLength
        {
            get
            {
                if (horiz)
                    return thumb.fixedWidth != 0 ? thumb.fixedWidth : thumb.padding.left + thumb.padding.right;
                return thumb.fixedHeight != 0 ? thumb.fixedHeight : thumb.padding.top + thumb.padding.bottom;
            }
        }

        float PixelsPerValue
        {
            get { return PixelsPerValueWith(slider.padding, ThumbLength); }
        }

        // The scale for a track padding and thumb length the caller has read already.
        float PixelsPerValueWith(GUIEdgeOffsets p, float thumbLength)
        {
            float track = horiz ? position.width - p.left - p.right : position.height - p.top - p.bottom;
            return (track - thumbLength) / (end - start);
        }

        float RangeMin
        {
            get { return Math.Min(start, end); }
        }

        float RangeMax
        {
            get { return Math.Max(start, end) - size; }
        }

        float ClampToRange(float v)
        {
            return Mathf.Clamp(v, RangeMin, RangeMax);
        }

        float ClampedValue
        {
            get { return ClampToRange(currentValue); }
        }

        internal Rect ThumbRect
        {
            get
            {
                if (!m_HasThumbRect)
                {
                    m_ThumbRect = ComputeThumbRect();
                    m_HasThumbRect = true;
                }
                return m_ThumbRect;
            }
        }

        Rect ComputeThumbRect()
        {
            GUIEdgeOffsets p = slider.padding;
            float length = ThumbLength;
            float across = horiz ? position.height - p.top - p.bottom : position.width - p.left - p.right;
            float along0 = horiz ? position.x + p.left : position.y + p.top;
            float offset, extent;
            if (start == end)
            {
                // An empty range has no scale: the thumb rests at the start of the track.
                offset = 0;
                extent = length;
            }
            else
            {
                float ppv = PixelsPerValueWith(p, length);
                float c = ClampedValue;
                if (start < end)
                {
                    offset = (c - start) * ppv;
                    extent = size * ppv + length;
                }
                else
                {
                    offset = (c + size - start) * ppv;
                    extent = size * -ppv + length;
                }
            }
            if (horiz)
                return new Rect(along0 + offset, position.y + p.top, extent, across);
            return new Rect(position.x + p.left, along0 + offset, across, extent);
        }

        Rect ThumbPickRect
        {
            get
            {
                Rect r = ThumbRect;
                if (r.width < MinPickSize)
                {
                    r.x -= (MinPickSize - r.width) / 2;
                    r.width = MinPickSize;
                }
                if (r.height < MinPickSize)
                {
                    r.y -= (MinPickSize - r.height) / 2;
                    r.height = MinPickSize;
                }
                return r;
            }
        }

        int TroughSideOfMouse
        {
            get
            {
                Vector2 mouse = CurrentEvent.mousePosition;
                if (horiz)
                    return mouse.x > ThumbRect.x ? 1 : -1;
                return mouse.y > ThumbRect.y ? 1 : -1;
            }
        }

        float PageStepBound
        {
            get
            {
                Rect r = ThumbRect;
                return horiz ? r.x + r.width - position.x : r.y + r.height - position.y;
            }
        }

        float PageStepValue
        {
            get
            {
                float sign = end >= start ? 1 : -1;
                float v = MouseOffset > PageStepBound ? currentValue + size * sign * PageShare
                                                      : currentValue - size * sign * PageShare;
                return ClampToRange(v);
            }
        }

        float ValueAtMouse
        {
            get
            {
                float w = horiz ? ThumbRect.width : ThumbRect.height;
                return (MouseOffset - w * 0.5f) / PixelsPerValue + start - size * 0.5f;
            }
        }

        bool UsesPageSteps
        {
            get { return size != 0 && GUI.usePageScrollbars; }
        }

        SliderDragState DragState
        {
            get { return (SliderDragState)GUIUtility.ObtainStateObject(typeof(SliderDragState), id); }
        }

        void BeginDrag(float v)
        {
            SliderDragState state = DragState;
            state.grabPosition = MouseOffset;
            state.grabValue = v;
            state.dragging = true;
        }
    }

    public sealed partial class GUI
    {
        // Name suffixes by which a scrollbar's own style finds its parts in the skin.
        internal const string ScrollbarThumbSuffix = " Thumb";
        internal const string ScrollbarDecreaseSuffix = " Left Button";
        internal const string ScrollbarIncreaseSuffix = " Right Button";
        internal const string ScrollbarUpSuffix = " Up Button";
        internal const string ScrollbarDownSuffix = " Down Button";

        internal static void AskRepaint()
        {
            InternalRepaintEditorWindow();
        }

        public static float HorizontalSliderControl(Rect position, float value, float leftValue, float rightValue)
        {
            GUISkin s = skin;
            return HorizontalSliderControl(position, value, leftValue, rightValue, s.horizontalSliderStyle,
                                    s.horizontalSliderThumbStyle);
        }

        public static float HorizontalSliderControl(Rect position, float value, float leftValue, float rightValue,
                                             GUIStyle slider, GUIStyle thumb)
        {
            GUIUtility.RequireOnGUI();
            int id = GUIUtility.AllocControlID(sliderHint, GUIFocusKind.Default, position);
            return SliderControl(position, value, 0, leftValue, rightValue, slider, thumb, true, id);
        }

        public static float VerticalSliderControl(Rect position, float value, float topValue, float bottomValue)
        {
            GUISkin s = skin;
            return VerticalSliderControl(position, value, topValue, bottomValue, s.verticalSliderStyle,
                                  s.verticalSliderThumbStyle);
        }

        public static float VerticalSliderControl(Rect position, float value, float topValue, float bottomValue,
                                           GUIStyle slider, GUIStyle thumb)
        {
            GUIUtility.RequireOnGUI();
            int id = GUIUtility.AllocControlID(sliderHint, GUIFocusKind.Default, position);
            return SliderControl(position, value, 0, topValue, bottomValue, slider, thumb, false, id);
        }

        public static float SliderControl(Rect position, float value, float size, float start, float end,
                                   GUIStyle slider, GUIStyle thumb, bool horiz, int id)
        {
            GUIUtility.RequireOnGUI();
            return new SliderHandler(position, value, size, start, end, slider, thumb, horiz, id).Handle();
        }

        public static float HorizontalScrollbarControl(Rect position, float value, float size, float leftValue,
                                                float rightValue)
        {
            GUISkin s = skin;
            return ScrollbarControl(position, value, size, leftValue, rightValue, s.horizontalScrollbarStyle,
                             s.horizontalScrollbarThumbStyle, s.horizontalScrollbarLeftButtonStyle,
                             s.horizontalScrollbarRightButtonStyle, true);
        }

        public static float HorizontalScrollbarControl(Rect position, float value, float size, float leftValue,
                                                float rightValue, GUIStyle style)
        {
            GUIScrollbarParts parts = skin.ScrollbarParts(style, true, ScrollbarThumbSuffix, ScrollbarDecreaseSuffix,
                                                          ScrollbarIncreaseSuffix);
            return ScrollbarControl(position, value, size, leftValue, rightValue, style, parts.thumb, parts.decrease,
                                    parts.increase, true);
        }

        public static float VerticalScrollbarControl(Rect position, float value, float size, float topValue,
                                              float bottomValue)
        {
            GUISkin s = skin;
            return ScrollbarControl(position, value, size, topValue, bottomValue, s.verticalScrollbarStyle,
                             s.verticalScrollbarThumbStyle, s.verticalScrollbarUpButtonStyle,
                             s.verticalScrollbarDownButtonStyle, false);
        }

        public static float VerticalScrollbarControl(Rect position, float value, float size, float topValue,
                                              float bottomValue, GUIStyle style)
        {
            GUIScrollbarParts parts = skin.ScrollbarParts(style, false, ScrollbarThumbSuffix, ScrollbarUpSuffix,
                                                          ScrollbarDownSuffix);
            return ScrollbarControl(position, value, size, topValue, bottomValue, style, parts.thumb, parts.decrease,
                                    parts.increase, false);
        }

        // A track with a sized thumb between a decrease and an increase button.
        // Takes three IDs: the track's, then one per button.
        public static float ScrollbarControl(Rect position, float value, float size, float leftValue, float rightValue,
                                        GUIStyle slider, GUIStyle thumb, GUIStyle leftButton,
                                        GUIStyle rightButton, bool horiz)
        {
            return ScrollbarControlAt(ref position, value, size, leftValue, rightValue, slider, thumb, leftButton,
                                      rightButton, horiz);
        }

        // ScrollbarControl with the rectangle passed by reference.
        internal static float ScrollbarControlAt(ref Rect position, float value, float size, float leftValue,
                                                 float rightValue, GUIStyle slider, GUIStyle thumb,
                                                 GUIStyle leftButton, GUIStyle rightButton, bool horiz)
        {
            GUIUtility.RequireOnGUI();
            // A repaint takes the three IDs in one call: nothing in it uses the event or needs a rectangle
            // noted between them. Other events take them one by one, as the track may use the event first.
            bool repaint = Event.current.m_Type == (int)EventType.Repaint;
            int id, decreaseID = 0, increaseID = 0;
            if (repaint)
                id = GUIUtility.currentIDList.NextScrollbarIDs(sliderHint, s_RepeatButtonHint, 1, out decreaseID,
                                                               out increaseID);
            else
                id = GUIUtility.AllocControlID(sliderHint, GUIFocusKind.Passive, position);
            Rect track, decrease, increase;
            if (horiz)
            {
                float lw = leftButton.fixedWidth, rw = rightButton.fixedWidth;
                track = new Rect(position.x + lw, position.y, position.width - lw - rw, position.height);
                decrease = new Rect(position.x, position.y, lw, position.height);
                increase = new Rect(position.x + position.width - rw, position.y, rw, position.height);
            }
            else
            {
                float lh = leftButton.fixedHeight, rh = rightButton.fixedHeight;
                track = new Rect(position.x, position.y + lh, position.width, position.height - lh - rh);
                decrease = new Rect(position.x, position.y, position.width, lh);
                increase = new Rect(position.x, position.y + position.height - rh, position.width, rh);
            }
            float sign = leftValue < rightValue ? 1 : -1;
            int hot = GUIUtility.hotControlID;
            if (repaint && hot != id && hot != decreaseID && hot != increaseID && slider != null && thumb != null)
            {
                // An idle scrollbar's repaint: none of its parts is held, so each only draws (the track,
                // the thumb, then the buttons, as the full path below does) and the value is only clamped.
                var handler =
                    new SliderHandler(ref track, value, size, leftValue, rightValue, slider, thumb, horiz, id);
                Vector2 mouse = Event.current.mousePosition;
                slider.DrawNoContent(ref track, id, ref mouse);
                Rect thumbRect = handler.ThumbRect;
                thumb.DrawNoContent(ref thumbRect, id, ref mouse);
                leftButton.DrawNoContent(ref decrease, decreaseID, ref mouse);
                rightButton.DrawNoContent(ref increase, increaseID, ref mouse);
            }
            else
            {
                value = ScrollbarTrackAndButtons(id, repaint, decreaseID, increaseID, track, decrease, increase, value,
                                                 size, leftValue, rightValue, slider, thumb, leftButton, rightButton,
                                                 horiz, sign);
            }
            return leftValue < rightValue ? Mathf.Clamp(value, leftValue, rightValue - size)
                                          : Mathf.Clamp(value, rightValue, leftValue - size);
        }

        // The scrollbar's track and buttons for any event: the track may take the event first.
        static float ScrollbarTrackAndButtons(int id, bool repaint, int decreaseID, int increaseID, Rect track,
                                              Rect decrease, Rect increase, float value, float size, float leftValue,
                                              float rightValue, GUIStyle slider, GUIStyle thumb, GUIStyle leftButton,
                                              GUIStyle rightButton, bool horiz, float sign)
        {
            // The check SliderControl makes was made by the caller.
            value = new SliderHandler(track, value, size, leftValue, rightValue, slider, thumb, horiz, id).Handle();
            bool wasMouseUp = !repaint && Event.current.type == EventType.MouseUp;
            if (ScrollbarStepButton(id, repaint, decreaseID, decrease, leftButton))
                value -= s_ScrollButtonStep * sign;
            if (ScrollbarStepButton(id, repaint, increaseID, increase, rightButton))
                value += s_ScrollButtonStep * sign;
            if (wasMouseUp && Event.current.type == EventType.Used)
                s_RepeatingScrollbarID = 0;
            return value;
        }

        // A step button: true on the first repaint it is held, then after 250 ms
        // and every 30 ms after that.
        // With `haveID` the button's ID was taken with the scrollbar's.
        static bool ScrollbarStepButton(int scrollbarID, bool haveID, int buttonID, Rect rect, GUIStyle style)
        {
            bool result = false;
            if (haveID ? RepeatButtonOfID(buttonID, rect, GUIContentItem.none, style)
                       : RepeatButtonControl(rect, GUIContentItem.none, style, GUIFocusKind.Passive))
            {
                bool first = s_RepeatingScrollbarID != scrollbarID;
                s_RepeatingScrollbarID = scrollbarID;
                DateTime now = EngineClock.now;
                if (first)
                {
                    s_Changed = true;
                    result = true;
                    s_NextScrollStepTime = now.AddMilliseconds(250);
                }
                else if (now >= s_NextScrollStepTime)
                {
                    s_Changed = true;
                    result = true;
                    s_NextScrollStepTime = now.AddMilliseconds(30);
                }
                if (Event.current.type == EventType.Repaint)
                    InternalRepaintEditorWindow();
            }
            return result;
        }
    }
}
