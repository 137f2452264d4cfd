using System;
using System.Runtime.CompilerServices;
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

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static bool operator ==(Object x, Object y)
        {
            return Same(x, y);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static bool operator !=(Object x, Object y)
        {
            return !Same(x, y);
        }

        // True exactly while the engine object is alive.
        public static implicit operator bool(Object exists)
        {
            return (object)exists != null && exists.m_CachedPointer != IntPtr.Zero || !CompareBaseObjects(exists, null);
        }

        // The engine's equality, answered here when the engine has to be asked
        // nothing: a wrapper whose address is set is alive (the engine clears
        // the address when its object goes), and two live ones are the same
        // object when their instance IDs are equal.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        static bool Same(Object x, Object y)
        {
            bool xLive = (object)x != null && x.m_CachedPointer != IntPtr.Zero;
            bool yLive = (object)y != null && y.m_CachedPointer != IntPtr.Zero;
            if (xLive && yLive)
                return x.m_InstanceID == y.m_InstanceID;
            if ((xLive && (object)y == null) || (yLive && (object)x == null))
                return false;
            return CompareBaseObjects(x, y);
        }

        // A copy of the object (a game object with its hierarchy, or a component's
        // whole game object), placed at the position and rotation.
        public static Object Instantiate(Object original, Vector3 position, Quaternion rotation)
        {
            if (original == null)
                throw new ArgumentException("Instantiate needs an object to copy, and the source is null.");
            return Internal_InstantiateSingle(original, position, rotation);
        }

        static Object Internal_InstantiateSingle(Object data, Vector3 pos, Quaternion rot)
        {
            return INTERNAL_CALL_Internal_InstantiateSingle(data, ref pos, ref rot);
        }

        // Destroyed later in the frame, never inside the call.
        public static void Destroy(Object obj)
        {
            Destroy(obj, 0.0f);
        }

        public static void DestroyObject(Object obj)
        {
            DestroyObject(obj, 0.0f);
        }

        // Null when nothing of the type belongs to the running scene.
        public static Object FindObjectOfType(Type type)
        {
            Object[] objects = FindObjectsOfType(type);
            return objects != null && objects.Length > 0 ? objects[0] : null;
        }
    }
}
