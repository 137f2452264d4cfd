// The bridge's own JSON reader and writer for the texts that cross the command
// channel. The reader is deliberately lenient (commas optional and repeatable,
// keywords matched as prefixes) and never reads past the end of the text.
// Values: objects are Hashtables, arrays ArrayLists, every number a boxed
// double, true and false boxed bools, null is null.
using System;
using System.Collections;
using System.Globalization;
using System.Text;

public static class AmbrelBridgeJson
{
    const int TokenNone = 0;
    const int TokenCurlyOpen = 1;
    const int TokenCurlyClose = 2;
    const int TokenSquaredOpen = 3;
    const int TokenSquaredClose = 4;
    const int TokenColon = 5;
    const int TokenComma = 6;
    const int TokenString = 7;
    const int TokenNumber = 8;
    const int TokenTrue = 9;
    const int TokenFalse = 10;
    const int TokenNull = 11;

    const int BuilderCapacity = 2000;

    // The value parsed from the start of the text; text after it is ignored.
    // A malformed container or string gives null, a malformed number 0.
    public static object Decode(string text)
    {
        bool success;
        return Decode(text, out success);
    }

    // The same, telling whether the reader met no error on its way.
    public static object Decode(string text, out bool success)
    {
        success = true;
        if (text == null)
            return null;
        int index = 0;
        return ParseValue(text, ref index, ref success);
    }

    // The JSON text of the value, or null when some part of it cannot be written.
    public static string Encode(object value)
    {
        StringBuilder builder = new StringBuilder(BuilderCapacity);
        return WriteValue(value, builder) ? builder.ToString() : null;
    }

    static object ParseValue(string text, ref int index, ref bool success)
    {
        switch (LookAhead(text, index))
        {
        case TokenString:
            return ParseString(text, ref index, ref success);
        case TokenNumber:
            return ParseNumber(text, ref index, ref success);
        case TokenCurlyOpen:
            return ParseObject(text, ref index, ref success);
        case TokenSquaredOpen:
            return ParseArray(text, ref index, ref success);
        case TokenTrue:
            NextToken(text, ref index);
            return true;
        case TokenFalse:
            NextToken(text, ref index);
            return false;
        case TokenNull:
            NextToken(text, ref index);
            return null;
        default:
            success = false;
            return null;
        }
    }

    static Hashtable ParseObject(string text, ref int index, ref bool success)
    {
        Hashtable table = new Hashtable();
        NextToken(text, ref index);
        while (true)
        {
            int token = LookAhead(text, index);
            if (token == TokenNone)
            {
                success = false;
                return null;
            }
            if (token == TokenComma)
            {
                NextToken(text, ref index);
                continue;
            }
            if (token == TokenCurlyClose)
            {
                NextToken(text, ref index);
                return table;
            }
            string name = ParseString(text, ref index, ref success);
            if (!success)
                return null;
            if (NextToken(text, ref index) != TokenColon)
            {
                success = false;
                return null;
            }
            object value = ParseValue(text, ref index, ref success);
            if (!success)
                return null;
            table[name] = value;
        }
    }

    static ArrayList ParseArray(string text, ref int index, ref bool success)
    {
        ArrayList list = new ArrayList();
        NextToken(text, ref index);
        while (true)
        {
            int token = LookAhead(text, index);
            if (token == TokenNone)
            {
                success = false;
                return null;
            }
            if (token == TokenComma)
            {
                NextToken(text, ref index);
                continue;
            }
            if (token == TokenSquaredClose)
            {
                NextToken(text, ref index);
                return list;
            }
            object value = ParseValue(text, ref index, ref success);
            if (!success)
                return null;
            list.Add(value);
        }
    }

    // The first character after whitespace is taken as the opening quote,
    // whatever it is. A "\u" pair of surrogates stays a pair, so it forms one
    // character of the string; a lone surrogate stays as its code unit.
    static string ParseString(string text, ref int index, ref bool success)
    {
        StringBuilder builder = new StringBuilder(BuilderCapacity);
        SkipWhitespace(text, ref index);
        if (index < text.Length)
            ++index;
        bool complete = false;
        while (!complete && index < text.Length)
        {
            char c = text[index++];
            if (c == '"')
            {
                complete = true;
            }
            else if (c == '\\')
            {
                if (index >= text.Length)
                    break;
                c = text[index++];
                if (c == '"' || c == '\\' || c == '/')
                {
                    builder.Append(c);
                }
                else if (c == 'b')
                {
                    builder.Append('\b');
                }
                else if (c == 'f')
                {
                    builder.Append('\f');
                }
                else if (c == 'n')
                {
                    builder.Append('\n');
                }
                else if (c == 'r')
                {
                    builder.Append('\r');
                }
                else if (c == 't')
                {
                    builder.Append('\t');
                }
                else if (c == 'u')
                {
                    if (text.Length - index < 4)
                        break;
                    uint code;
                    if (!uint.TryParse(text.Substring(index, 4), NumberStyles.HexNumber, CultureInfo.InvariantCulture,
                                       out code))
                    {
                        success = false;
                        return "";
                    }
                    builder.Append((char)code);
                    index += 4;
                }
                // Any other escaped character is dropped with its backslash.
            }
            else
            {
                builder.Append(c);
            }
        }
        if (!complete)
        {
            success = false;
            return null;
        }
        return builder.ToString();
    }

