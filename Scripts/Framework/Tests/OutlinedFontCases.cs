// The outlined fonts 295 to 297 on their drawn glyph sheets: a plain set and
// an outlined set with the same keys in key order, the worked glyph values,
// and the outline layer laid out behind the fills.
using System;
using System.Collections.Generic;
using ZorvaEngine;
using ZorvaSelfTest;

namespace FrameworkSelfTest
{
    public static class OutlinedFontCases
    {
        const float Tolerance = 1e-4f;

        static Texture Sheet(int font)
        {
            Texture texture = (Texture)Resources.Load("framework/glyphs" + font, typeof(Texture));
            Check.True(texture != null, "the glyph sheet of font " + font);
            return texture;
        }

        static List<int> Keys(int font)
        {
            List<int> order = new List<int>();
            string chars = font == 295 ? "0123456789,.:$"
                                       : " ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789" +
                                             "!@#$%^&*()-=_+[]{}|;:'\",./<>?`~";
            foreach (char c in chars)
                order.Add(c);
            return order;
        }

        static BitmapText Make(int font, string name, Texture sheet)
        {
            if (font == 295)
                return new BitmapFontText295(name, sheet, 0f, 0f, 0f, Fixture.Layer);
            if (font == 296)
                return new BitmapFontText296(name, sheet, 0f, 0f, 0f, Fixture.Layer);
            return new BitmapFontText297(name, sheet, 0f, 0f, 0f, Fixture.Layer);
        }

        [Case]
        static void EachFontHasAPlainAndAnOutlinedSetWithTheSameKeys()
        {
            foreach (int font in new[] { 295, 296, 297 })
            {
                List<int> keys = Keys(font);
                BitmapText text = Make(font, "font " + font, Sheet(font));
                BitmapText other = Make(font, "font " + font + " again", Sheet(font));
                Check.Equal(2, text.GlyphSets.Count, font + ": the plain set and the outlined set");
                for (int set = 0; set < 2; ++set)
                {
                    Check.Equal(keys.Count, text.GlyphSets[set].Glyphs.Count, font + " set " + set + ": key count");
                    int i = 0;
                    foreach (KeyValuePair<int, Glyph> entry in text.GlyphSets[set].Glyphs)
                        Check.Equal(keys[i++], entry.Key, font + " set " + set + ": key " + i + " in key order");
                }
                foreach (int code in keys)
                {
                    Glyph plain = text.GlyphSets[0].Glyphs[code], outlined = text.GlyphSets[1].Glyphs[code];
                    string what = font + " " + (char)code;
                    Check.True(!ReferenceEquals(plain, outlined), what + ": two glyphs");
                    Check.True(!ReferenceEquals(plain, other.GlyphSets[0].Glyphs[code]), what + ": two texts share no glyph");
                    Check.Equal(plain.Width, outlined.Width, what + ": width");
                    Check.Equal(plain.Height, outlined.Height, what + ": height");
                    Check.Equal(plain.XOffset, outlined.XOffset, what + ": x offset");
                    Check.Equal(plain.YOffset, outlined.YOffset, what + ": y offset");
                    Check.Equal(plain.Advance, outlined.Advance, what + ": advance");
                    Check.Equal(plain.Left, outlined.Left, what + ": fill left");
                    Check.Equal(plain.Top, outlined.Top, what + ": fill top");
                    Check.Equal(plain.Right, outlined.Right, what + ": fill right");
                    Check.Equal(plain.Bottom, outlined.Bottom, what + ": fill bottom");
                    Check.True(plain.OutlineLeft == 0f && plain.OutlineTop == 0f && plain.OutlineRight == 0f &&
                               plain.OutlineBottom == 0f && plain.OutlineOffsetX == 0f && plain.OutlineOffsetY == 0f,
                               what + ": the plain set's outline values are exactly 0");
                    if (code != ' ')
                        Check.True(outlined.OutlineRight > outlined.OutlineLeft &&
                                   outlined.OutlineBottom > outlined.OutlineTop && outlined.OutlineOffsetX < 0f &&
                                   outlined.OutlineOffsetY < 0f, what + ": the outlined set has its outline image");
                }
                foreach (int missing in new[] { '\\', '\t', 127, 'A' })
                    if (missing != 'A' || font == 295)
                        Check.True(!text.GlyphSets[0].Glyphs.ContainsKey(missing) &&
                                   !text.GlyphSets[1].Glyphs.ContainsKey(missing), font + ": no glyph for " + missing);

                // A glyph replaced in one text leaves the other's.
                int first = keys[0];
                Glyph kept = other.GlyphSets[1].Glyphs[first];
                int keptWidth = kept.Width;
                text.GlyphSets[1].Glyphs[first] = new Glyph(99, 1, 0, 0, 1, 0f, 0f, 0f, 0f);
                Check.True(ReferenceEquals(kept, other.GlyphSets[1].Glyphs[first]) && kept.Width == keptWidth,
                           font + ": the other text keeps its glyph");
                text.Destroy();
                other.Destroy();
            }
            // Without a texture the construction is refused before the builder runs.
            Check.Throws<ArgumentException>(() => new BitmapFontText297("no sheet", null, 0f, 0f, 0f, Fixture.Layer), null,
                                            "a text of font 297 without a texture");
        }

