namespace ZorvaEngine
{
    // A shader with values for its properties. Materials made here are kept
    // alive by the engine until the level they were made in unloads.
    public partial class Material : Object
    {
        const string kMainTexture = "_MainTex";

        public Material(Shader shader)
        {
            Internal_CreateWithShader(this, shader);
        }

        public Texture mainTexture
        {
            get { return GetTexture(kMainTexture); }
            set { SetTexture(kMainTexture, value); }
        }

        public Vector2 mainTextureScale
        {
            set { SetTextureScale(kMainTexture, value); }
        }

        public void SetColor(string propertyName, Color color)
        {
            INTERNAL_CALL_SetColor(this, propertyName, ref color);
        }

        public void SetTextureScale(string propertyName, Vector2 scale)
        {
            INTERNAL_CALL_SetTextureScale(this, propertyName, ref scale);
        }
    }
}
