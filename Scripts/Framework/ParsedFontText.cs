using System;
using System.Collections.Generic;
using System.Globalization;
using ZorvaEngine;

// One glyph of a font description.
public class ParsedGlyph
{
    public int Code;
    public float Left, Top, Right, Bottom;
    public int Width, Height;
    public int XOffset;
    public int Advance;
    public int YOffset;

    public ParsedGlyph(int code, float left, float top, float right, float bottom, int width, int height, int xOffset,
                       int advance, int yOffset)
    {
        Code = code;
        Left = left;
        Top = top;
        Right = right;
        Bottom = bottom;
        Width = width;
        Height = height;
        XOffset = xOffset;
        Advance = advance;
        YOffset = yOffset;
    }
}

// Bitmap text whose glyphs are read at run time from a font description (a
// text asset, one glyph a line), drawn into the mesh of its own object in one
// pass, unscaled, with the wrapping and alignment rules of BitmapText.
//
// Description lines are cut into tokens at every space, equals sign and double
// quote; a glyph line has the tag as token 4 and its values at tokens 7, 11,
// ..., 39: code, space advance, the image's left, top, right and bottom edges
// in pixels, x offset, y offset and advance. Numbers are read the same way
// whatever the locale.
public class ParsedFontText : MonoBehaviour
{
    public List<ParsedGlyph> GlyphList;
    public TextAsset FontDescription;
    public Material FontMaterial;
    public string Text;
    public Mesh Mesh;
    public Renderer HolderRenderer;
    public int HorizontalAlignment;
    public int VerticalAlignment;
    public int WrapWidth;
    public int BlockHeight;
    // The tallest glyph image of the description, in pixels.
    public int LineSpacing;
    public int TextureWidth;
    public int TextureHeight;
    public float Scale;
    public Vector2 LastPosition;

    const int SpaceCode = 32;
    const int LeastSpaceTokens = 12;
    const int LeastGlyphTokens = 42;

    public ParsedFontText()
    {
        GlyphList = new List<ParsedGlyph>();
        Scale = 0.8f;
    }

    // The first message the behaviour gets, so the mesh exists before Init.
    void Awake()
    {
        EnsureMeshComponents();
    }

    public void EnsureMeshComponents()
    {
        if (GetComponent<MeshFilter>() == null)
            gameObject.AddComponent(typeof(MeshFilter));
        if (renderer == null)
            gameObject.AddComponent("MeshRenderer");
    }

    // pads are fractions of the texture's size added to every image edge.
    public void Init(Material material, TextAsset description, float padX, float padY)
    {
        // Without a main texture there is no size to map the glyphs with.
        if (material == null || material.mainTexture == null)
            throw new ArgumentException("Parsed font text '" + gameObject.name + "': the material " +
                                        (material == null ? "is missing" : "'" + material.name + "' has no main texture"));
        bool missing = description == null;
        if (missing)
            Debug.Log(FrameworkNames.MissingDescriptionText);
        FontDescription = description;
        FontMaterial = material;
        Mesh = GetComponent<MeshFilter>().mesh;
        HolderRenderer = renderer;
        Mesh.Clear();
        Texture texture = material.mainTexture;
        TextureWidth = texture.width;
        TextureHeight = texture.height;
        HolderRenderer.material = FontMaterial;
        if (!missing)
            Parse(padX * TextureWidth, padY * TextureHeight);
    }