        [Case]
        static void DigitsFontOnItsSheet()
        {
            Texture sheet = Sheet(295);
            Check.Equal(1024, sheet.width, "the digits sheet's width");
            Check.Equal(64, sheet.height, "the digits sheet's height");
            BitmapFontText295 text = new BitmapFontText295("digits", sheet, 0f, 0f, 0f, Fixture.Layer);
            Glyph zero = text.GlyphSets[1].Glyphs['0'];
            Check.Equal(0.001953125f, zero.Left, "0: x / W");
            Check.Equal(0.03125f, zero.Top, "0: y / H");
            Check.Equal(0.0234375f, zero.Right - zero.Left, "0: w / W");
            Check.Equal(0.546875f, zero.Bottom - zero.Top, "0: h / H");
            Check.Equal(28f / 1024f, zero.OutlineLeft, "0: outline x / W");
            Check.Equal(47f / 64f, zero.OutlineBottom, "0: outline bottom");

            Glyph comma = text.GlyphSets[0].Glyphs[','];
            Check.Equal(12, comma.Width, "the comma's quad is 12 wide");
            Check.Near(11f, (comma.Right - comma.Left) * 1024f, 1e-3f, "over an 11-pixel image");

            text.SetText("12");
            Vector3[] together = text.Mesh.vertices;
            text.SetText("1 2");
            Vector3[] spaced = text.Mesh.vertices;
            for (int i = 0; i < together.Length; ++i)
                Check.Near(together[i], spaced[i], 0f, "\"1 2\" as \"12\": vertex " + i);
            Check.Equal(128f, text.MeasureWidth("12.5"), "\"12.5\" measures four pen steps");
            Check.Equal(0f, text.MeasureWidth("A a-"), "letters, the space and the minus sign find no glyph");
            text.Destroy();
        }

