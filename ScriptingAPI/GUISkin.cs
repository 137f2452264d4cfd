using System;
using System.Collections;

namespace ZorvaEngine
{
    // What one control shows: text, image and tooltip.
    public sealed class GUIContentItem
    {
        string m_Text = "";
        Texture m_Image;
        string m_Tooltip = "";

        // Shared temporaries for the controls' one-argument forms: a caller
        // uses one before the next Temp call.
        internal static GUIContentItem none = new GUIContentItem("");
        static GUIContentItem tempText = new GUIContentItem();
        static GUIContentItem tempImage = new GUIContentItem();
        static GUIContentItem tempTextImage = new GUIContentItem();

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

        internal static GUIContentItem Temp(string text)
        {
            tempText.m_Text = text;
            return tempText;
        }

        internal static GUIContentItem Temp(Texture image)
        {
            tempImage.m_Image = image;
            return tempImage;
        }

        internal static GUIContentItem Temp(string text, Texture image)
        {
            tempTextImage.m_Text = text;
            tempTextImage.m_Image = image;
            return tempTextImage;
        }

        internal static GUIContentItem[] Temp(string[] texts)
        {
            GUIContentItem[] result = new GUIContentItem[texts.Length];
            for (int i = 0; i < texts.Length; ++i)
                result[i] = new GUIContentItem(texts[i]);
            return result;
        }

        internal static GUIContentItem[] Temp(Texture[] images)
        {
            GUIContentItem[] result = new GUIContentItem[images.Length];
            for (int i = 0; i < images.Length; ++i)
                result[i] = new GUIContentItem(images[i]);
            return result;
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
            return unchecked(37 * StringHash(text));
        }

        // h = h * 31 + c over the UTF-16 units.
        internal static int StringHash(string text)
        {
            int h = 0;
            unchecked
            {
                foreach (char c in text)
                    h = 31 * h + c;
            }
            return h;
        }
    }

    // The text-editing settings of a skin.
    [Serializable]
    [SerializePrivateVariables]
    public sealed partial class GUISettings
    {
        bool m_DoubleClickSelectsWord = true;
        bool m_TripleClickSelectsLine = true;
        Color m_CursorColor = new Color(1, 1, 1, 1);
        float m_CursorFlashSpeed = -1;
        Color m_SelectionColor = new Color(0.5f, 0.5f, 1, 1);

        public Color cursorColor
        {
            get { return m_CursorColor; }
            set { m_CursorColor = value; }
        }

        public Color selectionColor
        {
            get { return m_SelectionColor; }
            set { m_SelectionColor = value; }
        }

        // Blinks per second: the stored value when it is 0 or more, else the device's rate.
        public float cursorFlashSpeed
        {
            get { return m_CursorFlashSpeed >= 0 ? m_CursorFlashSpeed : Internal_GetCursorFlashSpeed(); }
            set { m_CursorFlashSpeed = value; }
        }

        internal static float NativeFlashSpeed()
        {
            return Internal_GetCursorFlashSpeed();
        }

        internal bool ClickFlags()
        {
            return m_DoubleClickSelectsWord && m_TripleClickSelectsLine;
        }
    }

    public delegate void GUISkinChangedHandler();

    // A scrollbar style's parts as the skin found them under the style's name.
    internal sealed class GUIScrollbarParts
    {
        // The skin's style table and the style's name and orientation the parts were found for.
        internal Hashtable table;
        internal bool horizontal;
        internal string name;
        internal GUIStyle thumb;
        internal GUIStyle decrease;
        internal GUIStyle increase;
    }

    // The styles of all built-in controls plus custom ones, looked up by name
    // without regard to case. The built-in skin is a resource.
    public sealed class GUISkin : ScriptableObject
    {
        [SerializeField] Font m_Font;
        [SerializeField] GUIStyle m_Label;
        [SerializeField] GUIStyle m_Button;
        [SerializeField] GUIStyle m_Toggle;
        [SerializeField] GUIStyle m_Box;
        [SerializeField] GUIStyle m_TextField;
        [SerializeField] GUIStyle m_TextArea;
        [SerializeField] GUIStyle m_Window;
        [SerializeField] GUIStyle m_HorizontalSlider;
        [SerializeField] GUIStyle m_HorizontalSliderThumb;
        [SerializeField] GUIStyle m_VerticalSlider;
        [SerializeField] GUIStyle m_VerticalSliderThumb;
        [SerializeField] GUIStyle m_HorizontalScrollbar;
        [SerializeField] GUIStyle m_HorizontalScrollbarThumb;
        [SerializeField] GUIStyle m_HorizontalScrollbarLeftButton;
        [SerializeField] GUIStyle m_HorizontalScrollbarRightButton;
        [SerializeField] GUIStyle m_VerticalScrollbar;
        [SerializeField] GUIStyle m_VerticalScrollbarThumb;
        [SerializeField] GUIStyle m_VerticalScrollbarUpButton;
        [SerializeField] GUIStyle m_VerticalScrollbarDownButton;
        [SerializeField] GUIStyle m_ScrollView;
        [SerializeField] GUIStyle[] m_CustomStyles;
        [SerializeField] GUISettings m_Settings;
        [NonSerialized] Hashtable m_Styles;

