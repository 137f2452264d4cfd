// Managed half of the Time tests: the four values as the scripts read them.
using System.Globalization;
using ZorvaEngine;

namespace ZorvaTests
{
    public static class TimeProbe
    {
        public static string Read()
        {
            return Time.deltaTime.ToString("G9", CultureInfo.InvariantCulture) + " "
                + Time.timeScale.ToString("G9", CultureInfo.InvariantCulture) + " "
                + Time.frameCount.ToString(CultureInfo.InvariantCulture) + " "
                + Time.realtimeSinceStartup.ToString("G9", CultureInfo.InvariantCulture);
        }
    }
}
