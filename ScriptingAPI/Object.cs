using System;
using System.Runtime.InteropServices;

namespace ZorvaEngine
{
    // The managed side of an engine object: its instance ID and the engine
    // object's address, both written by the engine (the address is cleared when
    // the engine object goes). Equality is the engine's: a destroyed object
    // equals null and any other destroyed object.
    [StructLayout(LayoutKind.Sequential)]
    public partial class Object
    {
#pragma warning disable 649
        internal int m_InstanceID;
        internal IntPtr m_CachedPointer;
#pragma warning restore 649

        public override bool Equals(object other)
        {
            return CompareBaseObjects(this, other as Object);
        }

        public override int GetHashCode()
        {
            return m_InstanceID;
        }

        public int GetInstanceID()
        {
            return m_InstanceID;
        }

        public static bool operator ==(Object x, Object y)
        {
            return CompareBaseObjects(x, y);
        }

        public static bool operator !=(Object x, Object y)
        {
            return !CompareBaseObjects(x, y);
        }

        // True exactly while the engine object is alive.
        public static implicit operator bool(Object exists)
        {
            return !CompareBaseObjects(exists, null);
        }
    }
}
