// Loops for the text-editing benchmark: ProcessKey of a bound key (the caret
// already at the start, so the bound move changes nothing) against a bare
// Hashtable lookup of the same prebuilt key event in a table of as many keys.
using System.Collections;
using ZorvaEngine;

namespace ZorvaTests
{
    public static class TextEditLoops
    {
        static GUITextFieldState s_State;
        static Event s_Key;
        static Hashtable s_Table;

        static void Prepare()
        {
            if (s_State != null)
                return;
            s_State = new GUITextFieldState();
            s_State.fieldContent.text = "abcdef";
            s_Key = Event.KeyboardEvent("left");
            s_Table = new Hashtable();
            s_Table[Event.KeyboardEvent("left")] = TextEditAction.CaretLeft;
            for (char c = 'a'; c <= 'z'; ++c)
                s_Table[Event.KeyboardEvent("%" + c)] = TextEditAction.SelectWholeText;
            for (char c = 'a'; c <= 't'; ++c)
                s_Table[Event.KeyboardEvent("^" + c)] = TextEditAction.CaretRight;
            s_State.ProcessKey(s_Key); // builds the bindings
        }

        public static int ProcessKeyLoop(int count)
        {
            Prepare();
            int bound = 0;
            for (int i = 0; i < count; i++)
                if (s_State.ProcessKey(s_Key))
                    bound++;
            return bound;
        }

        public static int LookupLoop(int count)
        {
            Prepare();
            int bound = 0;
            for (int i = 0; i < count; i++)
                if (s_Table[s_Key] != null)
                    bound++;
            return bound;
        }
    }
}
