using System;
using System.Collections;

namespace ZorvaEngine
{
    // The editing actions; their numbers are what the key bindings store.
    // The gaps (8, 9, 24, 25) have no handler.
    public enum TextEditAction
    {
        CaretLeft = 0,
        CaretRight = 1,
        CaretUp = 2,
        CaretDown = 3,
        CaretLineHome = 4,
        CaretLineEnd = 5,
        CaretTextHome = 6,
        CaretTextEnd = 7,
        CaretRowHome = 10,
        CaretRowEnd = 11,
        CaretWordHome = 12,
        CaretWordEnd = 13,
        CaretNextParagraph = 14,
        CaretPreviousParagraph = 15,
        CaretClassRight = 16,
        CaretClassLeft = 17,
        ExtendLeft = 18,
        ExtendRight = 19,
        ExtendUp = 20,
        ExtendDown = 21,
        ExtendTextHome = 22,
        ExtendTextEnd = 23,
        GrowRowHome = 26,
        GrowRowEnd = 27,
        ExtendRowHome = 28,
        ExtendRowEnd = 29,
        ExtendWordHome = 30,
        ExtendWordEnd = 31,
        ExtendClassLeft = 32,
        ExtendClassRight = 33,
        ExtendPreviousParagraph = 34,
        ExtendNextParagraph = 35,
        EraseForward = 36,
        EraseBackward = 37,
        EraseWordBackward = 38,
        EraseWordForward = 39,
        CutToClipboard = 40,
        CopyToClipboard = 41,
        PasteFromClipboard = 42,
        SelectWholeText = 43,
        DropSelection = 44,
    }

    // The editing state of one text field: its text, caret and selection, the
    // scroll of the text inside the field, one level of undo and a mouse drag
    // that selects whole runs or lines. The caret is the moving end of the
    // selection, the anchor its fixed end.
    public sealed class GUITextFieldState : GUIKeyboardFocusListener
    {
        public iPhoneKeyboard onScreenKeyboard;
        public GUIContentItem fieldContent = new GUIContentItem();
        public GUIStyle fieldStyle = GUIStyle.none;
        public string undoText;
        public int caretIndex;
        public int anchorIndex;
        public int fieldControlID;
        public Rect fieldRect;
        public bool isMultiline;
        public bool copyDisabled;
        public Vector2 viewOffset = new Vector2(0, 0);
        public Vector2 caretPixelPos = new Vector2(0, 0);
        public bool dragByUnits;
        public int dragOriginIndex;
        public bool dragByLines;
        public bool wordJustSelected;
        public int dropIndex = -1;
        public int undoCaretIndex;
        public int undoAnchorIndex;

        static Hashtable keyBindings;

        public GUITextFieldState()
        {
        }

        string T
        {
            get { return fieldContent.text ?? ""; }
            set { fieldContent.text = value; }
        }

        int L
        {
            get { return T.Length; }
        }

        int Low
        {
            get { return Math.Min(caretIndex, anchorIndex); }
        }

        int High
        {
            get { return Math.Max(caretIndex, anchorIndex); }
        }

        // Character classes: 3 white space, 0 letters, digits and the apostrophe, 1 the rest.
        public static int CharacterClass(char c)
        {
            if (char.IsWhiteSpace(c))
                return 3;
            if (char.IsLetterOrDigit(c) || c == '\'')
                return 0;
            return 1;
        }

        static int ClampInt(int value, int low, int high)
        {
            return value < low ? low : value > high ? high : value;
        }

        public static bool IsWordCharacter(char c)
        {
            return char.IsLetterOrDigit(c) || c == '\'';
        }

        // The first line feed at or after i, or -1.
        int FirstNewlineFrom(int i)
        {
            string t = T;
            if (i < 0)
                i = 0;
            if (i >= t.Length)
                return -1;
            return t.IndexOf('\n', i);
        }

        // The last line feed at or before i, or -1; from L or beyond the whole text is searched.
        int LastNewlineUpTo(int i)
        {
            string t = T;
            if (i < 0 || t.Length == 0)
                return -1;
            if (i >= t.Length)
                return t.LastIndexOf('\n');
            return t.LastIndexOf('\n', i);
        }

        // Focus.

