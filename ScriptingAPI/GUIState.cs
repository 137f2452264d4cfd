using System;

namespace ZorvaEngine
{
    // How DrawTexture fits an image into a rectangle of another aspect.
    public enum ImageScaleMode
    {
        Stretch = 0,
        Crop = 1,
        Fit = 2,
    }

    // The GUI's shared state and its simple controls: boxes, labels, buttons,
    // repeat buttons, toggles and textures. Every control is one call per
    // event and answers its value for that event.
    public sealed partial class GUI
    {
        static float s_ScrollButtonStep = 10.0f;
        static int s_RepeatingScrollbarID;
        static int s_KeyboardOwnerID = -1;
        static GUISkin s_Skin;
        static bool s_Changed;
        static Color s_Color = new Color(1, 1, 1, 1);
        static Color s_BackgroundColor = new Color(1, 1, 1, 1);
        static Color s_ContentColor = new Color(1, 1, 1, 1);
        static bool s_Enabled = true;
        static string s_ExplicitTooltip = "";
        static string s_LastTooltip = "";
        static string s_MouseTooltip = "";
        static Rect s_TooltipRect;
        static int s_FocusedWindowID = -1;
        static DateTime s_NextScrollStepTime = EngineClock.now;
        static int s_ScrollTroughSide;

        // Each kind of control asks for its IDs with its own hint.
        static readonly int s_LabelHint = GUIContentItem.StringHash("gui label");
        static readonly int s_ButtonHint = GUIContentItem.StringHash("gui button");
        static readonly int s_RepeatButtonHint = GUIContentItem.StringHash("gui repeat button");
        static readonly int s_ToggleHint = GUIContentItem.StringHash("gui toggle");
        internal static readonly int buttonGridHint = GUIContentItem.StringHash("gui button grid");
        internal static readonly int sliderHint = GUIContentItem.StringHash("gui slider");
        internal static readonly int clipGroupHint = GUIContentItem.StringHash("gui clip group");
        internal static readonly int scrollAreaHint = GUIContentItem.StringHash("gui scroll area");

        public static GUISkin skin
        {
            get
            {
                GUIUtility.RequireOnGUI();
                return s_Skin;
            }
            set
            {
                GUIUtility.RequireOnGUI();
                // A missing skin falls back to the built-in one; with none of those
                // either, making it current fails here and the framing logs it.
                if (!value)
                    value = GUIUtility.LoadCurrentSkin();
                s_Skin = value;
                value.MakeCurrent();
            }
        }

        public static Color color
        {
            get { return s_Color; }
            set { s_Color = value; ApplyColors(); }
        }

        public static Color backgroundColor
        {
            get { return s_BackgroundColor; }
            set { s_BackgroundColor = value; ApplyColors(); }
        }

        public static Color contentColor
        {
            get { return s_ContentColor; }
            set { s_ContentColor = value; ApplyColors(); }
        }

        public static bool changed
        {
            get { return s_Changed; }
            set { s_Changed = value; }
        }

        public static bool enabled
        {
            get { return s_Enabled; }
            set
            {
                s_Enabled = value;
                Internal_SetEnabled(value);
            }
        }

        public static Matrix4x4 matrix
        {
            get { return GUIClip.GetMatrix(); }
            set { GUIClip.SetMatrix(Event.current, value); }
        }

        // The tooltip of the box under the mouse, else the script's, else the last one shown.
        public static string tooltip
        {
            get
            {
                if (!string.IsNullOrEmpty(s_MouseTooltip))
                    return s_MouseTooltip;
                if (!string.IsNullOrEmpty(s_ExplicitTooltip))
                    return s_ExplicitTooltip;
                return s_LastTooltip;
            }
            set
            {
                s_LastTooltip = value;
                s_ExplicitTooltip = value;
                s_MouseTooltip = value;
            }
        }

        internal static string mouseTooltip
        {
            get { return s_MouseTooltip; }
        }

        internal static Rect tooltipRect
        {
            get { return s_TooltipRect; }
            set { s_TooltipRect = value; }
        }

        internal static float scrollButtonStep
        {
            get { return s_ScrollButtonStep; }
            set { s_ScrollButtonStep = value; }
        }

        internal static int repeatingScrollbarID
        {
            get { return s_RepeatingScrollbarID; }
            set { s_RepeatingScrollbarID = value; }
        }

        internal static int keyboardOwnerID
        {
            get { return s_KeyboardOwnerID; }
            set { s_KeyboardOwnerID = value; }
        }

