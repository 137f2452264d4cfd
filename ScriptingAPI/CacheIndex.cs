namespace ZorvaEngine
{
    // A summary of one download cache: its folder name, the bytes its entries
    // take and when it expires (seconds since 1970).
    public struct CacheIndex
    {
        public string name;
        public long usedBytes;
        public int expiryTime;
    }
}
