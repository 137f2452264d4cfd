using System;

namespace ZorvaEngine
{
    // The GUI's pass state that the framing resets. Skins, colours and the
    // controls themselves are completed with the controls; here is what a pass
    // needs: no skin, enabled, white colours, no windows and no scroll area.
    public sealed partial class GUI
    {
        static GUISkin s_Skin;
        static bool s_Enabled = true;
        static bool s_Changed;
        static string s_Tooltip = "";
        static int s_FocusedWindowID = -1;

        public static GUISkin skin
        {
            get { return s_Skin; }
            // No built-in skin is loaded in place of null yet: every pass would
            // ask the resources for one that the data does not have.
            set { s_Skin = value; }
        }

        // The native side keeps a copy for drawing; it is told only of changes.
        static bool s_NativeEnabled = true;

        public static bool enabled
        {
            get { return s_Enabled; }
            set
            {
                s_Enabled = value;
                if (value != s_NativeEnabled)
                {
                    Internal_SetEnabled(value);
                    s_NativeEnabled = value;
                }
            }
        }

        public static bool changed
        {
            get { return s_Changed; }
            set { s_Changed = value; }
        }

        public static string tooltip
        {
            get { return s_Tooltip; }
            set { s_Tooltip = value != null ? value : ""; }
        }

        public static Matrix4x4 matrix
        {
            get { return GUIClip.GetMatrix(); }
            set { GUIClip.SetMatrix(Event.current, value); }
        }

        // Nothing sets the tints yet, so they are handed to the native side once.
        static bool s_TintsSent;

        internal static void ResetState()
        {
            if (!s_TintsSent)
            {
                Color white = new Color(1, 1, 1, 1);
                INTERNAL_CALL_Internal_UpdateColors(ref white, ref white, ref white);
                s_TintsSent = true;
            }
            enabled = true;
        }

        // The window passes: with no windows declared there is nothing to run.
        internal static void BeginWindows(Event evt, int skinMode, IDList ids, int listKey)
        {
        }

        internal static void EndWindows(IDList ids)
        {
        }

        internal static void FocusWindowByID(int id)
        {
            s_FocusedWindowID = id;
        }

        internal static int focusedWindowID
        {
            get { return s_FocusedWindowID; }
        }

        // The innermost open scroll area; none while no scroll area is open.
        internal static GUIScrollAreaState CurrentScrollArea
        {
            get { return null; }
        }
    }

    // The state of one scroll area's control ID.
    internal sealed class GUIScrollAreaState
    {
        internal void ScrollTo(Rect rect)
        {
        }
    }

    // One declared GUI window; currentWindow is the one whose contents are drawn.
    internal sealed class GUIWindowRecord
    {
#pragma warning disable 649
        internal int id;
        internal static GUIWindowRecord currentWindow;
#pragma warning restore 649
    }

    // A set of styles for the built-in controls; the built-in one is a resource.
    public sealed class GUISkin : ScriptableObject
    {
    }

    // What one control shows: text, image and tooltip.
    public sealed class GUIContentItem
    {
        string m_Text = "";
        Texture m_Image;
        string m_Tooltip = "";

        public GUIContentItem()
        {
        }

        public GUIContentItem(string text)
        {
            m_Text = text;
        }

        public GUIContentItem(Texture image)
        {
            m_Image = image;
        }

        public string text
        {
            get { return m_Text; }
            set { m_Text = value; }
        }

        public Texture image
        {
            get { return m_Image; }
            set { m_Image = value; }
        }

        public string tooltip
        {
            get { return m_Tooltip; }
            set { m_Tooltip = value; }
        }

        // The control-ID hint: 37 times the text's string hash, written out
        // so that it does not depend on the runtime's own string hash.
        internal int hash
        {
            get { return HintOf(m_Text); }
        }

        internal static int HintOf(string text)
        {
            if (string.IsNullOrEmpty(text))
                return 0;
            int h = 0;
            unchecked
            {
                foreach (char c in text)
                    h = 31 * h + c;
                return 37 * h;
            }
        }
    }
}
