// The text editing state (boundaries, actions, undo, keys, drawing) and the
// text field controls, driven through the framing's own entry points.
using System;
using System.Collections;
using System.Reflection;
using ZorvaEngine;

namespace ZorvaSelfTest
{
    public static class GUITextEditCases
    {
        static GUITextFieldState Editor(string text, int anchor, int caret)
        {
            var state = new GUITextFieldState();
            state.fieldContent.text = text;
            state.anchorIndex = anchor;
            state.caretIndex = caret;
            return state;
        }

        static void ExpectEnds(GUITextFieldState state, int anchor, int caret, string what)
        {
            Check.Equal(anchor, state.anchorIndex, what + ": anchor");
            Check.Equal(caret, state.caretIndex, what + ": caret");
        }

        [Case]
        static void WordAndClassBoundaries()
        {
            // text, operation, index, expected
            object[][] cases = {
                new object[] { "ab  cd", "PreviousClassBoundary", 6, 4 },
                new object[] { "ab  cd", "PreviousClassBoundary", 4, 0 },
                new object[] { "ab  cd", "NextClassBoundary", 0, 4 },
                new object[] { "ab  cd", "NextClassBoundary", 6, 6 },
                new object[] { "don't go", "NextWordEndIndex", 0, 5 },
                new object[] { "don't go", "PreviousWordStartIndex", 5, 0 },
                new object[] { "don't go", "NextClassBoundary", 0, 6 },
                new object[] { "don't go", "PreviousClassBoundary", 5, 0 },
                new object[] { "a\nb", "NextClassBoundary", 1, 2 },
                new object[] { "a\rb", "NextClassBoundary", 1, 1 },
                new object[] { "a\tb", "NextClassBoundary", 1, 2 },
                new object[] { "x, y", "NextClassBoundary", 1, 3 },
                new object[] { "!ab", "PreviousWordStartIndex", 1, 1 },
            };
            foreach (object[] c in cases)
            {
                var state = Editor((string)c[0], 0, 0);
                int got = (int)GUIHarness.Call(typeof(GUITextFieldState), state, (string)c[1], c[2]);
                Check.Equal((int)c[3], got, c[1] + "(" + c[2] + ") in \"" + c[0] + "\"");
            }

            // Runs: start (-1) and end (+1) of the run under an index; outside the text the index itself.
            var runs = Editor("ab, cd", 0, 0);
            Check.Equal(2, runs.ClassRunEdge(0, +1), "end of the letters");
            Check.Equal(0, runs.ClassRunEdge(1, -1), "start of the letters");
            Check.Equal(6, runs.ClassRunEdge(4, +1), "end of the last run");
            Check.Equal(4, runs.ClassRunEdge(5, -1), "start of the last run");
            Check.Equal(6, runs.ClassRunEdge(6, -1), "past the end");
            Check.Equal(-1, runs.ClassRunEdge(-1, +1), "before the start");

            var word = Editor("say don't go", 6, 6);
            word.SelectWordAtCaret();
            ExpectEnds(word, 4, 9, "the word under the caret, apostrophe included");
            Check.True(word.wordJustSelected, "a word was just selected");
        }