        static GUIStyle s_ErrorStyle = new GUIStyle();
        static GUISkin s_Current;
        static GUISkinChangedHandler s_SkinChanged;

        public GUISkin()
        {
            m_Settings = new GUISettings();
            m_CustomStyles = new GUIStyle[1];
        }

        public Font font { get { return m_Font; } }
        public GUIStyle labelStyle { get { return m_Label; } }
        public GUIStyle buttonStyle { get { return m_Button; } }
        public GUIStyle toggleStyle { get { return m_Toggle; } }
        public GUIStyle boxStyle { get { return m_Box; } }
        public GUIStyle textFieldStyle { get { return m_TextField; } }
        public GUIStyle textAreaStyle { get { return m_TextArea; } }
        public GUIStyle windowStyle { get { return m_Window; } }
        public GUIStyle horizontalSliderStyle { get { return m_HorizontalSlider; } }
        public GUIStyle horizontalSliderThumbStyle { get { return m_HorizontalSliderThumb; } }
        public GUIStyle verticalSliderStyle { get { return m_VerticalSlider; } }
        public GUIStyle verticalSliderThumbStyle { get { return m_VerticalSliderThumb; } }
        public GUIStyle horizontalScrollbarStyle { get { return m_HorizontalScrollbar; } }
        public GUIStyle horizontalScrollbarThumbStyle { get { return m_HorizontalScrollbarThumb; } }
        public GUIStyle horizontalScrollbarLeftButtonStyle { get { return m_HorizontalScrollbarLeftButton; } }
        public GUIStyle horizontalScrollbarRightButtonStyle { get { return m_HorizontalScrollbarRightButton; } }
        public GUIStyle verticalScrollbarStyle { get { return m_VerticalScrollbar; } }
        public GUIStyle verticalScrollbarThumbStyle { get { return m_VerticalScrollbarThumb; } }
        public GUIStyle verticalScrollbarUpButtonStyle { get { return m_VerticalScrollbarUpButton; } }
        public GUIStyle verticalScrollbarDownButtonStyle { get { return m_VerticalScrollbarDownButton; } }
        public GUIStyle scrollViewStyle { get { return m_ScrollView; } }
        public GUIStyle[] customStyles { get { return m_CustomStyles; } }
        public GUISettings settings { get { return m_Settings; } }

        public static GUIStyle errorStyle { get { return s_ErrorStyle; } }
        internal static GUISkin current { get { return s_Current; } }

        internal static GUISkinChangedHandler skinChanged
        {
            get { return s_SkinChanged; }
            set { s_SkinChanged = value; }
        }

