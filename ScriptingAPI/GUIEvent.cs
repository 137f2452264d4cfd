using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace ZorvaEngine
{
    public enum EventType
    {
        MouseDown = 0,
        MouseUp = 1,
        MouseMove = 2,
        MouseDrag = 3,
        KeyDown = 4,
        KeyUp = 5,
        ScrollWheel = 6,
        Repaint = 7,
        Layout = 8,
        DragUpdated = 9,
        DragPerform = 10,
        Ignore = 11,
        Used = 12,
    }

    // One GUI event. Its data is the engine's event record, field for field,
    // which the clip stack reads and rewrites in place.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class Event
    {
#pragma warning disable 649
        internal int m_Type;
        internal Vector2 m_MousePosition;
        internal Vector2 m_Delta;
        internal int m_Button;
        internal int m_Modifiers;
        internal float m_Pressure;
        internal int m_ClickCount;
        internal ushort m_Character;
        internal short m_KeyCode;
        internal IntPtr m_CommandName;
#pragma warning restore 649

        internal const int ShiftBit = 1;
        internal const int FunctionKeyBit = 64;

        static Event s_Current;
        static Dictionary<string, int> s_KeyNames;

        public static Event current
        {
            get { return s_Current; }
            set { s_Current = value; }
        }

        public EventType rawType
        {
            get { return (EventType)m_Type; }
        }

        // What the running pass shows of this event: with the GUI disabled only
        // the engine's own passes get through, and presses outside the top clip
        // are hidden.
        public EventType type
        {
            get
            {
                EventType stored = (EventType)m_Type;
                if (s_Current != this)
                    return stored;
                if (!GUI.enabled)
                    return stored == EventType.Repaint || stored == EventType.Layout || stored == EventType.Used
                               ? stored
                               : EventType.Ignore;
                // Only presses are hidden outside the top clip: the clip stack is asked about those alone.
                if (stored == EventType.MouseDown || stored == EventType.MouseUp ||
                    stored == EventType.DragUpdated || stored == EventType.DragPerform)
                    return GUIClip.enabled ? stored : EventType.Ignore;
                return stored;
            }
            set { m_Type = (int)value; }
        }

        public EventType GetTypeForControl(int controlID)
        {
            if (GUIUtility.hotControlID == 0)
                return type;
            EventType stored = (EventType)m_Type;
            if (m_Type <= (int)EventType.MouseDrag)
            {
                if (!GUI.enabled)
                    return EventType.Ignore;
                return GUIClip.enabled || GUIUtility.hotControlID == controlID ? stored : EventType.Ignore;
            }
            if (m_Type <= (int)EventType.ScrollWheel)
            {
                if (!GUI.enabled)
                    return EventType.Ignore;
                return GUIClip.enabled || GUIUtility.hotControlID == controlID ||
                               GUIUtility.keyboardControl == controlID
                           ? stored
                           : EventType.Ignore;
            }
            return stored;
        }

        public Vector2 mousePosition
        {
            get { return m_MousePosition; }
        }

        public Vector2 delta
        {
            get { return m_Delta; }
        }

        public int button
        {
            get { return m_Button; }
        }

        public int modifiers
        {
            get { return m_Modifiers; }
            set { m_Modifiers = value; }
        }

        public float pressure
        {
            get { return m_Pressure; }
        }

        public int clickCount
        {
            get { return m_ClickCount; }
        }

        public char character
        {
            get { return (char)m_Character; }
            set { m_Character = value; }
        }

        public KeyCode keyCode
        {
            get { return (KeyCode)m_KeyCode; }
            set { m_KeyCode = (short)value; }
        }

        public bool shift
        {
            get { return (m_Modifiers & ShiftBit) != 0; }
        }

        public bool isKey
        {
            get
            {
                EventType t = type;
                return t == EventType.KeyDown || t == EventType.KeyUp;
            }
        }

        public bool isMouse
        {
            get { return (int)type <= (int)EventType.MouseDrag; }
        }

        public void Use()
        {
            m_Type = (int)EventType.Used;
        }

        // A key-down event from a key name: any of the prefixes '#', '^', '&'
        // and '%' (modifier bits 1, 2, 4, 8), then a name of the key table, a
        // single character or a KeyCode name.
        public static Event KeyboardEvent(string key)
        {
            Event evt = new Event();
            evt.m_Type = (int)EventType.KeyDown;
            if (string.IsNullOrEmpty(key))
                return evt;
            int start = 0;
            for (; start < key.Length; ++start)
            {
                int bit;
                switch (key[start])
                {
                    case '#': bit = 1; break;
                    case '^': bit = 2; break;
                    case '&': bit = 4; break;
                    case '%': bit = 8; break;
                    default: bit = 0; break;
                }
                if (bit == 0)
                    break;
                evt.m_Modifiers |= bit;
            }
            string rest = key.Substring(start).ToLower();
            if (s_KeyNames == null)
                s_KeyNames = BuildKeyNames();
            int entry;
            if (s_KeyNames.TryGetValue(rest, out entry))
            {
                ApplyKeyEntry(evt, entry);
                return evt;
            }
            if (rest.Length == 1)
            {
                evt.m_Character = rest[0];
                evt.m_KeyCode = (short)rest[0];
                if (evt.m_Modifiers != 0)
                    evt.m_Character = 0;
                return evt;
            }
            try
            {
                evt.m_KeyCode = (short)(KeyCode)Enum.Parse(typeof(KeyCode), rest, true);
            }
            catch (ArgumentException)
            {
                Debug.LogError("Unable to find key name that matches '" + rest + "'");
            }
            return evt;
        }

        // The key table in its fixed order; each entry packs the key code, the
        // character and what happens to the function-key bit.
        const int FunctionSet = 1 << 24;
        const int FunctionClear = 2 << 24;

        static int Entry(int keyCode, int character, int function)
        {
            return keyCode | (character << 9) | function;
        }

        static Dictionary<string, int> BuildKeyNames()
        {
            var names = new Dictionary<string, int>();
            for (int digit = 0; digit < 10; ++digit)
                names.Add("[" + digit + "]", Entry(256 + digit, '0' + digit, 0));
            names.Add("[.]", Entry(266, '.', 0));
            names.Add("[/]", Entry(267, '/', 0));
            names.Add("[-]", Entry(269, '-', 0));
            names.Add("[+]", Entry(270, '+', 0));
            names.Add("[=]", Entry(272, '=', 0));
            names.Add("numequal", Entry(272, '=', 0));
            names.Add("[enter]", Entry(271, 10, 0));
            names.Add("up", Entry(273, 0, FunctionSet));
            names.Add("down", Entry(274, 0, FunctionSet));
            names.Add("left", Entry(276, 0, FunctionSet));
            names.Add("right", Entry(275, 0, FunctionSet));
            names.Add("insert", Entry(277, 0, FunctionSet));
            names.Add("home", Entry(278, 0, FunctionSet));
            names.Add("end", Entry(279, 0, FunctionSet));
            names.Add("pgdn", Entry(281, 0, FunctionSet));
            names.Add("page up", Entry(280, 0, FunctionSet));
            names.Add("pageup", Entry(280, 0, FunctionSet));
            names.Add("page down", Entry(281, 0, FunctionSet));
            names.Add("backspace", Entry(8, 0, FunctionSet));
            names.Add("delete", Entry(127, 0, FunctionSet));
            names.Add("tab", Entry(9, 0, 0));
            for (int f = 1; f <= 15; ++f)
                names.Add("f" + f, Entry(281 + f, 0, FunctionSet));
            names.Add("[esc]", Entry(27, 0, 0));
            names.Add("return", Entry(13, 10, FunctionClear));
            names.Add("space", Entry(32, ' ', FunctionClear));
            return names;
        }

        static void ApplyKeyEntry(Event evt, int entry)
        {
            evt.m_KeyCode = (short)(entry & 0x1FF);
            evt.m_Character = (ushort)((entry >> 9) & 0x7FFF);
            if ((entry & FunctionSet) != 0)
                evt.m_Modifiers |= FunctionKeyBit;
            else if ((entry & FunctionClear) != 0)
                evt.m_Modifiers &= ~FunctionKeyBit;
        }

        internal static int KeyNameCount
        {
            get
            {
                if (s_KeyNames == null)
                    s_KeyNames = BuildKeyNames();
                return s_KeyNames.Count;
            }
        }

        public override int GetHashCode()
        {
            int h = 1;
            if (isKey)
                h = (ushort)m_KeyCode;
            else if (isMouse)
                h = m_MousePosition.GetHashCode();
            return (h * 37) | m_Modifiers;
        }

        public override bool Equals(object obj)
        {
            if (obj == null)
                return false;
            if (ReferenceEquals(this, obj))
                return true;
            if (obj.GetType() != GetType())
                return false;
            Event other = (Event)obj;
            if (type != other.type || m_Modifiers != other.m_Modifiers)
                return false;
            if (isKey)
                return m_KeyCode == other.m_KeyCode;
            if (isMouse)
                return m_MousePosition == other.m_MousePosition;
            return false;
        }

        public override string ToString()
        {
            EventType t = type;
            if (isKey)
            {
                if (m_Character != 0)
                    return String.Format("Event:{0}   Character:{1}   Modifiers:{2}   KeyCode:{3}", t,
                                         (int)m_Character, m_Modifiers, (KeyCode)m_KeyCode);
                return String.Format("Event:{0}   Modifiers:{1}   KeyCode:{2}", t, m_Modifiers, (KeyCode)m_KeyCode);
            }
            if (isMouse)
                return String.Format("Event:{0}   Position:{1} Modifiers:{2}", t, m_MousePosition, m_Modifiers);
            return "Event:" + t;
        }
    }

    // Thrown by GUIUtility.ExitGUI to leave the rest of an OnGUI method; the
    // pass recognises it and ends quietly.
    public sealed class GUIExitException : Exception
    {
        public GUIExitException()
        {
        }
    }
}