        internal static DateTime nextScrollStepTime
        {
            get { return s_NextScrollStepTime; }
            set { s_NextScrollStepTime = value; }
        }

        internal static int scrollTroughSide
        {
            get { return s_ScrollTroughSide; }
            set { s_ScrollTroughSide = value; }
        }

        static void ApplyColors()
        {
            Internal_UpdateColors(s_Color, s_BackgroundColor, s_ContentColor);
        }

        static void Internal_UpdateColors(Color color, Color backgroundColor, Color contentColor)
        {
            INTERNAL_CALL_Internal_UpdateColors(ref color, ref backgroundColor, ref contentColor);
        }

        // White tints, enabled, no tooltip of this pass; the last tooltip and its rectangle stay.
        internal static void ResetState()
        {
            ResetManagedState();
            Internal_SetEnabled(true);
            ApplyColors();
        }

        // ResetState without telling the native side, for the pass's opening, which resets it in the same call.
        static readonly Color s_White = new Color(1, 1, 1, 1);

        internal static void ResetManagedState()
        {
            s_Color = s_White;
            s_BackgroundColor = s_White;
            s_ContentColor = s_White;
            s_Enabled = true;
            s_ExplicitTooltip = "";
            s_MouseTooltip = "";
        }

        // set_skin (null) at a pass's opening, where the skin is the current mode's: the caller makes it current.
        internal static void SetSkinOfPass(GUISkin value)
        {
            s_Skin = value;
        }

        // Boxes.

        public static void Box(Rect position, string text)
        {
            BoxControl(position, GUIContentItem.Temp(text), skin.boxStyle);
        }

        public static void Box(Rect position, Texture image)
        {
            BoxControl(position, GUIContentItem.Temp(image), skin.boxStyle);
        }

        public static void Box(Rect position, GUIContentItem content)
        {
            BoxControl(position, content, skin.boxStyle);
        }

        public static void Box(Rect position, string text, GUIStyle style)
        {
            BoxControl(position, GUIContentItem.Temp(text), style);
        }

        public static void Box(Rect position, Texture image, GUIStyle style)
        {
            BoxControl(position, GUIContentItem.Temp(image), style);
        }

        public static void Box(Rect position, GUIContentItem content, GUIStyle style)
        {
            BoxControl(position, content, style);
        }

        static void BoxControl(Rect position, GUIContentItem content, GUIStyle style)
        {
            GUIUtility.RequireOnGUI();
            if (Event.current.type != EventType.Repaint)
                return;
            style.Draw(position, content, false, false, false, false);
            ShowTooltipOf(position, content);
        }

        // A box under the mouse with a tooltip makes that tooltip the pass's.
        static void ShowTooltipOf(Rect position, GUIContentItem content)
        {
            if (!position.Contains(Event.current.mousePosition) || string.IsNullOrEmpty(content.tooltip))
                return;
            s_MouseTooltip = s_LastTooltip = content.tooltip;
            Vector2 p = GUIUtility.GUIPointToScreen(new Vector2(position.x, position.y));
            s_TooltipRect = new Rect(p.x, p.y, position.width, position.height);
        }

        // Labels.

        public static void Label(Rect position, string text)
        {
            LabelControl(position, GUIContentItem.Temp(text), skin.labelStyle);
        }

        public static void Label(Rect position, Texture image)
        {
            LabelControl(position, GUIContentItem.Temp(image), skin.labelStyle);
        }

        public static void Label(Rect position, GUIContentItem content)
        {
            LabelControl(position, content, skin.labelStyle);
        }

        public static void Label(Rect position, string text, GUIStyle style)
        {
            LabelControl(position, GUIContentItem.Temp(text), style);
        }

        public static void Label(Rect position, Texture image, GUIStyle style)
        {
            LabelControl(position, GUIContentItem.Temp(image), style);
        }

        public static void Label(Rect position, GUIContentItem content, GUIStyle style)
        {
            LabelControl(position, content, style);
        }

        static void LabelControl(Rect position, GUIContentItem content, GUIStyle style)
        {
            GUIUtility.RequireOnGUI();
            int id = GUIUtility.AllocControlID(s_LabelHint, GUIFocusKind.Passive);
            if (Event.current.type == EventType.Repaint)
                style.Draw(position, content, id);
        }

        // Buttons: true on the MouseUp that ends their own press inside them.

        public static bool Button(Rect position, string text)
        {
            return ButtonControl(position, GUIContentItem.Temp(text), skin.buttonStyle);
        }

        public static bool Button(Rect position, Texture image)
        {
            return ButtonControl(position, GUIContentItem.Temp(image), skin.buttonStyle);
        }

