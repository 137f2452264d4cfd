using System;
using System.Collections;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;

namespace ZorvaEngine
{
    // A web download or post. The object holds one reference on the engine's
    // download; Dispose cancels it, collection only lets go of it.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class WWW : IDisposable
    {
#pragma warning disable 649
        internal IntPtr m_Ptr;
#pragma warning restore 649

        const string NotDoneMessage = "WWW is not ready downloading yet";
        const string ContentTypeKey = "CONTENT-TYPE";

        public WWW(string url) : this(url, null, null)
        {
        }

        public WWW(string url, byte[] postData, Hashtable headers)
        {
            string[] flattened = null;
            if (headers != null)
            {
                flattened = new string[headers.Count * 2];
                int i = 0;
                foreach (object entry in headers)
                {
                    DictionaryEntry pair = (DictionaryEntry)entry;
                    flattened[i++] = pair.Key.ToString();
                    flattened[i++] = pair.Value != null ? pair.Value.ToString() : null;
                }
            }
            InitWWW(url, postData, flattened);
        }

        ~WWW()
        {
            DestroyWWW(false);
        }

        public void Dispose()
        {
            DestroyWWW(true);
        }

        public Dictionary<string, string> responseHeaders
        {
            get
            {
                if (!isDone)
                    throw new ZorvaException(NotDoneMessage);
                return ParseHTTPHeaderString(responseHeadersString);
            }
        }

        public string text
        {
            get
            {
                if (!isDone)
                    throw new ZorvaException(NotDoneMessage);
                string contentType;
                responseHeaders.TryGetValue(ContentTypeKey, out contentType);
                return EncodingForContentType(contentType).GetString(bytes);
            }
        }

        // One entry per line that has a colon: the name before it in upper
        // case, the value after it and the one blank that follows it.
        static Dictionary<string, string> ParseHTTPHeaderString(string input)
        {
            if (input == null)
                throw new ArgumentException("The header text is null");
            Dictionary<string, string> result = new Dictionary<string, string>();
            StringReader reader = new StringReader(input);
            string line;
            while ((line = reader.ReadLine()) != null)
            {
                int colon = line.IndexOf(':');
                if (colon == -1)
                    continue;
                string key = line.Substring(0, colon).ToUpper();
                int valueStart = colon + 1;
                if (valueStart < line.Length && line[valueStart] == ' ')
                    ++valueStart;
                result[key] = line.Substring(valueStart);
            }
            return result;
        }

        // The encoding named by the content type's charset parameter; UTF-8
        // when there is none or the class library does not know it.
        static Encoding EncodingForContentType(string contentType)
        {
            if (contentType != null)
                foreach (string parameter in contentType.Split(';'))
                {
                    int equals = parameter.IndexOf('=');
                    if (equals == -1 ||
                        string.Compare(parameter.Substring(0, equals).Trim(), "charset",
                                       StringComparison.OrdinalIgnoreCase) != 0)
                        continue;
                    string name = parameter.Substring(equals + 1).Trim().Trim('"', '\'');
                    try
                    {
                        return Encoding.GetEncoding(name);
                    }
                    catch (ArgumentException)
                    {
                        break;
                    }
                    catch (NotSupportedException)
                    {
                        break;
                    }
                }
            return Encoding.UTF8;
        }
    }
}
