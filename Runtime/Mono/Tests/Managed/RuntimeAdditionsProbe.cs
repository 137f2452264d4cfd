// Declarations that reach the engine's additions to the runtime's own
// internal calls, which the class library in use does not declare itself.
using System.Runtime.CompilerServices;

namespace System
{
    internal static class Environment
    {
        internal static extern string EmbeddingHostName
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        internal static extern bool SocketSecurityEnabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}

namespace System.IO
{
    internal static class ZorvaLogWriter
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void WriteStringToZorvaLog(string text);
    }
}

namespace ZorvaTests
{
#pragma warning disable 436
    public static class RuntimeAdditionsProbe
    {
        public static string HostName() { return System.Environment.EmbeddingHostName; }
        public static bool SocketSecurity() { return System.Environment.SocketSecurityEnabled; }
        public static void Write(string text) { System.IO.ZorvaLogWriter.WriteStringToZorvaLog(text); }
    }
#pragma warning restore 436
}
