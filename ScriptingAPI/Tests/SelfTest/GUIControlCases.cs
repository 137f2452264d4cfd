// Styles, skins and the simple controls, driven by events through the
// framing's own entry points over the built-in skin.
using System;
using System.Reflection;
using ZorvaEngine;

namespace ZorvaSelfTest
{
    public static class GUIControlCases
    {
        static Event MouseEvent(EventType type, float x, float y)
        {
            Event evt = GUIHarness.NewEvent(type);
            typeof(Event).GetField("m_MousePosition", BindingFlags.Instance | BindingFlags.NonPublic)
                .SetValue(evt, new Vector2(x, y));
            return evt;
        }

        // One pass of a single event; the control's answer and the event as it was left.
        static bool Pass(IDList ids, Event evt, Func<bool> control)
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

        static readonly Rect s_Box = new Rect(100, 100, 120, 40);

        [Case]
        static void ButtonAnswersTrueOnlyForItsOwnReleaseInside()
        {
            IDList ids = GUIHarness.NewIDList();
            Func<bool> button = () => GUI.Button(s_Box, "Go");
            GUIUtility.hotControlID = 0;
            Check.Equal(false, Pass(ids, MouseEvent(EventType.MouseDown, 160, 120), button), "press inside");
            Check.True(GUIUtility.hotControlID != 0, "the press makes the button hot");
            Check.Equal(false, Pass(ids, MouseEvent(EventType.MouseUp, 400, 300), button), "release outside");
            Check.Equal(0, GUIUtility.hotControlID, "hot after the release outside");

            Check.Equal(false, Pass(ids, MouseEvent(EventType.MouseDown, 160, 120), button), "second press");
            Event up = MouseEvent(EventType.MouseUp, 161, 121);
            Check.Equal(true, Pass(ids, up, button), "release inside");
            Check.Equal(EventType.Used, up.type, "the release is used");
            Check.Equal(false, Pass(ids, MouseEvent(EventType.MouseUp, 161, 121), button), "a second release");

            // A release on a button that is not hot stays unused.
            Event stray = MouseEvent(EventType.MouseUp, 160, 120);
            Check.Equal(false, Pass(ids, stray, button), "release without a press");
            Check.Equal(EventType.MouseUp, stray.type, "the stray release is not used");
        }

        [Case]
        static void ToggleFlipsOnlyOnItsReleaseInsideAndSetsChanged()
        {
            IDList ids = GUIHarness.NewIDList();
            bool changed = false;
            Func<bool> toggle = () =>
            {
                bool result = GUI.Toggle(s_Box, false, "Sound");
                changed = GUI.changed;
                return result;
            };
            GUIUtility.hotControlID = 0;
            object[][] steps = {
                // event, x, answer, changed
                new object[] { EventType.MouseDown, 160f, false, false },
                new object[] { EventType.MouseDrag, 170f, false, false },
                new object[] { EventType.MouseUp, 400f, false, false },
                new object[] { EventType.MouseUp, 160f, false, false },
                new object[] { EventType.MouseDown, 160f, false, false },
                new object[] { EventType.MouseUp, 160f, true, true },
                new object[] { EventType.Repaint, 160f, false, false },
            };
            foreach (object[] s in steps)
            {
                bool answer = Pass(ids, MouseEvent((EventType)s[0], (float)s[1], 120), toggle);
                Check.Equal((bool)s[2], answer, s[0] + " at " + s[1]);
                Check.Equal((bool)s[3], changed, "changed after " + s[0] + " at " + s[1]);
            }
        }

