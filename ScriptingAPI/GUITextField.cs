using System;

namespace ZorvaEngine
{
    // Text fields, text areas and masked fields. The editing happens in the
    // on-screen keyboard: a touch opens it with the field's text, each repaint
    // takes over the keyboard's text until the keyboard is done.
    public sealed partial class GUI
    {
        // What a masked field draws: its own content, apart from the controls' shared temporaries.
        static readonly GUIContentItem s_MaskedShown = new GUIContentItem();

        // Text fields.

        public static string TextFieldControl(Rect position, string text)
        {
            return TextControl(position, text, -1, skin.textFieldStyle, false);
        }

        public static string TextFieldControl(Rect position, string text, int maxLength)
        {
            return TextControl(position, text, maxLength, skin.textFieldStyle, false);
        }

        public static string TextFieldControl(Rect position, string text, GUIStyle style)
        {
            return TextControl(position, text, -1, style, false);
        }

        // This form opens a multi-line keyboard, unlike the other text-field forms.
        public static string TextFieldControl(Rect position, string text, int maxLength, GUIStyle style)
        {
            return TextControl(position, text, maxLength, style, true);
        }

        public static string TextFieldControl(Rect position, GUIContentItem content, int maxLength, GUIStyle style)
        {
            GUIContentItem temp = GUIContentItem.Temp(content.text, content.image);
            int id = GUIUtility.AllocControlID(GUIFocusKind.Keyboard, position);
            HandleTextField(position, id, temp, false, maxLength, style, null);
            return temp.text;
        }

        // Text areas.

        public static string TextAreaControl(Rect position, string text)
        {
            return TextControl(position, text, -1, skin.textAreaStyle, true);
        }

        public static string TextAreaControl(Rect position, string text, int maxLength)
        {
            return TextControl(position, text, maxLength, skin.textAreaStyle, true);
        }

        public static string TextAreaControl(Rect position, string text, GUIStyle style)
        {
            return TextControl(position, text, -1, style, true);
        }

        // This form opens a single-line keyboard, unlike the other text-area forms.
        public static string TextAreaControl(Rect position, string text, int maxLength, GUIStyle style)
        {
            return TextControl(position, text, maxLength, style, false);
        }

        static string TextControl(Rect position, string text, int maxLength, GUIStyle style, bool multiline)
        {
            GUIContentItem temp = GUIContentItem.Temp(text ?? "");
            int id = GUIUtility.AllocControlID(GUIFocusKind.Keyboard, position);
            HandleTextField(position, id, temp, multiline, maxLength, style, null);
            return temp.text;
        }

        // Masked fields: they show one mask character per character and answer
        // the typed text once, on the repaint in which the keyboard is done.

        public static string MaskedFieldControl(Rect position, string password, char maskChar)
        {
            return MaskedFieldControl(position, password, maskChar, -1, skin.textFieldStyle);
        }

        public static string MaskedFieldControl(Rect position, string password, char maskChar, int maxLength)
        {
            return MaskedFieldControl(position, password, maskChar, maxLength, skin.textFieldStyle);
        }

        public static string MaskedFieldControl(Rect position, string password, char maskChar, GUIStyle style)
        {
            return MaskedFieldControl(position, password, maskChar, -1, style);
        }

        public static string MaskedFieldControl(Rect position, string password, char maskChar, int maxLength,
                                                GUIStyle style)
        {
            password = password ?? "";
            EventType type = Event.current.type;
            string shown = type == EventType.Repaint || type == EventType.MouseDown
                               ? new string(maskChar, password.Length)
                               : password;
            GUIContentItem temp = GUIContentItem.Temp(shown);
            bool wasChanged = s_Changed;
            s_Changed = false;
            int id = GUIUtility.AllocControlID(GUIFocusKind.Keyboard);
            HandleTextField(position, id, temp, false, maxLength, style, password, maskChar);
            string result = s_Changed ? temp.text : password;
            s_Changed = s_Changed || wasChanged;
            return result;
        }

        internal static void HandleTextField(Rect position, int id, GUIContentItem content, bool multiline,
                                             int maxLength, GUIStyle style, string secureText)
        {
            HandleTextField(position, id, content, multiline, maxLength, style, secureText, '*');
        }

        // The core of every text control: it edits content's text in place.
        internal static void HandleTextField(Rect position, int id, GUIContentItem content, bool multiline,
                                             int maxLength, GUIStyle style, string secureText, char maskChar)
        {
            if (content.text == null)
                content.text = "";
            if (maxLength >= 0 && content.text.Length > maxLength)
                content.text = content.text.Substring(0, maxLength);
            GUIUtility.RequireOnGUI();
            var state = (GUITextFieldState)GUIUtility.ObtainStateObject(typeof(GUITextFieldState), id);
            state.fieldContent.text = content.text;
            state.SaveUndoState();
            state.fieldRect = position;
            state.fieldStyle = style;
            state.isMultiline = multiline;
            state.fieldControlID = id;
            state.ClampIndices();

            Event evt = Event.current;
            switch (evt.type)
            {
                case EventType.MouseDown:
                    if (!position.Contains(evt.mousePosition))
                        return;
                    GUIUtility.hotControlID = id;
                    if (s_KeyboardOwnerID != -1 && s_KeyboardOwnerID != id)
                    {
                        var previous = GUIUtility.PeekStateObject(typeof(GUITextFieldState), s_KeyboardOwnerID)
                                           as GUITextFieldState;
                        if (previous != null)
                            previous.onScreenKeyboard = null;
                    }
                    s_KeyboardOwnerID = id;
                    if (GUIUtility.keyboardControl != id)
                        GUIUtility.keyboardControl = id;
                    state.onScreenKeyboard = iPhoneKeyboard.Open(secureText ?? content.text,
                                                                 iPhoneKeyboardType.Default, true, multiline,
                                                                 secureText != null);
                    evt.Use();
                    return;
                case EventType.Repaint:
                    if (state.onScreenKeyboard != null)
                    {
                        string typed = state.onScreenKeyboard.text ?? "";
                        if (maxLength >= 0 && typed.Length > maxLength)
                            typed = typed.Substring(0, maxLength);
                        content.text = typed;
                        if (state.onScreenKeyboard.done)
                        {
                            state.onScreenKeyboard = null;
                            s_Changed = true;
                        }
                    }
                    if (secureText == null)
                    {
                        style.Draw(position, content, id, false);
                        return;
                    }
                    // A masked field never draws the text itself, also while it follows the keyboard.
                    s_MaskedShown.text = new string(maskChar, content.text.Length);
                    style.Draw(position, s_MaskedShown, id, false);
                    return;
                default:
                    return;
            }
        }
    }
}
