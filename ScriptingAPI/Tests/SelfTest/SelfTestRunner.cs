// The managed self-test: every static method marked [Case] in this assembly is
// one case. A case passes when it returns without an exception; a case that
// returns IEnumerator runs as a coroutine (it may wait for later frames) and
// passes when it finishes without one. The runner prints one line per failed
// case and closes with "N passed, N failed".
using System;
using System.Collections;
using System.Collections.Generic;
using System.Reflection;
using ZorvaEngine;

namespace ZorvaSelfTest
{
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class CaseAttribute : Attribute
    {
    }

    // A case that reads a layout store's containers or stack (its topLevel,
    // containerStack or windows): from then on every layout event of the
    // process makes new containers instead of resetting the old ones. Such a
    // case stays out of the run that checks the reset in place.
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class ReachesLayoutContainersAttribute : Attribute
    {
    }

    public sealed class CheckFailed : Exception
    {
        public CheckFailed(string message) : base(message)
        {
        }
    }

    public static class Check
    {
        public static void True(bool condition, string what)
        {
            if (!condition)
                throw new CheckFailed(what);
        }

        public static void Equal<T>(T expected, T actual, string what)
        {
            if (!EqualityComparer<T>.Default.Equals(expected, actual))
                throw new CheckFailed(what + ": expected " + Text(expected) + ", got " + Text(actual));
        }

        public static void Near(float expected, float actual, float tolerance, string what)
        {
            if (!(Math.Abs(expected - actual) <= tolerance))
                throw new CheckFailed(what + ": expected " + expected.ToString("R") + " within " + tolerance +
                                      ", got " + actual.ToString("R"));
        }

        public static void Near(Vector3 expected, Vector3 actual, float tolerance, string what)
        {
            Near(expected.x, actual.x, tolerance, what + " (x)");
            Near(expected.y, actual.y, tolerance, what + " (y)");
            Near(expected.z, actual.z, tolerance, what + " (z)");
        }

        // The action must throw exactly E; a non-null message must match the exception's.
        public static E Throws<E>(Action action, string message, string what) where E : Exception
        {
            try
            {
                action();
            }
            catch (Exception e)
            {
                if (e.GetType() != typeof(E))
                    throw new CheckFailed(what + ": expected " + typeof(E).Name + ", got " + e.GetType().Name +
                                          " \"" + e.Message + "\"");
                if (message != null && e.Message != message)
                    throw new CheckFailed(what + ": expected the message \"" + message + "\", got \"" + e.Message +
                                          "\"");
                return (E)e;
            }
            throw new CheckFailed(what + ": expected " + typeof(E).Name + ", nothing was thrown");
        }

        static string Text<T>(T value)
        {
            if (value == null)
                return "null";
            if (value is float)
                return ((float)(object)value).ToString("R");
            return value.ToString();
        }
    }

    public class SelfTestRunner : MonoBehaviour
    {
        static void Print(string text)
        {
            ZorvaLogWriter.WriteStringToZorvaLog("selftest: " + text + "\n");
        }

        // "layout-reuse" (from ZORVA_SELFTEST_RUN) runs the GUI cases that leave
        // the layout stores' containers unreached, in a process where no case
        // has reached them: their layout events then reset the containers in
        // place, where the full run's later cases only ever get new ones.
        const string kLayoutReuseRun = "layout-reuse";

        static bool InRun(string run, MethodInfo method)
        {
            if (run != kLayoutReuseRun)
                return true;
            return method.DeclaringType.Name.StartsWith("GUI", StringComparison.Ordinal) &&
                   !method.IsDefined(typeof(ReachesLayoutContainersAttribute), false);
        }

        static FieldInfo ContainersHandedOut()
        {
            return typeof(GUILayoutSystem).GetField("s_ContainersHandedOut", BindingFlags.Static | BindingFlags.NonPublic);
        }

        static List<MethodInfo> Cases(string run)
        {
            List<MethodInfo> cases = new List<MethodInfo>();
            Type[] types = typeof(SelfTestRunner).Assembly.GetTypes();
            Array.Sort(types, (a, b) => string.CompareOrdinal(a.FullName, b.FullName));
            foreach (Type type in types)
            {
                MethodInfo[] methods = type.GetMethods(BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic);
                Array.Sort(methods, (a, b) => a.MetadataToken.CompareTo(b.MetadataToken));
                foreach (MethodInfo method in methods)
                    if (method.IsDefined(typeof(CaseAttribute), false) && method.GetParameters().Length == 0 &&
                        InRun(run, method))
                        cases.Add(method);
            }
            return cases;
        }

        static string Describe(Exception e)
        {
            if (e is TargetInvocationException && e.InnerException != null)
                e = e.InnerException;
            if (e is CheckFailed)
                return e.Message;
            return e.GetType().FullName + ": " + e.Message;
        }

        IEnumerator Start()
        {
            int passed = 0, failed = 0;
            string run = Environment.GetEnvironmentVariable("ZORVA_SELFTEST_RUN") ?? "";
            FieldInfo handedOut = ContainersHandedOut();
            if (run.Length != 0)
                Print("run " + run);
            foreach (MethodInfo method in Cases(run))
            {
                string name = method.DeclaringType.Name + "." + method.Name;
                string failure = null;
                IEnumerator steps = null;
                try
                {
                    steps = method.Invoke(null, null) as IEnumerator;
                }
                catch (Exception e)
                {
                    failure = Describe(e);
                }
                // A coroutine case is stepped here, so its failure is caught and counted.
                while (failure == null && steps != null)
                {
                    bool more;
                    try
                    {
                        more = steps.MoveNext();
                    }
                    catch (Exception e)
                    {
                        failure = Describe(e);
                        break;
                    }
                    if (!more)
                        break;
                    yield return steps.Current;
                }
                if (run == kLayoutReuseRun && (bool)handedOut.GetValue(null))
                {
                    if (failure == null)
                        failure = "reached a layout store's containers: mark it [ReachesLayoutContainers]";
                    handedOut.SetValue(null, false); // the cases after it are still checked in place
                }
                if (failure == null)
                {
                    ++passed;
                }
                else
                {
                    ++failed;
                    Print("FAILED " + name + ": " + failure);
                }
            }
            Print(passed + " passed, " + failed + " failed");
        }
    }
}
