namespace ZorvaEngine
{
    // The integer forms forward to the native generator; max is excluded.
    public partial class Random
    {
        public static int Range(int min, int max)
        {
            return RandomRangeInt(min, max);
        }

        public static Vector3 onUnitSphere
        {
            get
            {
                Vector3 value;
                INTERNAL_get_onUnitSphere(out value);
                return value;
            }
        }

        public static int RangeAlias(int min, int max)
        {
            return Range(min, max);
        }
    }
}
