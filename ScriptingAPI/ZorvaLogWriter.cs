using System.IO;
using System.Text;

namespace ZorvaEngine
{
    // Sends the class library's console output to the engine's console.
    public sealed partial class ZorvaLogWriter : TextWriter
    {
        public override Encoding Encoding
        {
            get { return Encoding.UTF8; }
        }

        public static void Init()
        {
            System.Console.SetOut(new ZorvaLogWriter());
        }

        public override void Write(char value)
        {
            WriteStringToZorvaLog(value.ToString());
        }

        public override void Write(string s)
        {
            WriteStringToZorvaLog(s);
        }
    }

    // Run by the engine once the class library is up.
    class ClassLibraryInitializer
    {
        static void Init()
        {
            ZorvaLogWriter.Init();
        }
    }
}