    static object ParseNumber(string text, ref int index, ref bool success)
    {
        SkipWhitespace(text, ref index);
        int start = index;
        while (index < text.Length && IsNumberCharacter(text[index]))
            ++index;
        double number;
        success = double.TryParse(text.Substring(start, index - start), NumberStyles.Any, CultureInfo.InvariantCulture,
                                  out number);
        return number;
    }

    static bool IsNumberCharacter(char c)
    {
        return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
    }

    static void SkipWhitespace(string text, ref int index)
    {
        while (index < text.Length)
        {
            char c = text[index];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++index;
        }
    }

    static int LookAhead(string text, int index)
    {
        return NextToken(text, ref index);
    }

    static int NextToken(string text, ref int index)
    {
        SkipWhitespace(text, ref index);
        if (index == text.Length)
            return TokenNone;
        char c = text[index++];
        switch (c)
        {
        case '{':
            return TokenCurlyOpen;
        case '}':
            return TokenCurlyClose;
        case '[':
            return TokenSquaredOpen;
        case ']':
            return TokenSquaredClose;
        case ',':
            return TokenComma;
        case '"':
            return TokenString;
        case ':':
            return TokenColon;
        }
        if (c == '-' || (c >= '0' && c <= '9'))
            return TokenNumber;
        --index;
        int left = text.Length - index;
        if (left >= 5 && string.CompareOrdinal(text, index, "false", 0, 5) == 0)
        {
            index += 5;
            return TokenFalse;
        }
        if (left >= 4 && string.CompareOrdinal(text, index, "true", 0, 4) == 0)
        {
            index += 4;
            return TokenTrue;
        }
        if (left >= 4 && string.CompareOrdinal(text, index, "null", 0, 4) == 0)
        {
            index += 4;
            return TokenNull;
        }
        return TokenNone;
    }

    static bool WriteValue(object value, StringBuilder builder)
    {
        string text = value as string;
        if (text != null)
        {
            WriteString(text, builder);
            return true;
        }
        IDictionary table = value as IDictionary;
        if (table != null)
            return WriteObject(table, builder);
        IList list = value as IList;
        if (list != null)
            return WriteArray(list, builder);
        if (value == null)
        {
            builder.Append("null");
            return true;
        }
        double number;
        if (TryNumber(value, out number))
        {
            builder.Append(AmbrelBridgeText.Of(number));
            return true;
        }
        if (value is bool)
        {
            builder.Append((bool)value ? "true" : "false");
            return true;
        }
        return false;
    }

    static bool WriteObject(IDictionary table, StringBuilder builder)
    {
        builder.Append('{');
        bool first = true;
        foreach (DictionaryEntry entry in table)
        {
            if (!first)
                builder.Append(", ");
            first = false;
            WriteString(entry.Key.ToString(), builder);
            builder.Append(':');
            if (!WriteValue(entry.Value, builder))
                return false;
        }
        builder.Append('}');
        return true;
    }

    static bool WriteArray(IList list, StringBuilder builder)
    {
        builder.Append('[');
        for (int i = 0; i < list.Count; ++i)
        {
            if (i > 0)
                builder.Append(", ");
            if (!WriteValue(list[i], builder))
                return false;
        }
        builder.Append(']');
        return true;
    }

    // Numbers of the class library convert exactly; anything else counts as a
    // number when its text reads as one. Both in the invariant culture, so the
    // text does not depend on the player's locale.
    static bool TryNumber(object value, out double number)
    {
        IConvertible convertible = value as IConvertible;
        if (convertible != null && !(value is Enum))
        {
            switch (convertible.GetTypeCode())
            {
            case TypeCode.SByte:
            case TypeCode.Byte:
            case TypeCode.Int16:
            case TypeCode.UInt16:
            case TypeCode.Int32:
            case TypeCode.UInt32:
            case TypeCode.Int64:
            case TypeCode.UInt64:
            case TypeCode.Single:
            case TypeCode.Double:
            case TypeCode.Decimal:
                number = convertible.ToDouble(CultureInfo.InvariantCulture);
                return true;
            }
        }
        IFormattable formattable = value as IFormattable;
        string text = formattable != null ? formattable.ToString(null, CultureInfo.InvariantCulture) : value.ToString();
        return double.TryParse(text, NumberStyles.Float | NumberStyles.AllowThousands, CultureInfo.InvariantCulture,
                               out number);
    }

    static void WriteString(string text, StringBuilder builder)
    {
        builder.Append('"');
        foreach (char c in text)
        {
            switch (c)
            {
            case '"':
                builder.Append("\\\"");
                break;
            case '\\':
                builder.Append("\\\\");
                break;
            case '\b':
                builder.Append("\\b");
                break;
            case '\f':
                builder.Append("\\f");
                break;
            case '\n':
                builder.Append("\\n");
                break;
            case '\r':
                builder.Append("\\r");
                break;
            case '\t':
                builder.Append("\\t");
                break;
            default:
                if (c >= 32 && c <= 126)
                {
                    builder.Append(c);
                }
                else
                {
                    builder.Append("\\u");
                    builder.Append(((int)c).ToString("x4", CultureInfo.InvariantCulture));
                }
                break;
            }
        }
        builder.Append('"');
    }
}
