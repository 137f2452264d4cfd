using System;
using System.Collections;
using System.Collections.Generic;

namespace ZorvaEngine
{
    public enum GUILayoutParamKind
    {
        FixedWidth = 0,
        FixedHeight = 1,
        MinWidth = 2,
        MaxWidth = 3,
        MinHeight = 4,
        MaxHeight = 5,
        StretchWidth = 6,
        StretchHeight = 7,
        Spacing = 13,
    }

    // One sizing option: a float for the sizes, an int for stretch and spacing.
    public sealed class GUILayoutParam
    {
        internal GUILayoutParamKind kind;
        internal object value;

        public GUILayoutParam(GUILayoutParamKind kind, object value)
        {
            this.kind = kind;
            this.value = value;
        }
    }

    public static class GUILayoutParams
    {
        public static GUILayoutParam FixedWidth(float width)
        {
            return new GUILayoutParam(GUILayoutParamKind.FixedWidth, width);
        }

        public static GUILayoutParam FixedHeight(float height)
        {
            return new GUILayoutParam(GUILayoutParamKind.FixedHeight, height);
        }
    }

    // One element of automatic layout: its size limits, its share of spare
    // space and, once placed, its rectangle.
    public class GUILayoutItem
    {
        GUIStyle m_Style;
        public float minWidth, maxWidth, minHeight, maxHeight;
        public Rect rect = new Rect(0, 0, 0, 0);
        public int stretchWidth, stretchHeight;

        public GUILayoutItem(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle style)
        {
            this.minWidth = minWidth;
            this.maxWidth = maxWidth;
            this.minHeight = minHeight;
            this.maxHeight = maxHeight;
            this.style = style;
        }

        public GUIStyle style
        {
            get { return m_Style; }
            set { AdoptStyle(value != null ? value : GUIStyle.none); }
        }

        public virtual void ApplyParams(GUILayoutParam[] options)
        {
            if (options == null)
                return;
            foreach (GUILayoutParam option in options)
            {
                switch (option.kind)
                {
                    case GUILayoutParamKind.FixedWidth:
                        minWidth = maxWidth = (float)option.value;
                        stretchWidth = 0;
                        break;
                    case GUILayoutParamKind.FixedHeight:
                        minHeight = maxHeight = (float)option.value;
                        stretchHeight = 0;
                        break;
                    case GUILayoutParamKind.MinWidth:
                        minWidth = (float)option.value;
                        if (maxWidth < minWidth)
                            maxWidth = minWidth;
                        break;
                    case GUILayoutParamKind.MaxWidth:
                        maxWidth = (float)option.value;
                        if (minWidth > maxWidth)
                            minWidth = maxWidth;
                        stretchWidth = 0;
                        break;
                    case GUILayoutParamKind.MinHeight:
                        minHeight = (float)option.value;
                        if (maxHeight < minHeight)
                            maxHeight = minHeight;
                        break;
                    case GUILayoutParamKind.MaxHeight:
                        maxHeight = (float)option.value;
                        if (minHeight > maxHeight)
                            minHeight = maxHeight;
                        stretchHeight = 0;
                        break;
                    case GUILayoutParamKind.StretchWidth:
                        stretchWidth = (int)option.value;
                        break;
                    case GUILayoutParamKind.StretchHeight:
                        stretchHeight = (int)option.value;
                        break;
                }
            }
            if (maxWidth != 0 && maxWidth < minWidth)
                maxWidth = minWidth;
            if (maxHeight != 0 && maxHeight < minHeight)
                maxHeight = minHeight;
        }

        protected virtual void AdoptStyle(GUIStyle s)
        {
            stretchWidth = s.fixedWidth == 0 && s.stretchWidth ? 1 : 0;
            stretchHeight = s.fixedHeight == 0 && s.stretchHeight ? 1 : 0;
            m_Style = s;
        }

        public virtual void PlaceVertical(float y, float height)
        {
            rect.y = y;
            rect.height = height;
        }

        public virtual void PlaceHorizontal(float x, float width)
        {
            rect.x = x;
            rect.width = width;
        }

        public virtual void MeasureHeight()
        {
        }

        public virtual void MeasureWidth()
        {
        }

        public virtual GUIEdgeOffsets margin
        {
            get { return m_Style.margin; }
        }