        [Case]
        static void TextureScaleModesPlaceTheImage()
        {
            Rect screen, source;
            object[] args = { new Rect(10, 20, 200, 100), 1f, ImageScaleMode.Fit, null, null };
            MethodInfo method = typeof(GUI).GetMethod("TextureRects", BindingFlags.Static | BindingFlags.NonPublic);
            Check.True((bool)method.Invoke(null, args), "Fit");
            screen = (Rect)args[3];
            source = (Rect)args[4];
            Check.Equal(new Rect(60, 20, 100, 100), screen, "Fit's screen rectangle");
            Check.Equal(new Rect(0, 0, 1, 1), source, "Fit's source rectangle");

            args[2] = ImageScaleMode.Crop;
            Check.True((bool)method.Invoke(null, args), "Crop");
            Check.Equal(new Rect(10, 20, 200, 100), (Rect)args[3], "Crop's screen rectangle");
            Check.Equal(new Rect(0, 0.25f, 1, 0.5f), (Rect)args[4], "Crop's source rectangle");

            args[2] = ImageScaleMode.Stretch;
            Check.True((bool)method.Invoke(null, args), "Stretch");
            Check.Equal(new Rect(10, 20, 200, 100), (Rect)args[3], "Stretch's screen rectangle");
            args[2] = (ImageScaleMode)3;
            Check.True(!(bool)method.Invoke(null, args), "an unknown mode draws nothing");

            // Outside a repaint nothing is drawn and the texture is not read.
            Event.current = MouseEvent(EventType.MouseDown, 0, 0);
            try
            {
                GUI.DrawTexture(new Rect(0, 0, 64, 64), null, ImageScaleMode.Fit);
            }
            finally
            {
                Event.current = null;
            }
        }

        [Case]
        static void TooltipSurvivesResetAndSkinFallsBackToTheBuiltInOne()
        {
            IDList ids = GUIHarness.NewIDList();
            GUIHarness.Begin(GUIHarness.NewEvent(EventType.Repaint), ids);
            try
            {
                GUISkin builtIn = GUI.skin;
                Check.True(builtIn != null, "the framing installs the built-in skin");
                Check.Equal("GameSkin", builtIn.name, "the built-in skin's name");
                Check.True(builtIn.buttonStyle.normal.background != null, "the button has its background");
                GUI.skin = null;
                Check.True(ReferenceEquals(builtIn, GUI.skin), "set_skin(null) installs the built-in skin");

                GUI.tooltip = "hint";
                GUIHarness.Call(typeof(GUI), null, "ResetState");
                Check.Equal("hint", GUI.tooltip, "the tooltip after ResetState");
            }
            finally
            {
                GUIHarness.End(ids);
            }
        }

        [Case]
        static void StyleLookupIgnoresCaseAndCustomStylesReplaceSlots()
        {
            IDList ids = GUIHarness.NewIDList();
            GUIHarness.Begin(GUIHarness.NewEvent(EventType.Repaint), ids);
            GUISkin skin = GUI.skin;
            FieldInfo customField = typeof(GUISkin).GetField("m_CustomStyles", BindingFlags.Instance | BindingFlags.NonPublic);
            GUIStyle[] stored = (GUIStyle[])customField.GetValue(skin);
            try
            {
                GUIStyle builtInButton = skin.buttonStyle;
                Check.True(ReferenceEquals(builtInButton, skin.FindStyle("BUTTON")), "a slot in capitals");
                Check.True(ReferenceEquals(skin.labelStyle, skin.GetStyle("label")), "a slot in small letters");

                GUIStyle custom = new GUIStyle();
                custom.name = "score";
                GUIStyle replacement = new GUIStyle();
                replacement.name = "BUTTON";
                customField.SetValue(skin, new GUIStyle[] { custom, null, replacement });
                GUIHarness.Call(typeof(GUISkin), skin, "BuildStyleCache");
                Check.True(ReferenceEquals(custom, skin.FindStyle("SCORE")), "a custom style in capitals");
                Check.True(ReferenceEquals(replacement, skin.FindStyle("button")), "a custom style replaces its slot");
                Check.True(skin.FindStyle("nothing") == null, "an unknown name");
                GUIStyle error = skin.GetStyle("nothing");
                Check.True(ReferenceEquals(GUISkin.errorStyle, error), "GetStyle falls back to the error style");
                Check.Equal(new Color(1, 0, 0, 1), error.normal.textColor, "the error style is red");
            }
            finally
            {
                customField.SetValue(skin, stored);
                GUIHarness.Call(typeof(GUISkin), skin, "BuildStyleCache");
                GUIHarness.End(ids);
            }
        }

