using ZorvaEngine;

// Two one-frame atlases in the shape of the generated ones: a sprite batch and
// a button over the same picture near the bottom-right corner of the view.
public class SpriteAtlas50 : SpriteBatch
{
    public SpriteFrame Frame0;

    public SpriteAtlas50(string name, Texture texture, int shaderKind, float x, float y, float z, int layer)
        : base(name, texture, shaderKind, x, y, z, layer)
    {
    }

    public override void Build()
    {
        Frame0 = SingleFrame.Make();
    }
}

public class ButtonAtlas42 : SpriteButton
{
    public SpriteFrame Frame0;

    public ButtonAtlas42(string name, Texture texture, int shaderKind, float x, float y, float z, int layer)
        : base(name, texture, shaderKind, x, y, z, layer)
    {
    }

    public override void Build()
    {
        Frame0 = SingleFrame.Make();
    }
}

static class SingleFrame
{
    public static SpriteFrame Make()
    {
        return new SpriteFrame(new Vector2(50f, 50f), new Vector2(0.89f, -0.86f), new Vector2(1f, 1f),
                               new Color(1f, 1f, 1f, 1f), 0.586f, 0.408f, 0.641f, 0.349f);
    }
}
