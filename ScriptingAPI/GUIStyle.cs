using System;
using System.Runtime.InteropServices;

namespace ZorvaEngine
{
    // A background texture and a text colour: how a style looks in one state.
    // Attached to its style, a colour change is copied into the style's native record.
    [Serializable]
    [SerializePrivateVariables]
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUIStyleAppearance
    {
        internal Texture2D m_Background;
        internal Color m_TextColor = new Color(0, 0, 0, 1);
        [NonSerialized]
        internal GUIStyle m_Owner;

        public Texture2D background
        {
            get { return m_Background; }
            set { m_Background = value; }
        }

        public Color textColor
        {
            get { return m_TextColor; }
            set
            {
                m_TextColor = value;
                if (m_Owner != null)
                    m_Owner.ApplyToCache();
            }
        }

        internal GUIStyle owner
        {
            get { return m_Owner; }
            set { m_Owner = value; }
        }
    }

    // Borders, margins and padding of a style. Owned by a style, every change
    // is copied into the style's native record at once.
    [Serializable]
    [SerializePrivateVariables]
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUIEdgeOffsets
    {
        internal int m_Left;
        internal int m_Right;
        internal int m_Top;
        internal int m_Bottom;
        [NonSerialized]
        internal GUIStyle m_SourceStyle;

        public GUIEdgeOffsets()
        {
            m_Left = m_Right = m_Top = m_Bottom = 0;
        }

        internal GUIEdgeOffsets(GUIStyle sourceStyle)
        {
            m_SourceStyle = sourceStyle;
        }

        public int left
        {
            get { return m_Left; }
            set
            {
                m_Left = value;
                Changed();
            }
        }

        public int right
        {
            get { return m_Right; }
            set
            {
                m_Right = value;
                Changed();
            }
        }

        public int top
        {
            get { return m_Top; }
            set
            {
                m_Top = value;
                Changed();
            }
        }

        public int bottom
        {
            get { return m_Bottom; }
            set
            {
                m_Bottom = value;
                Changed();
            }
        }

        public int horizontal
        {
            get { return m_Left + m_Right; }
        }

        public int vertical
        {
            get { return m_Top + m_Bottom; }
        }

        public Rect Add(Rect rect)
        {
            float l = m_Left, r = m_Right, t = m_Top, b = m_Bottom;
            return new Rect(rect.x - l, rect.y - t, rect.width + l + r, rect.height + t + b);
        }

        public Rect Remove(Rect rect)
        {
            float l = m_Left, r = m_Right, t = m_Top, b = m_Bottom;
            return new Rect(rect.x + l, rect.y + t, rect.width - l - r, rect.height - t - b);
        }

        internal GUIStyle owner
        {
            get { return m_SourceStyle; }
            set { m_SourceStyle = value; }
        }

        public override string ToString()
        {
            return "edges: left " + m_Left + ", right " + m_Right + ", top " + m_Top + ", bottom " + m_Bottom;
        }

        void Changed()
        {
            if (m_SourceStyle != null)
                m_SourceStyle.ApplyToCache();
        }
    }

