using System;
using System.Collections;

namespace ZorvaEngine
{
    // The state of one scroll area's control ID.
    internal sealed class GUIScrollAreaState
    {
        internal Rect position;
        internal Rect visibleRect;
        internal Vector2 scroll;
        // scroll was changed here (wheel, ScrollTo) and replaces the caller's at the next begin.
        internal bool apply;

        // Scrolls just far enough for r (content coordinates) to be seen; when r
        // is larger than the visible part its left or top edge wins.
        internal void ScrollTo(Rect r)
        {
            Rect visible = new Rect(visibleRect.x + scroll.x, visibleRect.y + scroll.y, visibleRect.width,
                                    visibleRect.height);
            if (r.x + r.width > visible.x + visible.width)
                scroll.x += r.x + r.width - (visible.x + visible.width);
            if (r.x < visible.x)
                scroll.x -= visible.x - r.x;
            if (r.y + r.height > visible.y + visible.height)
                scroll.y += r.y + r.height - (visible.y + visible.height);
            if (r.y < visible.y)
                scroll.y -= visible.y - r.y;
            apply = true;
        }
    }

    public sealed partial class GUI
    {
        // Scrolled distance per unit of wheel delta.
        const float WheelScrollFactor = 20f;

        static readonly Stack s_ScrollAreaStack = new Stack();

        // Clip groups.

        public static void BeginClipGroup(Rect position)
        {
            BeginClipGroup(position, GUIContentItem.none, GUIStyle.none);
        }

        public static void BeginClipGroup(Rect position, string text)
        {
            BeginClipGroup(position, GUIContentItem.Temp(text), GUIStyle.none);
        }

        public static void BeginClipGroup(Rect position, Texture image)
        {
            BeginClipGroup(position, GUIContentItem.Temp(image), GUIStyle.none);
        }

        public static void BeginClipGroup(Rect position, GUIContentItem content)
        {
            BeginClipGroup(position, content, GUIStyle.none);
        }

        public static void BeginClipGroup(Rect position, GUIStyle style)
        {
            BeginClipGroup(position, GUIContentItem.none, style);
        }

        public static void BeginClipGroup(Rect position, string text, GUIStyle style)
        {
            BeginClipGroup(position, GUIContentItem.Temp(text), style);
        }

        public static void BeginClipGroup(Rect position, Texture image, GUIStyle style)
        {
            BeginClipGroup(position, GUIContentItem.Temp(image), style);
        }

        public static void BeginClipGroup(Rect position, GUIContentItem content, GUIStyle style)
        {
            GUIUtility.RequireOnGUI();
            int id = GUIUtility.AllocControlID(clipGroupHint, GUIFocusKind.Passive);
            if (content != GUIContentItem.none || style != GUIStyle.none)
            {
                Event evt = Event.current;
                if (evt.type == EventType.Repaint)
                    style.Draw(position, content, id);
                else if (position.Contains(evt.mousePosition))
                    GUIUtility.mouseUsed = true;
            }
            GUIClip.Push(position);
        }

        public static void EndClipGroup()
        {
            GUIClip.Pop(Event.current);
        }

        // Scroll areas.

        public static Vector2 BeginScrollArea(Rect position, Vector2 scroll, Rect viewRect)
        {
            GUISkin s = skin;
            return BeginScrollArea(position, scroll, viewRect, false, false, s.horizontalScrollbarStyle,
                                   s.verticalScrollbarStyle, s.scrollViewStyle);
        }

        public static Vector2 BeginScrollArea(Rect position, Vector2 scroll, Rect viewRect,
                                              bool alwaysShowHorizontal, bool alwaysShowVertical)
        {
            GUISkin s = skin;
            return BeginScrollArea(position, scroll, viewRect, alwaysShowHorizontal, alwaysShowVertical,
                                   s.horizontalScrollbarStyle, s.verticalScrollbarStyle, s.scrollViewStyle);
        }

        public static Vector2 BeginScrollArea(Rect position, Vector2 scroll, Rect viewRect,
                                              GUIStyle horizontalScrollbar, GUIStyle verticalScrollbar)
        {
            return BeginScrollArea(position, scroll, viewRect, false, false, horizontalScrollbar, verticalScrollbar,
                                   skin.scrollViewStyle);
        }

        public static Vector2 BeginScrollArea(Rect position, Vector2 scroll, Rect viewRect,
                                              bool alwaysShowHorizontal, bool alwaysShowVertical,
                                              GUIStyle horizontalScrollbar, GUIStyle verticalScrollbar)
        {
            return BeginScrollArea(position, scroll, viewRect, alwaysShowHorizontal, alwaysShowVertical,
                                   horizontalScrollbar, verticalScrollbar, skin.scrollViewStyle);
        }