        public void KeyboardFocusGained()
        {
            if (isMultiline)
                caretIndex = anchorIndex = 0;
            else
                SelectWholeText();
        }

        public void KeyboardFocusLost()
        {
            viewOffset = new Vector2(0, 0);
        }

        // Undo and clamping.

        public void SaveUndoState()
        {
            undoText = T;
            undoCaretIndex = caretIndex;
            undoAnchorIndex = anchorIndex;
        }

        public void RestoreUndoState()
        {
            T = undoText;
            caretIndex = undoCaretIndex;
            anchorIndex = undoAnchorIndex;
        }

        public void ClampIndices()
        {
            int l = L;
            caretIndex = ClampInt(caretIndex, 0, l);
            anchorIndex = ClampInt(anchorIndex, 0, l);
            if (dropIndex > l)
                dropIndex = l;
        }

        // Measuring through the style.

        int IndexAt(Vector2 p)
        {
            return fieldStyle.GetCursorStringIndex(fieldRect, fieldContent, p);
        }

        Vector2 PixelsOf(int i)
        {
            return fieldStyle.GetCursorPixelPosition(fieldRect, fieldContent, i);
        }

        public void MeasureCaretPixels()
        {
            caretPixelPos = PixelsOf(caretIndex);
        }

        public int RowStartIndex(int i)
        {
            Vector2 v = PixelsOf(i);
            v.x = 0;
            return IndexAt(v);
        }

        public int RowEndIndex(int i)
        {
            Vector2 v = PixelsOf(i);
            v.x += 5000;
            return IndexAt(v);
        }

        int IndexOneRowUp()
        {
            MeasureCaretPixels();
            caretPixelPos.y -= 1;
            return IndexAt(caretPixelPos);
        }

        int IndexOneRowDown()
        {
            MeasureCaretPixels();
            caretPixelPos.y += fieldStyle.lineHeight + 5;
            return IndexAt(caretPixelPos);
        }

        // Words and character runs.

        public int NextWordEndIndex(int i)
        {
            string t = T;
            int k = Math.Max(i, 0);
            while (k < t.Length && !IsWordCharacter(t[k]))
                ++k;
            while (k < t.Length && IsWordCharacter(t[k]))
                ++k;
            return k;
        }

        public int PreviousWordStartIndex(int i)
        {
            string t = T;
            int k = Math.Min(i, t.Length) - 1;
            while (k > 0 && !IsWordCharacter(t[k]))
                --k;
            while (k >= 0 && IsWordCharacter(t[k]))
                --k;
            return k + 1;
        }

        public int NextClassBoundary(int i)
        {
            string t = T;
            if (i >= t.Length)
                return t.Length;
            if (i < 0)
                i = 0;
            char c = t[i];
            int kind = CharacterClass(c);
            if (kind != 3)
            {
                while (i < t.Length && CharacterClass(t[i]) == kind)
                    ++i;
            }
            else if (c == '\t' || c == '\n')
                return i + 1;
            if (i < t.Length && t[i] == ' ')
            {
                while (i < t.Length && char.IsWhiteSpace(t[i]))
                    ++i;
            }
            return i;
        }

        public int PreviousClassBoundary(int i)
        {
            string t = T;
            if (i <= 0)
                return 0;
            int k = Math.Min(i, t.Length) - 1;
            if (k < 0)
                return 0;
            while (k > 0 && t[k] == ' ')
                --k;
            if (char.IsWhiteSpace(t[k]))
                return k;
            while (k > 0 && CharacterClass(t[k - 1]) == CharacterClass(t[k]))
                --k;
            return k;
        }

        // The end (direction +1) or the start (-1) of the run of one class at i.
        public int ClassRunEdge(int i, int direction)
        {
            string t = T;
            if (i < 0 || i >= t.Length)
                return i;
            int kind = CharacterClass(t[i]);
            for (;;)
            {
                i += direction;
                if (i < 0)
                    return 0;
                if (i >= t.Length)
                    return t.Length;
                if (CharacterClass(t[i]) != kind)
                    return direction > 0 ? i : i + 1;
            }
        }

        // Selection queries and edits.

        public bool hasSelectedText
        {
            get { return caretIndex != anchorIndex; }
        }

