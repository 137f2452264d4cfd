using System;
using System.Collections;
using System.Collections.Generic;

namespace ZorvaEngine
{
    public delegate void GUIWindowCallback(int id);

    // One declared GUI window: where it is, how it is drawn and with which GUI
    // values its contents run. Lower depths are in front.
    internal sealed class GUIWindowRecord : IComparable
    {
        internal GUIStyle style;
        internal GUIContentItem title = new GUIContentItem();
        internal GUIWindowCallback callback;
        internal GUISkin skin;
        internal Rect rect;
        internal int depth;
        internal int id;
        internal bool used;
        internal bool moved;
        internal bool forceRect;
        internal Color color;
        internal Color backgroundColor;
        internal Color contentColor;
        internal Matrix4x4 matrix;
        internal int hint;
        internal bool enabled;

        // The window whose contents are running.
        internal static GUIWindowRecord currentWindow;

        internal GUIWindowRecord(int id)
        {
            this.id = id;
            hint = GUIContentItem.StringHash("gui window " + id);
            depth = GUIWindowList.currentList.table.Count;
        }

        public int CompareTo(object other)
        {
            return depth - ((GUIWindowRecord)other).depth;
        }

        internal void RunWindow()
        {
            GUIUtility.AllocControlID(hint, GUIFocusKind.Passive);
            currentWindow = this;
            GUIClip.Push(rect);
            try
            {
                GUIStyle.showKeyboardFocus = GUI.focusedWindowID == id;
                callback(id);
            }
            finally
            {
                GUIStyle.showKeyboardFocus = true;
                GUIClip.Pop(Event.current);
                currentWindow = null;
            }
        }

        internal void ApplyGUIValues()
        {
            GUI.color = color;
            GUI.backgroundColor = backgroundColor;
            GUI.contentColor = contentColor;
            GUI.matrix = matrix;
            GUI.skin = skin;
            GUI.enabled = enabled;
        }
    }

    // The windows of one key, by window ID.
    internal sealed class GUIWindowList
    {
        internal Hashtable table = new Hashtable();

        internal static GUIWindowList currentList = new GUIWindowList();
        static Hashtable s_KeyedLists;

        internal GUIWindowRecord Get(int id)
        {
            GUIWindowRecord record = (GUIWindowRecord)table[id];
            if (record == null)
                Debug.LogError("No GUI window with the ID " + id);
            return record;
        }

        internal static GUIWindowList Keyed(int key)
        {
            if (s_KeyedLists == null)
                s_KeyedLists = new Hashtable();
            GUIWindowList list = (GUIWindowList)s_KeyedLists[key];
            if (list == null)
            {
                list = new GUIWindowList();
                s_KeyedLists[key] = list;
            }
            return list;
        }
    }

    // Where a window drag began; the state object of the drag control's ID + 100.
    internal sealed class GUIWindowDragState
    {
        internal Vector2 grabOffset;
        internal Rect grabRect;
    }

    public sealed partial class GUI
    {
        static bool s_WindowOrderDirty;
        static GUIWindowList s_DefaultWindowList;

        public static Rect WindowControl(int id, Rect clientRect, GUIWindowCallback func, string text)
        {
            return PlaceWindow(id, clientRect, func, GUIContentItem.Temp(text), skin.windowStyle, true);
        }

        public static Rect WindowControl(int id, Rect clientRect, GUIWindowCallback func, Texture image)
        {
            return PlaceWindow(id, clientRect, func, GUIContentItem.Temp(image), skin.windowStyle, true);
        }

        public static Rect WindowControl(int id, Rect clientRect, GUIWindowCallback func, GUIContentItem title)
        {
            return PlaceWindow(id, clientRect, func, title, skin.windowStyle, true);
        }

        public static Rect WindowControl(int id, Rect clientRect, GUIWindowCallback func, string text,
                                         GUIStyle style)
        {
            return PlaceWindow(id, clientRect, func, GUIContentItem.Temp(text), style, true);
        }

        public static Rect WindowControl(int id, Rect clientRect, GUIWindowCallback func, Texture image,
                                         GUIStyle style)
        {
            return PlaceWindow(id, clientRect, func, GUIContentItem.Temp(image), style, true);
        }

        public static Rect WindowControl(int id, Rect clientRect, GUIWindowCallback func, GUIContentItem title,
                                         GUIStyle style)
        {
            return PlaceWindow(id, clientRect, func, title, style, true);
        }

        // Records the window for the window passes and answers its rectangle,
        // the dragged one when it was moved since the last declaration.
        internal static Rect PlaceWindow(int id, Rect clientRect, GUIWindowCallback func, GUIContentItem title,
                                         GUIStyle style, bool forceRect)
        {
            GUIUtility.RequireOnGUI();
            Hashtable table = GUIWindowList.currentList.table;
            GUIWindowRecord record = (GUIWindowRecord)table[id];
            if (record == null)
            {
                record = new GUIWindowRecord(id);
                table[id] = record;
                s_WindowOrderDirty = true;
            }
            if (!record.moved)
                record.rect = clientRect;
            record.moved = false;
            record.style = style;
            record.title.text = title.text;
            record.title.image = title.image;
            record.title.tooltip = title.tooltip;
            record.callback = func;
            record.used = true;
            record.enabled = enabled;
            record.color = color;
            record.backgroundColor = backgroundColor;
            record.matrix = matrix;
            record.skin = skin;
            record.contentColor = contentColor;
            record.forceRect = forceRect;
            return record.rect;
        }

