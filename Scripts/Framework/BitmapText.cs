using System;
using System.Collections.Generic;
using ZorvaEngine;

// One text on screen drawn as a mesh of glyph quads from a bitmap font: a font
// class derives from it and fills GlyphSets in BuildGlyphTable (set 0 the
// glyphs, further sets outline images drawn first, underneath). The text is
// laid out again from scratch by every SetText or SetColor; the setters of
// alignment, wrapping and spacing take effect at the next one.
public class BitmapText
{
    // Font pixels to mesh units.
    public const float TextScale = 0.65f;
    // Room for four vertices and six indices per character in each of up to ten passes.
    const int VerticesPerCharacter = 40;
    const int IndicesPerCharacter = 60;

    public List<GlyphSet> GlyphSets;
    public Material Material;
    // The last string given to SetText, before wrapping.
    public string Text;
    public Mesh Mesh;
    public Renderer HolderRenderer;
    public Texture Texture;
    public GameObject GameObject;
    // Set 0's table, cached by every layout.
    public Dictionary<int, Glyph> Glyphs;
    public int HorizontalAlignment;
    public int VerticalAlignment;
    public int WrapWidth;
    public int BlockHeight;
    public int LineSpacing;
    public Color TextColor;
    public float AdvanceScale;

    bool ownsMaterial;

    // A text with a material of its own.
    public BitmapText(string name, Texture texture, float x, float y, float z, int layer)
    {
        CheckTexture(name, texture);
        Shader shader = Shader.Find(FrameworkNames.TextShaderName);
        if (shader == null)
            throw new ArgumentException("Text '" + name + "': the shader \"" + FrameworkNames.TextShaderName +
                                        "\" is not in the data");
        Construct(name, new Material(shader), true, texture, x, y, z, layer);
    }

    // A text on a material shared with others: its main texture becomes this
    // texture for all of them.
    public BitmapText(string name, Material material, Texture texture, float x, float y, float z, int layer)
    {
        CheckTexture(name, texture);
        if (material == null)
            throw new ArgumentException("Text '" + name + "' has no material");
        Construct(name, material, false, texture, x, y, z, layer);
    }

    // Font classes read the texture's size in BuildGlyphTable; a missing or
    // empty one would leave an orphaned holder or glyphs of NaN and infinity.
    static void CheckTexture(string name, Texture texture)
    {
        if (texture == null)
            throw new ArgumentException("Text '" + name + "' has no texture (missing or destroyed)");
        if (texture.width <= 0 || texture.height <= 0)
            throw new ArgumentException("Text '" + name + "' has a texture without pixels");
    }

    void Construct(string name, Material material, bool ownsMaterial, Texture texture, float x, float y, float z,
                   int layer)
    {
        GlyphSets = new List<GlyphSet>();
        TextColor = new Color(1f, 1f, 1f, 1f);
        AdvanceScale = 1f;
        Texture = texture;
        Material = material;
        this.ownsMaterial = ownsMaterial;
        material.mainTexture = texture;

        // Texts never take part in ray casts.
        GameObject = MeshHolder.Create(name, material, x, y, z, layer, out HolderRenderer, out Mesh);

        BuildGlyphTable();
    }

    // Fills GlyphSets, main set first. Runs once, as the last step of construction.
    public virtual void BuildGlyphTable()
    {
    }

