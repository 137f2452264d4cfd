// Helpers of the bridge's cases: a readable form of decoded JSON, the text a
// call appends to the command channel, and the messages logged meanwhile.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using ZorvaEngine;

namespace ZorvaSelfTest
{
    public static class BridgeFixture
    {
        public const string CommandsKey = "QVCommands";

        // Doubles as d:<round-trip text>, strings quoted, tables with their keys sorted.
        public static string Show(object value)
        {
            if (value == null)
                return "null";
            if (value is double)
                return "d:" + ((double)value).ToString("R", CultureInfo.InvariantCulture);
            if (value is bool)
                return (bool)value ? "true" : "false";
            if (value is string)
                return "\"" + value + "\"";
            ArrayList list = value as ArrayList;
            if (list != null)
            {
                List<string> items = new List<string>();
                foreach (object item in list)
                    items.Add(Show(item));
                return "[" + string.Join(",", items.ToArray()) + "]";
            }
            Hashtable table = value as Hashtable;
            if (table != null)
            {
                List<string> keys = new List<string>();
                foreach (object key in table.Keys)
                    keys.Add((string)key);
                keys.Sort(string.CompareOrdinal);
                List<string> members = new List<string>();
                foreach (string key in keys)
                    members.Add(key + ":" + Show(table[key]));
                return "{" + string.Join(",", members.ToArray()) + "}";
            }
            return "?" + value.GetType().Name;
        }

        // What the action appended to an empty command channel.
        public static string Sent(Action<AmbrelBridge> action)
        {
            PlayerPrefs.SetString(CommandsKey, "");
            action(AmbrelBridge.EnsureInstance());
            string sent = PlayerPrefs.GetString(CommandsKey);
            PlayerPrefs.SetString(CommandsKey, "");
            return sent;
        }

        // Collects logged messages as "<log type>:<text>" (0 error, 3 log) until Dispose.
        public sealed class LogRecorder : IDisposable
        {
            public readonly List<string> messages = new List<string>();

            public LogRecorder()
            {
                Application.RegisterLogCallback((text, trace, type) => messages.Add(type + ":" + text));
            }

            public int Count(string fragment)
            {
                int count = 0;
                foreach (string message in messages)
                    if (message.Contains(fragment))
                        ++count;
                return count;
            }

            public void Dispose()
            {
                Application.RegisterLogCallback(null);
            }
        }

        public static void Clear(params string[] keys)
        {
            foreach (string key in keys)
                PlayerPrefs.SetString(key, "");
        }
    }
}