        public string selectionText
        {
            get
            {
                int l = L;
                if (caretIndex > l)
                    caretIndex = l;
                if (anchorIndex > l)
                    anchorIndex = l;
                if (caretIndex == anchorIndex)
                    return "";
                return T.Substring(Low, High - Low);
            }
        }

        public bool EraseSelection()
        {
            int l = L;
            if (caretIndex > l)
                caretIndex = l;
            if (anchorIndex > l)
                anchorIndex = l;
            if (caretIndex == anchorIndex)
                return false;
            int m = Low, M = High;
            T = T.Substring(0, m) + T.Substring(M);
            caretIndex = anchorIndex = m;
            dropIndex = -1;
            return true;
        }

        public void ReplaceSelectionWith(string s)
        {
            EraseSelection();
            s = s ?? "";
            T = T.Insert(caretIndex, s);
            caretIndex = anchorIndex = caretIndex + s.Length;
            dropIndex = -1;
        }

        public void TypeCharacter(char c)
        {
            ReplaceSelectionWith(c.ToString());
        }

        public bool ClipboardHasText()
        {
            return GUIUtility.systemCopyBuffer.Length != 0;
        }

        // Moves the selected text to the drop index. A drop strictly inside the
        // selection would copy part of the selection into itself and then erase
        // the wrong characters: such a drop only clears the drop index.
        public void MoveSelectionToDropIndex()
        {
            if (dropIndex == -1)
                return;
            int i = dropIndex;
            if (Low < i && i < High)
            {
                dropIndex = -1;
                return;
            }
            string s = selectionText;
            T = T.Insert(Math.Min(i, L), s);
            if (i < caretIndex)
            {
                caretIndex += s.Length;
                anchorIndex += s.Length;
            }
            EraseSelection();
            caretIndex = anchorIndex = i;
            dropIndex = -1;
        }

        public void ClearDropIndex()
        {
            dropIndex = -1;
        }

        // Mouse positioning.

        public void PlaceCaretAt(Vector2 p)
        {
            int i = IndexAt(p + viewOffset);
            anchorIndex = i;
            Event evt = Event.current;
            if (evt == null || (evt.modifiers & Event.ShiftBit) == 0)
                caretIndex = i;
            ClampIndices();
        }

        public void PlaceDropIndexAt(Vector2 p)
        {
            dropIndex = IndexAt(p + viewOffset);
            ClampIndices();
        }

        public bool IsInsideSelection(Vector2 p)
        {
            int i = IndexAt(p + viewOffset);
            return Low < i && i < High;
        }

        public void BeginUnitDrag(bool on)
        {
            dragByUnits = on;
            dragOriginIndex = caretIndex;
        }

        public void SetDragByLines(bool on)
        {
            dragByLines = on;
        }

        public void DragSelectTo(Vector2 p)
        {
            int k = IndexAt(p + viewOffset);
            if (!dragByUnits)
            {
                caretIndex = k;
                return;
            }
            int o = dragOriginIndex;
            int l = L;
            if (!dragByLines)
            {
                if (k < o)
                {
                    caretIndex = ClassRunEdge(k, -1);
                    anchorIndex = ClassRunEdge(o, +1);
                }
                else
                {
                    if (k >= l)
                        k = l - 1;
                    caretIndex = ClassRunEdge(k, +1);
                    anchorIndex = ClassRunEdge(o - 1, -1);
                }
                return;
            }
            if (k < o)
            {
                caretIndex = k > 0 ? 1 + LastNewlineUpTo(k - 2) : 0;
                // Without a line feed before the origin the anchor stays at the text's start.
                anchorIndex = Math.Max(LastNewlineUpTo(o), 0);
            }
            else
            {
                if (k < l)
                {
                    caretIndex = 1 + FirstNewlineFrom(k + 1);
                    if (caretIndex <= 0)
                        caretIndex = l;
                }
                else
                    caretIndex = l;
                anchorIndex = 1 + LastNewlineUpTo(o - 2);
            }
        }

        public void SelectWordAtCaret()
        {
            dropIndex = -1;
            anchorIndex = caretIndex;
            int l = L;
            if (l == 0)
                return;
            if (caretIndex >= l)
                caretIndex = l - 1;
            if (anchorIndex >= l)
                anchorIndex -= 1;
            if (caretIndex < anchorIndex)
            {
                caretIndex = ClassRunEdge(caretIndex, -1);
                anchorIndex = ClassRunEdge(anchorIndex, +1);
            }
            else
            {
                caretIndex = ClassRunEdge(caretIndex, +1);
                anchorIndex = ClassRunEdge(anchorIndex, -1);
            }
            wordJustSelected = true;
        }

