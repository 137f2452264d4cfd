using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace ZorvaEngine
{
    public enum GUIFocusKind
    {
        Default = 0,
        Keyboard = 1,
        Passive = 2,
    }

    internal enum GUITabSearchState
    {
        Off = 0,
        Searching = 1,
        FoundCurrent = 2,
        FoundNext = 3,
    }

    // A state object told when the keyboard control moves to or away from its control ID.
    public interface GUIKeyboardFocusListener
    {
        void KeyboardFocusGained();
        void KeyboardFocusLost();
    }

    // Where a named control lives, so that focusing it can also focus its window and script.
    internal sealed class GUIFocusTarget
    {
        internal int windowID;
        internal int controlID;
        internal int scriptInstanceID;

        internal GUIFocusTarget(int controlID)
        {
            GUIWindowRecord window = GUIWindowRecord.currentWindow;
            windowID = window != null ? window.id : -1;
            this.controlID = controlID;
            scriptInstanceID = GUIUtility.scriptInstanceID;
        }

        internal void Apply()
        {
            GUIUtility.keyboardControl = controlID;
            GUI.FocusWindowByID(windowID);
            GUIUtility.SetKeyboardScriptInstanceIDFrom(scriptInstanceID);
        }
    }

    // A behaviour's control-ID list; the engine makes one per behaviour with
    // the address of its native list, which is cleared when the behaviour goes.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class IDList
    {
        internal IntPtr m_Ptr;
        internal ArrayList focusables;
        // The layout store of the behaviour last framed with this list, and its ID.
        internal GUILayoutStore m_LayoutStore;
        internal int m_LayoutStoreID;
        // The shown event kind of a pass whose closing the engine does on the list once the framing's call
        // returns; -1 when none is waiting.
        internal int m_CloseType = -1;

        // Shared by every list: state objects by control ID, named controls,
        // and the name waiting for the next control.
        static Dictionary<int, object> s_StateObjects = new Dictionary<int, object>();
        internal static Hashtable s_NamedTargets = new Hashtable();
        internal static string s_PendingName;

        IDList(IntPtr ptr)
        {
            m_Ptr = ptr;
            focusables = new ArrayList();
        }

        internal int NextControlID(int hint, GUIFocusKind focus)
        {
            return NextControlID(hint, focus, GUIUtility.noRect);
        }

        internal int NextControlID(int hint, GUIFocusKind focus, Rect rect)
        {
            // The stored kind answers for the shown one here: the shown kind is Used or Layout exactly
            // when the stored one is.
            Event evt = Event.current;
            if (evt != null && evt.m_Type == (int)EventType.Used)
                return -1;
            int id = CalculateNextFromHintList(m_Ptr, hint);
            if (s_PendingName != null)
            {
                s_NamedTargets[s_PendingName] = new GUIFocusTarget(id);
                s_PendingName = null;
            }
            if (evt == null || evt.m_Type != (int)EventType.KeyDown || !GUI.enabled)
                return id;
            if (GUIUtility.IsKeyboardFocusable(focus))
            {
                focusables.Add(id);
                GUIUtility.AdvanceTabSearch(id);
            }
            Rect none = GUIUtility.noRect;
            if (rect.x != none.x || rect.y != none.y || rect.width != none.width || rect.height != none.height)
            {
                if (id == GUIUtility.keyboardControl)
                    GUIUtility.focusedScrollView = GUI.CurrentScrollArea;
                GUIUtility.controlRects[id] = rect;
            }
            return id;
        }

        // The three IDs of each of `bars` scrollbars (the track's, then the buttons') in one engine call, the
        // first bar's given back. For passive controls outside a key press, where an ID takes neither keyboard
        // focus nor a rectangle: only the first takes a waiting name.
        internal int NextScrollbarIDs(int sliderHint, int buttonHint, int bars, out int decreaseID, out int increaseID)
        {
            Event evt = Event.current;
            if (evt != null && evt.m_Type == (int)EventType.Used)
            {
                decreaseID = increaseID = -1;
                return -1;
            }
            int id = Internal_NextScrollbarIDs(m_Ptr, sliderHint, buttonHint, bars, out decreaseID, out increaseID);
            if (s_PendingName != null)
            {
                s_NamedTargets[s_PendingName] = new GUIFocusTarget(id);
                s_PendingName = null;
            }
            return id;
        }

        internal void ResetIDs(bool clearFocusables)
        {
            ResetIdx(m_Ptr);
            if (clearFocusables)
                focusables.Clear();
        }

        internal void SkipToControlID(int id)
        {
            Internal_SkipToControlID(m_Ptr, id);
        }

        internal static object ObtainStateObject(Type t, int controlID)
        {
            object o;
            s_StateObjects.TryGetValue(controlID, out o);
            if (o == null || o.GetType() != t)
            {
                o = Activator.CreateInstance(t);
                s_StateObjects[controlID] = o;
            }
            return o;
        }

        // ObtainStateObject for a scroll area's state, without asking the type at run time (the class is sealed).
        internal static GUIScrollAreaState ObtainScrollAreaState(int controlID)
        {
            object o;
            s_StateObjects.TryGetValue(controlID, out o);
            var state = o as GUIScrollAreaState;
            if (state == null)
            {
                state = new GUIScrollAreaState();
                s_StateObjects[controlID] = state;
            }
            return state;
        }

        internal static object PeekStateObject(Type t, int controlID)
        {
            object o;
            s_StateObjects.TryGetValue(controlID, out o);
            return o != null && t.IsInstanceOfType(o) ? o : null;
        }
    }

    // The per-pass state of the immediate-mode GUI: the framing of every
    // OnGUI call, control IDs, the hot and keyboard controls and Tab order.
    public sealed partial class GUIUtility
    {
        internal static Rect noRect = new Rect(0, 0, 1, 1);
        internal static GUIScrollAreaState focusedScrollView;
        internal static Hashtable controlRects = new Hashtable();
        static GUITabSearchState s_TabSearchState = GUITabSearchState.Off;
        static int s_TabFirst, s_TabPrevious, s_TabNext, s_TabLast;
        internal static IDList currentIDList;
        static int s_HotControl;
        static int s_KeyboardControl;
        static int s_SkinMode;
        static int s_ScriptInstanceID;
        internal static bool insideOnGUI;

        internal static void BeginGUI(Event evt, int skinMode, int instanceID, int useLayout, IDList ids)
        {
            insideOnGUI = true;
            s_SkinMode = skinMode;
            s_ScriptInstanceID = instanceID;
            // GUI.skin = null: the skin of this pass's mode becomes current (a missing one fails here).
            GUISkin skin = LoadCurrentSkin();
            GUI.SetSkinOfPass(skin);
            Font font = skin.MakeCurrentLeavingFont();
            Event.current = evt;
            GUI.tooltip = "";
            GUI.ResetManagedState();
            // The default font, the native enabled flag and tints, the clip stack and the ID list in one call.
            bool layout = evt != null && evt.m_Type == (int)EventType.Layout;
            bool reset = ids != null;
            bool done = Internal_BeginPass(evt, font, reset ? ids.m_Ptr : IntPtr.Zero, reset);
            currentIDList = ids;
            GUILayoutStore store = GUILayoutSystem.SelectBehaviourStore(instanceID, ids);
            if (reset)
            {
                if (!done)
                    ids.ResetIDs(layout);
                else if (layout)
                    ids.focusables.Clear();
            }
            if (useLayout != 0)
                GUILayoutSystem.BeginLayout(store);
            GUI.changed = false;
        }

        // The window pass's opening and its input side in one engine call. Each half's failure is logged as
        // when it was a call of its own, and the second still runs after a failure of the first.
        internal static void RunWindowPass(Event evt, int skinMode, IDList ids)
        {
            try
            {
                BeginGUI(evt, skinMode, 0, 1, ids);
            }
            catch (Exception e)
            {
                Internal_LogFramingFailure(e);
            }
            try
            {
                GUI.BeginWindows(evt, skinMode, ids, 0);
            }
            catch (Exception e)
            {
                Internal_LogFramingFailure(e);
            }
        }

        // One OnGUI call in a single engine call: the framing around the behaviour's GUI code, reached
        // through the delegate the engine keeps for it. A failure of the framing itself is logged as a
        // separate call's would be and the GUI code still runs; the GUI code's own exception leaves here.
        // With engineCloses set, the closing's native half (the ID list's reset and the clip stack's end) is
        // left to the engine, which does it as the call returns.
        internal static void RunGUI(Action onGUI, Event evt, int skinMode, int instanceID, int useLayout, IDList ids,
                                    int layoutMode, int doWindows, int engineCloses)
        {
            try
            {
                BeginGUI(evt, skinMode, instanceID, useLayout, ids);
            }
            catch (Exception e)
            {
                Internal_LogFramingFailure(e);
            }
            onGUI();
            try
            {
                EndGUI(layoutMode, doWindows, ids, engineCloses != 0);
            }
            catch (Exception e)
            {
                Internal_LogFramingFailure(e);
            }
        }

        // The delegate RunGUI calls a behaviour's GUI method through; null when the method does not fit one.
        internal static Action GUIDelegate(object target, System.Reflection.MethodInfo method)
        {
            return Delegate.CreateDelegate(typeof(Action), target, method, false) as Action;
        }

        internal static void EndGUI(int layoutMode, int doWindows, IDList ids)
        {
            EndGUI(layoutMode, doWindows, ids, false);
        }

        static void EndGUI(int layoutMode, int doWindows, IDList ids, bool engineCloses)
        {
            bool closed = false;
            try
            {
                currentIDList = ids;
                // The stored kind answers for the shown one: the event shows Layout exactly when it is stored.
                if (layoutMode != 0 && Event.current.m_Type == (int)EventType.Layout)
                    GUILayoutSystem.DoLayoutPass();
                if (doWindows != 0)
                    GUI.EndWindows(GetInGameWindowsIDList() as IDList);
                currentIDList = ids;
                GUILayoutSystem.SelectBehaviourStore(s_ScriptInstanceID, ids);
                // The ID list's reset, the clip stack's end and the exit in one call.
                bool reset = ids != null;
                if (engineCloses && reset && ids.m_Ptr != IntPtr.Zero)
                {
                    ids.m_CloseType = (int)Event.current.type;
                    closed = true;
                }
                else
                    closed = Internal_EndPass(reset ? ids.m_Ptr : IntPtr.Zero, reset, Event.current.type);
                if (!closed)
                {
                    ids.ResetIDs(false);
                    GUIClip.End(Event.current.type);
                }
            }
            finally
            {
                Event.current = null;
                if (!closed)
                    Internal_ExitGUI();
                insideOnGUI = false;
                currentIDList = null;
            }
        }

        internal static bool EndGUIFromException(Exception e)
        {
            if (e == null)
                return false;
            if (!(e is GUIExitException) && !(e.InnerException is GUIExitException))
                return false;
            try
            {
                GUIClip.EndThroughException();
            }
            finally
            {
                Internal_ExitGUI();
                insideOnGUI = false;
                currentIDList = null;
            }
            return true;
        }

        internal static void SelectIDList(IDList ids, int instanceID, bool windowStore, bool clearFocusables, bool reset)
        {
            currentIDList = ids;
            GUILayoutSystem.SelectStore(instanceID, windowStore);
            if (reset && ids != null)
                ids.ResetIDs(clearFocusables);
        }

        internal static void RequireOnGUI()
        {
            if (!insideOnGUI)
                throw new ArgumentException("You can only call GUI functions from inside OnGUI.");
        }

        public static void ExitGUI()
        {
            throw new GUIExitException();
        }

        public static int AllocControlID(GUIFocusKind focus)
        {
            return currentIDList.NextControlID(0, focus, noRect);
        }

        public static int AllocControlID(int hint, GUIFocusKind focus)
        {
            return currentIDList.NextControlID(hint, focus, noRect);
        }

        public static int AllocControlID(GUIContentItem content, GUIFocusKind focus)
        {
            return currentIDList.NextControlID(content.hash, focus, noRect);
        }

        public static int AllocControlID(GUIFocusKind focus, Rect rect)
        {
            return currentIDList.NextControlID(0, focus, rect);
        }

        public static int AllocControlID(int hint, GUIFocusKind focus, Rect rect)
        {
            return currentIDList.NextControlID(hint, focus, rect);
        }

        public static int AllocControlID(GUIContentItem content, GUIFocusKind focus, Rect rect)
        {
            return currentIDList.NextControlID(content.hash, focus, rect);
        }

        public static object ObtainStateObject(Type t, int controlID)
        {
            return IDList.ObtainStateObject(t, controlID);
        }

        public static object PeekStateObject(Type t, int controlID)
        {
            return IDList.PeekStateObject(t, controlID);
        }

        internal static void SkipToControlID(int id)
        {
            currentIDList.SkipToControlID(id);
        }

        public static int hotControlID
        {
            get { return s_HotControl; }
            set { s_HotControl = value; }
        }

        public static int keyboardControl
        {
            get { return s_KeyboardControl; }
            set
            {
                var lost = PeekStateObject(typeof(GUIKeyboardFocusListener), s_KeyboardControl) as GUIKeyboardFocusListener;
                if (lost != null)
                    lost.KeyboardFocusLost();
                s_KeyboardControl = value;
                SetKeyboardScriptInstanceID(s_ScriptInstanceID);
                var gained = PeekStateObject(typeof(GUIKeyboardFocusListener), value) as GUIKeyboardFocusListener;
                if (gained != null)
                    gained.KeyboardFocusGained();
            }
        }

        internal static int Internal_GetKeyboardControl()
        {
            return s_KeyboardControl;
        }

        internal static void Internal_SetKeyboardControl(int id)
        {
            s_KeyboardControl = id;
        }

        internal static int scriptInstanceID
        {
            get { return s_ScriptInstanceID; }
        }

        internal static int skinMode
        {
            get { return s_SkinMode; }
        }

        internal static void SetKeyboardScriptInstanceIDFrom(int id)
        {
            SetKeyboardScriptInstanceID(id);
        }

        public static void NameNextControl(string name)
        {
            IDList.s_PendingName = name;
        }

        public static void FocusNamedControl(string name)
        {
            var target = IDList.s_NamedTargets[name] as GUIFocusTarget;
            if (target != null && target.controlID != s_KeyboardControl)
                target.Apply();
        }

        public static string GetFocusedControlName()
        {
            if (s_KeyboardControl < 0)
                return "";
            foreach (DictionaryEntry entry in IDList.s_NamedTargets)
                if (((GUIFocusTarget)entry.Value).controlID == s_KeyboardControl)
                    return (string)entry.Key;
            return "";
        }

        public static bool mouseUsed
        {
            get { return GetMouseUsed(); }
            set { SetMouseUsed(value); }
        }

        internal static bool IsKeyboardFocusable(GUIFocusKind focus)
        {
            return focus == GUIFocusKind.Keyboard || (int)focus >= 3;
        }

        // Tab order: the native manager starts a search before a Tab key's
        // passes, every keyboard-focusable control advances it, and the end
        // moves the keyboard control.
        internal static void BeginTabControlSearch()
        {
            s_TabFirst = s_TabPrevious = s_TabNext = s_TabLast = 0;
            s_TabSearchState = GUITabSearchState.Searching;
        }

        internal static void AdvanceTabSearch(int id)
        {
            switch (s_TabSearchState)
            {
                case GUITabSearchState.Searching:
                    if (s_TabFirst == 0)
                        s_TabFirst = id;
                    if (id == s_KeyboardControl)
                        s_TabSearchState = GUITabSearchState.FoundCurrent;
                    else
                        s_TabPrevious = id;
                    break;
                case GUITabSearchState.FoundCurrent:
                    s_TabNext = id;
                    s_TabSearchState = GUITabSearchState.FoundNext;
                    break;
                case GUITabSearchState.FoundNext:
                    s_TabLast = id;
                    break;
            }
        }

        internal static void EndTabControlSearch(int direction)
        {
            if (s_TabSearchState == GUITabSearchState.Off)
            {
                Debug.LogError("Tab search ended without having begun, direction " + direction);
                return;
            }
            if (direction == 1)
            {
                if (s_TabSearchState == GUITabSearchState.FoundNext)
                    s_KeyboardControl = s_TabNext;
                else if (s_TabSearchState == GUITabSearchState.Searching ||
                         s_TabSearchState == GUITabSearchState.FoundCurrent)
                    s_KeyboardControl = s_TabFirst;
                else
                    Debug.Log("Tab search in an unknown state " + (int)s_TabSearchState);
            }
            else if (direction == -1)
            {
                // tabLast is only recorded after tabNext: a search that never
                // met the keyboard control ends on 0.
                if (s_TabSearchState == GUITabSearchState.Searching)
                    s_KeyboardControl = s_TabLast;
                else if (s_TabSearchState == GUITabSearchState.FoundCurrent ||
                         s_TabSearchState == GUITabSearchState.FoundNext)
                    s_KeyboardControl = s_TabPrevious != 0 ? s_TabPrevious : s_TabLast;
                else
                    Debug.Log("Tab search in an unknown state " + (int)s_TabSearchState);
            }
        }

        internal static void StepKeyboardFocus(int current, bool forward, bool passToNative)
        {
            ArrayList focusables = currentIDList.focusables;
            int n = focusables.Count;
            int i;
            if (current == -1)
                i = forward ? -1 : n;
            else
            {
                i = focusables.IndexOf(current);
                if (i < 0)
                    i = n;
            }
            i += forward ? 1 : -1;
            if (i >= n)
            {
                if (passToNative)
                    SetKeyboardDirection(1);
                else if (n > 0)
                    keyboardControl = (int)focusables[0];
            }
            else if (i < 0)
            {
                if (passToNative)
                    SetKeyboardDirection(-1);
                else if (n > 0)
                    keyboardControl = (int)focusables[n - 1];
            }
            else
                keyboardControl = (int)focusables[i];
        }

        internal static void HandleTabKey()
        {
            Event evt = Event.current;
            if (evt == null || evt.m_Type != (int)EventType.KeyDown || evt.m_KeyCode != 9)
                return;
            if (!currentIDList.focusables.Contains(s_KeyboardControl))
                return;
            StepKeyboardFocus(s_KeyboardControl, (evt.m_Modifiers & Event.ShiftBit) == 0, false);
        }

        public static void MoveKeyboardFocus(bool forward)
        {
            int before = s_KeyboardControl;
            StepKeyboardFocus(s_KeyboardControl, forward, true);
            if (s_KeyboardControl != before && focusedScrollView != null && controlRects.ContainsKey(s_KeyboardControl))
                focusedScrollView.ScrollTo((Rect)controlRects[s_KeyboardControl]);
        }

        internal static void ClearControlRects()
        {
            controlRects.Clear();
            focusedScrollView = null;
        }

        internal static void SetHasKeyboardControl()
        {
            SetHasKeyboardControl(true);
        }

        internal static int keyboardDirection
        {
            get { return GetKeyboardDirection(); }
        }

        internal static bool currentScriptHasKeyboardFocus
        {
            get { return CurrentScriptHasKeyboardFocus(); }
        }

        internal static void SetDidWindowsEatLastEvent(bool value)
        {
            SetDidGUIWindowsEatLastEvent(value);
        }

        internal static IDList windowIDList
        {
            get { return GetInGameWindowsIDList() as IDList; }
        }

        public static GUISkin LoadSkin(int index)
        {
            return Internal_LoadSkin(index) as GUISkin;
        }

        // The skin the passes last loaded, kept while its engine object lives; the engine forgets it when the
        // built-in skin is replaced.
        static GUISkin s_PassSkin;
        static int s_PassSkinMode = -1;

        internal static GUISkin LoadCurrentSkin()
        {
            GUISkin skin = s_PassSkin;
            if ((object)skin != null && s_PassSkinMode == s_SkinMode && skin.m_CachedPointer != IntPtr.Zero)
                return skin;
            skin = LoadSkin(s_SkinMode);
            s_PassSkin = skin;
            s_PassSkinMode = s_SkinMode;
            return skin;
        }

        internal static void Internal_ForgetPassSkin()
        {
            s_PassSkin = null;
            s_PassSkinMode = -1;
        }

        public static Vector2 GUIPointToScreen(Vector2 guiPoint)
        {
            return GUIClip.Unclip(guiPoint);
        }

        public static Vector2 ScreenPointToGUI(Vector2 screenPoint)
        {
            return GUIClip.Clip(screenPoint);
        }

        public static void RotateGUIAroundPoint(float angle, Vector2 pivotPoint)
        {
            Matrix4x4 m = GUI.matrix;
            GUI.matrix = Matrix4x4.identity;
            Vector2 p = GUIClip.Unclip(pivotPoint);
            Vector3 pivot = new Vector3(p.x, p.y, 0);
            GUI.matrix = Matrix4x4.TRS(pivot, Quaternion.Euler(0, 0, angle), Vector3.one) *
                         Matrix4x4.TRS(-pivot, new Quaternion(0, 0, 0, 1), Vector3.one) * m;
        }

        public static void ScaleGUIAroundPoint(Vector2 scale, Vector2 pivotPoint)
        {
            Matrix4x4 m = GUI.matrix;
            Vector2 p = GUIClip.Unclip(pivotPoint);
            Vector3 pivot = new Vector3(p.x, p.y, 0);
            GUI.matrix = Matrix4x4.TRS(pivot, new Quaternion(0, 0, 0, 1), new Vector3(scale.x, scale.y, 1)) *
                         Matrix4x4.TRS(-pivot, new Quaternion(0, 0, 0, 1), Vector3.one) * m;
        }
    }
}