    // Appends the description's glyphs to GlyphList. A value that is not a
    // number (or an integer outside 16 bits) ends the parse with an error
    // naming the line; the glyphs read before it stay.
    public void Parse(float padX, float padY)
    {
        string[] lines = FontDescription.text.Split('\n');
        char[] separators = { ' ', '=', '"' };
        for (int number = 0; number < lines.Length; ++number)
        {
            string[] tokens = lines[number].Split(separators);
            if (tokens.Length < 11 || !string.Equals(tokens[4], FrameworkNames.GlyphTag, StringComparison.Ordinal))
                continue;
            try
            {
                int code = ReadInteger(tokens[7]);
                if (code == SpaceCode)
                {
                    if (tokens.Length >= LeastSpaceTokens)
                        GlyphList.Add(new ParsedGlyph(SpaceCode, 0f, 0f, 0f, 0f, 0, 0, 0, ReadInteger(tokens[11]), 0));
                    continue;
                }
                if (tokens.Length < LeastGlyphTokens)
                    continue;
                float x0 = ReadNumber(tokens[15]), y0 = ReadNumber(tokens[19]);
                float x1 = ReadNumber(tokens[23]), y1 = ReadNumber(tokens[27]);
                // The line spacing grows before the offsets and the advance
                // are read: a line that fails there still raised it.
                int imageHeight = (int)(y1 - y0);
                if (imageHeight > LineSpacing)
                    LineSpacing = imageHeight;
                int xOffset = ReadInteger(tokens[31]), yOffset = ReadInteger(tokens[35]);
                int advance = ReadInteger(tokens[39]);
                float left = (x0 + padX) / TextureWidth, top = (y0 + padY) / TextureHeight;
                float right = (x1 + padX) / TextureWidth, bottom = (y1 + padY) / TextureHeight;
                int width = (int)((right - left) * TextureWidth);
                int height = (int)((bottom - top) * TextureHeight);
                GlyphList.Add(new ParsedGlyph(code, left, top, right, bottom, width, height, xOffset, advance, yOffset));
            }
            catch (Exception e)
            {
                if (!(e is FormatException) && !(e is OverflowException))
                    throw;
                Debug.LogError("Font description '" + FontDescription.name + "', line " + (number + 1) +
                               ": not a number where one belongs (" + e.Message + "): " + lines[number]);
                return;
            }
        }
    }

    static int ReadInteger(string token)
    {
        return short.Parse(token, NumberStyles.Integer, CultureInfo.InvariantCulture);
    }

    static float ReadNumber(string token)
    {
        return float.Parse(token, NumberStyles.Float | NumberStyles.AllowThousands, CultureInfo.InvariantCulture);
    }

    ParsedGlyph Find(char c)
    {
        foreach (ParsedGlyph g in GlyphList)
            if (g.Code == c)
                return g;
        return null;
    }

    public float MeasureWidth(string s)
    {
        float width = 0f;
        foreach (char c in s)
        {
            ParsedGlyph g = Find(c);
            if (g != null)
                width += (float)g.Advance;
        }
        return width;
    }

    // Lays the text out with its top-left at position and answers minus the
    // height used (lines times LineSpacing). The second colour and the flag
    // are accepted and not used.
    public float SetText(string text, Vector2 position, Color color, Color secondColor, float depth, bool flag)
    {
        if (text == null)
            throw new ArgumentNullException("text", "Parsed-font text on '" + gameObject.name + "': no string to show");
        LastPosition = position;
        Text = text;
        TextLayout layout = new TextLayout(text.Length);
        string[] lines = BitmapText.SplitLines(text, WrapWidth, MeasureWidth);
        float startY = position.y + BitmapText.StartY(lines.Length, BlockHeight, VerticalAlignment, LineSpacing);
        float y = startY, z = -depth;
        foreach (string line in lines)
        {
            float x = position.x + BitmapText.AlignedOffset(MeasureWidth(line), HorizontalAlignment);
            foreach (char c in line)
            {
                ParsedGlyph g = Find(c);
                if (g == null)
                    continue;
                float left = x + g.XOffset, top = y + g.YOffset;
                layout.AddQuadFromTop(left, top, left + g.Width, top - g.Height, z, g.Left, g.Top, g.Right, g.Bottom,
                                      color);
                x += g.Advance;
            }
            y -= LineSpacing;
        }
        layout.HandTo(Mesh);
        return y - startY;
    }

    public void HAlignLeft() { HorizontalAlignment = 0; }
    public void HAlignCenter() { HorizontalAlignment = 1; }
    public void HAlignRight() { HorizontalAlignment = 2; }
    public void VAlignTop() { VerticalAlignment = 0; }
    public void VAlignMiddle() { VerticalAlignment = 1; }
    public void VAlignBottom() { VerticalAlignment = 2; }
    public void SetWrapWidth(int width) { WrapWidth = width; }
    public void SetBlockHeight(int height) { BlockHeight = height; }
    public void SetScale(float scale) { Scale = scale; }
}