        internal bool isGap
        {
            get { return ReferenceEquals(m_Style, GUILayoutSystem.s_SpaceStyle); }
        }
    }

    // A vertical or horizontal run of items. Neighbouring margins overlap: the
    // gap between two items is the larger of the two margins, never their sum.
    public class GUILayoutContainer : GUILayoutItem
    {
        public ArrayList entries = new ArrayList();
        internal GUIEdgeOffsets ownMargin = new GUIEdgeOffsets();
        public bool isVertical = true;
        public float spacing;
        public int windowID = -1;
        internal int stretchCountX = 100, stretchCountY = 100;
        internal bool heightParamsGiven, widthParamsGiven;
        internal float childMinWidth = 100, childMaxWidth = 100, childMinHeight = 100, childMaxHeight = 100;

        public GUILayoutContainer() : base(0, 0, 0, 0, GUIStyle.none)
        {
        }

        // A plain container back to exactly what a new one is now; false for a derived kind, which is left as is.
        internal bool ResetToNew()
        {
            if (GetType() != typeof(GUILayoutContainer))
                return false;
            if (entries.Count != 0)
                entries.Clear();
            minWidth = maxWidth = minHeight = maxHeight = 0;
            rect = new Rect(0, 0, 0, 0);
            isVertical = true;
            spacing = 0;
            windowID = -1;
            stretchCountX = stretchCountY = 100;
            heightParamsGiven = widthParamsGiven = false;
            childMinWidth = childMaxWidth = childMinHeight = childMaxHeight = 100;
            // The style's stretch and margins, as the constructor adopts them.
            style = GUIStyle.none;
            return true;
        }

        // The four sweeps of a behaviour's top level when it holds nothing (the GUI code placed its controls
        // itself): each size is the style's padding, and the placing only sets the rectangle.
        internal void LayOutEmpty(float screenWidth, float screenHeight)
        {
            GUIStyle s = style;
            minWidth = maxWidth = s.padding.left + s.padding.right;
            rect.x = 0;
            rect.width = Math.Min(screenWidth, maxWidth);
            minHeight = maxHeight = s.padding.top + s.padding.bottom;
            rect.y = 0;
            rect.height = Math.Min(screenHeight, maxHeight);
        }

        public override void ApplyParams(GUILayoutParam[] options)
        {
            base.ApplyParams(options);
            if (options == null)
                return;
            foreach (GUILayoutParam option in options)
            {
                switch (option.kind)
                {
                    case GUILayoutParamKind.FixedWidth:
                    case GUILayoutParamKind.MinWidth:
                    case GUILayoutParamKind.MaxWidth:
                        widthParamsGiven = true;
                        break;
                    case GUILayoutParamKind.FixedHeight:
                    case GUILayoutParamKind.MinHeight:
                    case GUILayoutParamKind.MaxHeight:
                        heightParamsGiven = true;
                        break;
                    case GUILayoutParamKind.Spacing:
                        spacing = (int)option.value;
                        break;
                }
            }
        }

        protected override void AdoptStyle(GUIStyle s)
        {
            base.AdoptStyle(s);
            GUIEdgeOffsets m = s.margin;
            ownMargin.m_Left = m.left;
            ownMargin.m_Right = m.right;
            ownMargin.m_Top = m.top;
            ownMargin.m_Bottom = m.bottom;
        }

        public override GUIEdgeOffsets margin
        {
            get { return ownMargin; }
        }

        GUILayoutItem Entry(int i)
        {
            return (GUILayoutItem)entries[i];
        }