        public static bool Button(Rect position, GUIContentItem content)
        {
            return ButtonControl(position, content, skin.buttonStyle);
        }

        public static bool Button(Rect position, string text, GUIStyle style)
        {
            return ButtonControl(position, GUIContentItem.Temp(text), style);
        }

        public static bool Button(Rect position, Texture image, GUIStyle style)
        {
            return ButtonControl(position, GUIContentItem.Temp(image), style);
        }

        public static bool Button(Rect position, GUIContentItem content, GUIStyle style)
        {
            return ButtonControl(position, content, style);
        }

        static bool ButtonControl(Rect position, GUIContentItem content, GUIStyle style)
        {
            GUIUtility.RequireOnGUI();
            int id = GUIUtility.AllocControlID(s_ButtonHint, GUIFocusKind.Default, position);
            Event evt = Event.current;
            switch (evt.GetTypeForControl(id))
            {
                case EventType.MouseDown:
                    if (position.Contains(evt.mousePosition))
                    {
                        GUIUtility.hotControlID = id;
                        evt.Use();
                    }
                    return false;
                case EventType.MouseUp:
                    if (GUIUtility.hotControlID != id)
                        return false;
                    GUIUtility.hotControlID = 0;
                    evt.Use();
                    return position.Contains(evt.mousePosition);
                case EventType.MouseDrag:
                    if (GUIUtility.hotControlID == id)
                        evt.Use();
                    return false;
                case EventType.Repaint:
                    style.Draw(position, content, id);
                    return false;
                default:
                    return false;
            }
        }

        // Repeat buttons: true on every repaint while held with the mouse inside.

        public static bool RepeatButton(Rect position, string text)
        {
            return RepeatButtonControl(position, GUIContentItem.Temp(text), skin.buttonStyle, GUIFocusKind.Default);
        }

        public static bool RepeatButton(Rect position, Texture image)
        {
            return RepeatButtonControl(position, GUIContentItem.Temp(image), skin.buttonStyle, GUIFocusKind.Default);
        }

        public static bool RepeatButton(Rect position, GUIContentItem content)
        {
            return RepeatButtonControl(position, content, skin.buttonStyle, GUIFocusKind.Default);
        }

        public static bool RepeatButton(Rect position, string text, GUIStyle style)
        {
            return RepeatButtonControl(position, GUIContentItem.Temp(text), style, GUIFocusKind.Default);
        }

        public static bool RepeatButton(Rect position, Texture image, GUIStyle style)
        {
            return RepeatButtonControl(position, GUIContentItem.Temp(image), style, GUIFocusKind.Default);
        }

        public static bool RepeatButton(Rect position, GUIContentItem content, GUIStyle style)
        {
            return RepeatButtonControl(position, content, style, GUIFocusKind.Default);
        }

        internal static bool RepeatButtonControl(Rect position, GUIContentItem content, GUIStyle style,
                                                 GUIFocusKind focus)
        {
            GUIUtility.RequireOnGUI();
            return RepeatButtonOfID(GUIUtility.AllocControlID(s_RepeatButtonHint, focus, position), position, content,
                                    style);
        }

        // A repeat button whose ID was taken already.
        static bool RepeatButtonOfID(int id, Rect position, GUIContentItem content, GUIStyle style)
        {
            Event evt = Event.current;
            switch (evt.GetTypeForControl(id))
            {
                case EventType.MouseDown:
                    if (position.Contains(evt.mousePosition))
                    {
                        GUIUtility.hotControlID = id;
                        evt.Use();
                    }
                    return false;
                case EventType.MouseUp:
                    if (GUIUtility.hotControlID != id)
                        return false;
                    GUIUtility.hotControlID = 0;
                    evt.Use();
                    return position.Contains(evt.mousePosition);
                case EventType.Repaint:
                    style.Draw(position, content, id, false);
                    return GUIUtility.hotControlID == id && position.Contains(evt.mousePosition);
                default:
                    return false;
            }
        }

        // Toggles: the negated value on the releasing MouseUp inside them.

        public static bool Toggle(Rect position, bool value, string text)
        {
            return ToggleControl(position, value, GUIContentItem.Temp(text), skin.toggleStyle);
        }

        public static bool Toggle(Rect position, bool value, Texture image)
        {
            return ToggleControl(position, value, GUIContentItem.Temp(image), skin.toggleStyle);
        }

        public static bool Toggle(Rect position, bool value, GUIContentItem content)
        {
            return ToggleControl(position, value, content, skin.toggleStyle);
        }

