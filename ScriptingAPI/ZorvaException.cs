using System;
using System.Runtime.Serialization;

namespace ZorvaEngine
{
    // The engine's own exception: what an engine call raises when a script
    // misuses it.
    [Serializable]
    public class ZorvaException : Exception
    {
        const int Result = unchecked((int)0x80004003);

        public ZorvaException() : base("A Zorva engine error occurred.")
        {
            HResult = Result;
        }

        public ZorvaException(string message) : base(message)
        {
            HResult = Result;
        }

        public ZorvaException(string message, Exception innerException) : base(message, innerException)
        {
        }

        protected ZorvaException(SerializationInfo info, StreamingContext context) : base(info, context)
        {
        }
    }
}