        [Case]
        static void AMissingStyleWarnsAndGivesTheErrorStyleInAPassOrNot()
        {
            Event saved = Event.current;
            IDList ids = GUIHarness.NewIDList();
            GUIHarness.Begin(GUIHarness.NewEvent(EventType.Repaint), ids);
            GUISkin skin = GUI.skin; // a GUI call: only inside a pass
            GUIHarness.End(ids);
            // (the current event, the end of the warning)
            object[,] cases = { { null, "event: none" }, { GUIHarness.NewEvent(EventType.Repaint), "event: Repaint" } };
            try
            {
                for (int i = 0; i < cases.GetLength(0); i++)
                {
                    Event current = (Event)cases[i, 0];
                    if (current != null)
                        GUIHarness.Begin(current, ids);
                    else
                        Event.current = null; // as from Update, outside any pass
                    var messages = new System.Collections.Generic.List<string>();
                    Application.RegisterLogCallback((text, trace, type) => messages.Add(text));
                    GUIStyle style;
                    try
                    {
                        style = skin.GetStyle("no such style");
                    }
                    finally
                    {
                        Application.RegisterLogCallback(null);
                        if (current != null)
                            GUIHarness.End(ids);
                    }
                    string expected = "No style named 'no such style' in the skin '" + skin.name + "'; " +
                                      (string)cases[i, 1];
                    Check.True(ReferenceEquals(GUISkin.errorStyle, style), "the error style, " + cases[i, 1]);
                    Check.Equal(1, messages.Count, "one message, " + cases[i, 1]);
                    Check.Equal(expected, messages.Count > 0 ? messages[0] : "", "the warning, " + cases[i, 1]);
                }
            }
            finally
            {
                Event.current = saved;
            }
        }

        [Case]
        static void ScrollbarPartsFollowTheStylesNameAndTheSkinsTable()
        {
            IDList ids = GUIHarness.NewIDList();
            GUIHarness.Begin(GUIHarness.NewEvent(EventType.Repaint), ids);
            GUISkin skin = GUI.skin;
            FieldInfo customField = typeof(GUISkin).GetField("m_CustomStyles", BindingFlags.Instance | BindingFlags.NonPublic);
            GUIStyle[] stored = (GUIStyle[])customField.GetValue(skin);
            Func<GUIStyle, bool, object> parts = (style, horizontal) => horizontal
                ? GUIHarness.Call(typeof(GUISkin), skin, "ScrollbarParts", style, true, " Thumb", " Left Button", " Right Button")
                : GUIHarness.Call(typeof(GUISkin), skin, "ScrollbarParts", style, false, " Thumb", " Up Button", " Down Button");
            Func<object, string, GUIStyle> part = (found, which) => (GUIStyle)GUIHarness.Get(found.GetType(), found, which);
            var warnings = new System.Collections.Generic.List<string>();
            Application.RegisterLogCallback((text, trace, type) => warnings.Add(text));
            GUIStyle bar = new GUIStyle();
            try
            {
                bar.name = "Horizontal Scrollbar";
                object first = parts(bar, true);
                Check.True(ReferenceEquals(skin.horizontalScrollbarThumbStyle, part(first, "thumb")) &&
                           ReferenceEquals(skin.horizontalScrollbarLeftButtonStyle, part(first, "decrease")) &&
                           ReferenceEquals(skin.horizontalScrollbarRightButtonStyle, part(first, "increase")),
                           "the horizontal parts by name");
                Check.True(ReferenceEquals(first, parts(bar, true)), "the parts found are kept");

                // Renaming the style finds the parts of its new name, in either orientation.
                bar.name = "vertical scrollbar";
                object vertical = parts(bar, false);
                Check.True(ReferenceEquals(skin.verticalScrollbarUpButtonStyle, part(vertical, "decrease")) &&
                           ReferenceEquals(skin.verticalScrollbarDownButtonStyle, part(vertical, "increase")),
                           "the vertical parts after a rename");
                // Missing parts warn on every lookup (two missing names each time) and fall back to the error style.
                object missing = parts(bar, true);
                parts(bar, true);
                Check.True(ReferenceEquals(GUISkin.errorStyle, part(missing, "decrease")), "a missing part");
                Check.Equal(4, warnings.Count, "warnings of two lookups with two missing parts");

                // A rebuilt table is looked up afresh.
                bar.name = "Horizontal Scrollbar";
                GUIStyle thumb = new GUIStyle();
                thumb.name = "Horizontal Scrollbar Thumb";
                customField.SetValue(skin, new GUIStyle[] { thumb });
                GUIHarness.Call(typeof(GUISkin), skin, "BuildStyleCache");
                Check.True(ReferenceEquals(thumb, part(parts(bar, true), "thumb")), "the thumb of the rebuilt table");
            }
            finally
            {
                Application.RegisterLogCallback(null);
                customField.SetValue(skin, stored);
                GUIHarness.Call(typeof(GUISkin), skin, "BuildStyleCache");
                GUIHarness.End(ids);
            }
        }

