using System;
using System.Diagnostics;
using System.Reflection;
using System.Text;

namespace ZorvaEngine
{
    // The text of stack traces and exceptions as the engine logs them: one
    // frame a line, "Namespace.Class:Method(ParameterTypes) (at file:line)",
    // file paths relative to the project folder.
    public class StackTraceUtility
    {
        const string LocationMarker = " (at ";
        const string LineSeparator = "\n";
        const string MessageSeparator = ": ";
        const string RethrowMarker = "Rethrow as ";
        const string FileMarker = "  in ";
        const string SkipPrefix = "in ";
        const string EndPrefix = "ZorvaEngine.SetupCoroutine";
        const string EngineInternalPrefix = "ZorvaEngine.StackTraceUtility";
        // The GUI framing that calls a behaviour's OnGUI: where that call's trace ends.
        const string GUIFramingPrefix = "ZorvaEngine.GUIUtility.RunGUI";
        static readonly string[] DroppedMarkers = { "(wrapper managed-to-native)", "(wrapper runtime-invoke)",
                                                    "(wrapper delegate-invoke)" };
        static readonly string[] SystemPrefixes = { "System.", "Mono.", "ZorvaScript.Lang.", "Boo.Lang.",
                                                    "at System.", "at Mono." };

        static string projectFolder;

        static StackTraceUtility()
        {
            projectFolder = "";
        }

        internal static void SetProjectFolder(string folder)
        {
            projectFolder = folder;
        }

        public static string ExtractStackTrace()
        {
            return ExtractFormattedStackTrace(new StackTrace(1, true));
        }

        static bool IsSystemStacktraceType(object name)
        {
            string line = (string)name;
            foreach (string prefix in SystemPrefixes)
                if (line.StartsWith(prefix))
                    return true;
            return false;
        }

        public static string ExtractStringFromException(object exception)
        {
            string message, stackTrace;
            ExtractStringFromExceptionInternal(exception, out message, out stackTrace);
            return message + LineSeparator + stackTrace;
        }

        internal static void ExtractStringFromExceptionInternal(object exceptionObject, out string message,
                                                                out string stackTrace)
        {
            if (exceptionObject == null)
                throw new ArgumentException("ExtractStringFromException called with a null exception");
            Exception exception = exceptionObject as Exception;
            if (exception == null)
                throw new ArgumentException("ExtractStringFromException called with an object that is not an Exception");

            StringBuilder builder =
                new StringBuilder(exception.StackTrace == null ? 512 : exception.StackTrace.Length * 2);
            message = "";
            string trace = "";
            while (exception != null)
            {
                string own = WithoutGUIFraming(exception.StackTrace ?? "");
                trace = trace.Length == 0 ? own : own + LineSeparator + trace;
                string line = exception.GetType().Name;
                string text = exception.Message ?? "";
                if (text.Trim().Length != 0)
                    line += MessageSeparator + text;
                message = line;
                if (exception.InnerException != null)
                    trace = RethrowMarker + line + LineSeparator + trace;
                exception = exception.InnerException;
            }
            builder.Append(trace);
            builder.Append(LineSeparator);
            builder.Append(ExtractFormattedStackTrace(new StackTrace(1, true)));
            stackTrace = builder.ToString();
        }

        internal static string PostprocessStacktrace(string trace, bool stripEngineInternalInformation)
        {
            if (trace == null)
                return "";
            string[] lines = trace.Split('\n');
            for (int i = 0; i < lines.Length; i++)
                lines[i] = lines[i].Trim();

            StringBuilder builder = new StringBuilder(trace.Length);
            for (int i = 0; i < lines.Length; i++)
            {
                string line = lines[i];
                if (line.Length == 0 || line.StartsWith(SkipPrefix) || HasDroppedMarker(line))
                    continue;
                if (stripEngineInternalInformation)
                {
                    if (line.StartsWith(EndPrefix) || line.StartsWith("at " + EndPrefix) ||
                        line.StartsWith(GUIFramingPrefix) || line.StartsWith("at " + GUIFramingPrefix))
                        break;
                    if (IsSystemStacktraceType(line))
                    {
                        bool nextIsSystem = i + 1 < lines.Length && IsSystemStacktraceType(lines[i + 1]);
                        if (nextIsSystem)
                            continue;
                        int cut = line.IndexOf(LocationMarker);
                        if (cut != -1)
                            line = line.Substring(0, cut);
                    }
                    if (line.StartsWith(EngineInternalPrefix) || line.StartsWith("at " + EngineInternalPrefix))
                        continue;
                }
                builder.Append(CleanLine(line));
                builder.Append(LineSeparator);
            }
            return builder.ToString();
        }

