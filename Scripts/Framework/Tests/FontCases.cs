// The generated bitmap fonts 291 to 294 on their drawn glyph sheets: the sets
// and their order, the worked glyph values, the two-layer layout of 294 and
// the same fonts on a sheet of another size.
using System;
using System.Collections.Generic;
using ZorvaEngine;
using ZorvaSelfTest;

namespace FrameworkSelfTest
{
    public static class FontCases
    {
        const float Tolerance = 1e-5f;

        static Texture Sheet(int font)
        {
            Texture texture = (Texture)Resources.Load("framework/glyphs" + font, typeof(Texture));
            Check.True(texture != null, "the glyph sheet of font " + font);
            return texture;
        }

        // The space, the capitals, the small letters, the digits, then the marks.
        static List<int> CharacterOrder()
        {
            List<int> order = new List<int> { 32 };
            for (int c = 'A'; c <= 'Z'; ++c)
                order.Add(c);
            for (int c = 'a'; c <= 'z'; ++c)
                order.Add(c);
            for (int c = '0'; c <= '9'; ++c)
                order.Add(c);
            foreach (char c in "!@#$%^&*()-=_+[]{}|;:'\",./<>?`~")
                order.Add(c);
            return order;
        }

        static void KeysInOrder(GlyphSet set, string what)
        {
            List<int> order = CharacterOrder();
            Check.Equal(94, order.Count, "the character order has 94 characters");
            Check.Equal(94, set.Glyphs.Count, what + ": 94 keys");
            int i = 0;
            foreach (KeyValuePair<int, Glyph> entry in set.Glyphs)
                Check.Equal(order[i++], entry.Key, what + ": key " + i + " in the character order");
        }

        static void SameFace(Glyph a, Glyph b, string what)
        {
            Check.Equal(a.Width, b.Width, what + ": width");
            Check.Equal(a.Height, b.Height, what + ": height");
            Check.Equal(a.XOffset, b.XOffset, what + ": x offset");
            Check.Equal(a.YOffset, b.YOffset, what + ": y offset");
            Check.Equal(a.Advance, b.Advance, what + ": advance");
            Check.Equal(a.Left, b.Left, what + ": face left");
            Check.Equal(a.Top, b.Top, what + ": face top");
            Check.Equal(a.Right, b.Right, what + ": face right");
            Check.Equal(a.Bottom, b.Bottom, what + ": face bottom");
        }