        public void SelectParagraphAtCaret()
        {
            dropIndex = -1;
            int l = L;
            if (caretIndex < l)
            {
                int n = FirstNewlineFrom(caretIndex);
                caretIndex = n < 0 ? l : n + 1;
            }
            if (anchorIndex != 0)
                anchorIndex = 1 + LastNewlineUpTo(anchorIndex - 1);
        }

        // The actions.

        public void CaretLeft()
        {
            if (caretIndex == anchorIndex)
                caretIndex = Math.Max(caretIndex - 1, 0);
            else
                caretIndex = Low;
            anchorIndex = caretIndex;
            dropIndex = -1;
        }

        public void CaretRight()
        {
            if (caretIndex == anchorIndex)
            {
                caretIndex += 1;
                ClampIndices();
            }
            else
                caretIndex = High;
            anchorIndex = caretIndex;
            dropIndex = -1;
        }

        public void CaretUp()
        {
            caretIndex = anchorIndex = High;
            caretIndex = anchorIndex = IndexOneRowUp();
            if (caretIndex <= 0)
                dropIndex = -1;
        }

        public void CaretDown()
        {
            caretIndex = anchorIndex = Low;
            caretIndex = anchorIndex = IndexOneRowDown();
            if (caretIndex == L)
                dropIndex = -1;
        }

        public void CaretLineHome()
        {
            caretIndex = anchorIndex = 1 + LastNewlineUpTo(Low - 1);
        }

        public void CaretLineEnd()
        {
            int n = FirstNewlineFrom(High);
            caretIndex = anchorIndex = n < 0 ? L : n;
        }

        public void CaretTextHome()
        {
            caretIndex = anchorIndex = 0;
        }

        public void CaretTextEnd()
        {
            caretIndex = anchorIndex = L;
        }

        public void CaretRowHome()
        {
            caretIndex = anchorIndex = RowStartIndex(Low);
        }

        public void CaretRowEnd()
        {
            caretIndex = anchorIndex = RowEndIndex(High);
        }

        public void CaretWordHome()
        {
            caretIndex = anchorIndex = PreviousWordStartIndex(Low);
        }

        public void CaretWordEnd()
        {
            caretIndex = anchorIndex = NextWordEndIndex(High);
            dropIndex = -1;
        }

        public void CaretNextParagraph()
        {
            caretIndex = High;
            if (caretIndex < L)
            {
                int n = FirstNewlineFrom(caretIndex + 1);
                caretIndex = anchorIndex = n < 0 ? L : n;
            }
        }

        public void CaretPreviousParagraph()
        {
            caretIndex = Low;
            if (caretIndex > 1)
                caretIndex = anchorIndex = 1 + LastNewlineUpTo(caretIndex - 2);
            else
                caretIndex = anchorIndex = 0;
        }

        public void CaretClassRight()
        {
            if (caretIndex != anchorIndex)
                CaretRight();
            else
                caretIndex = anchorIndex = NextClassBoundary(caretIndex);
            dropIndex = -1;
        }

        public void CaretClassLeft()
        {
            if (caretIndex != anchorIndex)
                CaretLeft();
            else
                caretIndex = anchorIndex = PreviousClassBoundary(caretIndex);
            dropIndex = -1;
        }

        void SwapEnds()
        {
            int c = caretIndex;
            caretIndex = anchorIndex;
            anchorIndex = c;
        }

        public void ExtendLeft()
        {
            if (wordJustSelected && caretIndex > anchorIndex)
                SwapEnds();
            wordJustSelected = false;
            caretIndex = Math.Max(caretIndex - 1, 0);
        }

        public void ExtendRight()
        {
            if (wordJustSelected && caretIndex < anchorIndex)
                SwapEnds();
            wordJustSelected = false;
            caretIndex = Math.Min(caretIndex + 1, L);
        }

        public void ExtendUp()
        {
            caretIndex = IndexOneRowUp();
        }