        // A trace of a behaviour's OnGUI call ends at the frame of the GUI framing that called it (where
        // the framing reports its own failures too).
        static bool IsGUIFraming(MethodBase method)
        {
            return method != null && (method.Name == "RunGUI" || method.Name == "Internal_LogFramingFailure") &&
                   method.DeclaringType == typeof(GUIUtility);
        }

        static string WithoutGUIFraming(string trace)
        {
            int at = trace.IndexOf(GUIFramingPrefix + " (", StringComparison.Ordinal);
            if (at < 0)
                return trace;
            int lineStart = trace.LastIndexOf('\n', at) + 1;
            return trace.Substring(0, lineStart).TrimEnd('\n');
        }

        static bool HasDroppedMarker(string line)
        {
            foreach (string marker in DroppedMarkers)
                if (line.IndexOf(marker) != -1)
                    return true;
            return false;
        }

        static string CleanLine(string line)
        {
            if (line.StartsWith("at "))
                line = line.Substring(3);
            int open = line.IndexOf("[0x");
            int close = open == -1 ? -1 : line.IndexOf("]", open);
            if (open != -1 && close != -1)
                line = line.Remove(open, close - open + 1);
            line = line.Replace("(wrapper remoting-invoke-with-check) ", "");
            if (projectFolder.Length != 0)
                line = line.Replace(projectFolder, "");
            line = line.Replace('\\', '/');
            int file = line.LastIndexOf(FileMarker);
            if (file != -1)
            {
                // "<module id>:0" stands where the runtime has no file information: no location then.
                if (line.Length > file + FileMarker.Length && line[file + FileMarker.Length] == '<')
                    line = line.Substring(0, file);
                else
                    line = line.Remove(file, FileMarker.Length).Insert(file, LocationMarker) + ")";
            }
            return line;
        }

        internal static string ExtractFormattedStackTrace(StackTrace trace)
        {
            StringBuilder builder = new StringBuilder(255);
            for (int i = 0; i < trace.FrameCount; i++)
            {
                StackFrame frame = trace.GetFrame(i);
                MethodBase method = frame.GetMethod();
                if (method == null)
                    continue;
                Type type = method.DeclaringType;
                if (type == null)
                    continue;
                // A behaviour's OnGUI call: the trace ends at the delegate call from the GUI framing.
                if (IsGUIFraming(method) ||
                    (i + 1 < trace.FrameCount && typeof(Delegate).IsAssignableFrom(type) &&
                     IsGUIFraming(trace.GetFrame(i + 1).GetMethod())))
                    break;
                string nameSpace = type.Namespace;
                if (!string.IsNullOrEmpty(nameSpace))
                {
                    builder.Append(nameSpace);
                    builder.Append(".");
                }
                builder.Append(type.Name);
                builder.Append(":");
                builder.Append(method.Name);
                builder.Append("(");
                ParameterInfo[] parameters = method.GetParameters();
                for (int p = 0; p < parameters.Length; p++)
                {
                    if (p != 0)
                        builder.Append(", ");
                    builder.Append(parameters[p].ParameterType.Name);
                }
                builder.Append(")");
                string file = frame.GetFileName();
                // The engine's log helpers give no location of their own.
                if (file != null && !(type.Name == "Debug" && type.Namespace == "ZorvaEngine"))
                {
                    if (projectFolder.Length != 0 && file.StartsWith(projectFolder))
                        file = file.Substring(projectFolder.Length);
                    builder.Append(LocationMarker);
                    builder.Append(file);
                    builder.Append(":");
                    builder.Append(frame.GetFileLineNumber().ToString());
                    builder.Append(")");
                }
                builder.Append(LineSeparator);
            }
            return builder.ToString();
        }
    }
}
