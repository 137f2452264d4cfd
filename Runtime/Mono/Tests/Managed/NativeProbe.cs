// Managed halves of the native tests: raisers, value types crossing by
// reference, engine-object equality, text assets, scriptable objects.
using System;
using ZorvaEngine;

namespace ZorvaTests
{
    public partial class NativeProbe
    {
        public static string CatchRaise(int kind, string message)
        {
            try
            {
                Raise(kind, message);
                return "returned";
            }
            catch (ZorvaException e)
            {
                return "ZorvaEngine.ZorvaException:" + e.Message;
            }
            catch (Exception e)
            {
                return e.GetType().FullName + ":" + e.Message;
            }
        }

        public static string CatchTag(string name)
        {
            try
            {
                return "returned " + ResolveTag(name);
            }
            catch (ZorvaException e)
            {
                return "ZorvaEngine.ZorvaException:" + e.Message;
            }
        }

        public static Vector3 Scale(Vector3 value, float factor)
        {
            return INTERNAL_CALL_Scale(ref value, factor);
        }

        public static Vector3 UnitY()
        {
            Vector3 value;
            INTERNAL_get_unitY(out value);
            return value;
        }
    }

    public static class EqualityProbe
    {
        public static bool EqualsNull(ZorvaEngine.Object o) { return o == null; }
        public static bool Alive(ZorvaEngine.Object o) { return o ? true : false; }
        public static bool Same(ZorvaEngine.Object a, ZorvaEngine.Object b) { return a == b; }
        public static bool EqualsObject(ZorvaEngine.Object a, object b) { return a.Equals(b); }
        public static int InstanceID(ZorvaEngine.Object o) { return o.GetInstanceID(); }

        public static string ReadText(TextAsset asset)
        {
            try
            {
                return asset.text;
            }
            catch (NullReferenceException e)
            {
                return "NullReferenceException(" + e.Message + ")";
            }
        }

        public static DataObject MakeWithNew() { return new DataObject(); }
    }
}
