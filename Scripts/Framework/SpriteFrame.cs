using System;
using ZorvaEngine;

// One picture of an atlas texture: its pixel size, where a new quad showing it
// is placed, and its texture rectangle. Batches never change a frame; any
// number of quads may share one.
//
// A frame is one object with no references: its four corners are held in the
// frame itself, not in an array of their own, so an atlas that makes dozens
// of frames at construction costs one small allocation a frame, which the
// collector never has to scan.
public sealed class SpriteFrame
{
    // Corners top-left, top-right, bottom-right, bottom-left: (uLeft, vTop),
    // (uRight, vTop), (uRight, vBottom), (uLeft, vBottom); v grows upwards.
    public FrameCorners uvs;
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
        uvs.topLeft.x = uLeft;
        uvs.topLeft.y = vTop;
        uvs.topRight.x = uRight;
        uvs.topRight.y = vTop;
        uvs.bottomRight.x = uRight;
        uvs.bottomRight.y = vBottom;
        uvs.bottomLeft.x = uLeft;
        uvs.bottomLeft.y = vBottom;
    }

    // The same frame from its numbers one by one, in the same order (size,
    // offset, scale, colour r g b a, then the rectangle); it passes no
    // vectors by value.
    public SpriteFrame(float width, float height, float offsetX, float offsetY, float scaleX, float scaleY, float r,
                       float g, float b, float a, float uLeft, float vTop, float uRight, float vBottom)
    {
        size.x = width;
        size.y = height;
        offset.x = offsetX;
        offset.y = offsetY;
        scale.x = scaleX;
        scale.y = scaleY;
        colour.r = r;
        colour.g = g;
        colour.b = b;
        colour.a = a;
        uvs.topLeft.x = uLeft;
        uvs.topLeft.y = vTop;
        uvs.topRight.x = uRight;
        uvs.topRight.y = vTop;
        uvs.bottomRight.x = uRight;
        uvs.bottomRight.y = vBottom;
        uvs.bottomLeft.x = uLeft;
        uvs.bottomLeft.y = vBottom;
    }

    // The same frame from fourteen numbers of a table, from start on, in the
    // order of the constructor above: the form the generated atlases use. A
    // frame made from literal arguments has them all loaded before its
    // allocation and held across it; from a table it is allocated first and
    // then filled.
    public SpriteFrame(float[] numbers, int start)
    {
        size.x = numbers[start];
        size.y = numbers[start + 1];
        offset.x = numbers[start + 2];
        offset.y = numbers[start + 3];
        scale.x = numbers[start + 4];
        scale.y = numbers[start + 5];
        colour.r = numbers[start + 6];
        colour.g = numbers[start + 7];
        colour.b = numbers[start + 8];
        colour.a = numbers[start + 9];
        float uLeft = numbers[start + 10], vTop = numbers[start + 11];
        float uRight = numbers[start + 12], vBottom = numbers[start + 13];
        uvs.topLeft.x = uLeft;
        uvs.topLeft.y = vTop;
        uvs.topRight.x = uRight;
        uvs.topRight.y = vTop;
        uvs.bottomRight.x = uRight;
        uvs.bottomRight.y = vBottom;
        uvs.bottomLeft.x = uLeft;
        uvs.bottomLeft.y = vBottom;
    }
}

// The four texture-coordinate corners of a frame, read like an array of four
// (index 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left).
public struct FrameCorners
{
    public Vector2 topLeft, topRight, bottomRight, bottomLeft;

    public int Length
    {
        get { return 4; }
    }

    public Vector2 this[int index]
    {
        get
        {
            switch (index)
            {
            case 0:
                return topLeft;
            case 1:
                return topRight;
            case 2:
                return bottomRight;
            case 3:
                return bottomLeft;
            default:
                throw new IndexOutOfRangeException("A frame has corners 0 to 3, not " + index);
            }
        }
        set
        {
            switch (index)
            {
            case 0:
                topLeft = value;
                break;
            case 1:
                topRight = value;
                break;
            case 2:
                bottomRight = value;
                break;
            case 3:
                bottomLeft = value;
                break;
            default:
                throw new IndexOutOfRangeException("A frame has corners 0 to 3, not " + index);
            }
        }
    }
}

// The corner offsets from a quad's position, bottom-left, bottom-right,
// top-right, top-left (see SpriteBatch.ComputeCorners).
public class QuadCorners
{
    public float x0, x1, x2, x3;
    public float y0, y1, y2, y3;
}
