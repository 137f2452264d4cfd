using ZorvaEngine;

// One picture of an atlas texture: its pixel size, where a new quad showing it
// is placed, and its texture rectangle. Batches never change a frame; any
// number of quads may share one.
public class SpriteFrame
{
    // Corners top-left, top-right, bottom-right, bottom-left: (uLeft, vTop),
    // (uRight, vTop), (uRight, vBottom), (uLeft, vBottom); v grows upwards.
    public Vector2[] uvs;
    // A new quad's position as fractions of the view (see SpriteBatch.AddQuad).
    public Vector2 offset;
    public Vector2 scale;
    public Color colour;
    // Width and height in pixels.
    public Vector2 size;

    public SpriteFrame(Vector2 size, Vector2 offset, Vector2 scale, Color colour, float uLeft, float vTop, float uRight,
                       float vBottom)
    {
        this.size = size;
        this.offset = offset;
        this.scale = scale;
        this.colour = colour;
        uvs = new Vector2[] { new Vector2(uLeft, vTop), new Vector2(uRight, vTop), new Vector2(uRight, vBottom),
                              new Vector2(uLeft, vBottom) };
    }
}

// The corner offsets from a quad's position, bottom-left, bottom-right,
// top-right, top-left (see SpriteBatch.ComputeCorners).
public class QuadCorners
{
    public float x0, x1, x2, x3;
    public float y0, y1, y2, y3;
}
