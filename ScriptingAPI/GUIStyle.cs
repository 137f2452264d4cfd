using System;
using System.Runtime.InteropServices;

namespace ZorvaEngine
{
    // A background texture and a text colour: how a style looks in one state.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUIStyleState
    {
        internal Texture2D m_Background;
        internal Color m_TextColor = new Color(0, 0, 0, 1);

        public Texture2D background
        {
            get { return m_Background; }
            set { m_Background = value; }
        }

        public Color textColor
        {
            get { return m_TextColor; }
            set { m_TextColor = value; }
        }
    }

    // Borders, margins and padding of a style. Owned by a style, every change
    // is copied into the style's native record at once.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUIEdgeOffsets
    {
        internal int m_Left;
        internal int m_Right;
        internal int m_Top;
        internal int m_Bottom;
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

        void Changed()
        {
            if (m_SourceStyle != null)
                m_SourceStyle.ApplyToCache();
        }
    }

    // The look of a GUI control. Its settings live here for scripts and are
    // copied into a native record that drawing and measuring read; the record
    // lives as long as the style.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class GUIStyle
    {
#pragma warning disable 649
        internal IntPtr m_Ptr;
        internal GUIStyleState m_Normal = new GUIStyleState();
        internal GUIStyleState m_Hover = new GUIStyleState();
        internal GUIStyleState m_Active = new GUIStyleState();
        internal GUIStyleState m_Focused = new GUIStyleState();
        internal GUIStyleState m_OnNormal = new GUIStyleState();
        internal GUIStyleState m_OnHover = new GUIStyleState();
        internal GUIStyleState m_OnActive = new GUIStyleState();
        internal GUIStyleState m_OnFocused = new GUIStyleState();
        internal GUIEdgeOffsets m_Border;
        internal GUIEdgeOffsets m_Padding;
        internal GUIEdgeOffsets m_Margin;
        internal GUIEdgeOffsets m_Overflow;
        internal Font m_Font;
        internal int m_ImagePosition;
        internal int m_Alignment;
        internal bool m_WordWrap;
        internal int m_TextClipping;
        internal Vector2 m_ContentOffset;
        internal Vector2 m_ClipOffset;
        internal float m_FixedWidth;
        internal float m_FixedHeight;
        internal int m_FontSize;
        internal int m_FontStyle;
#pragma warning restore 649
        internal bool m_StretchWidth = true;
        internal bool m_StretchHeight;

        static GUIStyle s_None = new GUIStyle();

        public GUIStyle()
        {
            m_Border = new GUIEdgeOffsets(this);
            m_Padding = new GUIEdgeOffsets(this);
            m_Margin = new GUIEdgeOffsets(this);
            m_Overflow = new GUIEdgeOffsets(this);
            Init();
            ApplyToCache();
        }

        ~GUIStyle()
        {
            Cleanup();
        }

        public GUIEdgeOffsets border
        {
            get { return m_Border; }
        }

        public GUIEdgeOffsets padding
        {
            get { return m_Padding; }
        }

        public GUIEdgeOffsets margin
        {
            get { return m_Margin; }
        }

        public GUIEdgeOffsets overflow
        {
            get { return m_Overflow; }
        }

        public static GUIStyle none
        {
            get { return s_None; }
        }

        public float fixedWidth
        {
            get { return m_FixedWidth; }
        }

        public float fixedHeight
        {
            get { return m_FixedHeight; }
        }

        // Layout settings only: the native record does not keep them.
        public bool stretchWidth
        {
            get { return m_StretchWidth; }
            set
            {
                m_StretchWidth = value;
                ApplyToCache();
            }
        }

        public bool stretchHeight
        {
            get { return m_StretchHeight; }
            set
            {
                m_StretchHeight = value;
                ApplyToCache();
            }
        }

        internal void ApplyToCache()
        {
            Internal_ApplyToCache();
        }
    }
}