        public static bool Toggle(Rect position, bool value, string text, GUIStyle style)
        {
            return ToggleControl(position, value, GUIContentItem.Temp(text), style);
        }

        public static bool Toggle(Rect position, bool value, Texture image, GUIStyle style)
        {
            return ToggleControl(position, value, GUIContentItem.Temp(image), style);
        }

        public static bool Toggle(Rect position, bool value, GUIContentItem content, GUIStyle style)
        {
            return ToggleControl(position, value, content, style);
        }

        static bool ToggleControl(Rect position, bool value, GUIContentItem content, GUIStyle style)
        {
            GUIUtility.RequireOnGUI();
            int id = GUIUtility.AllocControlID(s_ToggleHint, GUIFocusKind.Default, position);
            Event evt = Event.current;
            switch (evt.GetTypeForControl(id))
            {
                case EventType.MouseDown:
                    if (position.Contains(evt.mousePosition))
                    {
                        GUIUtility.hotControlID = id;
                        evt.Use();
                    }
                    return value;
                case EventType.MouseUp:
                    if (GUIUtility.hotControlID != id)
                        return value;
                    GUIUtility.hotControlID = 0;
                    evt.Use();
                    if (!position.Contains(evt.mousePosition))
                        return value;
                    s_Changed = true;
                    return !value;
                case EventType.MouseDrag:
                    if (GUIUtility.hotControlID == id)
                        evt.Use();
                    return value;
                case EventType.Repaint:
                    style.Draw(position, content, id, value);
                    return value;
                default:
                    return value;
            }
        }

        // Textures.

        public static void DrawTexture(Rect position, Texture image)
        {
            DrawTexture(position, image, ImageScaleMode.Stretch, true, 0);
        }

        public static void DrawTexture(Rect position, Texture image, ImageScaleMode scaleMode)
        {
            DrawTexture(position, image, scaleMode, true, 0);
        }

        public static void DrawTexture(Rect position, Texture image, ImageScaleMode scaleMode, bool alphaBlend)
        {
            DrawTexture(position, image, scaleMode, alphaBlend, 0);
        }

        public static void DrawTexture(Rect position, Texture image, ImageScaleMode scaleMode, bool alphaBlend,
                                       float imageAspect)
        {
            if (Event.current.type != EventType.Repaint)
                return;
            if (imageAspect == 0)
                imageAspect = (float)image.width / (float)image.height;
            Rect screen, source;
            if (!TextureRects(position, imageAspect, scaleMode, out screen, out source))
                return;
            DrawTextureArguments arguments = new DrawTextureArguments();
            arguments.screenRect = screen;
            arguments.texture = image;
            arguments.sourceRect = source;
            arguments.color = s_Color;
            arguments.material = alphaBlend ? blendMaterial : blitMaterial;
            Graphics.DrawTexture(ref arguments);
        }

        // The screen and source rectangles (source in texture coordinates) of
        // an image of the given aspect drawn into position; false for an unknown mode.
        internal static bool TextureRects(Rect position, float imageAspect, ImageScaleMode scaleMode,
                                          out Rect screen, out Rect source)
        {
            float destAspect = position.width / position.height;
            screen = position;
            source = new Rect(0, 0, 1, 1);
            switch (scaleMode)
            {
                case ImageScaleMode.Stretch:
                    return true;
                case ImageScaleMode.Crop:
                    if (imageAspect < destAspect)
                    {
                        float s = imageAspect / destAspect;
                        source = new Rect(0, (1 - s) * 0.5f, 1, s);
                    }
                    else
                    {
                        float s = destAspect / imageAspect;
                        source = new Rect(0.5f - s * 0.5f, 0, s, 1);
                    }
                    return true;
                case ImageScaleMode.Fit:
                    if (imageAspect < destAspect)
                    {
                        float s = imageAspect / destAspect;
                        screen = new Rect(position.x + position.width * (1 - s) * 0.5f, position.y,
                                          s * position.width, position.height);
                    }
                    else
                    {
                        float s = destAspect / imageAspect;
                        screen = new Rect(position.x, position.y + position.height * (1 - s) * 0.5f,
                                          position.width, s * position.height);
                    }
                    return true;
                default:
                    return false;
            }
        }

        // Control names.

        public static void NameNextControl(string name)
        {
            GUIUtility.NameNextControl(name);
        }

        public static string FocusedControlName()
        {
            return GUIUtility.GetFocusedControlName();
        }

        public static void FocusNamedControl(string name)
        {
            GUIUtility.FocusNamedControl(name);
        }
    }
}
