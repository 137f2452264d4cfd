using System;

namespace ZorvaEngine
{
    // Button rows and grids: the index of the selected button.
    public sealed partial class GUI
    {
        // Name suffixes by which a row's style finds its end and middle variants in the skin.
        internal const string RowFirstSuffix = " First";
        internal const string RowMiddleSuffix = " Middle";
        internal const string RowLastSuffix = " Last";

        // Presses farther than this (squared, in pixels) from every button pick none.
        const float NearestBound = 10000000f;

        public static int ButtonRowControl(Rect position, int selected, string[] texts)
        {
            return ButtonRowControl(position, selected, GUIContentItem.Temp(texts), skin.buttonStyle);
        }

        public static int ButtonRowControl(Rect position, int selected, Texture[] images)
        {
            return ButtonRowControl(position, selected, GUIContentItem.Temp(images), skin.buttonStyle);
        }

        public static int ButtonRowControl(Rect position, int selected, GUIContentItem[] contents)
        {
            return ButtonRowControl(position, selected, contents, skin.buttonStyle);
        }

        public static int ButtonRowControl(Rect position, int selected, string[] texts, GUIStyle style)
        {
            return ButtonRowControl(position, selected, GUIContentItem.Temp(texts), style);
        }

        public static int ButtonRowControl(Rect position, int selected, Texture[] images, GUIStyle style)
        {
            return ButtonRowControl(position, selected, GUIContentItem.Temp(images), style);
        }

        public static int ButtonRowControl(Rect position, int selected, GUIContentItem[] contents, GUIStyle style)
        {
            GUIStyle first, middle, last;
            FindButtonStyles(ref style, out first, out middle, out last);
            return HandleButtonGrid(position, selected, contents, contents.Length, style, first, middle, last);
        }

        public static int ButtonGridControl(Rect position, int selected, string[] texts, int xCount)
        {
            return ButtonGridControl(position, selected, GUIContentItem.Temp(texts), xCount, null);
        }

        public static int ButtonGridControl(Rect position, int selected, Texture[] images, int xCount)
        {
            return ButtonGridControl(position, selected, GUIContentItem.Temp(images), xCount, null);
        }

        public static int ButtonGridControl(Rect position, int selected, GUIContentItem[] contents, int xCount)
        {
            return ButtonGridControl(position, selected, contents, xCount, null);
        }

        public static int ButtonGridControl(Rect position, int selected, string[] texts, int xCount, GUIStyle style)
        {
            return ButtonGridControl(position, selected, GUIContentItem.Temp(texts), xCount, style);
        }

        public static int ButtonGridControl(Rect position, int selected, Texture[] images, int xCount,
                                            GUIStyle style)
        {
            return ButtonGridControl(position, selected, GUIContentItem.Temp(images), xCount, style);
        }

        public static int ButtonGridControl(Rect position, int selected, GUIContentItem[] contents, int xCount,
                                            GUIStyle style)
        {
            if (style == null)
                style = skin.buttonStyle;
            return HandleButtonGrid(position, selected, contents, xCount, style, style, style, style);
        }

        internal static void FindButtonStyles(ref GUIStyle style, out GUIStyle first, out GUIStyle middle,
                                              out GUIStyle last)
        {
            GUISkin s = skin;
            if (style == null)
                style = s.buttonStyle;
            string name = style.name;
            middle = s.FindStyle(name + RowMiddleSuffix) ?? style;
            first = s.FindStyle(name + RowFirstSuffix) ?? middle;
            last = s.FindStyle(name + RowLastSuffix) ?? middle;
        }

        internal static int RowSpacing(int xCount, GUIStyle first, GUIStyle middle, GUIStyle last)
        {
            if (xCount < 2)
                return 0;
            if (xCount == 2)
                return Math.Max(first.margin.right, last.margin.left);
            return Math.Max(first.margin.right, middle.margin.left) + Math.Max(middle.margin.right, last.margin.left) +
                   Math.Max(middle.margin.left, middle.margin.right) * (xCount - 3);
        }

        static float RoundEven(float v)
        {
            return (float)Math.Round(v, MidpointRounding.ToEven);
        }

        internal static Rect[] ButtonRects(Rect area, int count, int xCount, float width, float height,
                                           GUIStyle style, GUIStyle first, GUIStyle middle, GUIStyle last)
        {
            var rects = new Rect[count];
            float x = area.x, y = area.y;
            GUIStyle current = count > 1 ? first : style;
            int column = 0;
            int rowGap = Math.Max(style.margin.top, style.margin.bottom);
            for (int i = 0; i < count; ++i)
            {
                // Neighbours share whole-pixel edges.
                rects[i] = new Rect(RoundEven(x), y, RoundEven(x + width) - RoundEven(x), height);
                GUIStyle next = i == count - 2 ? last : middle;
                x += width + Math.Max(current.margin.right, next.margin.left);
                current = next;
                if (++column == xCount)
                {
                    column = 0;
                    y += height + rowGap;
                    x = area.x;
                }
            }
            return rects;
        }