        [Case]
        static void EveryFontFillsItsSetsInTheCharacterOrder()
        {
            BitmapText[] single = { new BitmapFontText291("font 291", Sheet(291), 0f, 0f, 0f, Fixture.Layer),
                                    new BitmapFontText292("font 292", Sheet(291), 0f, 0f, 0f, Fixture.Layer),
                                    new BitmapFontText293("font 293", Sheet(293), 0f, 0f, 0f, Fixture.Layer),
                                    new BitmapFontText293("font 293 shared", new Material(Shader.Find(FrameworkNames.TextShaderName)),
                                                          Sheet(293), 0f, 0f, 0f, Fixture.Layer) };
            int[] advances = { 16, 21, 14, 14 };
            for (int i = 0; i < single.Length; ++i)
            {
                string what = single[i].GameObject.name;
                Check.Equal(1, single[i].GlyphSets.Count, what + ": one set");
                KeysInOrder(single[i].GlyphSets[0], what);
                foreach (Glyph g in single[i].GlyphSets[0].Glyphs.Values)
                {
                    Check.Equal(advances[i], g.Advance, what + ": the pen step");
                    Check.True(g.OutlineLeft == 0f && g.OutlineRight == 0f && g.OutlineOffsetX == 0f &&
                               g.OutlineOffsetY == 0f && g.OutlineTop == 0f && g.OutlineBottom == 0f,
                               what + ": no backing numbers");
                }
                single[i].Destroy();
            }

            BitmapFontText294 labels = new BitmapFontText294("font 294", Sheet(294), 0f, 0f, 0f, Fixture.Layer);
            BitmapFontText294 shared = new BitmapFontText294("font 294 shared",
                                                             new Material(Shader.Find(FrameworkNames.TextShaderName)),
                                                             Sheet(294), 0f, 0f, 0f, Fixture.Layer);
            foreach (BitmapFontText294 text in new[] { labels, shared })
            {
                string what = text.GameObject.name;
                Check.Equal(2, text.GlyphSets.Count, what + ": face set and backing set");
                KeysInOrder(text.GlyphSets[0], what + " face set");
                KeysInOrder(text.GlyphSets[1], what + " backing set");
                foreach (int code in CharacterOrder())
                {
                    Glyph face = text.GlyphSets[0].Glyphs[code], backing = text.GlyphSets[1].Glyphs[code];
                    string glyph = what + " " + (char)code;
                    Check.True(!ReferenceEquals(face, backing), glyph + ": no shared glyph");
                    SameFace(face, backing, glyph);
                    Check.Equal(19, face.Advance, glyph + ": the pen step");
                    Check.True(face.OutlineLeft == 0f && face.OutlineTop == 0f && face.OutlineRight == 0f &&
                               face.OutlineBottom == 0f && face.OutlineOffsetX == 0f && face.OutlineOffsetY == 0f,
                               glyph + ": the face set's backing numbers are 0");
                }
            }
            Check.True(!ReferenceEquals(labels.GlyphSets[0].Glyphs['A'], shared.GlyphSets[0].Glyphs['A']),
                       "two texts share no glyph");
            labels.Destroy();
            shared.Destroy();
        }

