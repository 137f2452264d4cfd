using System.Collections.Generic;

// One bitmap-font glyph: its image and outline-image rectangles as fractions
// of the texture measured from its left and top edges, the outline's shift in
// font pixels (y down), and its metrics in font pixels. It holds no
// references, so the collector never scans the glyphs of a font.
public sealed class Glyph
{
    public float Left, Top, Right, Bottom;
    public float OutlineLeft, OutlineTop, OutlineRight, OutlineBottom;
    public float OutlineOffsetX, OutlineOffsetY;
    public int Width, Height;
    public int XOffset;
    // From the pen's baseline up to the image's top edge.
    public int YOffset;
    public int Advance;

    // What Init does, written out here: a font builds its glyphs by the
    // hundred in its constructor, and this spares each of them two calls.
    public Glyph(int width, int height, int xOffset, int yOffset, int advance, float left, float top,
                 float imageWidth, float imageHeight, float outlineOffsetX, float outlineOffsetY, float outlineLeft,
                 float outlineTop, float outlineWidth, float outlineHeight)
    {
        Width = width;
        Height = height;
        XOffset = xOffset;
        YOffset = yOffset;
        Advance = advance;
        Left = left;
        Top = top;
        Right = (float)((double)left + imageWidth);
        Bottom = (float)((double)top + imageHeight);
        OutlineOffsetX = outlineOffsetX;
        OutlineOffsetY = outlineOffsetY;
        OutlineLeft = outlineLeft;
        OutlineTop = outlineTop;
        OutlineRight = (float)((double)outlineLeft + outlineWidth);
        OutlineBottom = (float)((double)outlineTop + outlineHeight);
    }

    // What InitPlain does, written out here.
    public Glyph(int width, int height, int xOffset, int yOffset, int advance, float left, float top,
                 float imageWidth, float imageHeight)
    {
        Width = width;
        Height = height;
        XOffset = xOffset;
        YOffset = yOffset;
        Advance = advance;
        Left = left;
        Top = top;
        Right = (float)((double)left + imageWidth);
        Bottom = (float)((double)top + imageHeight);
    }

    // Rectangles arrive as position and size and are kept as edges, summed in
    // double precision.
    public void Init(int width, int height, int xOffset, int yOffset, int advance, float left, float top,
                     float imageWidth, float imageHeight, float outlineOffsetX, float outlineOffsetY,
                     float outlineLeft, float outlineTop, float outlineWidth, float outlineHeight)
    {
        InitPlain(width, height, xOffset, yOffset, advance, left, top, imageWidth, imageHeight);
        OutlineOffsetX = outlineOffsetX;
        OutlineOffsetY = outlineOffsetY;
        OutlineLeft = outlineLeft;
        OutlineTop = outlineTop;
        OutlineRight = (float)((double)outlineLeft + outlineWidth);
        OutlineBottom = (float)((double)outlineTop + outlineHeight);
    }

    // A glyph without an outline image.
    public void InitPlain(int width, int height, int xOffset, int yOffset, int advance, float left, float top,
                          float imageWidth, float imageHeight)
    {
        Width = width;
        Height = height;
        XOffset = xOffset;
        YOffset = yOffset;
        Advance = advance;
        Left = left;
        Top = top;
        Right = (float)((double)left + imageWidth);
        Bottom = (float)((double)top + imageHeight);
    }
}

// One glyph table of a font, keyed by the character's UTF-16 code unit.
public class GlyphSet
{
    public Dictionary<int, Glyph> Glyphs;

    public GlyphSet()
    {
        Glyphs = new Dictionary<int, Glyph>();
    }

    // An empty set with room for the given number of glyphs, so that filling
    // it never grows the table on the way.
    public GlyphSet(int capacity)
    {
        Glyphs = new Dictionary<int, Glyph>(capacity);
    }
}
