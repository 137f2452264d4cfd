// What a script leaves for the runtime's shut-down: a process-exit handler
// and a file written but never closed, whose buffered bytes only its
// finaliser writes out.
using System;
using System.IO;
using System.Text;

namespace ZorvaTests
{
    public static class ExitProbe
    {
        static FileStream open;

        public static void Prepare(string folder)
        {
            AppDomain.CurrentDomain.ProcessExit +=
                (sender, args) => File.WriteAllText(Path.Combine(folder, "exit.txt"), "process exit");
            open = new FileStream(Path.Combine(folder, "open.txt"), FileMode.Create, FileAccess.Write,
                                  FileShare.Read, 4096);
            byte[] bytes = Encoding.UTF8.GetBytes("written, never closed");
            open.Write(bytes, 0, bytes.Length);
        }
    }
}