        [Case]
        static void CaretMovesWithinLinesAndSelections()
        {
            var lines = Editor("ab\ncd\nef", 4, 4);
            lines.CaretLineEnd();
            ExpectEnds(lines, 5, 5, "line end stops on the line feed");
            lines.CaretLineHome();
            ExpectEnds(lines, 3, 3, "line home stops after the previous line feed");
            lines.caretIndex = lines.anchorIndex = 1;
            lines.CaretLineHome();
            ExpectEnds(lines, 0, 0, "line home on the first line");
            lines.caretIndex = lines.anchorIndex = 7;
            lines.CaretLineEnd();
            ExpectEnds(lines, 8, 8, "line end on the last line");

            var selected = Editor("abcdefgh", 2, 5);
            selected.dropIndex = 3;
            selected.CaretLeft();
            ExpectEnds(selected, 2, 2, "left collapses to the start");
            Check.Equal(-1, selected.dropIndex, "left drops the drop index");
            selected = Editor("abcdefgh", 2, 5);
            selected.CaretRight();
            ExpectEnds(selected, 5, 5, "right collapses to the end");
            selected = Editor("abcdefgh", 5, 2);
            selected.CaretRight();
            ExpectEnds(selected, 5, 5, "right collapses to the end of a backward selection");

            var ends = Editor("abc", 0, 0);
            ends.CaretLeft();
            ExpectEnds(ends, 0, 0, "left at the start");
            ends.caretIndex = ends.anchorIndex = 3;
            ends.CaretRight();
            ExpectEnds(ends, 3, 3, "right at the end");

            foreach (int start in new[] { 0, 1 })
            {
                var paragraph = Editor("abc\ndef", 3, start);
                paragraph.ExtendPreviousParagraph();
                ExpectEnds(paragraph, 0, 0, "extending to the previous paragraph from " + start);
            }
            var backwards = Editor("ab\ncd\nef", 7, 8);
            backwards.ExtendPreviousParagraph();
            ExpectEnds(backwards, 7, 7, "the caret stops at the anchor it was after");
            var up = Editor("ab\ncd\nef", 4, 7);
            up.ExtendPreviousParagraph();
            ExpectEnds(up, 4, 6, "the caret goes to its paragraph's start");

            var empty = Editor("", 0, 0);
            empty.dropIndex = 0;
            empty.SelectWordAtCaret();
            ExpectEnds(empty, 0, 0, "a word on an empty text");
            Check.Equal(-1, empty.dropIndex, "selecting a word drops the drop index");
            Check.True(!empty.wordJustSelected, "no word on an empty text");
        }

        [Case]
        static void ErasingCopyingAndPasting()
        {
            string before = GUIUtility.systemCopyBuffer;
            try
            {
                var start = Editor("abc", 0, 0);
                Check.Equal(false, start.EraseBackward(), "erase backward at 0");
                Check.Equal(false, start.RunAction(TextEditAction.EraseBackward), "the action at 0");
                Check.Equal("abc", start.fieldContent.text, "text after erasing at 0");
                var end = Editor("abc", 3, 3);
                Check.Equal(false, end.EraseForward(), "erase forward at the end");
                Check.Equal("abc", end.fieldContent.text, "text after erasing at the end");
                Check.Equal(true, end.EraseBackward(), "erase backward at the end");
                Check.Equal("ab", end.fieldContent.text, "one character erased");
                ExpectEnds(end, 2, 2, "after erasing backward");

                var words = Editor("one two", 7, 7);
                Check.Equal(true, words.RunAction(TextEditAction.EraseWordBackward), "erase a word backward");
                Check.Equal("one ", words.fieldContent.text, "the last word gone");

                GUIUtility.systemCopyBuffer = "";
                var paste = Editor("abc", 1, 1);
                Check.Equal(false, paste.PasteFromClipboard(), "paste from an empty buffer");
                Check.Equal("abc", paste.fieldContent.text, "text after an empty paste");

                GUIUtility.systemCopyBuffer = "kept";
                var locked = Editor("abcdef", 1, 4);
                locked.copyDisabled = true;
                locked.CopyToClipboard();
                Check.Equal("kept", GUIUtility.systemCopyBuffer, "copy while disabled");
                Check.Equal(false, locked.CutToClipboard(), "cut while disabled");
                Check.Equal("abcdef", locked.fieldContent.text, "nothing cut while disabled");

                locked.copyDisabled = false;
                Check.Equal(true, locked.RunAction(TextEditAction.CutToClipboard), "cut");
                Check.Equal("bcd", GUIUtility.systemCopyBuffer, "the cut text");
                Check.Equal("aef", locked.fieldContent.text, "text after the cut");
                locked.caretIndex = locked.anchorIndex = 3;
                Check.Equal(true, locked.RunAction(TextEditAction.PasteFromClipboard), "paste");
                Check.Equal("aefbcd", locked.fieldContent.text, "text after the paste");
                ExpectEnds(locked, 6, 6, "after the paste");

                var undo = Editor("abc", 1, 2);
                undo.SaveUndoState();
                undo.TypeCharacter('x');
                Check.Equal("axc", undo.fieldContent.text, "typing replaces the selection");
                undo.RestoreUndoState();
                Check.Equal("abc", undo.fieldContent.text, "undone");
                ExpectEnds(undo, 1, 2, "undone indices");

                // An action number without a handler changes nothing.
                var idle = Editor("abc", 1, 1);
                Check.Equal(false, idle.RunAction((TextEditAction)24), "action 24");
                Check.Equal(false, idle.RunAction((TextEditAction)45), "action 45");
                Check.Equal("abc", idle.fieldContent.text, "text after unhandled actions");
                ExpectEnds(idle, 1, 1, "indices after unhandled actions");
            }
            finally
            {
                GUIUtility.systemCopyBuffer = before;
            }
        }

