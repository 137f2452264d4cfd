using System;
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
    }
}