        public override void MeasureWidth()
        {
            GUIStyle s = style;
            if (entries.Count == 0)
            {
                minWidth = maxWidth = s.padding.left + s.padding.right;
                return;
            }
            childMinWidth = childMaxWidth = 0;
            stretchCountX = 0;
            int leftMin = 0, rightMin = 0;
            if (isVertical)
            {
                bool first = true;
                for (int index = 0; index < entries.Count; ++index)
                {
                    GUILayoutItem e = (GUILayoutItem)entries[index];
                    e.MeasureWidth();
                    GUIEdgeOffsets m = e.margin;
                    if (!e.isGap)
                    {
                        leftMin = first ? m.left : Math.Min(leftMin, m.left);
                        rightMin = first ? m.right : Math.Min(rightMin, m.right);
                        first = false;
                        childMinWidth = Math.Max(childMinWidth, e.minWidth + m.left + m.right);
                        childMaxWidth = Math.Max(childMaxWidth, e.maxWidth + m.left + m.right);
                    }
                    stretchCountX += e.stretchWidth;
                }
                childMinWidth -= leftMin + rightMin;
                childMaxWidth -= leftMin + rightMin;
            }
            else
            {
                int lastRight = 0;
                bool first = true;
                for (int index = 0; index < entries.Count; ++index)
                {
                    GUILayoutItem e = (GUILayoutItem)entries[index];
                    e.MeasureWidth();
                    GUIEdgeOffsets m = e.margin;
                    if (e.isGap)
                    {
                        childMinWidth += e.minWidth;
                        childMaxWidth += e.maxWidth;
                    }
                    else
                    {
                        int g = first ? 0 : Math.Max(lastRight, m.left);
                        childMinWidth += e.minWidth + spacing + g;
                        childMaxWidth += e.maxWidth + spacing + g;
                        lastRight = m.right;
                        first = false;
                    }
                    stretchCountX += e.stretchWidth;
                }
                childMinWidth -= spacing;
                childMaxWidth -= spacing;
                leftMin = Entry(0).margin.left;
                rightMin = lastRight;
            }
            float padL, padR;
            if (s != GUIStyle.none || heightParamsGiven)
            {
                padL = Math.Max(s.padding.left, leftMin);
                padR = Math.Max(s.padding.right, rightMin);
            }
            else
            {
                ownMargin.m_Left = leftMin;
                ownMargin.m_Right = rightMin;
                padL = padR = 0;
            }
            minWidth = Math.Max(minWidth, childMinWidth + padL + padR);
            if (maxWidth == 0)
            {
                stretchWidth += stretchCountX + (s.stretchWidth ? 1 : 0);
                maxWidth = childMaxWidth + padL + padR;
            }
            else
                stretchWidth = 0;
            maxWidth = Math.Max(maxWidth, minWidth);
            if (s.fixedWidth != 0)
            {
                minWidth = maxWidth = s.fixedWidth;
                stretchWidth = 0;
            }
        }

        public override void MeasureHeight()
        {
            GUIStyle s = style;
            if (entries.Count == 0)
            {
                minHeight = maxHeight = s.padding.top + s.padding.bottom;
                return;
            }
            childMinHeight = childMaxHeight = 0;
            stretchCountY = 0;
            int topMin = 0, bottomMin = 0;
            if (!isVertical)
            {
                bool first = true;
                for (int index = 0; index < entries.Count; ++index)
                {
                    GUILayoutItem e = (GUILayoutItem)entries[index];
                    e.MeasureHeight();
                    GUIEdgeOffsets m = e.margin;
                    if (!e.isGap)
                    {
                        topMin = first ? m.top : Math.Min(topMin, m.top);
                        bottomMin = first ? m.bottom : Math.Min(bottomMin, m.bottom);
                        first = false;
                        childMinHeight = Math.Max(childMinHeight, e.minHeight);
                        childMaxHeight = Math.Max(childMaxHeight, e.maxHeight);
                    }
                    stretchCountY += e.stretchHeight;
                }
            }
            else
            {
                int lastBottom = 0;
                bool first = true;
                for (int index = 0; index < entries.Count; ++index)
                {
                    GUILayoutItem e = (GUILayoutItem)entries[index];
                    e.MeasureHeight();
                    GUIEdgeOffsets m = e.margin;
                    if (e.isGap)
                    {
                        childMinHeight += e.minHeight;
                        childMaxHeight += e.maxHeight;
                    }
                    else
                    {
                        int g = first ? 0 : Math.Max(lastBottom, m.top);
                        childMinHeight += e.minHeight + spacing + g;
                        childMaxHeight += e.maxHeight + spacing + g;
                        lastBottom = m.bottom;
                        first = false;
                    }
                    stretchCountY += e.stretchHeight;
                }
                childMinHeight -= spacing;
                childMaxHeight -= spacing;
                topMin = Entry(0).margin.top;
                bottomMin = lastBottom;
            }
            float padT, padB;
            if (s != GUIStyle.none || widthParamsGiven)
            {
                padT = Math.Max(s.padding.top, topMin);
                padB = Math.Max(s.padding.bottom, bottomMin);
            }
            else
            {
                ownMargin.m_Top = topMin;
                ownMargin.m_Bottom = bottomMin;
                padT = padB = 0;
            }
            minHeight = Math.Max(minHeight, childMinHeight + padT + padB);
            if (maxHeight == 0)
            {
                stretchHeight += stretchCountY + (s.stretchHeight ? 1 : 0);
                maxHeight = childMaxHeight + padT + padB;
            }
            else
                stretchHeight = 0;
            maxHeight = Math.Max(maxHeight, minHeight);
            if (s.fixedHeight != 0)
            {
                minHeight = maxHeight = s.fixedHeight;
                stretchHeight = 0;
            }
        }