        [Case]
        static void DropsMoveTheSelectionUnlessInsideIt()
        {
            // anchor, caret, drop index, text after, caret after
            object[][] cases = {
                new object[] { 1, 4, 2, "abcdef", 1 },
                new object[] { 4, 1, 3, "abcdef", 1 },
                new object[] { 1, 4, 0, "bcdaef", 0 },
                new object[] { 4, 1, 0, "bcdaef", 0 },
                new object[] { 1, 4, 6, "aefbcd", 6 },
                new object[] { 1, 4, 4, "abcdef", 4 },
            };
            foreach (object[] c in cases)
            {
                var state = Editor("abcdef", (int)c[0], (int)c[1]);
                state.dropIndex = (int)c[2];
                state.MoveSelectionToDropIndex();
                string what = "selection " + c[0] + ".." + c[1] + " dropped at " + c[2];
                Check.Equal((string)c[3], state.fieldContent.text, what);
                Check.Equal(-1, state.dropIndex, what + ": drop index");
                if ((int)c[2] <= 1 || (int)c[2] >= 4)
                    ExpectEnds(state, (int)c[4], (int)c[4], what);
            }
            var none = Editor("abcdef", 1, 4);
            none.MoveSelectionToDropIndex();
            Check.Equal("abcdef", none.fieldContent.text, "no drop index");
            ExpectEnds(none, 1, 4, "no drop index");

            var clamp = Editor("abcde", 9, 7);
            clamp.dropIndex = 7;
            clamp.ClampIndices();
            Check.Equal(5, clamp.dropIndex, "a drop index past the end");
            ExpectEnds(clamp, 5, 5, "indices past the end");
            clamp.dropIndex = -1;
            clamp.caretIndex = -3;
            clamp.ClampIndices();
            Check.Equal(-1, clamp.dropIndex, "no drop index stays");
            Check.Equal(0, clamp.caretIndex, "a negative caret");
        }

        static object Field(string name)
        {
            return typeof(GUITextFieldState).GetField(name, BindingFlags.Static | BindingFlags.NonPublic)
                .GetValue(null);
        }

        [Case]
        static void KeyBindingsAndProcessKey()
        {
            var state = Editor("abcdef", 3, 3);
            Event left = Event.KeyboardEvent("left");
            left.modifiers = left.modifiers | 32;
            int modifiers = left.modifiers;
            Check.Equal(true, state.ProcessKey(left), "a bound key with bit 32");
            ExpectEnds(state, 2, 2, "the caret moved left");
            Check.Equal(modifiers, left.modifiers, "modifiers restored");

            Event unbound = Event.KeyboardEvent("f5");
            Check.Equal(false, state.ProcessKey(unbound), "an unbound key");
            Check.Equal(true, state.ProcessKey(Event.KeyboardEvent("%a")), "select all");
            ExpectEnds(state, 6, 0, "the whole text selected");
            Check.Equal(true, state.ProcessKey(Event.KeyboardEvent("backspace")), "erase with a selection");
            Check.Equal("", state.fieldContent.text, "everything erased");

            // This platform takes the common and the default part: 47 different keys.
            Check.Equal(47, ((Hashtable)Field("keyBindings")).Count, "bindings of this platform");

            var common = (string[])Field("s_CommonKeys");
            var main = (string[])Field("s_DefaultKeys");
            var alternative = (string[])Field("s_AlternativeKeys");
            Check.Equal(11, common.Length, "common keys");
            Check.Equal(36, main.Length, "default keys");
            Check.Equal(25, alternative.Length, "alternative keys");
            Check.Equal(11, ((Array)Field("s_CommonActions")).Length, "common actions");
            Check.Equal(36, ((Array)Field("s_DefaultActions")).Length, "default actions");
            Check.Equal(25, ((Array)Field("s_AlternativeActions")).Length, "alternative actions");

            // Shared keys, default position to alternative position (1-based); every other pair differs.
            var shared = new Hashtable { { 1, 7 }, { 2, 8 }, { 7, 3 }, { 8, 4 }, { 9, 5 }, { 10, 6 }, { 11, 15 },
                                         { 12, 16 }, { 13, 11 }, { 14, 12 }, { 15, 13 }, { 16, 14 }, { 33, 19 } };
            var all = new ArrayList();
            foreach (string[] part in new[] { common, main, alternative })
                foreach (string key in part)
                    all.Add(Event.KeyboardEvent(key));
            int equalPairs = 0;
            for (int i = 0; i < all.Count; ++i)
                for (int j = i + 1; j < all.Count; ++j)
                    if (all[i].Equals(all[j]))
                    {
                        ++equalPairs;
                        int d = i - 11 + 1, a = j - 47 + 1;
                        Check.True(d >= 1 && d <= 36 && a >= 1 && shared.ContainsKey(d) && (int)shared[d] == a,
                                   "keys " + i + " and " + j + " are the same");
                    }
            Check.Equal(13, equalPairs, "keys shared by the default and the alternative part");
        }

