// Bitmap text on a small test font and parsed-font text on descriptions built
// by the data tool, read back from the text meshes.
using System;
using System.Globalization;
using System.Threading;
using ZorvaEngine;
using ZorvaSelfTest;

namespace FrameworkSelfTest
{
    // 'A' 17 x 16 sitting on the baseline, 'B' one pixel in, a space that only
    // advances; with outlines, set 1 holds outline images for 'A' and 'B'.
    public class TestFont : BitmapText
    {
        // A name starting "outlined" adds the outline set.
        public TestFont(string name) : base(name, Fixture.RedTexture(), 0f, 0f, 0f, Fixture.Layer)
        {
        }

        public TestFont(string name, Material material)
            : base(name, material, Fixture.RedTexture(), 0f, 0f, 0f, Fixture.Layer)
        {
        }

        public override void BuildGlyphTable()
        {
            GlyphSet main = new GlyphSet();
            main.Glyphs['A'] = new Glyph(17, 16, 0, 16, 20, 0f, 0f, 0.5f, 0.5f);
            main.Glyphs['B'] = new Glyph(10, 18, 1, 18, 12, 0.5f, 0f, 0.25f, 0.25f);
            main.Glyphs[' '] = new Glyph(0, 0, 0, 0, 5, 0f, 0f, 0f, 0f);
            GlyphSets.Add(main);
            // Runs before the subclass's constructor body: the name decides.
            if (!GameObject.name.StartsWith("outlined"))
                return;
            float w = Texture.width, h = Texture.height;
            GlyphSet outlines = new GlyphSet();
            outlines.Glyphs['A'] = new Glyph(17, 16, 0, 16, 20, 0f, 0f, 0.5f, 0.5f, 1f, 1f, 0f, 0f, 20f / w, 20f / h);
            outlines.Glyphs['B'] = new Glyph(10, 18, 0, 18, 12, 0.5f, 0f, 0.25f, 0.25f, -2f, -3f, 0.25f, 0.5f,
                                             23f / w, 24f / h);
            GlyphSets.Add(outlines);
        }
    }

    public class EmptyFont : BitmapText
    {
        public EmptyFont() : base("empty font", Fixture.RedTexture(), 0f, 0f, 0f, Fixture.Layer)
        {
        }
    }

    public static class TextCases
    {
        const float Tolerance = 1e-5f;

        static void Quad(Vector3[] v, int quad, float left, float top, float width, float height, float z, string what)
        {
            int i = 4 * quad;
            Check.Near(new Vector3(left, top - height, z), v[i], Tolerance, what + ": bottom-left");
            Check.Near(new Vector3(left + width, top - height, z), v[i + 1], Tolerance, what + ": bottom-right");
            Check.Near(new Vector3(left + width, top, z), v[i + 2], Tolerance, what + ": top-right");
            Check.Near(new Vector3(left, top, z), v[i + 3], Tolerance, what + ": top-left");
        }

        [Case]
        static void GlyphQuadsSizesAndEmptyTexts()
        {
            TestFont text = new TestFont("plain text");
            text.SetText("A");
            Vector3[] v = text.Mesh.vertices;
            Check.Equal(40, v.Length, "one character: forty vertices");
            Check.Equal(60, text.Mesh.triangles.Length, "and sixty indices");
            Check.Near(new Vector3(0f, 0f, 0f), v[0], Tolerance, "bottom-left");
            Check.Near(new Vector3(11.05f, 0f, 0f), v[1], Tolerance, "bottom-right");
            Check.Near(new Vector3(11.05f, 10.4f, 0f), v[2], Tolerance, "top-right");
            Check.Near(new Vector3(0f, 10.4f, 0f), v[3], Tolerance, "top-left");
            Vector2 uv = text.Mesh.uv[0];
            Check.Near(0f, uv.x, Tolerance, "u of the bottom-left");
            Check.Near(0.5f, uv.y, Tolerance, "v of the bottom-left is 1 - Bottom");

            text.SetText("");
            Check.Equal(0, text.Mesh.vertexCount, "an empty text has no vertices");
            Check.Equal(0, text.Mesh.triangles.Length, "and no indices");

            text.SetText("AxB");
            Quad(text.Mesh.vertices, 1, 21f * 0.65f, 18f * 0.65f, 6.5f, 18f * 0.65f, 0f,
                 "a character missing from the font leaves no gap");
            text.SetText(" A");
            v = text.Mesh.vertices;
            Quad(v, 0, 0f, 0f, 0f, 0f, 0f, "a space is a zero quad");
            Quad(v, 1, 3.25f, 10.4f, 11.05f, 10.4f, 0f, "that advances the pen");
            Check.Near(32f, text.MeasureWidth("A?B"), 0f, "the width counts what the font holds");
            text.Destroy();
        }