    public void SetText(string text)
    {
        if (text == null)
            throw new ArgumentNullException("text", "Text '" + GameObject.name + "': no string to show");
        Glyphs = GlyphSets[0].Glyphs;
        int n = text.Length;
        Text = text;
        TextLayout layout = new TextLayout(n);
        string[] lines = SplitLines(text, WrapWidth, MeasureWidth);
        float startY = StartY(lines.Length, BlockHeight, VerticalAlignment, LineSpacing);
        float w = Texture.width, h = Texture.height;

        // Outline sets from the last down to set 1, each a unit deeper.
        float z = 0f;
        for (int k = GlyphSets.Count - 1; k >= 1; --k, z -= 1f)
        {
            Dictionary<int, Glyph> outlines = GlyphSets[k].Glyphs;
            Color outlineColour = new Color(1f, 1f, 1f, TextColor.a);
            float penY = startY;
            foreach (string line in lines)
            {
                float penX = LineStart(line);
                foreach (char c in line)
                {
                    if (!Glyphs.ContainsKey(c))
                        continue;
                    Glyph g;
                    if (!outlines.TryGetValue(c, out g))
                    {
                        Debug.Log(FrameworkNames.MissingGlyphText + (int)c + FrameworkNames.WordSeparatorText + c);
                        continue;
                    }
                    layout.AddQuad((penX + g.XOffset + g.OutlineOffsetX) * TextScale,
                                   (penY + g.YOffset - g.OutlineOffsetY) * TextScale,
                                   (g.OutlineRight - g.OutlineLeft) * w * TextScale,
                                   (g.OutlineBottom - g.OutlineTop) * h * TextScale, z, g.OutlineLeft, g.OutlineTop,
                                   g.OutlineRight, g.OutlineBottom, outlineColour);
                    penX += g.Advance * AdvanceScale;
                }
                penY -= LineSpacing;
            }
        }

        float mainY = startY;
        foreach (string line in lines)
        {
            float penX = LineStart(line);
            foreach (char c in line)
            {
                Glyph g;
                if (!Glyphs.TryGetValue(c, out g))
                    continue;
                layout.AddQuad((penX + g.XOffset) * TextScale, (mainY + g.YOffset) * TextScale, g.Width * TextScale,
                               g.Height * TextScale, z, g.Left, g.Top, g.Right, g.Bottom, TextColor);
                penX += g.Advance * AdvanceScale;
            }
            mainY -= LineSpacing;
        }
        layout.HandTo(Mesh);
    }

    float LineStart(string line)
    {
        return AlignedOffset(MeasureWidth(line), HorizontalAlignment);
    }

    // Where a line of the width starts from the pen: 0 left (0), half the
    // width back centred (1), the whole width back right-aligned (2).
    public static float AlignedOffset(float width, int horizontalAlignment)
    {
        if (horizontalAlignment == 1)
            return -width / 2f;
        if (horizontalAlignment == 2)
            return -width;
        return 0f;
    }

    // Wrapping (only with a wrap width and a text without line breaks) and the
    // split at the vertical bar; empty lines count.
    public static string[] SplitLines(string text, int wrapWidth, Func<string, float> measure)
    {
        if (wrapWidth > 0 && !text.Contains(FrameworkNames.LineBreakText))
        {
            string result = "", line = "";
            foreach (string word in text.Split(' '))
            {
                if (measure(line + word + FrameworkNames.WordSeparatorText) >= (float)wrapWidth)
                {
                    result = result + line + FrameworkNames.LineBreakText;
                    line = "";
                }
                line = line + word + FrameworkNames.WordSeparatorText;
            }
            text = (result + line).Trim();
        }
        return text.Split('|');
    }

    // The first baseline, in whole font pixels (halving truncates).
    public static int StartY(int lineCount, int blockHeight, int verticalAlignment, int lineSpacing)
    {
        if (blockHeight <= 0)
            return 0;
        int below = Math.Max(lineCount - 1, 0) * lineSpacing;
        switch (verticalAlignment)
        {
        case 0:
            return blockHeight / 2;
        case 1:
            return below / 2;
        case 2:
            return below - blockHeight / 2;
        default:
            return 0;
        }
    }

    public void SetColor(Color color)
    {
        TextColor = color;
        if (Text != null)
            SetText(Text);
    }

    // The unscaled advances of the characters set 0 holds.
    public float MeasureWidth(string s)
    {
        if (Glyphs == null)
            Glyphs = GlyphSets[0].Glyphs;
        float width = 0f;
        foreach (char c in s)
        {
            Glyph g;
            if (Glyphs.TryGetValue(c, out g))
                width += (float)g.Advance;
        }
        return width;
    }