        static Event MouseEvent(EventType type, float x, float y)
        {
            Event evt = GUIHarness.NewEvent(type);
            typeof(Event).GetField("m_MousePosition", BindingFlags.Instance | BindingFlags.NonPublic)
                .SetValue(evt, new Vector2(x, y));
            return evt;
        }

        static T Pass<T>(IDList ids, Event evt, Func<T> control)
        {
            GUIHarness.Begin(evt, ids);
            try
            {
                return control();
            }
            finally
            {
                GUIHarness.End(ids);
            }
        }

        [Case]
        static void DrawFieldLeavesTextAndOffsets()
        {
            IDList ids = GUIHarness.NewIDList();
            var style = new GUIStyle();
            style.padding.left = 2;
            var state = Editor("a long line of text that is wider than its field", 0, 40);
            state.fieldStyle = style;
            state.fieldRect = new Rect(10, 10, 40, 20);
            Pass(ids, GUIHarness.NewEvent(EventType.Repaint), () =>
            {
                state.DrawField("a long line of text that is wider than its field");
                return 0;
            });
            Check.Equal("a long line of text that is wider than its field", state.fieldContent.text, "text");
            Check.True(style.contentOffset == new Vector2(0, 0), "content offset set back");
            Check.True(style.clipOffset == new Vector2(0, 0), "clip offset set back");
            Check.True(state.viewOffset.x > 0, "the field scrolled to the caret");

            state.fieldContent.text = "kept";
            Pass(ids, GUIHarness.NewEvent(EventType.Repaint), () =>
            {
                state.DrawField("ab");
                return 0;
            });
            Check.Equal("kept", state.fieldContent.text, "the field's own text comes back");
            Check.True(state.viewOffset.x == 0, "a short text does not scroll");
        }

        // A line drag upwards from the first line has no line feed before its
        // origin: the anchor stays at the start instead of going to -1.
        [Case]
        static void LineDragsKeepTheirEndsInsideTheText()
        {
            var state = Editor("ab\ncd", 1, 1);
            state.fieldStyle = new GUIStyle();
            state.fieldRect = new Rect(0, 0, 200, 100);
            state.BeginUnitDrag(true);
            state.SetDragByLines(true);
            state.DragSelectTo(new Vector2(-50, -50));
            ExpectEnds(state, 0, 0, "dragged above the first line");
            Check.Equal("", state.selectionText, "nothing selected");

            var plain = Editor("ab\ncd", 1, 1);
            plain.fieldStyle = new GUIStyle();
            plain.fieldRect = new Rect(0, 0, 200, 100);
            plain.DragSelectTo(new Vector2(-50, -50));
            ExpectEnds(plain, 1, 0, "a plain drag moves only the caret");
        }

        static readonly Rect s_Field = new Rect(20, 20, 200, 30);

        [Case]
        static void MaxLengthCutsOnEveryEvent()
        {
            IDList ids = GUIHarness.NewIDList();
            GUIUtility.hotControlID = 0;
            // maxLength, expected
            object[][] cases = {
                new object[] { 3, "abc" },
                new object[] { 0, "" },
                new object[] { -1, "abcdef" },
                new object[] { -7, "abcdef" },
            };
            EventType[] events = { EventType.Layout, EventType.MouseUp, EventType.Repaint };
            foreach (object[] c in cases)
                foreach (EventType type in events)
                {
                    Event evt = MouseEvent(type, 400, 400);
                    string got = Pass(ids, evt, () => GUI.TextFieldControl(s_Field, "abcdef", (int)c[0]));
                    Check.Equal((string)c[1], got, "maxLength " + c[0] + " on " + type);
                    got = Pass(ids, MouseEvent(type, 400, 400),
                               () => GUI.MaskedFieldControl(s_Field, "abcdef", '*', (int)c[0]));
                    Check.Equal("abcdef", got, "a masked field answers its password, maxLength " + c[0]);
                }
        }