        [Case]
        static void OutlinesAreDrawnFirstAndUnderneath()
        {
            TestFont text = new TestFont("outlined text");
            text.SetColor(new Color(1f, 0f, 0f, 0.6f)); // stored only: no text yet
            Check.True(text.Text == null, "no text yet");
            text.SetText("B");
            Vector3[] v = text.Mesh.vertices;
            Quad(v, 0, -1.3f, 13.65f, 14.95f, 15.6f, 0f, "the outline quad");
            Quad(v, 1, 0.65f, 11.7f, 6.5f, 11.7f, -1f, "the main quad one unit deeper");
            Color[] colours = text.Mesh.colors;
            Check.Near(1f, colours[0].g, 1f / 255f, "the outline is white");
            Check.Near(0.6f, colours[0].a, 1f / 255f, "with the text's alpha");
            Check.Near(0f, colours[4].g, 1f / 255f, "the glyph takes the text colour");

            text.SetText("A B"); // set 1 has no space: logged, skipped in that pass only
            Quad(text.Mesh.vertices, 1, (20f - 2f) * 0.65f, (18f + 3f) * 0.65f, 14.95f, 15.6f, 0f,
                 "the outline pen did not move for the space");
            text.Destroy();
        }

        [Case]
        static void VerticalAlignmentInWholeFontPixels()
        {
            TestFont text = new TestFont("aligned text");
            text.VAlignMiddle();
            text.SetLineSpacing(20);
            text.SetBlockHeight(1);
            text.SetText("AB|");
            Check.Near(6.5f, text.Mesh.vertices[0].y, Tolerance, "two lines centred: the first baseline at 10 pixels");

            text.VAlignTop();
            text.SetBlockHeight(25);
            text.SetText("A");
            Check.Near(7.8f, text.Mesh.vertices[0].y, Tolerance, "half of 25 is 12 pixels");

            text.VAlignBottom();
            text.SetText("A|A");
            Check.Near((20 - 12) * 0.65f, text.Mesh.vertices[0].y, Tolerance, "the last baseline at -12");
            text.Destroy();
        }

        [Case]
        static void WrappingAndCentring()
        {
            TestFont text = new TestFont("wrapped text");
            text.SetLineSpacing(20);
            text.SetWrapWidth(1);
            text.SetText("AB AB");
            Check.Near(-13f, text.Mesh.vertices[0].y, Tolerance, "narrower than a word: the first line is empty");
            text.SetText("AB|AB");
            Check.Near(0f, text.Mesh.vertices[0].y, Tolerance, "a text with a line break is never wrapped");

            text.SetWrapWidth(40);
            text.SetText("AB AB AB");
            Vector3[] before = text.Mesh.vertices;
            for (int i = 0; i < 3; ++i)
                text.SetColor(new Color(1f, 1f, 1f, 1f));
            Check.Equal("AB AB AB", text.Text, "the stored text is the unwrapped one");
            Vector3[] after = text.Mesh.vertices;
            for (int i = 0; i < before.Length; ++i)
                Check.Near(before[i], after[i], 0f, "colour changes add no line breaks: vertex " + i);

            text.SetWrapWidth(0);
            text.HAlignCenter();
            text.AdvanceScale = 2f;
            text.SetText("AA");
            Vector3[] v = text.Mesh.vertices;
            Check.Near(-13f, v[0].x, Tolerance, "centred on the unscaled width of 40");
            Check.Near(13f, v[4].x, Tolerance, "the second glyph two advances on");
            text.HAlignRight();
            text.AdvanceScale = 1f;
            text.SetText("A");
            Check.Near(-13f, text.Mesh.vertices[0].x, Tolerance, "right-aligned");
            text.Destroy();
        }

