// Managed half of the random-number tests: draws a fixed sequence of forms so
// the native side can replay it on a reference generator with the same seed.
using System;
using System.Collections.Generic;
using System.Globalization;
using ZorvaEngine;

namespace ZorvaTests
{
    public static class RandomProbe
    {
        public static string Draw()
        {
            List<string> r = new List<string>();
            for (int i = 0; i < 4; ++i)
                r.Add(ZorvaEngine.Random.Range(5, 3).ToString());
            r.Add(ZorvaEngine.Random.Range(5, 5).ToString());
            for (int i = 0; i < 4; ++i)
                r.Add(ZorvaEngine.Random.Range(-3, 4).ToString());
            r.Add(ZorvaEngine.Random.RangeAlias(0, 1000000).ToString());
            r.Add(ZorvaEngine.Random.Range(int.MinValue, int.MaxValue).ToString());
            for (int i = 0; i < 3; ++i)
                r.Add(ZorvaEngine.Random.Range(1f, 2f).ToString("G9", CultureInfo.InvariantCulture));
            Vector3 p = ZorvaEngine.Random.onUnitSphere;
            r.Add(p.x.ToString("G9", CultureInfo.InvariantCulture) + "," + p.y.ToString("G9", CultureInfo.InvariantCulture)
                  + "," + p.z.ToString("G9", CultureInfo.InvariantCulture));
            return String.Join(" ", r.ToArray());
        }
    }
}
