using System;
using System.Runtime.InteropServices;

namespace ZorvaEngine
{
    public enum iPhoneKeyboardType
    {
        Default = 0,
        ASCIICapable = 1,
        NumbersAndPunctuation = 2,
        URL = 3,
        NumberPad = 4,
        PhonePad = 5,
        NamePhonePad = 6,
        EmailAddress = 7,
    }

    // The on-screen keyboard a script opens for text entry. The text being
    // edited is shared by every keyboard object; a destroyed keyboard reads
    // as empty and not done.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class iPhoneKeyboard
    {
#pragma warning disable 649
        internal IntPtr keyboardWrapper;
#pragma warning restore 649

        iPhoneKeyboard(string text, iPhoneKeyboardType keyboardType, bool autocorrection, bool multiline, bool secure,
                       bool alert, string textPlaceholder)
        {
            iPhoneKeyboard_InternalConstructorHelperArguments arguments =
                new iPhoneKeyboard_InternalConstructorHelperArguments();
            arguments.text = text;
            arguments.textPlaceholder = textPlaceholder;
            arguments.keyboardType = (uint)keyboardType;
            arguments.autocorrection = autocorrection ? 1u : 0u;
            arguments.multiline = multiline ? 1u : 0u;
            arguments.secure = secure ? 1u : 0u;
            arguments.alert = alert ? 1u : 0u;
            iPhoneKeyboard_InternalConstructorHelper(ref arguments);
        }

        ~iPhoneKeyboard()
        {
            Destroy();
        }

        public static iPhoneKeyboard Open(string text, iPhoneKeyboardType keyboardType, bool autocorrection,
                                          bool multiline, bool secure)
        {
            return Open(text, keyboardType, autocorrection, multiline, secure, false, "");
        }

        public static iPhoneKeyboard Open(string text, iPhoneKeyboardType keyboardType, bool autocorrection,
                                          bool multiline, bool secure, bool alert, string textPlaceholder)
        {
            return new iPhoneKeyboard(text, keyboardType, autocorrection, multiline, secure, alert, textPlaceholder);
        }
    }

    // A text attribute of the API: an enumeration value's name or a given text.
    [AttributeUsage(AttributeTargets.All, AllowMultiple = true)]
    public sealed class TextLabel : Attribute
    {
        readonly string m_Text;

        public TextLabel(Enum value)
        {
            m_Text = value.ToString();
        }

        public TextLabel(string text)
        {
            m_Text = text;
        }

        public override string ToString()
        {
            return m_Text;
        }
    }
}
