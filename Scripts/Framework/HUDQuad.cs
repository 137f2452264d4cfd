using ZorvaEngine;

// One placed copy of a frame inside a batch. Every setter stores its value and
// rebuilds the batch's mesh (which does nothing while the batch is not live);
// geometry setters also mark the quad dirty, and a dirty quad has its corners
// recomputed at every rebuild from then on.
public class HUDQuad
{
    public SpriteFrame frame;
    public SpriteBatch batch;
    // In the batch object's space: top-left, top-right, bottom-right, bottom-left.
    public Vector3[] corners = new Vector3[] { new Vector3(-1f, -1f, 0f), new Vector3(-1f, 1f, 0f),
                                               new Vector3(1f, 1f, 0f), new Vector3(1f, -1f, 0f) };
    public bool visible = true;
    public bool flipX;
    public bool flipY;
    // In pixels; the quad turns around it.
    public Vector2 position = new Vector2(0f, 0f);
    // Degrees; positive turns clockwise on screen.
    public float angle;
    public float depth;
    public Vector2 scale = new Vector2(1f, 1f);
    // The rectangle's centre relative to position, in pixels before scaling and turning.
    public Vector2 pivot = new Vector2(0f, 0f);
    public Color tint = new Color(1f, 1f, 1f, 1f);
    public bool dirty;

    // The values the corners were last computed from (the corners are only
    // ever written by that computation), so a rebuild can tell whether
    // computing them again would change anything.
    Vector3[] cornersOf;
    SpriteFrame cornersFrame;
    float cornersAngle, cornersScaleX, cornersScaleY, cornersWidth, cornersHeight, cornersPivotX, cornersPivotY,
        cornersX, cornersY, cornersDepth;

    public void NoteCornerInputs()
    {
        cornersOf = corners;
        cornersFrame = frame;
        cornersAngle = angle;
        cornersScaleX = scale.x;
        cornersScaleY = scale.y;
        cornersWidth = frame.size.x;
        cornersHeight = frame.size.y;
        cornersPivotX = pivot.x;
        cornersPivotY = pivot.y;
        cornersX = position.x;
        cornersY = position.y;
        cornersDepth = depth;
    }

    public bool CornersCurrent()
    {
        return cornersOf == corners && cornersFrame == frame && cornersAngle == angle && cornersScaleX == scale.x &&
               cornersScaleY == scale.y && cornersWidth == frame.size.x && cornersHeight == frame.size.y &&
               cornersPivotX == pivot.x && cornersPivotY == pivot.y && cornersX == position.x &&
               cornersY == position.y && cornersDepth == depth;
    }

    public bool IsVisible() { return visible; }
    public bool IsFlippedX() { return flipX; }
    public bool IsFlippedY() { return flipY; }
    public Vector2 GetPosition() { return position; }
    public float GetAngle() { return angle; }
    public float GetDepth() { return depth; }
    public Vector2 GetScale() { return scale; }
    public Vector2 GetPivot() { return pivot; }
    public Color GetColor() { return tint; }
    public float GetAlpha() { return tint.a; }

    public void SetVisible(bool on)
    {
        visible = on;
        Rebuild();
    }

    public void SetFlipX(bool on)
    {
        flipX = on;
        Rebuild();
    }

    public void SetFlipY(bool on)
    {
        flipY = on;
        Rebuild();
    }

    public void SetPosition(float x, float y)
    {
        position = new Vector2(x, y);
        GeometryChanged();
    }

    public void SetAngle(float degrees)
    {
        angle = degrees;
        GeometryChanged();
    }

    public void SetDepth(float z)
    {
        depth = z;
        GeometryChanged();
    }

    public void SetScale(float sx, float sy)
    {
        scale = new Vector2(sx, sy);
        GeometryChanged();
    }

    public void SetPivot(float ox, float oy)
    {
        pivot = new Vector2(ox, oy);
        GeometryChanged();
    }

    public void SetColor(float r, float g, float b, float a)
    {
        tint = new Color(r, g, b, a);
        Rebuild();
    }

    public void SetAlpha(float a)
    {
        tint.a = a;
        Rebuild();
    }

    public void HalveScale()
    {
        scale = new Vector2(scale.x / 2f, scale.y / 2f);
        GeometryChanged();
    }

    public void DoubleScale()
    {
        scale = new Vector2(scale.x * 2f, scale.y * 2f);
        GeometryChanged();
    }

    public void MoveBy(float dx, float dy)
    {
        position = new Vector2(position.x + dx, position.y + dy);
        GeometryChanged();
    }

    void GeometryChanged()
    {
        dirty = true;
        Rebuild();
    }

    void Rebuild()
    {
        if (batch != null)
            batch.RebuildMesh();
    }
}