        public static Vector2 BeginScrollArea(Rect position, Vector2 scroll, Rect viewRect,
                                              bool alwaysShowHorizontal, bool alwaysShowVertical,
                                              GUIStyle horizontalScrollbar, GUIStyle verticalScrollbar,
                                              GUIStyle background)
        {
            GUIUtility.RequireOnGUI();
            int id = GUIUtility.AllocControlID(scrollAreaHint, GUIFocusKind.Passive);
            GUIScrollAreaState state = IDList.ObtainScrollAreaState(id);
            if (state.apply)
            {
                scroll = state.scroll;
                state.apply = false;
            }
            // Each bar's size and margin, read once.
            float hBarHeight = horizontalScrollbar.fixedHeight, vBarWidth = verticalScrollbar.fixedWidth;
            int hBarMarginTop = horizontalScrollbar.margin.top, vBarMarginLeft = verticalScrollbar.margin.left;
            state.position = position;
            state.scroll = scroll;
            state.visibleRect = new Rect(viewRect.x, viewRect.y, position.width - vBarWidth + vBarMarginLeft,
                                         position.height - hBarHeight + hBarMarginTop);
            s_ScrollAreaStack.Push(state);

            Rect clip = position;
            Event evt = Event.current;
            EventType type = evt.type;
            if (type == EventType.Layout)
            {
                SkipScrollbarIDs(2);
            }
            else if (type != EventType.Used)
            {
                bool needH = alwaysShowHorizontal, needV = alwaysShowVertical;
                if (needH || viewRect.width > clip.width)
                {
                    clip.height -= hBarHeight + hBarMarginTop;
                    needH = true;
                }
                if (needV || viewRect.height > clip.height)
                {
                    clip.width -= vBarWidth + vBarMarginLeft;
                    needV = true;
                    if (!needH && viewRect.width > clip.width)
                    {
                        clip.height -= hBarHeight + hBarMarginTop;
                        needH = true;
                    }
                }
                if (type == EventType.Repaint && background != GUIStyle.none && background.m_HasBackground)
                    background.Draw(position, position.Contains(evt.mousePosition), false, needH && needV, false);

                if (needH && horizontalScrollbar != GUIStyle.none)
                {
                    // What HorizontalScrollbarControl (rect, ..., style) does, without its extra hop.
                    GUIScrollbarParts parts = skin.ScrollbarParts(horizontalScrollbar, true, ScrollbarThumbSuffix,
                                                                  ScrollbarDecreaseSuffix, ScrollbarIncreaseSuffix);
                    Rect bar = new Rect(position.x, position.y + position.height - hBarHeight, clip.width, hBarHeight);
                    scroll.x = ScrollbarControlAt(ref bar, scroll.x, clip.width, 0, viewRect.width,
                                                  horizontalScrollbar, parts.thumb, parts.decrease, parts.increase,
                                                  true);
                }
                else
                {
                    SkipScrollbarIDs(1);
                    scroll.x = 0;
                }
                if (needV)
                {
                    GUIScrollbarParts parts = skin.ScrollbarParts(verticalScrollbar, false, ScrollbarThumbSuffix,
                                                                  ScrollbarUpSuffix, ScrollbarDownSuffix);
                    Rect bar = new Rect(clip.x + clip.width + vBarMarginLeft, clip.y, vBarWidth, clip.height);
                    scroll.y = ScrollbarControlAt(ref bar, scroll.y, clip.height, 0, viewRect.height,
                                                  verticalScrollbar, parts.thumb, parts.decrease, parts.increase,
                                                  false);
                }
                else
                {
                    SkipScrollbarIDs(1);
                    scroll.y = 0;
                }
            }
            // Math.Round rounds halves to even.
            Vector2 offset = new Vector2((float)Math.Round(-scroll.x - viewRect.x), (float)Math.Round(-scroll.y - viewRect.y));
            GUIClip.PushScrolled(ref clip, ref offset);
            return scroll;
        }

        // The three IDs a scrollbar takes, for scrollbars that are not shown.
        static void SkipScrollbarIDs(int bars)
        {
            int decreaseID, increaseID;
            GUIUtility.currentIDList.NextScrollbarIDs(sliderHint, s_RepeatButtonHint, bars, out decreaseID, out increaseID);
        }

        public static void EndScrollArea()
        {
            // An end without a begin fails on the empty stack before anything is popped.
            GUIScrollAreaState state = (GUIScrollAreaState)s_ScrollAreaStack.Peek();
            GUIUtility.RequireOnGUI();
            Event evt = Event.current;
            GUIClip.Pop(evt);
            s_ScrollAreaStack.Pop();
            if (evt.type == EventType.ScrollWheel && state.position.Contains(evt.mousePosition))
            {
                state.scroll += evt.delta * WheelScrollFactor;
                state.apply = true;
                evt.Use();
            }
        }

        internal static GUIScrollAreaState CurrentScrollArea
        {
            get { return s_ScrollAreaStack.Count == 0 ? null : (GUIScrollAreaState)s_ScrollAreaStack.Peek(); }
        }

        public static void ScrollAreaTo(Rect r)
        {
            // Outside every scroll area there is no state to scroll: the null reference fails here.
            CurrentScrollArea.ScrollTo(GUIClip.Unclip(r));
        }
    }
}
