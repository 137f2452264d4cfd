using System;
using System.Runtime.InteropServices;

namespace ZorvaEngine
{
    // The GUI's clip stack, kept natively.
    public sealed partial class GUIClip
    {
        public static void Push(Event evt, Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset,
                                bool resetOffset)
        {
            INTERNAL_CALL_Push(evt, ref screenRect, ref scrollOffset, ref renderOffset, resetOffset);
        }

        public static Matrix4x4 matrix
        {
            get { return GetMatrix(); }
        }

        public static void SetMatrix(Event evt, Matrix4x4 m)
        {
            INTERNAL_CALL_SetMatrix(evt, ref m);
        }

        public static Vector2 Clip(Vector2 absolutePos)
        {
            INTERNAL_CALL_Clip_Vector2(ref absolutePos);
            return absolutePos;
        }

        public static Vector2 Unclip(Vector2 pos)
        {
            INTERNAL_CALL_Unclip_Vector2(ref pos);
            return pos;
        }

        public static Rect Unclip(Rect rect)
        {
            INTERNAL_CALL_Unclip_Rect(ref rect);
            return rect;
        }

        public static void Push(Rect screenRect)
        {
            Push(Event.current, screenRect, Vector2.zero, Vector2.zero, false);
        }

        public static void Push(Rect screenRect, Vector2 scrollOffset)
        {
            Push(Event.current, screenRect, scrollOffset, Vector2.zero, false);
        }

        // Push (screenRect, scrollOffset) with the rectangle and offset passed by reference.
        internal static void PushScrolled(ref Rect screenRect, ref Vector2 scrollOffset)
        {
            Vector2 renderOffset = Vector2.zero;
            INTERNAL_CALL_Push(Event.current, ref screenRect, ref scrollOffset, ref renderOffset, false);
        }

        public static Vector2 GetAbsoluteMousePosition()
        {
            Vector2 output;
            INTERNAL_GetAbsoluteMousePosition(out output);
            return output;
        }
    }

    public sealed partial class GUI
    {
    }

    public sealed partial class GUIUtility
    {
        public static Vector2 textFieldCursorPos
        {
            get
            {
                Vector2 value;
                INTERNAL_get_textFieldCursorPos(out value);
                return value;
            }
            set { INTERNAL_set_textFieldCursorPos(ref value); }
        }
    }
}
