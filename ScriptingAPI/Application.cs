using System;
using System.Collections;
using System.Globalization;
using System.Text;

namespace ZorvaEngine
{
    public enum RuntimePlatform
    {
        IPhonePlayer = 8,
    }

    public enum NetworkReachability
    {
        NotReachable = 0,
        ReachableViaCarrierDataNetwork = 1,
        ReachableViaLocalAreaNetwork = 2,
    }

    // The loading thread's priority; it sets the frame budget of background loads.
    public enum ThreadPriority
    {
        Low = 0,
        BelowNormal = 1,
        Normal = 2,
        High = 4,
    }

    public enum SystemLanguage
    {
        Afrikaans = 0,
        Arabic = 1,
        Basque = 2,
        Belarusian = 3,
        Bulgarian = 4,
        Catalan = 5,
        Chinese = 6,
        Czech = 7,
        Danish = 8,
        Dutch = 9,
        English = 10,
        Estonian = 11,
        Faroese = 12,
        Finnish = 13,
        French = 14,
        German = 15,
        Greek = 16,
        Hebrew = 17,
        Hungarian = 18,
        Icelandic = 19,
        Indonesian = 20,
        Italian = 21,
        Japanese = 22,
        Korean = 23,
        Latvian = 24,
        Lithuanian = 25,
        Norwegian = 26,
        Polish = 27,
        Portuguese = 28,
        Romanian = 29,
        Russian = 30,
        SerboCroatian = 31,
        Slovak = 32,
        Slovenian = 33,
        Spanish = 34,
        Swedish = 35,
        Thai = 36,
        Turkish = 37,
        Ukrainian = 38,
        Vietnamese = 39,
        Unknown = 40,
    }

    // The scripts' view of the running player.
    public sealed partial class Application
    {
        public delegate void LogCallback(string logString, string stackTrace, int type);

        static LogCallback s_LogCallback;

        public Application()
        {
        }

        public static AsyncOperation LoadLevel(int index)
        {
            return LoadLevelAsync(null, index, false, true);
        }

        public static AsyncOperation LoadLevel(string name)
        {
            return LoadLevelAsync(name, -1, false, true);
        }

        public static AsyncOperation LoadLevelAdditive(int index)
        {
            return LoadLevelAsync(null, index, true, true);
        }

        public static AsyncOperation LoadLevelAdditive(string name)
        {
            return LoadLevelAsync(name, -1, true, true);
        }

        public static AsyncOperation LoadLevelAsync(int index)
        {
            return LoadLevelAsync(null, index, false, false);
        }

        public static AsyncOperation LoadLevelAsync(string levelName)
        {
            return LoadLevelAsync(levelName, -1, false, false);
        }

        public static AsyncOperation LoadLevelAdditiveAsync(int index)
        {
            return LoadLevelAsync(null, index, true, false);
        }

        public static AsyncOperation LoadLevelAdditiveAsync(string levelName)
        {
            return LoadLevelAsync(levelName, -1, true, false);
        }

        public static float GetStreamProgressForLevel(string levelName)
        {
            return GetStreamProgressForLevelByName(levelName);
        }

        public static bool CanStreamedLevelBeLoaded(string levelName)
        {
            return CanStreamedLevelBeLoadedByName(levelName);
        }

        public static bool isPlayer
        {
            get { return !isEditor; }
        }

        public static string srcURL
        {
            get { return absoluteURL; }
        }

        public static void ExternalCall(string functionName, params object[] args)
        {
            Internal_ExternalCall(BuildInvocationForArguments(functionName, args));
        }

        public static void ExternalEval(string script)
        {
            if (script.Length > 0 && script[script.Length - 1] != ';')
                script += ";";
            Internal_ExternalCall(script);
        }

        public static void RegisterLogCallback(LogCallback handler)
        {
            s_LogCallback = handler;
            SetLogCallbackDefined(handler != null, false);
        }

        public static void RegisterLogCallbackThreaded(LogCallback handler)
        {
            s_LogCallback = handler;
            SetLogCallbackDefined(handler != null, true);
        }

        // Called by the engine for each logged message while a handler is registered.
        static void CallLogCallback(string logString, string stackTrace, int type)
        {
            LogCallback handler = s_LogCallback;
            if (handler != null)
                handler(logString, stackTrace, type);
        }

        static string BuildInvocationForArguments(string functionName, object[] args)
        {
            StringBuilder text = new StringBuilder();
            text.Append(functionName);
            text.Append('(');
            if (args != null)
                for (int i = 0; i < args.Length; ++i)
                {
                    if (i != 0)
                        text.Append(',');
                    text.Append(ConvertArgument(args[i]));
                }
            text.Append(')');
            text.Append(';');
            return text.ToString();
        }

        static string ConvertArgument(object argument)
        {
            if (argument == null)
                return "null";
            if (argument is string)
                return Quote((string)argument);
            if (argument is int || argument is short || argument is uint || argument is ushort || argument is byte)
                return ((IConvertible)argument).ToString(CultureInfo.InvariantCulture);
            if (argument is float)
                return ((float)argument).ToString("R", NumberFormatInfo.InvariantInfo);
            if (argument is double)
                return ((double)argument).ToString("R", NumberFormatInfo.InvariantInfo);
            if (argument is char)
            {
                char c = (char)argument;
                return c == '"' ? "\"\\\"\"" : "\"" + c + "\"";
            }
            IList list = argument as IList;
            if (list != null)
            {
                StringBuilder text = new StringBuilder();
                text.Append('[');
                for (int i = 0; i < list.Count; ++i)
                {
                    if (i != 0)
                        text.Append(',');
                    text.Append(ConvertArgument(list[i]));
                }
                text.Append(']');
                return text.ToString();
            }
            return Quote(argument.ToString());
        }

        static string Quote(string text)
        {
            return "\"" + text.Replace("\\", "\\\\").Replace("\"", "\\\"").Replace("\n", "\\n") + "\"";
        }
    }
}