        public static void DragWindowArea()
        {
            DragWindowArea(new Rect(0, 0, 10000, 10000));
        }

        // Inside a window's contents: pressing in area and dragging moves the window.
        public static void DragWindowArea(Rect area)
        {
            GUIUtility.RequireOnGUI();
            GUIWindowRecord w = GUIWindowRecord.currentWindow;
            if (w == null)
            {
                Debug.LogError("DragWindowArea is only for the contents of a GUI window");
                return;
            }
            int id = GUIUtility.AllocControlID(GUIFocusKind.Passive);
            GUIWindowDragState state =
                (GUIWindowDragState)GUIUtility.ObtainStateObject(typeof(GUIWindowDragState), id + 100);
            Event evt = Event.current;
            switch (evt.GetTypeForControl(id))
            {
                case EventType.MouseDown:
                    if (area.Contains(evt.mousePosition) && GUIUtility.hotControlID == 0)
                    {
                        GUIUtility.hotControlID = id;
                        evt.Use();
                        Vector3 corner = w.matrix.MultiplyPoint(new Vector3(w.rect.x, w.rect.y, 0));
                        state.grabOffset = GUIClip.GetAbsoluteMousePosition() - new Vector2(corner.x, corner.y);
                        state.grabRect = w.rect;
                    }
                    break;
                case EventType.MouseUp:
                    if (GUIUtility.hotControlID == id)
                    {
                        GUIUtility.hotControlID = 0;
                        evt.Use();
                    }
                    break;
                case EventType.MouseDrag:
                    if (GUIUtility.hotControlID == id)
                    {
                        Vector2 target = GUIClip.GetAbsoluteMousePosition() - state.grabOffset;
                        Vector3 p = w.matrix.inverse.MultiplyPoint(new Vector3(target.x, target.y, 0));
                        w.rect = new Rect(p.x, p.y, state.grabRect.width, state.grabRect.height);
                        w.moved = true;
                        evt.Use();
                    }
                    break;
            }
        }

        public static void RaiseWindow(int id)
        {
            GUIUtility.RequireOnGUI();
            GUIWindowRecord record = GUIWindowList.currentList.Get(id);
            if (record == null)
                return;
            int front = 0;
            foreach (GUIWindowRecord r in GUIWindowList.currentList.table.Values)
                front = Math.Min(front, r.depth);
            record.depth = front - 1;
            s_WindowOrderDirty = true;
        }

        public static void LowerWindow(int id)
        {
            GUIUtility.RequireOnGUI();
            GUIWindowRecord record = GUIWindowList.currentList.Get(id);
            if (record == null)
                return;
            int back = 0;
            foreach (GUIWindowRecord r in GUIWindowList.currentList.table.Values)
                back = Math.Max(back, r.depth);
            record.depth = back + 1;
            s_WindowOrderDirty = true;
        }

        public static void FocusWindowByID(int id)
        {
            GUIUtility.RequireOnGUI();
            s_FocusedWindowID = id;
        }

        public static void ClearWindowFocus()
        {
            GUIUtility.RequireOnGUI();
            s_FocusedWindowID = -1;
        }

        internal static int focusedWindowID
        {
            get { return s_FocusedWindowID; }
        }

        internal static List<GUIWindowRecord> SortedWindows()
        {
            var list = new List<GUIWindowRecord>();
            foreach (GUIWindowRecord r in GUIWindowList.currentList.table.Values)
                list.Add(r);
            list.Sort();
            return list;
        }

        // The front window under the mouse, each tested under its own matrix.
        internal static GUIWindowRecord WindowAt()
        {
            foreach (GUIWindowRecord r in SortedWindows())
            {
                matrix = r.matrix;
                if (r.rect.Contains(Event.current.mousePosition))
                    return r;
            }
            return null;
        }

        static GUIWindowRecord FocusedWindow()
        {
            return (GUIWindowRecord)GUIWindowList.currentList.table[s_FocusedWindowID];
        }