        [Case]
        static void RefusalsAndTheEmptyFont()
        {
            ArgumentException e = Check.Throws<ArgumentException>(
                () => new BitmapText("textless", null, 0f, 0f, 0f, Fixture.Layer), null, "no texture");
            Check.True(e.Message.Contains("textless"), "names the text: " + e.Message);
            Check.True(GameObject.Find("textless") == null, "no holder was made");

            TestFont text = new TestFont("refusing text");
            Check.Throws<ArgumentNullException>(() => text.SetText(null), null, "a null string");
            text.Destroy();

            EmptyFont empty = new EmptyFont();
            Check.Throws<ArgumentOutOfRangeException>(() => empty.SetText("A"), null, "a font without glyph sets");
            Check.True(empty.Text == null, "nothing changed");
            empty.Destroy();
        }

        [Case]
        static System.Collections.IEnumerator DestroyTakesTheHolderMeshAndOwnMaterial()
        {
            TestFont own = new TestFont("own text");
            Material shared = new Material(Shader.Find(FrameworkNames.TextShaderName));
            TestFont sharing = new TestFont("sharing text", shared);
            own.SetText("A");
            Mesh mesh = own.Mesh;
            Material material = own.Material;
            own.Destroy();
            sharing.Destroy();
            yield return null;
            Check.True(GameObject.Find("own text") == null, "the holder is gone");
            Check.True(mesh == null, "the mesh is gone");
            Check.True(material == null, "the text's own material is gone");
            Check.True(shared != null, "a shared material stays");
        }

        static ParsedFontText NewParsed(string name, string description)
        {
            GameObject holder = new GameObject(name);
            ParsedFontText text = (ParsedFontText)holder.AddComponent(typeof(ParsedFontText));
            Material material = new Material(Shader.Find(FrameworkNames.TextShaderName));
            material.mainTexture = Fixture.RedTexture();
            TextAsset asset = description == null ? null : (TextAsset)Resources.Load(description, typeof(TextAsset));
            Check.True(description == null || asset != null, "the description " + description);
            text.Init(material, asset, 0f, 0f);
            return text;
        }

        static string First(int[] indices, int count)
        {
            string[] texts = new string[count];
            for (int i = 0; i < count; ++i)
                texts[i] = indices[i].ToString();
            return string.Join(" ", texts);
        }

        static string Describe(ParsedGlyph g)
        {
            return g.Code + " " + g.Left.ToString("R") + " " + g.Top.ToString("R") + " " + g.Right.ToString("R") +
                   " " + g.Bottom.ToString("R") + " " + g.Width + " " + g.Height + " " + g.XOffset + " " + g.Advance +
                   " " + g.YOffset;
        }

        [Case]
        static void DescriptionsParseTheSameWithAnyLineEndAndLocale()
        {
            CultureInfo culture = Thread.CurrentThread.CurrentCulture;
            ParsedFontText lf, crlf, comma;
            try
            {
                lf = NewParsed("parsed lf", "framework/font-lf");
                crlf = NewParsed("parsed crlf", "framework/font-crlf");
                Thread.CurrentThread.CurrentCulture = new CultureInfo("de-DE");
                comma = NewParsed("parsed comma", "framework/font-lf");
            }
            finally
            {
                Thread.CurrentThread.CurrentCulture = culture;
            }
            Check.Equal(4, lf.GlyphList.Count, "space, two records of A and C; the 41-token B is ignored");
            Check.Equal(lf.GlyphList.Count, crlf.GlyphList.Count, "CRLF: as many glyphs");
            Check.Equal(lf.GlyphList.Count, comma.GlyphList.Count, "comma locale: as many glyphs");
            for (int i = 0; i < lf.GlyphList.Count; ++i)
            {
                Check.Equal(Describe(lf.GlyphList[i]), Describe(crlf.GlyphList[i]), "CRLF glyph " + i);
                Check.Equal(Describe(lf.GlyphList[i]), Describe(comma.GlyphList[i]), "comma-locale glyph " + i);
            }
            ParsedGlyph a = lf.GlyphList[1];
            Check.Near(16.5f / 4f, a.Right, 1e-6f, "16.5 read as sixteen and a half");
            Check.Equal(16, a.Width, "the width from the rectangle");
            Check.Equal(6, lf.GlyphList[0].Advance, "the space's advance from its second value");
            Check.Equal(20, lf.LineSpacing, "the tallest image");
            Check.Near(17f + 11f, lf.MeasureWidth("ABC"), 0f, "the first A record wins; B has none");
        }