        static float ClampLowFirst(float v, float min, float max)
        {
            return v < min ? min : (v > max ? max : v);
        }

        public override void PlaceHorizontal(float x, float width)
        {
            base.PlaceHorizontal(x, width);
            GUIStyle s = style;
            if (isVertical)
            {
                for (int index = 0; index < entries.Count; ++index)
                {
                    GUILayoutItem e = (GUILayoutItem)entries[index];
                    GUIEdgeOffsets m = e.margin;
                    float ex, ew;
                    if (s == GUIStyle.none)
                    {
                        ex = x - ownMargin.left + m.left;
                        ew = width + ownMargin.left + ownMargin.right - (m.left + m.right);
                    }
                    else
                    {
                        int l = Math.Max(m.left, s.padding.left);
                        int r = Math.Max(m.right, s.padding.right);
                        ex = x + l;
                        ew = width - r - l;
                    }
                    e.PlaceHorizontal(ex, e.stretchWidth != 0 ? ew : ClampLowFirst(ew, e.minWidth, e.maxWidth));
                }
                return;
            }
            if (s != GUIStyle.none && entries.Count > 0)
            {
                int l = Math.Max(s.padding.left, Entry(0).margin.left);
                int r = Math.Max(s.padding.right, Entry(entries.Count - 1).margin.right);
                x += l;
                width -= l + r;
            }
            float avail = width - spacing * (entries.Count - 1);
            float t = childMinWidth == childMaxWidth
                          ? 0
                          : Mathf.Clamp01((avail - childMinWidth) / (childMaxWidth - childMinWidth));
            float extra = avail > childMaxWidth && stretchCountX >= 1 ? (avail - childMaxWidth) / stretchCountX : 0;
            int lastRight = 0;
            bool first = true;
            for (int index = 0; index < entries.Count; ++index)
            {
                GUILayoutItem e = (GUILayoutItem)entries[index];
                if (!e.isGap)
                {
                    x += Math.Max(first ? 0 : e.margin.left, lastRight);
                    lastRight = e.margin.right;
                    first = false;
                }
                float ew = Mathf.Lerp(e.minWidth, e.maxWidth, t) + extra * e.stretchWidth;
                e.PlaceHorizontal((float)Math.Round(x), (float)Math.Round(ew));
                x += ew + spacing;
            }
        }

        public override void PlaceVertical(float y, float height)
        {
            base.PlaceVertical(y, height);
            GUIStyle s = style;
            if (!isVertical)
            {
                for (int index = 0; index < entries.Count; ++index)
                {
                    GUILayoutItem e = (GUILayoutItem)entries[index];
                    GUIEdgeOffsets m = e.margin;
                    float ey, eh;
                    if (s == GUIStyle.none)
                    {
                        ey = y - ownMargin.top + m.top;
                        eh = height + ownMargin.top + ownMargin.bottom - (m.top + m.bottom);
                    }
                    else
                    {
                        int top = Math.Max(m.top, s.padding.top);
                        int bottom = Math.Max(m.bottom, s.padding.bottom);
                        ey = y + top;
                        eh = height - bottom - top;
                    }
                    e.PlaceVertical(ey, e.stretchHeight != 0 ? eh : ClampLowFirst(eh, e.minHeight, e.maxHeight));
                }
                return;
            }
            if (s != GUIStyle.none && entries.Count > 0)
            {
                int top = Math.Max(s.padding.top, Entry(0).margin.top);
                int bottom = Math.Max(s.padding.bottom, Entry(entries.Count - 1).margin.bottom);
                y += top;
                height -= top + bottom;
            }
            float avail = height - spacing * (entries.Count - 1);
            float t = childMinHeight == childMaxHeight
                          ? 0
                          : Mathf.Clamp01((avail - childMinHeight) / (childMaxHeight - childMinHeight));
            float extra = avail > childMaxHeight && stretchCountY >= 1 ? (avail - childMaxHeight) / stretchCountY : 0;
            int lastBottom = 0;
            bool first = true;
            for (int index = 0; index < entries.Count; ++index)
            {
                GUILayoutItem e = (GUILayoutItem)entries[index];
                if (!e.isGap)
                {
                    y += Math.Max(first ? 0 : e.margin.top, lastBottom);
                    lastBottom = e.margin.bottom;
                    first = false;
                }
                float eh = Mathf.Lerp(e.minHeight, e.maxHeight, t) + extra * e.stretchHeight;
                e.PlaceVertical((float)Math.Round(y), (float)Math.Round(eh));
                y += eh + spacing;
            }
        }
    }