        public void ExtendDown()
        {
            caretIndex = IndexOneRowDown();
        }

        public void ExtendTextHome()
        {
            caretIndex = 0;
        }

        public void ExtendTextEnd()
        {
            caretIndex = L;
        }

        public void GrowRowHome()
        {
            if (caretIndex < anchorIndex)
                caretIndex = RowStartIndex(caretIndex);
            else
            {
                int old = caretIndex;
                caretIndex = RowStartIndex(anchorIndex);
                anchorIndex = old;
            }
            dropIndex = -1;
        }

        public void GrowRowEnd()
        {
            if (caretIndex > anchorIndex)
                caretIndex = RowEndIndex(caretIndex);
            else
            {
                int old = caretIndex;
                caretIndex = RowEndIndex(anchorIndex);
                anchorIndex = old;
            }
            dropIndex = -1;
        }

        public void ExtendRowHome()
        {
            caretIndex = RowStartIndex(caretIndex);
            dropIndex = -1;
        }

        public void ExtendRowEnd()
        {
            caretIndex = RowEndIndex(caretIndex);
            dropIndex = -1;
        }

        public void ExtendWordHome()
        {
            int a = anchorIndex;
            if (caretIndex > anchorIndex)
            {
                anchorIndex = caretIndex;
                CaretWordHome();
                anchorIndex = a;
                caretIndex = Math.Max(caretIndex, anchorIndex);
            }
            else
            {
                anchorIndex = caretIndex;
                CaretWordHome();
                anchorIndex = a;
            }
            dropIndex = -1;
        }

        public void ExtendWordEnd()
        {
            int a = anchorIndex;
            if (caretIndex < anchorIndex)
            {
                anchorIndex = caretIndex;
                CaretWordEnd();
                anchorIndex = a;
                caretIndex = Math.Min(caretIndex, anchorIndex);
            }
            else
            {
                anchorIndex = caretIndex;
                CaretWordEnd();
                anchorIndex = a;
            }
            dropIndex = -1;
        }

        public void ExtendClassLeft()
        {
            caretIndex = PreviousClassBoundary(caretIndex);
            dropIndex = -1;
        }

        public void ExtendClassRight()
        {
            caretIndex = NextClassBoundary(caretIndex);
            dropIndex = -1;
        }

        public void ExtendPreviousParagraph()
        {
            if (caretIndex > 1)
            {
                bool wasAfter = caretIndex > anchorIndex;
                int c = 1 + LastNewlineUpTo(caretIndex - 2);
                if (wasAfter && c < anchorIndex)
                    c = anchorIndex;
                caretIndex = c;
            }
            else
                caretIndex = anchorIndex = 0;
            dropIndex = -1;
        }

        public void ExtendNextParagraph()
        {
            int l = L;
            if (caretIndex < l)
            {
                bool wasBefore = caretIndex < anchorIndex;
                int n = FirstNewlineFrom(caretIndex + 1);
                int c = n < 0 ? l : n;
                if (wasBefore && c > anchorIndex)
                    c = anchorIndex;
                caretIndex = c;
            }
            dropIndex = -1;
        }

        public bool EraseForward()
        {
            if (hasSelectedText)
                return EraseSelection();
            if (caretIndex < L)
            {
                T = T.Remove(caretIndex, 1);
                return true;
            }
            return false;
        }

        public bool EraseBackward()
        {
            if (hasSelectedText)
                return EraseSelection();
            if (caretIndex > 0)
            {
                T = T.Remove(caretIndex - 1, 1);
                caretIndex = anchorIndex = caretIndex - 1;
                dropIndex = -1;
                return true;
            }
            return false;
        }

        public bool EraseWordBackward()
        {
            if (hasSelectedText)
                return EraseSelection();
            int p = PreviousClassBoundary(caretIndex);
            if (p == caretIndex)
                return false;
            T = T.Remove(p, caretIndex - p);
            caretIndex = anchorIndex = p;
            return true;
        }

        public bool EraseWordForward()
        {
            if (hasSelectedText)
                return EraseSelection();
            int p = NextClassBoundary(caretIndex);
            if (caretIndex >= L)
                return false;
            T = T.Remove(caretIndex, p - caretIndex);
            return true;
        }