        [Case]
        static void ParsedLayoutDepthAndHeight()
        {
            ParsedFontText text = NewParsed("parsed layout", "framework/font-lf");
            float height = text.SetText("AC", new Vector2(10f, 5f), new Color(1f, 0f, 0f, 1f),
                                        new Color(0f, 1f, 0f, 1f), 2.5f, true);
            Check.Near(-20f, height, 0f, "one line answers minus the line spacing");
            Vector3[] v = text.Mesh.vertices;
            for (int i = 0; i < 8; ++i)
                Check.Near(-2.5f, v[i].z, 0f, "depth 2.5: z of vertex " + i);
            Check.Near(new Vector3(11f, 23f, -2.5f), v[0], 1e-4f, "the top-left comes first");
            Check.Near(new Vector3(27f, 3f, -2.5f), v[2], 1e-4f, "then top-right, bottom-right");
            Check.Near(10f + 17f, v[4].x, 1e-4f, "C after A's advance");
            Check.Equal("0 1 2 0 2 3 4 5 6 4 6 7", First(text.Mesh.triangles, 12), "indices");
        }

        [Case]
        static void BadAndMissingDescriptions()
        {
            ParsedFontText bad = NewParsed("parsed bad", "framework/font-bad");
            Check.Equal(2, bad.GlyphList.Count, "the glyphs before the bad number stay");
            ParsedFontText missing = NewParsed("parsed missing", null);
            Check.Equal(0, missing.GlyphList.Count, "no glyphs");
            missing.SetText("AC", new Vector2(0f, 0f), new Color(1f, 1f, 1f, 1f), new Color(1f, 1f, 1f, 1f), 0f,
                            false);
            Check.Equal("0 0 0 0 0 0", First(missing.Mesh.triangles, 6), "draws nothing");
            // A line whose offset is no number has raised the line spacing first.
            ParsedFontText late = NewParsed("parsed late bad", "framework/font-late-bad");
            Check.Equal(1, late.GlyphList.Count, "the glyph before the bad offset stays");
            Check.Equal(30, late.LineSpacing, "the bad line's image height was taken before its offset");
        }

        // A material without a main texture gives no size to map glyphs with:
        // refused, naming the text and the material, before anything is bound.
        [Case]
        static void AMaterialWithoutATextureIsRefused()
        {
            GameObject holder = new GameObject("parsed untextured");
            ParsedFontText text = (ParsedFontText)holder.AddComponent(typeof(ParsedFontText));
            Material bare = new Material(Shader.Find(FrameworkNames.TextShaderName));
            bare.name = "bare";
            ArgumentException e = Check.Throws<ArgumentException>(() => text.Init(bare, null, 0f, 0f), null,
                                                                   "no main texture");
            Check.True(e.Message.Contains("parsed untextured") && e.Message.Contains("'bare' has no main texture"),
                       e.Message);
            Check.True(text.FontMaterial == null, "nothing bound");
            Check.Throws<ArgumentException>(() => text.Init(null, null, 0f, 0f), null, "no material");
            ZorvaEngine.Object.Destroy(holder);
            ZorvaEngine.Object.Destroy(bare);
        }
    }
}