        [Case]
        static void CursorBlinksByTheSkinsFlashSpeed()
        {
            IDList ids = GUIHarness.NewIDList();
            GUIHarness.Begin(GUIHarness.NewEvent(EventType.Repaint), ids);
            GUISettings settings = GUI.skin.settings;
            Color storedColor = settings.cursorColor;
            FieldInfo speedField = typeof(GUISettings).GetField("m_CursorFlashSpeed", BindingFlags.Instance | BindingFlags.NonPublic);
            float storedSpeed = (float)speedField.GetValue(settings);
            try
            {
                settings.cursorColor = new Color(0.2f, 0.4f, 0.6f, 1);
                settings.cursorFlashSpeed = 0;
                for (int i = 0; i < 20; ++i)
                {
                    Color c = (Color)GUIHarness.Call(typeof(GUIStyle), null, "BlinkColor");
                    Check.Equal(settings.cursorColor, c, "a flash speed of 0 never blinks");
                    System.Threading.Thread.Sleep(5);
                }
                settings.cursorFlashSpeed = -1;
                Check.True(settings.cursorFlashSpeed > 0, "a negative speed gives the device's rate");
            }
            finally
            {
                settings.cursorColor = storedColor;
                speedField.SetValue(settings, storedSpeed);
                GUIHarness.End(ids);
            }
        }

        [Case]
        static void GameSkinLoadsWithItsStylesAndSettings()
        {
            GUISkin skin = Resources.Load("selftest/skin", typeof(GUISkin)) as GUISkin;
            Check.True(skin != null, "the skin loads as a GUISkin");
            Check.Equal(new Color(0.25f, 0.5f, 0.75f, 1), skin.labelStyle.normal.textColor, "the label's text colour");
            Check.Equal(14, skin.labelStyle.fontSize, "the label's font size");
            Check.Equal("edges: left 5, right 6, top 7, bottom 8", skin.buttonStyle.border.ToString(), "the button's border");
            Check.Equal(4, skin.buttonStyle.alignment, "the button's alignment");
            GUIStyle score = skin.FindStyle("SCORE");
            Check.True(score != null && score.wordWrap, "the custom style by name");
            Check.Equal(80f, score.fixedWidth, "the custom style's fixed width");
            Check.Equal(2, skin.GetStyle("banner").padding.left, "the second custom style");
            Check.Equal(0f, skin.settings.cursorFlashSpeed, "the stored flash speed");
            Check.Equal(new Color(1, 0, 0, 1), skin.settings.cursorColor, "the stored cursor colour");
            Check.True(skin.toggleStyle != null && skin.toggleStyle.normal.background == null,
                       "a slot not described gets a plain style");
        }
    }
}
