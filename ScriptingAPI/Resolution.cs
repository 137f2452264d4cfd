namespace ZorvaEngine
{
    // A screen mode as the screen manager reports it.
    public struct Resolution
    {
        public int width;
        public int height;
        public int refreshRate;
    }
}