    // The layout state of one behaviour or one window. The engine works on the
    // fields; scripts reach them through the properties, and once any script
    // has, the containers a layout event replaces are always new ones (while
    // none has, nothing outside the engine can hold them, and the engine
    // resets them in place).
    public sealed class GUILayoutStore
    {
        internal GUILayoutContainer m_TopLevel = new GUILayoutContainer();
        internal Stack m_ContainerStack = new Stack();
        internal GUILayoutContainer m_Windows = new GUILayoutContainer();

        public GUILayoutStore()
        {
            m_ContainerStack.Push(m_TopLevel);
        }

        public GUILayoutContainer topLevel
        {
            get { GUILayoutSystem.s_ContainersHandedOut = true; return m_TopLevel; }
            set { GUILayoutSystem.s_ContainersHandedOut = true; m_TopLevel = value; }
        }

        public Stack containerStack
        {
            get { GUILayoutSystem.s_ContainersHandedOut = true; return m_ContainerStack; }
            set { GUILayoutSystem.s_ContainersHandedOut = true; m_ContainerStack = value; }
        }

        public GUILayoutContainer windows
        {
            get { GUILayoutSystem.s_ContainersHandedOut = true; return m_Windows; }
            set { GUILayoutSystem.s_ContainersHandedOut = true; m_Windows = value; }
        }

        internal void CopyFrom(GUILayoutStore other)
        {
            m_TopLevel = other.m_TopLevel;
            m_ContainerStack = other.m_ContainerStack;
            m_Windows = other.m_Windows;
        }
    }

    // Layout stores by behaviour and by window (they are kept for the life of
    // the process), and the measuring and placing passes.
    public static class GUILayoutSystem
    {
        static Dictionary<int, GUILayoutStore> s_StoresByID = new Dictionary<int, GUILayoutStore>();
        static Dictionary<int, GUILayoutStore> s_WindowStoresByID = new Dictionary<int, GUILayoutStore>();
        static GUILayoutStore s_CurrentStore = new GUILayoutStore();
        internal static GUIStyle s_SpaceStyle = new GUIStyle();

        public static GUILayoutStore currentStore
        {
            get { return s_CurrentStore; }
        }

        public static GUIStyle spaceStyle
        {
            get
            {
                s_SpaceStyle.stretchWidth = false;
                return s_SpaceStyle;
            }
        }

        // The framing selects the same store several times a pass: the last
        // one found is kept to spare the boxed lookup (stores are never removed).
        static int s_LastID;
        static bool s_LastWindow;
        static GUILayoutStore s_LastStore;

        // Set for good once a script has been given a store's containers or stack.
        internal static bool s_ContainersHandedOut;

        // A behaviour's store, kept on its ID list as well to spare the lookup on every pass.
        internal static GUILayoutStore SelectBehaviourStore(int id, IDList ids)
        {
            if (ids == null)
                return SelectStore(id, false);
            GUILayoutStore store = ids.m_LayoutStore;
            if (store == null || ids.m_LayoutStoreID != id)
            {
                store = SelectStore(id, false);
                ids.m_LayoutStore = store;
                ids.m_LayoutStoreID = id;
                return store;
            }
            s_LastID = id;
            s_LastWindow = false;
            s_LastStore = store;
            s_CurrentStore.CopyFrom(store);
            return store;
        }

