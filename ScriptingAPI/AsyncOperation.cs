using System;
using System.Runtime.InteropServices;

namespace ZorvaEngine
{
    // The handle of a background load; it holds one reference on the engine's
    // operation until it is collected.
    [StructLayout(LayoutKind.Sequential)]
    public partial class AsyncOperation : YieldInstruction
    {
#pragma warning disable 649
        internal IntPtr m_Ptr;
#pragma warning restore 649

        public AsyncOperation()
        {
        }

        ~AsyncOperation()
        {
            InternalDestroy();
        }
    }
}