        // Empty slots get new styles; the table holds the built-in styles under
        // their slot names and the named custom styles (a later one replaces an earlier one).
        internal void BuildStyleCache()
        {
            if (m_Label == null) m_Label = new GUIStyle();
            if (m_Button == null) m_Button = new GUIStyle();
            if (m_Toggle == null) m_Toggle = new GUIStyle();
            if (m_Box == null) m_Box = new GUIStyle();
            if (m_Window == null) m_Window = new GUIStyle();
            if (m_TextField == null) m_TextField = new GUIStyle();
            if (m_TextArea == null) m_TextArea = new GUIStyle();
            if (m_HorizontalSlider == null) m_HorizontalSlider = new GUIStyle();
            if (m_HorizontalSliderThumb == null) m_HorizontalSliderThumb = new GUIStyle();
            if (m_VerticalSlider == null) m_VerticalSlider = new GUIStyle();
            if (m_VerticalSliderThumb == null) m_VerticalSliderThumb = new GUIStyle();
            if (m_HorizontalScrollbar == null) m_HorizontalScrollbar = new GUIStyle();
            if (m_HorizontalScrollbarThumb == null) m_HorizontalScrollbarThumb = new GUIStyle();
            if (m_HorizontalScrollbarLeftButton == null) m_HorizontalScrollbarLeftButton = new GUIStyle();
            if (m_HorizontalScrollbarRightButton == null) m_HorizontalScrollbarRightButton = new GUIStyle();
            if (m_VerticalScrollbar == null) m_VerticalScrollbar = new GUIStyle();
            if (m_VerticalScrollbarThumb == null) m_VerticalScrollbarThumb = new GUIStyle();
            if (m_VerticalScrollbarUpButton == null) m_VerticalScrollbarUpButton = new GUIStyle();
            if (m_VerticalScrollbarDownButton == null) m_VerticalScrollbarDownButton = new GUIStyle();
            if (m_ScrollView == null) m_ScrollView = new GUIStyle();

            m_Styles = new Hashtable(StringComparer.OrdinalIgnoreCase);
            Enter("Label", m_Label);
            Enter("Button", m_Button);
            Enter("Toggle", m_Toggle);
            Enter("Box", m_Box);
            Enter("Window", m_Window);
            Enter("Text Field", m_TextField);
            Enter("Text Area", m_TextArea);
            Enter("Horizontal Slider", m_HorizontalSlider);
            Enter("Horizontal Slider Thumb", m_HorizontalSliderThumb);
            Enter("Vertical Slider", m_VerticalSlider);
            Enter("Vertical Slider Thumb", m_VerticalSliderThumb);
            Enter("Horizontal Scrollbar", m_HorizontalScrollbar);
            Enter("Horizontal Scrollbar Thumb", m_HorizontalScrollbarThumb);
            Enter("Horizontal Scrollbar Left Button", m_HorizontalScrollbarLeftButton);
            Enter("Horizontal Scrollbar Right Button", m_HorizontalScrollbarRightButton);
            Enter("Vertical Scrollbar", m_VerticalScrollbar);
            Enter("Vertical Scrollbar Thumb", m_VerticalScrollbarThumb);
            Enter("Vertical Scrollbar Up Button", m_VerticalScrollbarUpButton);
            Enter("Vertical Scrollbar Down Button", m_VerticalScrollbarDownButton);
            Enter("Scroll View", m_ScrollView);
            if (m_CustomStyles != null)
            {
                foreach (GUIStyle style in m_CustomStyles)
                {
                    if (style != null)
                        m_Styles[style.name] = style;
                }
            }
            s_ErrorStyle.stretchHeight = true;
            s_ErrorStyle.normal.textColor = new Color(1, 0, 0, 1);
        }

        void Enter(string slotName, GUIStyle style)
        {
            m_Styles[slotName] = style;
            style.name = slotName;
        }

        public GUIStyle FindStyle(string styleName)
        {
            if (this == null)
            {
                Debug.LogError("The skin was destroyed: its styles cannot be looked up.");
                return null;
            }
            if (m_Styles == null)
                BuildStyleCache();
            return (GUIStyle)m_Styles[styleName];
        }

        public GUIStyle GetStyle(string styleName)
        {
            GUIStyle style = FindStyle(styleName);
            if (style != null)
                return style;
            // Outside a GUI pass (from Update, say) there is no current event to name.
            Event current = Event.current;
            Debug.LogWarning("No style named '" + styleName + "' in the skin '" + name + "'; event: " +
                             (current != null ? current.type.ToString() : "none"));
            return s_ErrorStyle;
        }

        // The thumb, decrease and increase styles of a scrollbar style: GetStyle of its name with each
        // suffix. Found parts are kept on the style for this skin's table, its name and the orientation,
        // so that a pass does not join and look up three names per bar; a name that misses is looked up
        // (and warned about) every time.
        internal GUIScrollbarParts ScrollbarParts(GUIStyle style, bool horizontal, string thumbSuffix,
                                                  string decreaseSuffix, string increaseSuffix)
        {
            string name = style.name;
            GUIScrollbarParts kept = style.m_ScrollbarParts;
            // A destroyed skin takes the full lookup, which reports it; a kept engine address means a live
            // skin without asking the engine.
            if (kept != null && m_Styles != null && kept.table == m_Styles && kept.horizontal == horizontal &&
                string.Equals(kept.name, name) && (m_CachedPointer != IntPtr.Zero || this != null))
                return kept;
            var parts = new GUIScrollbarParts();
            parts.name = name;
            parts.horizontal = horizontal;
            parts.thumb = GetStyle(name + thumbSuffix);
            parts.decrease = GetStyle(name + decreaseSuffix);
            parts.increase = GetStyle(name + increaseSuffix);
            if (m_Styles != null && (object)parts.thumb != s_ErrorStyle && (object)parts.decrease != s_ErrorStyle &&
                (object)parts.increase != s_ErrorStyle)
            {
                parts.table = m_Styles;
                style.m_ScrollbarParts = parts;
            }
            return parts;
        }

        // Makes this the skin that drawing and the cursor settings use.
        internal void MakeCurrent()
        {
            s_Current = this;
            GUIStyle.UseDefaultFont(m_Font);
            if (s_SkinChanged != null)
                s_SkinChanged();
        }

        // MakeCurrent for a pass's opening, which hands the font to the native side itself: the font.
        internal Font MakeCurrentLeavingFont()
        {
            s_Current = this;
            if (s_SkinChanged != null)
                s_SkinChanged();
            return m_Font;
        }
    }
}