        public bool CutToClipboard()
        {
            if (copyDisabled)
                return false;
            CopyToClipboard();
            return EraseSelection();
        }

        public void CopyToClipboard()
        {
            if (hasSelectedText && !copyDisabled)
                GUIUtility.systemCopyBuffer = T.Substring(Low, High - Low);
        }

        public bool PasteFromClipboard()
        {
            string s = GUIUtility.systemCopyBuffer;
            if (string.IsNullOrEmpty(s))
                return false;
            ReplaceSelectionWith(s);
            return true;
        }

        public void SelectWholeText()
        {
            caretIndex = 0;
            anchorIndex = L;
            dropIndex = -1;
        }

        public void DropSelection()
        {
            anchorIndex = caretIndex;
            dropIndex = -1;
        }

        // Performs one action; true when the text changed.
        public bool RunAction(TextEditAction action)
        {
            switch (action)
            {
                case TextEditAction.CaretLeft: CaretLeft(); return false;
                case TextEditAction.CaretRight: CaretRight(); return false;
                case TextEditAction.CaretUp: CaretUp(); return false;
                case TextEditAction.CaretDown: CaretDown(); return false;
                case TextEditAction.CaretLineHome: CaretLineHome(); return false;
                case TextEditAction.CaretLineEnd: CaretLineEnd(); return false;
                case TextEditAction.CaretTextHome: CaretTextHome(); return false;
                case TextEditAction.CaretTextEnd: CaretTextEnd(); return false;
                case TextEditAction.CaretRowHome: CaretRowHome(); return false;
                case TextEditAction.CaretRowEnd: CaretRowEnd(); return false;
                case TextEditAction.CaretWordHome: CaretWordHome(); return false;
                case TextEditAction.CaretWordEnd: CaretWordEnd(); return false;
                case TextEditAction.CaretNextParagraph: CaretNextParagraph(); return false;
                case TextEditAction.CaretPreviousParagraph: CaretPreviousParagraph(); return false;
                case TextEditAction.CaretClassRight: CaretClassRight(); return false;
                case TextEditAction.CaretClassLeft: CaretClassLeft(); return false;
                case TextEditAction.ExtendLeft: ExtendLeft(); return false;
                case TextEditAction.ExtendRight: ExtendRight(); return false;
                case TextEditAction.ExtendUp: ExtendUp(); return false;
                case TextEditAction.ExtendDown: ExtendDown(); return false;
                case TextEditAction.ExtendTextHome: ExtendTextHome(); return false;
                case TextEditAction.ExtendTextEnd: ExtendTextEnd(); return false;
                case TextEditAction.GrowRowHome: GrowRowHome(); return false;
                case TextEditAction.GrowRowEnd: GrowRowEnd(); return false;
                case TextEditAction.ExtendRowHome: ExtendRowHome(); return false;
                case TextEditAction.ExtendRowEnd: ExtendRowEnd(); return false;
                case TextEditAction.ExtendWordHome: ExtendWordHome(); return false;
                case TextEditAction.ExtendWordEnd: ExtendWordEnd(); return false;
                case TextEditAction.ExtendClassLeft: ExtendClassLeft(); return false;
                case TextEditAction.ExtendClassRight: ExtendClassRight(); return false;
                case TextEditAction.ExtendPreviousParagraph: ExtendPreviousParagraph(); return false;
                case TextEditAction.ExtendNextParagraph: ExtendNextParagraph(); return false;
                case TextEditAction.EraseForward: return EraseForward();
                case TextEditAction.EraseBackward: return EraseBackward();
                case TextEditAction.EraseWordBackward: return EraseWordBackward();
                case TextEditAction.EraseWordForward: return EraseWordForward();
                case TextEditAction.CutToClipboard: return CutToClipboard();
                case TextEditAction.CopyToClipboard: CopyToClipboard(); return false;
                case TextEditAction.PasteFromClipboard: return PasteFromClipboard();
                case TextEditAction.SelectWholeText: SelectWholeText(); return false;
                case TextEditAction.DropSelection: DropSelection(); return false;
                default:
                    Debug.Log("Text editing has no handler for the action " + action);
                    return false;
            }
        }

        // Key bindings. Key names use the prefixes of Event.KeyboardEvent: '#'
        // shift, '^' control, '&' option, '%' command.