        [Case]
        static void SecondFontWorkedGlyphs()
        {
            Texture sheet = Sheet(296);
            Check.True(sheet.width == 1024 && sheet.height == 1024, "the sheet of font 296 is 1024 x 1024");
            BitmapFontText296 text = new BitmapFontText296("font 296", sheet, 0f, 0f, 0f, Fixture.Layer);
            Glyph a = text.GlyphSets[1].Glyphs['A'];
            Check.Equal(21, a.Width, "A width");
            Check.Equal(35, a.Height, "A height");
            Check.Equal(-1, a.XOffset, "A x offset");
            Check.Equal(33, a.YOffset, "A y offset");
            Check.Equal(20, a.Advance, "A advance");
            Check.Equal(2f / 1024f, a.Left, "A fill left");
            Check.Equal(2f / 1024f, a.Top, "A fill top");
            Check.Equal(22f / 1024f, a.Right, "A fill right (20 wide)");
            Check.Equal(36f / 1024f, a.Bottom, "A fill bottom (34 high)");
            Check.Equal(-4f, a.OutlineOffsetX, "A outline offset x");
            Check.Equal(-4f, a.OutlineOffsetY, "A outline offset y");
            Check.Equal(24f / 1024f, a.OutlineLeft, "A outline left");
            Check.Equal(2f / 1024f, a.OutlineTop, "A outline top");
            Check.Equal(51f / 1024f, a.OutlineRight, "A outline right (27 wide)");
            Check.Equal(43f / 1024f, a.OutlineBottom, "A outline bottom (41 high)");

            Glyph p = text.GlyphSets[1].Glyphs['P'];
            Check.Equal(974f / 1024f, p.Left, "P's fill at the end of the first row");
            Check.Equal(2f / 1024f, p.Top, "P's fill top");
            Check.Equal(2f / 1024f, p.OutlineLeft, "P's outline at the start of the second row");
            Check.Equal(103f / 1024f, p.OutlineTop, "P's outline top");
            Check.Equal(29, text.GlyphSets[0].Glyphs[' '].Advance, "the space advances 29");
            Glyph d = text.GlyphSets[0].Glyphs['D'];
            Check.Equal(33, d.Width, "D's quad is 33 wide");
            Check.Near(30f, (d.Right - d.Left) * 1024f, 1e-3f, "over a 30-pixel image");
            text.Destroy();
        }

        static void Quad(Vector3[] v, int quad, float left, float bottom, float right, float top, float z, string what)
        {
            int i = 4 * quad;
            Check.Near(new Vector3(left, bottom, z), v[i], Tolerance, what + ": bottom-left");
            Check.Near(new Vector3(right, bottom, z), v[i + 1], Tolerance, what + ": bottom-right");
            Check.Near(new Vector3(right, top, z), v[i + 2], Tolerance, what + ": top-right");
            Check.Near(new Vector3(left, top, z), v[i + 3], Tolerance, what + ": top-left");
        }

        [Case]
        static void LoadingFontLaysTheOutlineBehindTheFill()
        {
            BitmapFontText297 text = new BitmapFontText297("font 297", Sheet(297), 0f, 0f, 0f, Fixture.Layer);
            text.SetText("A");
            Vector3[] v = text.Mesh.vertices;
            Quad(v, 0, -3.25f, -3.25f, 24.05f, 20.8f, 0f, "the outline");
            Quad(v, 1, -0.65f, 0f, 22.75f, 17.55f, -1f, "the fill");
            Color[] colours = text.Mesh.colors;
            for (int i = 0; i < 4; ++i)
                Check.True(colours[i].r == 1f && colours[i].g == 1f && colours[i].b == 1f && colours[i].a == 1f,
                           "the outline is white, corner " + i);
            Vector2[] uv = text.Mesh.uv;
            Check.Equal(2f / 1024f, uv[4].x, "the fill's left u");
            Check.Equal(37f / 1024f, uv[5].x, "the fill's right u: a 35-pixel image");
            Check.Equal(36, text.GlyphSets[0].Glyphs['A'].Width, "under a 36-pixel quad");

            // A backslash between two letters leaves them side by side.
            text.SetText("AB");
            Vector3[] together = text.Mesh.vertices;
            text.SetText("A\\B");
            Vector3[] apart = text.Mesh.vertices;
            for (int i = 0; i < together.Length; ++i)
                Check.Near(together[i], apart[i], 0f, "backslash skipped: vertex " + i);

            // The space moves the pen by 19 and adds quads of no size.
            text.SetText(" A");
            Vector3[] spaced = text.Mesh.vertices;
            Check.Near(0f, spaced[4 * 2].x - spaced[4 * 2 + 2].x, 0f, "the space's fill quad has no width");
            Check.Near((19f - 1f) * 0.65f, spaced[4 * 3].x, Tolerance, "A's fill after the space's advance");
            text.Destroy();
        }
    }
}