        // The input side of the window pass: runs the window the event is for.
        internal static void BeginWindows(Event evt, int skinMode, IDList ids, int listKey)
        {
            GUILayoutStore store = GUILayoutSystem.currentStore;
            GUILayoutContainer topLevel = store.m_TopLevel;
            Stack containerStack = store.m_ContainerStack;
            GUILayoutContainer windows = store.m_Windows;
            if (listKey == 0)
            {
                if (s_DefaultWindowList == null)
                    s_DefaultWindowList = new GUIWindowList();
                GUIWindowList.currentList = s_DefaultWindowList;
            }
            else
                GUIWindowList.currentList = GUIWindowList.Keyed(listKey);
            Event current = Event.current;
            EventType type = current.type;
            // Only input events hit-test or run windows, which set the matrix: a layout or repaint neither
            // keeps nor restores it.
            bool restoreMatrix = type != EventType.Layout && type != EventType.Repaint;
            Matrix4x4 keptMatrix = restoreMatrix ? matrix : default(Matrix4x4);
            try
            {
                GUIWindowRecord target = null;
                switch (type)
                {
                    case EventType.Layout:
                        if (GUIWindowList.currentList.table.Count != 0)
                            foreach (GUIWindowRecord r in GUIWindowList.currentList.table.Values)
                                r.used = false;
                        break;
                    case EventType.MouseDown:
                        s_FocusedWindowID = -1;
                        foreach (GUIWindowRecord r in SortedWindows())
                        {
                            matrix = r.matrix;
                            if (r.rect.Contains(current.mousePosition))
                            {
                                target = r;
                                s_FocusedWindowID = r.id;
                                r.depth = -1;
                                break;
                            }
                        }
                        if (target != null || s_WindowOrderDirty)
                        {
                            int depth = 0;
                            foreach (GUIWindowRecord r in SortedWindows())
                                r.depth = depth++;
                            s_WindowOrderDirty = false;
                        }
                        break;
                    case EventType.MouseUp:
                    case EventType.MouseDrag:
                        target = GUIUtility.hotControlID == 0 ? WindowAt() : FocusedWindow();
                        break;
                    case EventType.DragUpdated:
                    case EventType.DragPerform:
                    case (EventType)15:
                        target = WindowAt();
                        break;
                    case EventType.Repaint:
                        return;
                    default:
                        target = FocusedWindow();
                        break;
                }
                if (target != null)
                {
                    target.ApplyGUIValues();
                    IDList saved = GUIUtility.currentIDList;
                    bool clear = type == EventType.Layout;
                    GUIUtility.SelectIDList(ids, target.id, true, clear, true);
                    target.RunWindow();
                    GUIUtility.SelectIDList(saved, 0, false, clear, false);
                    GUIUtility.SetDidWindowsEatLastEvent(true);
                }
            }
            finally
            {
                if (restoreMatrix)
                    matrix = keptMatrix;
                store.m_TopLevel = topLevel;
                store.m_ContainerStack = containerStack;
                store.m_Windows = windows;
            }
        }

        // The layout and drawing side of the window pass.
        internal static void EndWindows(IDList ids)
        {
            GUILayoutStore store = GUILayoutSystem.currentStore;
            GUILayoutContainer topLevel = store.m_TopLevel;
            Stack containerStack = store.m_ContainerStack;
            GUILayoutContainer windows = store.m_Windows;
            ResetState();
            Event evt = Event.current;
            GUIWindowList list = GUIWindowList.currentList;
            // Without windows there is nothing to lay out, keep or draw (the empty table stands as kept).
            if (list.table.Count == 0)
            {
            }
            else if (evt.type == EventType.Layout)
            {
                IDList saved = GUIUtility.currentIDList;
                var kept = new Hashtable();
                foreach (GUIWindowRecord r in new ArrayList(list.table.Values))
                {
                    if (!r.used)
                        continue;
                    GUILayoutParam[] options = r.forceRect
                        ? new GUILayoutParam[] { GUILayoutParams.FixedWidth(r.rect.width), GUILayoutParams.FixedHeight(r.rect.height) }
                        : null;
                    GUILayoutSystem.BeginWindowLayout(r.id, r.style, options);
                    r.ApplyGUIValues();
                    GUIUtility.SelectIDList(ids, r.id, true, Event.current.type == EventType.Layout, true);
                    r.RunWindow();
                    GUILayoutSystem.DoLayoutPass();
                    kept[r.id] = r;
                }
                GUIUtility.SelectIDList(saved, 0, false, Event.current.type == EventType.Layout, false);
                list.table = kept;
            }
            else if (evt.type == EventType.Repaint)
            {
                IDList saved = GUIUtility.currentIDList;
                List<GUIWindowRecord> sorted = SortedWindows();
                for (int i = sorted.Count - 1; i >= 0; --i)
                {
                    GUIWindowRecord r = sorted[i];
                    r.ApplyGUIValues();
                    bool over = r.rect.Contains(Event.current.mousePosition);
                    if (r.style != GUIStyle.none)
                        r.style.Draw(r.rect, r.title, over, false, s_FocusedWindowID == r.id, false);
                    if (over)
                        GUIUtility.mouseUsed = true;
                    GUIUtility.SelectIDList(ids, r.id, true, Event.current.type == EventType.Layout, true);
                    r.RunWindow();
                }
                GUIUtility.SelectIDList(saved, 0, false, Event.current.type == EventType.Layout, false);
            }
            store.m_TopLevel = topLevel;
            store.m_ContainerStack = containerStack;
            store.m_Windows = windows;
        }
    }
}