        // The button containing point; else, when findNearest, the nearest one.
        internal static int PickButton(Rect[] rects, Vector2 point, bool findNearest)
        {
            for (int i = 0; i < rects.Length; ++i)
                if (rects[i].Contains(point))
                    return i;
            if (!findNearest)
                return -1;
            int kept = -1;
            float best = NearestBound;
            for (int i = 0; i < rects.Length; ++i)
            {
                Rect r = rects[i];
                float cx = Mathf.Clamp(point.x, r.x, r.x + r.width);
                float cy = Mathf.Clamp(point.y, r.y, r.y + r.height);
                float dx = point.x - cx, dy = point.y - cy;
                float d = dx * dx + dy * dy;
                if (d < best)
                {
                    best = d;
                    kept = i;
                }
            }
            return kept;
        }

        internal static int HandleButtonGrid(Rect position, int selected, GUIContentItem[] contents, int xCount,
                                             GUIStyle style, GUIStyle first, GUIStyle middle, GUIStyle last)
        {
            GUIUtility.RequireOnGUI();
            int count = contents.Length;
            if (count == 0)
                return selected;
            int id = GUIUtility.AllocControlID(buttonGridHint, GUIFocusKind.Default, position);
            // xCount 0 fails here with the division-by-zero error.
            int rows = count / xCount;
            if (count % xCount != 0)
                rows++;
            float hSpacing = RowSpacing(xCount, first, middle, last);
            float vSpacing = Math.Max(style.margin.top, style.margin.bottom) * (rows - 1);
            float width = (position.width - hSpacing) / xCount;
            float height = (position.height - vSpacing) / rows;
            if (style.fixedWidth != 0)
                width = style.fixedWidth;
            if (style.fixedHeight != 0)
                height = style.fixedHeight;
            Event evt = Event.current;
            switch (evt.GetTypeForControl(id))
            {
                case EventType.MouseDown:
                    if (position.Contains(evt.mousePosition) &&
                        PickButton(ButtonRects(position, count, xCount, width, height, style, first, middle, last),
                                   evt.mousePosition, true) != -1)
                    {
                        GUIUtility.hotControlID = id;
                        evt.Use();
                    }
                    return selected;
                case EventType.MouseDrag:
                    if (GUIUtility.hotControlID == id)
                        evt.Use();
                    return selected;
                case EventType.MouseUp:
                    if (GUIUtility.hotControlID != id)
                        return selected;
                    GUIUtility.hotControlID = 0;
                    evt.Use();
                    s_Changed = true;
                    return PickButton(ButtonRects(position, count, xCount, width, height, style, first, middle, last),
                                      evt.mousePosition, true);
                case EventType.Repaint:
                    DrawButtonGrid(position, selected, contents, xCount, width, height, style, first, middle, last, id);
                    return selected;
                default:
                    return selected;
            }
        }

        static GUIStyle ButtonStyleAt(int i, int count, GUIStyle style, GUIStyle first, GUIStyle middle,
                                      GUIStyle last)
        {
            if (count == 1)
                return style;
            if (i == count - 1)
                return last;
            return i == 0 ? first : middle;
        }

        // Draws every button, the selected one last so that it lies on top.
        static void DrawButtonGrid(Rect position, int selected, GUIContentItem[] contents, int xCount, float width,
                                   float height, GUIStyle style, GUIStyle first, GUIStyle middle, GUIStyle last,
                                   int id)
        {
            GUIClip.Push(position);
            try
            {
                int count = contents.Length;
                Event evt = Event.current;
                Rect local = new Rect(0, 0, position.width, position.height);
                Rect[] rects = ButtonRects(local, count, xCount, width, height, style, first, middle, last);
                int hot = GUIUtility.hotControlID;
                int hover = PickButton(rects, evt.mousePosition, hot == id);
                GUIUtility.mouseUsed = GUIUtility.mouseUsed || local.Contains(evt.mousePosition);
                bool hoverAllowed = (GUIClip.enabled || hot == id) && (hot == id || hot == 0);
                bool active = hot == id && enabled;
                for (int i = 0; i < count; ++i)
                {
                    if (i == selected)
                        continue;
                    ButtonStyleAt(i, count, style, first, middle, last)
                        .Draw(rects[i], contents[i], i == hover && hoverAllowed, active, false, false);
                }
                if (selected >= 0 && selected < count)
                {
                    bool selectedActive = hot == id || (selected == hover && hot == 0);
                    ButtonStyleAt(selected, count, style, first, middle, last)
                        .Draw(rects[selected], contents[selected], selected == hover && hoverAllowed, selectedActive,
                              true, false);
                }
            }
            finally
            {
                GUIClip.Pop(Event.current);
            }
        }
    }
}