        internal static GUILayoutStore SelectStore(int id, bool window)
        {
            GUILayoutStore store;
            if (s_LastStore != null && id == s_LastID && window == s_LastWindow)
                store = s_LastStore;
            else
            {
                Dictionary<int, GUILayoutStore> table = window ? s_WindowStoresByID : s_StoresByID;
                if (!table.TryGetValue(id, out store))
                {
                    store = new GUILayoutStore();
                    table[id] = store;
                }
                s_LastID = id;
                s_LastWindow = window;
                s_LastStore = store;
            }
            s_CurrentStore.CopyFrom(store);
            return store;
        }

        // The stored kind answers for the shown one: the event shows Layout exactly when it is stored.
        static bool IsLayoutEvent()
        {
            Event evt = Event.current;
            return evt != null && evt.m_Type == (int)EventType.Layout;
        }

        // The layout event's fresh containers: the top-level one given, the stack holding just it, and an empty
        // windows container (the engine never fills one, so while no script can have reached it, it still is).
        static void RenewContainers(GUILayoutStore store, GUILayoutContainer topLevel)
        {
            store.m_TopLevel = topLevel;
            Stack stack = store.m_ContainerStack;
            if (stack.Count != 1 || !ReferenceEquals(stack.Peek(), topLevel))
            {
                stack.Clear();
                stack.Push(topLevel);
            }
            if (s_ContainersHandedOut)
                store.m_Windows = new GUILayoutContainer();
            s_CurrentStore.CopyFrom(store);
        }

        internal static void BeginLayout(int instanceID)
        {
            BeginLayout(SelectStore(instanceID, false));
        }

        internal static void BeginLayout(GUILayoutStore store)
        {
            if (!IsLayoutEvent())
                return;
            GUILayoutContainer topLevel = store.m_TopLevel;
            if (s_ContainersHandedOut || !topLevel.ResetToNew())
                topLevel = new GUILayoutContainer();
            RenewContainers(store, topLevel);
        }

        public static void BeginWindowLayout(int windowID, GUIStyle style, GUILayoutParam[] options)
        {
            GUILayoutStore store = SelectStore(windowID, true);
            if (!IsLayoutEvent())
                return;
            var topLevel = new GUILayoutContainer();
            topLevel.style = style;
            topLevel.windowID = windowID;
            if (options != null)
                topLevel.ApplyParams(options);
            RenewContainers(store, topLevel);
        }

        internal static void RunLayout()
        {
            if (IsLayoutEvent())
                DoLayoutPass();
        }

        public static void DoLayoutPass()
        {
            GUILayoutContainer topLevel = s_CurrentStore.m_TopLevel;
            if (topLevel.windowID == -1)
            {
                // The screen's size in one read: scripts have no way to change it.
                int screenWidth, screenHeight;
                Screen.Internal_GetSize(out screenWidth, out screenHeight);
                if (topLevel.entries.Count == 0 && topLevel.GetType() == typeof(GUILayoutContainer))
                    topLevel.LayOutEmpty(screenWidth, screenHeight);
                else
                {
                    topLevel.MeasureWidth();
                    topLevel.PlaceHorizontal(0, Math.Min(screenWidth, topLevel.maxWidth));
                    topLevel.MeasureHeight();
                    topLevel.PlaceVertical(0, Math.Min(screenHeight, topLevel.maxHeight));
                }
            }
            else
                LayoutContainer(topLevel);
            ArrayList windows = s_CurrentStore.m_Windows.entries;
            for (int i = 0; i < windows.Count; ++i)
                LayoutContainer((GUILayoutContainer)windows[i]);
        }

        static void LayoutContainer(GUILayoutContainer c)
        {
            float keptMin = c.minWidth, keptMax = c.maxWidth;
            c.MeasureWidth();
            c.PlaceHorizontal(c.rect.x, Mathf.Clamp(c.maxWidth, keptMin, keptMax));
            keptMin = c.minHeight;
            keptMax = c.maxHeight;
            c.MeasureHeight();
            c.PlaceVertical(c.rect.y, Mathf.Clamp(c.maxHeight, keptMin, keptMax));
        }
    }
}