    // The look of a GUI control. Its settings live here for scripts and are
    // copied into a native record that drawing and measuring read; the record
    // lives as long as the style. Every change through a setter copies all of
    // them again.
    [Serializable]
    [SerializePrivateVariables]
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class GUIStyle
    {
#pragma warning disable 649
        [NonSerialized]
        internal IntPtr m_Ptr;
        // The thumb and button styles a skin found for this style as a scrollbar (GUISkin.ScrollbarParts).
        [NonSerialized]
        internal GUIScrollbarParts m_ScrollbarParts;
        internal string m_Name = "";
        internal GUIStyleAppearance m_Normal = new GUIStyleAppearance();
        internal GUIStyleAppearance m_Hover = new GUIStyleAppearance();
        internal GUIStyleAppearance m_Active = new GUIStyleAppearance();
        internal GUIStyleAppearance m_Focused = new GUIStyleAppearance();
        internal GUIStyleAppearance m_OnNormal = new GUIStyleAppearance();
        internal GUIStyleAppearance m_OnHover = new GUIStyleAppearance();
        internal GUIStyleAppearance m_OnActive = new GUIStyleAppearance();
        internal GUIStyleAppearance m_OnFocused = new GUIStyleAppearance();
        internal GUIEdgeOffsets m_Border = new GUIEdgeOffsets();
        internal GUIEdgeOffsets m_Padding = new GUIEdgeOffsets();
        internal GUIEdgeOffsets m_Margin = new GUIEdgeOffsets();
        internal GUIEdgeOffsets m_Overflow = new GUIEdgeOffsets();
        internal Font m_Font;
        internal int m_ImagePosition;
        internal int m_Alignment;
        internal bool m_WordWrap;
        internal int m_TextClipping = 1;
        internal Vector2 m_ContentOffset;
        internal Vector2 m_ClipOffset;
        internal float m_FixedWidth;
        internal float m_FixedHeight;
        internal int m_FontSize;
        internal int m_FontStyle;
#pragma warning restore 649
        internal bool m_StretchWidth = true;
        internal bool m_StretchHeight;
        // Whether the native record took a background for any state at its last copy; without one, a draw
        // with neither text nor image leaves nothing on screen.
        [NonSerialized]
        internal bool m_HasBackground;

        static bool s_ShowKeyboardFocus = true;
        static GUIStyle s_None = new GUIStyle();

        public GUIStyle()
        {
            Init();
            AttachParts();
            ApplyToCache();
        }

        ~GUIStyle()
        {
            Cleanup();
        }

        // Every appearance and edge-offsets object reports its changes to this style.
        void AttachParts()
        {
            m_Normal.owner = this;
            m_Hover.owner = this;
            m_Active.owner = this;
            m_Focused.owner = this;
            m_OnNormal.owner = this;
            m_OnHover.owner = this;
            m_OnActive.owner = this;
            m_OnFocused.owner = this;
            m_Border.owner = this;
            m_Padding.owner = this;
            m_Margin.owner = this;
            m_Overflow.owner = this;
        }

        // Called by the engine after the style's stored fields were read.
        void Apply()
        {
            AttachParts();
            ApplyToCache();
        }

        internal void ApplyToCache()
        {
            Internal_ApplyToCache();
            m_HasBackground = (object)m_Normal.m_Background != null || (object)m_Hover.m_Background != null ||
                              (object)m_Active.m_Background != null || (object)m_Focused.m_Background != null ||
                              (object)m_OnNormal.m_Background != null || (object)m_OnHover.m_Background != null ||
                              (object)m_OnActive.m_Background != null || (object)m_OnFocused.m_Background != null;
        }

        public string name
        {
            get { return m_Name; }
            set { m_Name = value; }
        }

        public GUIStyleAppearance normal { get { return m_Normal; } }
        public GUIStyleAppearance hover { get { return m_Hover; } }
        public GUIStyleAppearance active { get { return m_Active; } }
        public GUIStyleAppearance focused { get { return m_Focused; } }
        public GUIStyleAppearance onNormal { get { return m_OnNormal; } }
        public GUIStyleAppearance onHover { get { return m_OnHover; } }
        public GUIStyleAppearance onActive { get { return m_OnActive; } }
        public GUIStyleAppearance onFocused { get { return m_OnFocused; } }

        public GUIEdgeOffsets border { get { return m_Border; } }
        public GUIEdgeOffsets padding { get { return m_Padding; } }
        public GUIEdgeOffsets margin { get { return m_Margin; } }
        public GUIEdgeOffsets overflow { get { return m_Overflow; } }

        public Font font
        {
            get { return m_Font; }
            set { m_Font = value; ApplyToCache(); }
        }

        public int imagePosition
        {
            get { return m_ImagePosition; }
            set { m_ImagePosition = value; ApplyToCache(); }
        }

        public int alignment
        {
            get { return m_Alignment; }
            set { m_Alignment = value; ApplyToCache(); }
        }

        public bool wordWrap
        {
            get { return m_WordWrap; }
            set { m_WordWrap = value; ApplyToCache(); }
        }

        public int clipping
        {
            get { return m_TextClipping; }
            set { m_TextClipping = value; ApplyToCache(); }
        }

        public Vector2 contentOffset
        {
            get { return m_ContentOffset; }
            set { m_ContentOffset = value; ApplyToCache(); }
        }

        public Vector2 clipOffset
        {
            get { return m_ClipOffset; }
            set { m_ClipOffset = value; ApplyToCache(); }
        }

        public float fixedWidth
        {
            get { return m_FixedWidth; }
            set { m_FixedWidth = value; ApplyToCache(); }
        }

        public float fixedHeight
        {
            get { return m_FixedHeight; }
            set { m_FixedHeight = value; ApplyToCache(); }
        }

        public int fontSize
        {
            get { return m_FontSize; }
            set { m_FontSize = value; ApplyToCache(); }
        }

        public int fontStyle
        {
            get { return m_FontStyle; }
            set { m_FontStyle = value; ApplyToCache(); }
        }

        // Layout settings only: the native record does not keep them.
        public bool stretchWidth
        {
            get { return m_StretchWidth; }
            set { m_StretchWidth = value; ApplyToCache(); }
        }

        public bool stretchHeight
        {
            get { return m_StretchHeight; }
            set { m_StretchHeight = value; ApplyToCache(); }
        }

        public static GUIStyle none
        {
            get { return s_None; }
        }

        public static bool showKeyboardFocus
        {
            get { return s_ShowKeyboardFocus; }
            set { s_ShowKeyboardFocus = value; }
        }

        // The line height of the style's font, to the nearest whole pixel (halves to even).
        public float lineHeight
        {
            get { return (float)Math.Round(Internal_GetLineHeight(m_Ptr), MidpointRounding.ToEven); }
        }

        public void Draw(Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            if (!m_HasBackground)
                return;
            Internal_Draw(m_Ptr, ref position, null, null, isHover, isActive, on, hasKeyboardFocus);
        }

        public void Draw(Rect position, GUIContentItem content, bool isHover, bool isActive, bool on,
                         bool hasKeyboardFocus)
        {
            if (!m_HasBackground && (object)content.image == null && string.IsNullOrEmpty(content.text))
                return;
            Internal_Draw(m_Ptr, ref position, content.text, content.image, isHover, isActive, on, hasKeyboardFocus);
        }

        public void Draw(Rect position, GUIContentItem content, int controlID)
        {
            Draw(position, content, controlID, false);
        }

        // Decides hover, active and keyboard focus for the control from the
        // current event and the GUI's state, then draws.
        public void Draw(Rect position, GUIContentItem content, int controlID, bool on)
        {
            bool containsMouse = position.Contains(Event.current.mousePosition);
            bool hoverCandidate = containsMouse && GUIClip.enabled;
            if (!m_HasBackground && (object)content.image == null && string.IsNullOrEmpty(content.text))
            {
                // Nothing to draw: only the mouse over the control counts.
                if (hoverCandidate)
                    GUIUtility.mouseUsed = true;
                return;
            }
            int hot = GUIUtility.hotControlID;
            bool isHover = hoverCandidate && (hot == controlID || hot == 0);
            if (hoverCandidate)
                GUIUtility.mouseUsed = true;
            bool isActive = hot == controlID && GUI.enabled && containsMouse;
            bool hasKeyboardFocus = GUIUtility.keyboardControl == controlID && GUI.enabled && s_ShowKeyboardFocus;
            Draw(position, content, isHover, isActive, on, hasKeyboardFocus);
        }

        // Draw (position, GUIContentItem.none, controlID, false) with the rectangle passed by reference, for
        // the parts of controls that show no content.
        // `mouse` is the current event's mouse position.
        internal void DrawNoContent(ref Rect position, int controlID, ref Vector2 mouse)
        {
            GUIContentItem none = GUIContentItem.none;
            if (!m_HasBackground && (object)none.image == null && string.IsNullOrEmpty(none.text))
            {
                // Nothing to draw: only the mouse over the control counts.
                if (mouse.x >= position.xMin && mouse.x < position.xMax && mouse.y >= position.yMin &&
                    mouse.y < position.yMax && GUIClip.enabled)
                    GUIUtility.mouseUsed = true;
                return;
            }
            Draw(position, none, controlID, false);
        }

        // The cursor colour of this moment: the skin's, or clear in the off half of a blink.
        internal static Color BlinkColor()
        {
            // The skin object itself may be gone; its settings still hold.
            GUISkin skin = GUISkin.current;
            GUISettings settings = (object)skin != null ? skin.settings : null;
            Color cursor = settings != null ? settings.cursorColor : new Color(1, 1, 1, 1);
            float speed = settings != null ? settings.cursorFlashSpeed : GUISettings.NativeFlashSpeed();
            if (speed == 0)
                return cursor;
            double phase = (((double)Time.realtimeSinceStartup - Internal_GetCursorFlashOffset()) % speed) / speed;
            return phase < 0.5 ? cursor : new Color(0, 0, 0, 0);
        }

        public void DrawCursor(Rect position, GUIContentItem content, int controlID, int characterIndex)
        {
            if (Event.current.type != EventType.Repaint)
                return;
            ApplyToCache();
            Color cursor = BlinkColor();
            INTERNAL_CALL_Internal_DrawCursor(m_Ptr, ref position, content.text, content.image, characterIndex,
                                              ref cursor);
        }

        public void DrawWithTextSelection(Rect position, GUIContentItem content, int controlID, int firstSelected,
                                          int lastSelected)
        {
            DrawWithTextSelection(position, content, controlID, firstSelected, lastSelected, false);
        }

        public void DrawWithTextSelection(Rect position, GUIContentItem content, int controlID, int firstSelected,
                                          int lastSelected, bool drawAsComposition)
        {
            Color cursor = BlinkColor();
            GUISkin skin = GUISkin.current;
            GUISettings settings = (object)skin != null ? skin.settings : null;
            Color selection = settings != null ? settings.selectionColor : new Color(0.5f, 0.5f, 1, 1);
            bool isHover = position.Contains(Event.current.mousePosition);
            bool isActive = controlID == GUIUtility.hotControlID;
            bool hasKeyboardFocus = controlID == GUIUtility.keyboardControl && s_ShowKeyboardFocus;
            Internal_DrawWithTextSelection(m_Ptr, ref position, content.text, content.image, isHover, isActive, false,
                                           hasKeyboardFocus, drawAsComposition, firstSelected, lastSelected,
                                           ref cursor, ref selection);
        }

        public Vector2 GetCursorPixelPosition(Rect position, GUIContentItem content, int characterIndex)
        {
            ApplyToCache();
            Vector2 result;
            INTERNAL_CALL_Internal_GetCursorPixelPosition(m_Ptr, ref position, content.text, content.image,
                                                          characterIndex, out result);
            return result;
        }

        public int GetCursorStringIndex(Rect position, GUIContentItem content, Vector2 pixelPosition)
        {
            ApplyToCache();
            return INTERNAL_CALL_Internal_GetCursorStringIndex(m_Ptr, ref position, content.text, content.image,
                                                               ref pixelPosition);
        }

        // Measures with the record as last applied.
        public Vector2 CalcSize(GUIContentItem content)
        {
            Vector2 result;
            Internal_CalcSize(m_Ptr, content.text, content.image, out result);
            return result;
        }

        internal static void UseDefaultFont(Font font)
        {
            SetDefaultFont(font);
        }

        public override string ToString()
        {
            return "style '" + m_Name + "'";
        }
    }
}
