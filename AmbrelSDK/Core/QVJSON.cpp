/*
 * Turns JSON text into SDK values and back. Reading feeds the nlohmann SAX parser's events to a
 * builder that keeps a stack of the open containers, so a new value lands in the innermost one,
 * and the result is handed out only once the whole text has parsed. Writing recurses over the
 * value and appends to one string; a kind without a JSON form stops it and empties the text. Calls
 * share no state.
 */
#include "AmbrelSDK/Core/QVJSON.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace
{
// Builds values straight from the parser's events: keys keep the text's order
// and the depth is limited before anything deeper is made.
class ValueBuilder : public nlohmann::json_sax<nlohmann::json>
{
public:
    explicit ValueBuilder(int maxDepth) : m_MaxDepth(maxDepth) {}

    bool null() override { return Add(QVValue()); }
    bool boolean(bool value) override { return Add(QVValue::Boolean(value)); }
    bool number_integer(number_integer_t value) override { return Add(QVValue::Integer(value)); }
    // The parser reports non-negative integers here and negative ones through number_integer.
    // Above INT64_MAX a signed integer cannot hold the value: 9223372036854775807 stays an
    // integer, 9223372036854775808 becomes a double.
    bool number_unsigned(number_unsigned_t value) override
    {
        if (value > uint64_t(INT64_MAX))
            return Add(QVValue::Double(double(value)));
        return Add(QVValue::Integer(int64_t(value)));
    }
    bool number_float(number_float_t value, const string_t&) override { return Add(QVValue::Double(value)); }
    bool string(string_t& value) override { return Add(QVValue(std::move(value))); }
    bool binary(binary_t&) override { return Fail("binary values are not JSON"); }
    bool start_object(std::size_t) override { return Open(QVValue::NewDictionary()); }
    bool key(string_t& value) override
    {
        m_Keys.back() = std::move(value);
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(QVValue::NewArray()); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override
    {
        return Fail(e.what());
    }

    QVValue result;
    std::string error;

private:
    // The false returned here makes the parser stop. The first reason is the one kept.
    bool Fail(const std::string& why)
    {
        if (error.empty())
            error = why;
        return false;
    }

    // Puts a value where the parser stands: into the innermost open container, under the last key
    // read if that is a dictionary, or into result when nothing is open, which is the root.
    bool Add(QVValue value)
    {
        if (m_Stack.empty())
        {
            result = std::move(value);
            return true;
        }
        QVValue& top = m_Stack.back();
        if (top.IsArray())
            top.ArrayValue()->Append(std::move(value));
        else
            top.DictionaryValue()->Set(m_Keys.back(), std::move(value));
        return true;
    }

    // Attaches the container to its parent before it is filled, while the stack keeps a second
    // handle for filling it, so copies of a container value must share their contents. With a
    // limit of 64 the 64th nested container opens and the 65th fails.
    bool Open(QVValue container)
    {
        if (int(m_Stack.size()) >= m_MaxDepth)
            return Fail("nested deeper than " + std::to_string(m_MaxDepth));
        if (!Add(container))
            return false;
        m_Stack.push_back(std::move(container));
        m_Keys.emplace_back();
        return true;
    }

    bool Close()
    {
        m_Stack.pop_back();
        m_Keys.pop_back();
        return true;
    }

    int m_MaxDepth;
    std::vector<QVValue> m_Stack;
    // Runs parallel to m_Stack, one slot for each open container; an array's slot stays unused.
    // Open and Close must push and pop both together.
    std::vector<std::string> m_Keys;
};

void WriteString(const std::string& text, std::string& out)
{
    out += '"';
    // Unsigned, so that the bytes of UTF-8 sequences (0x80 and up) are not taken for control
    // characters and pass through unchanged.
    for (unsigned char c : text)
    {
        switch (c)
        {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (c < 0x20)
            {
                char escape[8];
                snprintf(escape, sizeof(escape), "\\u%04x", c);
                out += escape;
            }
            else
                out += char(c);
        }
    }
    out += '"';
}

bool WriteDouble(double value, std::string& out)
{
    if (!std::isfinite(value))
        return false;
    char text[40];
    // Tries more digits until the text reads back as the same double; 17 are enough for any finite
    // one. 0.1 stops at one digit, 12.0 at two, because one digit gives 1e+01, which is 10.
    for (int precision = 1; precision <= 17; ++precision)
    {
        snprintf(text, sizeof(text), "%.*g", precision, value);
        if (strtod(text, nullptr) == value)
            break;
    }
    // The check after this searches just the text added here, since out already holds earlier
    // output. 12 becomes 12.0, while 100.0 was written as 1e+02 and needs no suffix.
    out += text;
    // A double stays a double when read back.
    if (out.find_first_of(".eEn", out.size() - strlen(text)) == std::string::npos)
        out += ".0";
    return true;
}

// The root has depth 0, and the bound keeps the recursion from running on without end. On false,
// out holds a partial text that QVJSONWrite clears.
bool Write(const QVValue& value, std::string& out, int depth)
{
    if (depth > 512)
        return false;
    switch (value.GetType())
    {
    case QVValue::kNull:
        out += "null";
        return true;
    case QVValue::kBoolean:
        out += value.BoolValue() ? "true" : "false";
        return true;
    case QVValue::kInteger:
        out += std::to_string(value.IntegerValue());
        return true;
    case QVValue::kDouble:
        return WriteDouble(value.DoubleValue(), out);
    case QVValue::kString:
        WriteString(value.StringValue(), out);
        return true;
    case QVValue::kArray:
    {
        out += '[';
        bool first = true;
        for (const QVValue& item : value.ArrayValue()->Items())
        {
            if (!first)
                out += ',';
            first = false;
            if (!Write(item, out, depth + 1))
                return false;
        }
        out += ']';
        return true;
    }
    case QVValue::kDictionary:
    {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : value.DictionaryValue()->Entries())
        {
            if (!first)
                out += ',';
            first = false;
            WriteString(key, out);
            out += ':';
            if (!Write(item, out, depth + 1))
                return false;
        }
        out += '}';
        return true;
    }
    default:
        return false; // dates and data have no JSON form
    }
}
} // namespace

bool QVJSONParse(std::string_view text, QVValue& value, std::string* error, int maxDepth)
{
    ValueBuilder builder(maxDepth);
    bool parsed = false;
    try
    {
        parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
    }
    catch (const std::exception& e)
    {
        // An exception from the parser or from building values becomes an ordinary failed parse,
        // with its text as the reason.
        builder.error = e.what();
        parsed = false;
    }
    if (!parsed)
    {
        value = QVValue();
        if (error != nullptr)
            *error = builder.error.empty() ? "not JSON" : builder.error;
        return false;
    }
    value = std::move(builder.result);
    return true;
}

bool QVJSONWrite(const QVValue& value, std::string& text)
{
    text.clear();
    if (!Write(value, text, 0))
    {
        text.clear();
        return false;
    }
    return true;
}