        // The line mode each form gives its editing state.
        [Case]
        static void FormsChooseTheirLineModes()
        {
            IDList ids = GUIHarness.NewIDList();
            var style = new GUIStyle();
            var content = new GUIContentItem("c");
            // form, multiline
            object[][] forms = {
                new object[] { (Func<string>)(() => GUI.TextFieldControl(s_Field, "t")), false },
                new object[] { (Func<string>)(() => GUI.TextFieldControl(s_Field, "t", 4)), false },
                new object[] { (Func<string>)(() => GUI.TextFieldControl(s_Field, "t", style)), false },
                new object[] { (Func<string>)(() => GUI.TextFieldControl(s_Field, "t", 4, style)), true },
                new object[] { (Func<string>)(() => GUI.TextFieldControl(s_Field, content, 4, style)), false },
                new object[] { (Func<string>)(() => GUI.TextAreaControl(s_Field, "t")), true },
                new object[] { (Func<string>)(() => GUI.TextAreaControl(s_Field, "t", 4)), true },
                new object[] { (Func<string>)(() => GUI.TextAreaControl(s_Field, "t", style)), true },
                new object[] { (Func<string>)(() => GUI.TextAreaControl(s_Field, "t", 4, style)), false },
                new object[] { (Func<string>)(() => GUI.MaskedFieldControl(s_Field, "t", '*')), false },
                new object[] { (Func<string>)(() => GUI.MaskedFieldControl(s_Field, "t", '*', 4)), false },
                new object[] { (Func<string>)(() => GUI.MaskedFieldControl(s_Field, "t", '*', style)), false },
                new object[] { (Func<string>)(() => GUI.MaskedFieldControl(s_Field, "t", '*', 4, style)), false },
            };
            for (int i = 0; i < forms.Length; ++i)
            {
                var form = (Func<string>)forms[i][0];
                int id = Pass(ids, GUIHarness.NewEvent(EventType.Layout), () =>
                {
                    form();
                    return 0;
                });
                // The same first ID again in a fresh pass names the form's state.
                id = Pass(ids, GUIHarness.NewEvent(EventType.Layout),
                          () => GUIHarness.Next(ids, 0, GUIFocusKind.Keyboard));
                var state = (GUITextFieldState)GUIUtility.PeekStateObject(typeof(GUITextFieldState), id);
                Check.True(state != null, "form " + i + " keeps an editing state");
                Check.Equal((bool)forms[i][1], state.isMultiline, "form " + i + " multi-line");
            }
        }

        [Case]
        static void TouchesOpenTheKeyboardOnlyInside()
        {
            IDList ids = GUIHarness.NewIDList();
            GUIUtility.hotControlID = 0;
            Func<string> field = () => GUI.TextFieldControl(s_Field, "abc");
            Event outside = MouseEvent(EventType.MouseDown, 300, 35);
            Pass(ids, outside, field);
            Check.Equal(EventType.MouseDown, outside.type, "a touch outside is not used");
            int id = Pass(ids, GUIHarness.NewEvent(EventType.Layout), () => GUIHarness.Next(ids, 0, GUIFocusKind.Keyboard));
            var state = (GUITextFieldState)GUIUtility.PeekStateObject(typeof(GUITextFieldState), id);
            Check.True(state.onScreenKeyboard == null, "no keyboard after a touch outside");

            Event inside = MouseEvent(EventType.MouseDown, 50, 35);
            Pass(ids, inside, field);
            Check.Equal(EventType.Used, inside.type, "a touch inside is used");
            Check.True(state.onScreenKeyboard != null, "the keyboard is open");
            Check.Equal("abc", state.onScreenKeyboard.text, "the keyboard starts with the field's text");
            Check.Equal(id, GUIUtility.hotControlID, "the field is hot");
            Check.Equal(id, GUIUtility.keyboardControl, "the field has keyboard control");
            Check.Equal(id, (int)GUIHarness.Get(typeof(GUI), null, "keyboardOwnerID"), "the field owns the keyboard");
            // Later cases reuse the control ID: the field stops following the keyboard.
            state.onScreenKeyboard = null;
            GUIUtility.hotControlID = 0;
            GUIHarness.SetKeyboardControl(0);
        }
    }
}