    public void HAlignLeft() { HorizontalAlignment = 0; }
    public void HAlignCenter() { HorizontalAlignment = 1; }
    public void HAlignRight() { HorizontalAlignment = 2; }
    public void VAlignTop() { VerticalAlignment = 0; }
    public void VAlignMiddle() { VerticalAlignment = 1; }
    public void VAlignBottom() { VerticalAlignment = 2; }
    public void SetWrapWidth(int width) { WrapWidth = width; }
    public void SetBlockHeight(int height) { BlockHeight = height; }
    public void SetLineSpacing(int spacing) { LineSpacing = spacing; }

    public void SetScale(float x, float y)
    {
        GameObject.transform.localScale = new Vector3(x, y, 1f);
    }

    // Destroys the holder, the text's mesh and the material it made (a shared
    // material stays). The text must not be used afterwards.
    public void Destroy()
    {
        ZorvaEngine.Object.Destroy(GameObject);
        ZorvaEngine.Object.Destroy(Mesh);
        if (ownsMaterial)
            ZorvaEngine.Object.Destroy(Material);
    }
}

// The five arrays of one layout, sized for ten passes of every character;
// slots no glyph fills stay zero (triangles on vertex 0 that draw nothing).
class TextLayout
{
    readonly Vector3[] vertices;
    readonly Vector3[] normals;
    readonly Vector2[] uv;
    readonly Color[] colours;
    readonly int[] triangles;
    int quad;

    public TextLayout(int characters)
    {
        vertices = new Vector3[40 * characters];
        normals = new Vector3[40 * characters];
        uv = new Vector2[40 * characters];
        colours = new Color[40 * characters];
        triangles = new int[60 * characters];
    }

    // Bottom-left, bottom-right, top-right, top-left; the rectangle measured
    // from the texture's top edge.
    public void AddQuad(float x, float y, float w, float h, float z, float left, float top, float right,
                        float bottom, Color colour)
    {
        int v = 4 * quad, t = 6 * quad;
        vertices[v] = new Vector3(x, y - h, z);
        vertices[v + 1] = new Vector3(x + w, y - h, z);
        vertices[v + 2] = new Vector3(x + w, y, z);
        vertices[v + 3] = new Vector3(x, y, z);
        uv[v] = new Vector2(left, 1f - bottom);
        uv[v + 1] = new Vector2(right, 1f - bottom);
        uv[v + 2] = new Vector2(right, 1f - top);
        uv[v + 3] = new Vector2(left, 1f - top);
        Put(v, t, colour);
    }

    // Top-left, top-right, bottom-right, bottom-left (the parsed-font winding).
    public void AddQuadFromTop(float left, float top, float right, float bottom, float z, float uLeft, float vTop,
                               float uRight, float vBottom, Color colour)
    {
        int v = 4 * quad, t = 6 * quad;
        vertices[v] = new Vector3(left, top, z);
        vertices[v + 1] = new Vector3(right, top, z);
        vertices[v + 2] = new Vector3(right, bottom, z);
        vertices[v + 3] = new Vector3(left, bottom, z);
        uv[v] = new Vector2(uLeft, 1f - vTop);
        uv[v + 1] = new Vector2(uRight, 1f - vTop);
        uv[v + 2] = new Vector2(uRight, 1f - vBottom);
        uv[v + 3] = new Vector2(uLeft, 1f - vBottom);
        Put(v, t, colour);
    }

    void Put(int v, int t, Color colour)
    {
        Vector3 up = new Vector3(0f, 1f, 0f);
        for (int k = 0; k < 4; ++k)
        {
            normals[v + k] = up;
            colours[v + k] = colour;
        }
        triangles[t] = v;
        triangles[t + 1] = v + 1;
        triangles[t + 2] = v + 2;
        triangles[t + 3] = v;
        triangles[t + 4] = v + 2;
        triangles[t + 5] = v + 3;
        ++quad;
    }

    public void HandTo(Mesh mesh)
    {
        MeshHolder.Fill(mesh, vertices, colours, normals, uv, triangles);
    }
}
