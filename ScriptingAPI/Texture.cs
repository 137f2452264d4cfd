namespace ZorvaEngine
{
    public partial class Texture : Object
    {
        // The size of the texture's data in pixels.
        public virtual int width
        {
            get { return Internal_GetWidth(this); }
        }

        public virtual int height
        {
            get { return Internal_GetHeight(this); }
        }
    }

    public partial class RenderTexture : Texture
    {
        // The size the render texture was given, whether or not its surfaces exist yet.
        public override int width
        {
            get { return Internal_GetWidth(this); }
        }

        public override int height
        {
            get { return Internal_GetHeight(this); }
        }
    }
}
