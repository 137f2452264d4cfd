namespace ZorvaEngine
{
    // The text of a text asset.
    public partial class TextAsset : Object
    {
        public override string ToString()
        {
            return text;
        }
    }
}
