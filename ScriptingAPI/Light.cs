namespace ZorvaEngine
{
    public partial class Light
    {
        public Color color
        {
            set { INTERNAL_set_color(ref value); }
        }
    }
}