        static readonly string[] s_CommonKeys = {
            "left", "right", "up", "down", "#left", "#right", "#up", "#down", "delete", "backspace", "#backspace",
        };
        static readonly TextEditAction[] s_CommonActions = {
            TextEditAction.CaretLeft, TextEditAction.CaretRight, TextEditAction.CaretUp, TextEditAction.CaretDown,
            TextEditAction.ExtendLeft, TextEditAction.ExtendRight, TextEditAction.ExtendUp, TextEditAction.ExtendDown,
            TextEditAction.EraseForward, TextEditAction.EraseBackward, TextEditAction.EraseBackward,
        };

        static readonly string[] s_DefaultKeys = {
            "home", "end", "^left", "^right", "^up", "^down", "%left", "%right", "%up", "%down",
            "#home", "#end", "#%left", "#%right", "#^up", "#^down", "#^left", "#^right", "#&up", "#&down",
            "#&left", "#&right", "#%up", "#%down", "%a", "%x", "%c", "%v", "^d", "^h",
            "^b", "^f", "^a", "^e", "&delete", "&backspace",
        };
        static readonly TextEditAction[] s_DefaultActions = {
            TextEditAction.CaretRowHome, TextEditAction.CaretRowEnd, TextEditAction.CaretWordHome,
            TextEditAction.CaretWordEnd, TextEditAction.CaretPreviousParagraph, TextEditAction.CaretNextParagraph,
            TextEditAction.CaretRowHome, TextEditAction.CaretRowEnd, TextEditAction.CaretTextHome,
            TextEditAction.CaretTextEnd, TextEditAction.ExtendTextHome, TextEditAction.ExtendTextEnd,
            TextEditAction.GrowRowHome, TextEditAction.GrowRowEnd, TextEditAction.ExtendPreviousParagraph,
            TextEditAction.ExtendNextParagraph, TextEditAction.ExtendWordHome, TextEditAction.ExtendWordEnd,
            TextEditAction.ExtendPreviousParagraph, TextEditAction.ExtendNextParagraph, TextEditAction.GrowRowHome,
            TextEditAction.GrowRowEnd, TextEditAction.ExtendTextHome, TextEditAction.ExtendTextEnd,
            TextEditAction.SelectWholeText, TextEditAction.CutToClipboard, TextEditAction.CopyToClipboard,
            TextEditAction.PasteFromClipboard, TextEditAction.EraseForward, TextEditAction.EraseBackward,
            TextEditAction.CaretLeft, TextEditAction.CaretRight, TextEditAction.CaretLineHome,
            TextEditAction.CaretLineEnd, TextEditAction.EraseWordForward, TextEditAction.EraseWordBackward,
        };

        // Thirteen of these keys are default keys in another role.
        static readonly string[] s_AlternativeKeys = {
            "&home", "&end", "%left", "%right", "%up", "%down", "home", "end", "&up", "&down",
            "#%left", "#%right", "#^up", "#^down", "#home", "#end", "^delete", "^backspace", "^a",
            "^x", "^c", "^v", "#delete", "^insert", "#insert",
        };
        static readonly TextEditAction[] s_AlternativeActions = {
            TextEditAction.CaretRowHome, TextEditAction.CaretRowEnd, TextEditAction.CaretWordHome,
            TextEditAction.CaretWordEnd, TextEditAction.CaretPreviousParagraph, TextEditAction.CaretNextParagraph,
            TextEditAction.CaretClassLeft, TextEditAction.CaretClassRight, TextEditAction.CaretPreviousParagraph,
            TextEditAction.CaretNextParagraph, TextEditAction.ExtendClassLeft, TextEditAction.ExtendClassRight,
            TextEditAction.ExtendPreviousParagraph, TextEditAction.ExtendNextParagraph, TextEditAction.ExtendRowHome,
            TextEditAction.ExtendRowEnd, TextEditAction.EraseWordForward, TextEditAction.EraseWordBackward,
            TextEditAction.SelectWholeText, TextEditAction.CutToClipboard, TextEditAction.CopyToClipboard,
            TextEditAction.PasteFromClipboard, TextEditAction.CutToClipboard, TextEditAction.CopyToClipboard,
            TextEditAction.PasteFromClipboard,
        };

