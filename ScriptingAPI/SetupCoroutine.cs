using System;
using System.Reflection;

namespace ZorvaEngine
{
    // Calls a script method by name through reflection, so that an argument
    // gets the language's own conversions; the engine uses it when an argument
    // does not fit the parameter directly. Whatever the call throws passes on.
    class SetupCoroutine
    {
        const BindingFlags MemberFlags = BindingFlags.InvokeMethod | BindingFlags.NonPublic | BindingFlags.Public |
                                         BindingFlags.Instance;
        const BindingFlags StaticFlags = BindingFlags.InvokeMethod | BindingFlags.NonPublic | BindingFlags.Public |
                                         BindingFlags.Static;

        static object[] Arguments(object argument)
        {
            return argument == null ? null : new object[] { argument };
        }

        public static object InvokeMember(object behaviour, string name, object argument)
        {
            return behaviour.GetType().InvokeMember(name, MemberFlags, null, behaviour, Arguments(argument), null, null,
                                                    null);
        }

        public static object InvokeStatic(Type klass, string name, object argument)
        {
            return klass.InvokeMember(name, StaticFlags, null, null, Arguments(argument), null, null, null);
        }
    }
}
