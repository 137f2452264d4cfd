// Types and computations the runtime tests ask about.
using System;
using System.Collections.Generic;
using ZorvaEngine;

namespace ZorvaTests
{
    public interface IMarker
    {
    }

    public static class TypeProbe
    {
        public static Type IntList() { return typeof(List<int>); }
        public static Type Marker() { return typeof(IMarker); }

        // 2^24 + 1 - 2^24: 1 with double-precision intermediates, 0 in single precision.
        public static float Precision(float big, float one) { return (big + one) - big; }

        public static void WriteThroughConsole(string text)
        {
            ZorvaLogWriter.Init();
            Console.Write(text);
            Console.Write('!');
        }
    }
}