        static void BindAll(string[] keys, TextEditAction[] actions)
        {
            for (int i = 0; i < keys.Length; ++i)
                BindKey(keys[i], actions[i]);
        }

        // Platforms 2, 5 and 7 get the alternative part; every other, this one included, the default part.
        public static void BuildKeyBindings()
        {
            if (keyBindings != null)
                return;
            keyBindings = new Hashtable();
            BindAll(s_CommonKeys, s_CommonActions);
            int platform = (int)Application.platform;
            if (platform == 2 || platform == 5 || platform == 7)
                BindAll(s_AlternativeKeys, s_AlternativeActions);
            else
                BindAll(s_DefaultKeys, s_DefaultActions);
        }

        public static void BindKey(string keyName, TextEditAction action)
        {
            keyBindings[Event.KeyboardEvent(keyName)] = action;
        }

        // Runs the action bound to the key event; modifier bit 32 is ignored for
        // the lookup and the event's modifiers are left as they were.
        public bool ProcessKey(Event e)
        {
            BuildKeyBindings();
            int saved = e.modifiers;
            e.modifiers = saved & ~32;
            try
            {
                object bound = keyBindings[e];
                if (bound == null)
                    return false;
                RunAction((TextEditAction)bound);
                return true;
            }
            finally
            {
                e.modifiers = saved;
            }
        }

        // Drawing, in a repaint pass: scrolls the caret into view, then draws
        // the text with its selection (or the input method's composition) and
        // the drop caret. The field's text and the style's offsets are left as they were.
        public void DrawField(string text)
        {
            text = text ?? "";
            string saved = fieldContent.text;
            string composition = GUIUtility.compositionString ?? "";
            if (composition.Length > 0)
            {
                int c = ClampInt(caretIndex, 0, text.Length);
                int a = ClampInt(anchorIndex, c, text.Length);
                fieldContent.text = text.Substring(0, c) + composition + text.Substring(a);
            }
            else
                fieldContent.text = text;

            GUIStyle style = fieldStyle;
            caretPixelPos = style.GetCursorPixelPosition(new Rect(0, 0, fieldRect.width, fieldRect.height),
                                                         fieldContent, caretIndex);
            float h = style.lineHeight;
            GUIUtility.textFieldCursorPos = caretPixelPos + new Vector2(fieldRect.x, fieldRect.y + h);

            GUIEdgeOffsets padding = style.padding;
            Rect r = new Rect(fieldRect.x + padding.left, fieldRect.y + padding.top,
                              fieldRect.width - padding.left - padding.right,
                              fieldRect.height - padding.top - padding.bottom);
            Vector2 size = style.CalcSize(fieldContent);

            if (size.x < r.width)
                viewOffset.x = 0;
            else
            {
                if (viewOffset.x + r.width < caretPixelPos.x + 1)
                    viewOffset.x = caretPixelPos.x - r.width;
                if (caretPixelPos.x < viewOffset.x + padding.left)
                    viewOffset.x = caretPixelPos.x - padding.left;
            }

            if (size.y < r.height)
                viewOffset.y = 0;
            else
            {
                if (viewOffset.y + r.height + padding.top < caretPixelPos.y + h)
                    viewOffset.y = caretPixelPos.y - r.height - padding.top + h;
                if (caretPixelPos.y < viewOffset.y + padding.top)
                    viewOffset.y = caretPixelPos.y - padding.top;
            }
            if (viewOffset.y > 0 && size.y - viewOffset.y < r.height)
                viewOffset.y = size.y - r.height - padding.top - padding.bottom;
            if (viewOffset.y < 0)
                viewOffset.y = 0;

            style.contentOffset = -viewOffset;
            style.clipOffset = viewOffset;
            if (composition.Length > 0)
                style.DrawWithTextSelection(fieldRect, fieldContent, fieldControlID, caretIndex,
                                            caretIndex + composition.Length, true);
            else
                style.DrawWithTextSelection(fieldRect, fieldContent, fieldControlID, caretIndex, anchorIndex);
            if (dropIndex != -1)
                style.DrawCursor(fieldRect, fieldContent, fieldControlID, dropIndex);
            style.contentOffset = new Vector2(0, 0);
            style.clipOffset = new Vector2(0, 0);
            fieldContent.text = saved;
        }
    }
}