        [Case]
        static void WorkedGlyphsOnTheDrawnSheets()
        {
            BitmapFontText291 panel = new BitmapFontText291("panel", Sheet(291), 0f, 0f, 0f, Fixture.Layer);
            Glyph a = panel.GlyphSets[0].Glyphs['A'];
            Check.Equal(17, a.Width, "291 A width");
            Check.Equal(16, a.Height, "291 A height");
            Check.Equal(0, a.XOffset, "291 A x offset");
            Check.Equal(16, a.YOffset, "291 A y offset");
            Check.Equal(16, a.Advance, "291 A advance");
            Check.Equal(0.001953125f, a.Left, "291 A left");
            Check.Equal(0.015625f, a.Top, "291 A top");
            Check.Equal(0.0185546875f, a.Right, "291 A right");
            Check.Equal(0.140625f, a.Bottom, "291 A bottom");

            BitmapFontText293 small = new BitmapFontText293("small", Sheet(293), 0f, 0f, 0f, Fixture.Layer);
            a = small.GlyphSets[0].Glyphs['A'];
            Check.Equal(0.001953125f, a.Left, "293 A left");
            Check.Equal(0.015625f, a.Top, "293 A top");
            Check.Equal(0.0146484375f, a.Right - a.Left, "293 A width");
            Check.Equal(0.109375f, a.Bottom - a.Top, "293 A height");

            BitmapFontText294 label = new BitmapFontText294("label", Sheet(294), 0f, 0f, 0f, Fixture.Layer);
            a = label.GlyphSets[1].Glyphs['A'];
            Check.Equal(2f / 1024f, a.Left, "294 A face left");
            Check.Equal(2f / 256f, a.Top, "294 A face top");
            Check.Equal(21f / 1024f, a.Right, "294 A face right");
            Check.Equal(20f / 256f, a.Bottom, "294 A face bottom");
            Check.Equal(23f / 1024f, a.OutlineLeft, "294 A backing left");
            Check.Equal(2f / 256f, a.OutlineTop, "294 A backing top");
            Check.Equal(46f / 1024f, a.OutlineRight, "294 A backing right");
            Check.Equal(26f / 256f, a.OutlineBottom, "294 A backing bottom");
            Check.Equal(-2f, a.OutlineOffsetX, "294 A shift x");
            Check.Equal(-3f, a.OutlineOffsetY, "294 A shift y");
            panel.Destroy();
            small.Destroy();
            label.Destroy();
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
        static void LabelFontLaysTheBackingBehindTheFace()
        {
            BitmapFontText294 text = new BitmapFontText294("label layout", Sheet(294), 0f, 0f, 0f, Fixture.Layer);
            text.SetText("A");
            Vector3[] v = text.Mesh.vertices;
            Check.Equal(40, v.Length, "forty vertices");
            Quad(v, 0, -1.3f, -1.95f, 13.65f, 13.65f, 0f, "the backing");
            Quad(v, 1, 0f, 0f, 12.35f, 11.7f, -1f, "the face");
            for (int i = 8; i < v.Length; ++i)
                Check.Near(Vector3.zero, v[i], 0f, "vertex " + i + " is unused");
            Color[] colours = text.Mesh.colors;
            Check.True(colours[0].r == 1f && colours[0].g == 1f && colours[0].b == 1f && colours[0].a == 1f,
                       "the backing is white");

            // Characters without a glyph draw nothing and keep the pen.
            text.SetText("\\\tA");
            Vector3[] skipped = text.Mesh.vertices;
            for (int i = 0; i < v.Length; ++i)
                Check.Near(v[i], skipped[i], 0f, "backslash and tab skipped: vertex " + i);

            text.SetText(" A");
            Vector3[] spaced = text.Mesh.vertices;
            Check.Near(12.35f, spaced[4 * 3].x, Tolerance, "the space moves the pen 19 font pixels");
            text.Destroy();
        }

        [Case]
        static void AnotherSheetSizeKeepsTheIntegersAndDividesTheSameLiterals()
        {
            BitmapFontText294 wide = new BitmapFontText294("on its sheet", Sheet(294), 0f, 0f, 0f, Fixture.Layer);
            Texture other = Fixture.RedTexture();
            BitmapFontText294 tiny = new BitmapFontText294("on another", other, 0f, 0f, 0f, Fixture.Layer);
            float w = other.width, h = other.height;
            for (int set = 0; set < 2; ++set)
                foreach (int code in CharacterOrder())
                {
                    Glyph a = wide.GlyphSets[set].Glyphs[code], b = tiny.GlyphSets[set].Glyphs[code];
                    string what = "set " + set + " " + (char)code;
                    Check.Equal(a.Width, b.Width, what + ": width");
                    Check.Equal(a.Height, b.Height, what + ": height");
                    Check.Equal(a.XOffset, b.XOffset, what + ": x offset");
                    Check.Equal(a.YOffset, b.YOffset, what + ": y offset");
                    Check.Equal(a.OutlineOffsetX, b.OutlineOffsetX, what + ": shift x");
                    Check.Equal(a.OutlineOffsetY, b.OutlineOffsetY, what + ": shift y");
                    // The pixel literals behind the 1024 x 256 fractions, divided anew.
                    Edges(a.Left, a.Right, 1024f, b.Left, b.Right, w, what + ": face across");
                    Edges(a.Top, a.Bottom, 256f, b.Top, b.Bottom, h, what + ": face down");
                    Edges(a.OutlineLeft, a.OutlineRight, 1024f, b.OutlineLeft, b.OutlineRight, w, what + ": backing across");
                    Edges(a.OutlineTop, a.OutlineBottom, 256f, b.OutlineTop, b.OutlineBottom, h, what + ": backing down");
                }
            wide.Destroy();
            tiny.Destroy();
        }

        static void Edges(float start, float end, float size, float newStart, float newEnd, float newSize, string what)
        {
            double position = Math.Round(start * (double)size), extent = Math.Round(end * (double)size) - position;
            float left = (float)(position / newSize), width = (float)(extent / newSize);
            Check.Equal(left, newStart, what + ": start");
            Check.Equal((float)((double)left + width), newEnd, what + ": end");
        }
    }
}
