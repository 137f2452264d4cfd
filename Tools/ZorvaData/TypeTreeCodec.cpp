/*
 * Converts between an object's serialized bytes and JSON, with a type tree as the guide to the
 * layout. Decoder and Encoder mirror each other: Fields walks the children of a node, Node handles
 * one value and the padding after it, and Value picks the form: number, reference, array, string
 * or nested fields. References go through the caller's ReferenceCodec. A layout rule changed on
 * one side must be changed on the other, or data no longer survives the round trip. Both keep the
 * first error met, and DecodeFields also demands that the tree uses up the data exactly.
 */
#include "Tools/ZorvaData/TypeTreeCodec.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Serialize/SerializationMetaFlags.h"

namespace
{
using nlohmann::json;

// The order is also the index into kSizes in IsStoredAsBytes; a kind added or moved here needs the
// same change there.
enum class Basic
{
    None,
    Float,
    Double,
    Int32,
    UInt32,
    Int16,
    UInt16,
    Int64,
    UInt64,
    Bool,
    UInt8,
    Int8,
    Char
};

// Matches the whole type name, and several names may share a kind: "int" and "SInt32" are both
// Int32. None is the answer for everything else and tells the callers to look at the node's
// structure instead.
Basic BasicKind(const std::string& type)
{
    static const std::pair<const char*, Basic> kinds[] = {
        {"float", Basic::Float},     {"double", Basic::Double}, {"int", Basic::Int32},      {"SInt32", Basic::Int32},
        {"unsigned int", Basic::UInt32}, {"UInt32", Basic::UInt32}, {"SInt16", Basic::Int16}, {"UInt16", Basic::UInt16},
        {"SInt64", Basic::Int64},    {"UInt64", Basic::UInt64}, {"bool", Basic::Bool},      {"UInt8", Basic::UInt8},
        {"SInt8", Basic::Int8},      {"char", Basic::Char},
    };
    for (const auto& [name, kind] : kinds)
        if (type == name)
            return kind;
    return Basic::None;
}

// Decides whether a text can be a JSON string as it stands. The lead byte gives the length and its
// first bits, and each following byte adds six: E2 82 AC gives 2, then 0x82, then 0x20AC.
bool IsValidUTF8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size())
    {
        const UInt8 lead = UInt8(text[i]);
        size_t length = 0;
        UInt32 codePoint = 0;
        if (lead < 0x80)
            length = 1, codePoint = lead;
        else if ((lead & 0xE0) == 0xC0)
            length = 2, codePoint = lead & 0x1F;
        else if ((lead & 0xF0) == 0xE0)
            length = 3, codePoint = lead & 0x0F;
        else if ((lead & 0xF8) == 0xF0)
            length = 4, codePoint = lead & 0x07;
        else
            return false;
        // A sequence cut off by the end of the text is refused before its missing bytes would be
        // read.
        if (text.size() - i < length)
            return false;
        for (size_t k = 1; k < length; ++k)
        {
            const UInt8 next = UInt8(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Indexed by sequence length: the smallest code point that needs that many bytes. C0 80
        // decodes to 0, below 0x80, so this overlong form is refused, as are surrogates and values
        // above 0x10FFFF.
        static const UInt32 kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (codePoint < kSmallest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

bool IsReference(const TypeTree& node)
{
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // "PPtr<Texture>" is a reference.
    return node.m_Type.rfind("PPtr<", 0) == 0;
}

// The array node of a "string", "vector" or other container node, if any.
const TypeTree* ArrayChild(const TypeTree& node)
{
    return node.m_Children.size() == 1 && node.m_Children.front().m_IsArray ? &node.m_Children.front() : nullptr;
}

const TypeTree& ElementOf(const TypeTree& array)
{
    return array.m_Children.back(); // children: "size", "data"
}

// Arrays of plain numbers may be carried as their stored bytes (a JSON binary
// value) between decoding and encoding: the elements are written back exactly
// as they were read. Bools are left out (any non-zero byte reads as true and
// is written back as 1), and so are elements that align or hold fields.
bool IsStoredAsBytes(const TypeTree& element, Basic kind)
{
    if (kind == Basic::None || kind == Basic::Bool || !element.m_Children.empty() ||
        (element.m_MetaFlag & kAlignBytesFlag))
        return false;
    static const size_t kSizes[] = {0, 4, 8, 4, 4, 2, 2, 8, 8, 1, 1, 1, 1}; // in the order of Basic
    // The tree's size must agree with the kind's own size, since the byte form is split into
    // elements by m_ByteSize.
    return size_t(element.m_ByteSize) == kSizes[size_t(kind)];
}

// A float array goes through as bytes only when every value is finite: the
// encoder refuses the others, which the byte form must not hide.
bool EveryNumberRoundTrips(Basic kind, const UInt8* data, size_t count)
{
    if (kind != Basic::Float)
        return true;
    for (size_t i = 0; i < count; ++i)
    {
        float value;
        // Copied out rather than read through a float pointer, because the array may start at an
        // address not aligned for float.
        memcpy(&value, data + i * sizeof(float), sizeof(float));
        if (!std::isfinite(value))
            return false;
    }
    return true;
}

class Decoder
{
public:
    Decoder(const std::vector<UInt8>& bytes, ReferenceCodec& references, bool numberArraysAsBytes)
        : m_Bytes(bytes), m_References(references), m_NumberArraysAsBytes(numberArraysAsBytes)
    {
    }

    // Reads one value, then steps to the next multiple of 4 counted from the start of the data if
    // the node asks for it: position 5 becomes 8, and 8 stays 8.
    bool Node(const TypeTree& node, json& out)
    {
        if (!Value(node, out))
            return false;
        if (node.m_MetaFlag & kAlignBytesFlag)
            m_Position = (m_Position + 3) & ~size_t(3);
        return true;
    }

    // Reads the children in tree order, which is their order in the data. On failure out keeps the
    // fields read so far.
    bool Fields(const TypeTree& parent, json& out)
    {
        out = json::object();
        for (const TypeTree& child : parent.m_Children)
            if (!Node(child, out[child.m_Name]))
                return false;
        return true;
    }

    std::string m_Error;
    size_t m_Position = 0;

private:
    // An alignment steps past the end of data cut inside its padding: from
    // there nothing is left to read.
    size_t Remaining() const { return m_Position < m_Bytes.size() ? m_Bytes.size() - m_Position : 0; }

    template<class T>
    bool Read(T& value)
    {
        // Checked before the copy, so a failed read leaves both the value and the position as they
        // were.
        if (Remaining() < sizeof(T))
            return Fail("the data ends inside a value");
        memcpy(&value, m_Bytes.data() + m_Position, sizeof(T));
        m_Position += sizeof(T);
        return true;
    }

    bool Fail(const std::string& message)
    {
        // Only the first message is kept, with the position where it arose. The false result lets
        // callers write return Fail(...).
        if (m_Error.empty())
            m_Error = message + " (at byte " + std::to_string(m_Position) + ")";
        return false;
    }

    // This method hides the enum of the same name inside the class, which is why the type is
    // written as enum Basic here and in the variables below.
    bool Basic(enum Basic kind, json& out)
    {
        switch (kind)
        {
#define ZORVA_DECODE(kindName, type) \
    case Basic::kindName: \
    { \
        type v{}; \
        if (!Read(v)) \
            return false; \
        out = v; \
        return true; \
    }
            ZORVA_DECODE(Float, float)
            ZORVA_DECODE(Double, double)
            ZORVA_DECODE(Int32, SInt32)
            ZORVA_DECODE(UInt32, UInt32)
            ZORVA_DECODE(Int16, SInt16)
            ZORVA_DECODE(UInt16, UInt16)
            ZORVA_DECODE(Int64, SInt64)
            ZORVA_DECODE(UInt64, UInt64)
            ZORVA_DECODE(UInt8, UInt8)
            ZORVA_DECODE(Int8, SInt8)
            ZORVA_DECODE(Char, SInt8)
#undef ZORVA_DECODE
        case Basic::Bool:
        {
            // Read as a byte, since a stored value other than 0 or 1 would not be a valid bool in
            // memory.
            UInt8 v = 0;
            if (!Read(v))
                return false;
            out = v != 0;
            return true;
        }
        case Basic::None:
            break;
        }
        return Fail("unknown value kind");
    }

    bool Array(const TypeTree& array, json& out)
    {
        SInt32 count;
        if (!Read(count))
            return false;
        const TypeTree& element = ElementOf(array);
        const enum Basic kind = BasicKind(element.m_Type);
        // The least number of bytes an element can take: its stored size for a plain number, and 1
        // as a low guess for anything built of parts.
        const size_t minimum = kind == Basic::None ? 1 : size_t(element.m_ByteSize);
        // Stops a damaged count before it is used to reserve memory. A count of 1000 SInt32 needs
        // 4000 bytes and fails if 100 remain. The negative test must come first, as the cast would
        // turn -1 into a huge number.
        if (count < 0 || size_t(count) * minimum > Remaining())
            return Fail("an element count does not fit the data");
        // The count check above guarantees that the bytes looked at here exist. If the byte form
        // does not apply, the elements are decoded one by one below.
        if (m_NumberArraysAsBytes && IsStoredAsBytes(element, kind) &&
            EveryNumberRoundTrips(kind, m_Bytes.data() + m_Position, size_t(count)))
        {
            const size_t size = size_t(count) * size_t(element.m_ByteSize);
            out = json::binary(json::binary_t::container_type(m_Bytes.begin() + m_Position,
                                                              m_Bytes.begin() + m_Position + size));
            m_Position += size;
            return true;
        }
        out = json::array();
        out.get_ref<json::array_t&>().reserve(size_t(count));
        for (SInt32 i = 0; i < count; ++i)
        {
            json item;
            if (!Node(element, item))
                return false;
            out.push_back(std::move(item));
        }
        return true;
    }

    bool Value(const TypeTree& node, json& out)
    {
        const enum Basic kind = BasicKind(node.m_Type);
        if (kind != Basic::None)
            return Basic(kind, out);
        // Must come before the structural cases: the two numbers of a reference go to the codec
        // instead of being shown as ordinary fields.
        if (IsReference(node))
        {
            SInt32 fileID = 0, pathID = 0;
            if (!Read(fileID) || !Read(pathID))
                return false;
            out = m_References.Decode(fileID, pathID);
            return true;
        }
        if (node.m_IsArray)
            return Array(node, out);
        if (const TypeTree* array = ArrayChild(node))
        {
            if (node.m_Type == "string")
            {
                // The characters arrive as one binary value when number arrays are kept as bytes,
                // and as an array of small integers otherwise; both are joined into the same text.
                json chars;
                if (!Array(*array, chars))
                    return false;
                std::string text;
                if (chars.is_binary())
                    text.assign(chars.get_binary().begin(), chars.get_binary().end());
                else
                    for (const json& c : chars)
                        text += char(c.get<int>());
                out = TextToJson(text);
                // The padding flag of the inner array is applied here because Array was called
                // directly, not through Node. Node then applies the string node's own flag, which
                // changes nothing if the position is already aligned.
                m_Position = array->m_MetaFlag & kAlignBytesFlag ? (m_Position + 3) & ~size_t(3) : m_Position;
                return true;
            }
            if (!Array(*array, out))
                return false;
            if (array->m_MetaFlag & kAlignBytesFlag)
                m_Position = (m_Position + 3) & ~size_t(3);
            return true;
        }
        return Fields(node, out);
    }

    const std::vector<UInt8>& m_Bytes;
    ReferenceCodec& m_References;
    bool m_NumberArraysAsBytes;
};

class Encoder
{
public:
    Encoder(std::vector<UInt8>& bytes, ReferenceCodec& references) : m_Bytes(bytes), m_References(references) {}

    bool Node(const TypeTree& node, const json& value, const std::string& path)
    {
        if (!Value(node, value, path))
            return false;
        if (node.m_MetaFlag & kAlignBytesFlag)
            Align();
        return true;
    }

    // Writes in the tree's order, whatever the order of keys in the JSON. Missing and unknown
    // fields are both errors. The path names the place in messages, as in "m_Items[2].m_Name".
    bool Fields(const TypeTree& parent, const json& value, const std::string& path)
    {
        if (!value.is_object())
            return Fail(path, "expects an object of fields");
        for (const TypeTree& child : parent.m_Children)
        {
            const std::string childPath = path.empty() ? child.m_Name : path + "." + child.m_Name;
            auto it = value.find(child.m_Name);
            if (it == value.end())
                return Fail(childPath, "is missing");
            if (!Node(child, *it, childPath))
                return false;
        }
        // A second pass over the JSON keys catches names the tree does not have, so a misspelled
        // optional-looking key is reported instead of being dropped.
        for (auto it = value.begin(); it != value.end(); ++it)
        {
            bool known = false;
            for (const TypeTree& child : parent.m_Children)
                known = known || child.m_Name == it.key();
            if (!known)
                return Fail(path.empty() ? it.key() : path + "." + it.key(), "is not a field of this class");
        }
        return true;
    }

    std::string m_Error;

private:
    template<class T>
    void Write(T value)
    {
        const UInt8* bytes = reinterpret_cast<const UInt8*>(&value);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + sizeof(T));
    }
    // Pads with zeros to a multiple of 4 of the whole output. This matches the decoder only
    // because the output starts empty, which EncodeFields ensures.
    void Align()
    {
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
    }
    bool Fail(const std::string& path, const std::string& message)
    {
        if (m_Error.empty())
            m_Error = "field '" + path + "' " + message;
        return false;
    }

    bool Basic(enum Basic kind, const json& value, const std::string& path)
    {
        // Handled before the number test below, which would refuse true and false.
        if (kind == Basic::Bool)
        {
            // 0 and 1 stand for false and true; any other number is a mistake, not a bool.
            const bool isBit = value.is_number_integer() && (value == 0 || value == 1);
            if (!value.is_boolean() && !isBit)
                return Fail(path, "expects a bool (true, false, 0 or 1), not " + value.dump());
            Write<UInt8>(value.is_boolean() ? UInt8(value.get<bool>()) : value.get<UInt8>());
            return true;
        }
        if (!value.is_number())
            return Fail(path, "expects a number, not " + value.dump());
        switch (kind)
        {
        case Basic::Float:
            // Compared as a double, before narrowing: 1e39 is above the largest float, about
            // 3.4e38, and would no longer be a finite value once converted.
            if (std::fabs(value.get<double>()) > std::numeric_limits<float>::max())
                return OutOfRange(path, value, "float");
            Write(value.get<float>());
            return true;
        case Basic::Double: Write(value.get<double>()); return true;
        case Basic::Int32: return Integer<SInt32>(value, path, "SInt32");
        case Basic::UInt32: return Integer<UInt32>(value, path, "UInt32");
        case Basic::Int16: return Integer<SInt16>(value, path, "SInt16");
        case Basic::UInt16: return Integer<UInt16>(value, path, "UInt16");
        case Basic::Int64: return Integer<SInt64>(value, path, "SInt64");
        case Basic::UInt64: return Integer<UInt64>(value, path, "UInt64");
        case Basic::UInt8: return Integer<UInt8>(value, path, "UInt8");
        case Basic::Int8:
        case Basic::Char: return Integer<SInt8>(value, path, "SInt8");
        default: return Fail(path, "has an unknown value kind");
        }
    }

    bool OutOfRange(const std::string& path, const json& value, const char* type)
    {
        return Fail(path, "value " + value.dump() + " does not fit its type " + type);
    }

    // Whole numbers within T's range only: the JSON library would wrap or truncate the rest.
    template<class T>
    bool Integer(const json& value, const std::string& path, const char* type)
    {
        typedef std::numeric_limits<T> Limits;
        bool fits = false;
        // The library keeps unsigned and signed integers apart, so each is compared in its own
        // 64-bit type. For a UInt8 field, 300 fails against 255 here, and -1 fails the sign test
        // in the next branch.
        if (value.is_number_unsigned())
            fits = value.get<UInt64>() <= UInt64(Limits::max());
        else if (value.is_number_integer())
        {
            const SInt64 v = value.get<SInt64>();
            fits = Limits::is_signed ? v >= SInt64(Limits::min()) && v <= SInt64(Limits::max()) : v >= 0 && UInt64(v) <= UInt64(Limits::max());
        }
        else
        {
            // A float form of a whole number (3.0) is that number; 2^63 and above do not fit any field.
            const double v = value.get<double>();
            // The upper bound is exclusive because a double cannot hold the largest 64-bit values:
            // for SInt64 the maximum rounds to 2^63, adding 1.0 leaves it there, and 2^63 itself
            // is refused. For UInt8 the bound is 256. A value such as 3.5 fails the floor test.
            fits = std::floor(v) == v && v >= double(Limits::min()) && v < double(Limits::max()) + 1.0;
            if (fits)
            {
                Write(T(v));
                return true;
            }
        }
        if (!fits)
            return OutOfRange(path, value, type);
        if (value.is_number_unsigned())
            Write(T(value.get<UInt64>()));
        else
            Write(T(value.get<SInt64>()));
        return true;
    }

    bool Array(const TypeTree& array, const json& value, const std::string& path)
    {
        const TypeTree& element = ElementOf(array);
        if (value.is_binary())
        {
            const json::binary_t& stored = value.get_binary();
            // The kind is tested first, which also rules out an element size of zero before the
            // remainder is taken. The length must be a whole number of elements: 12 bytes of
            // SInt32 give a count of 3.
            if (!IsStoredAsBytes(element, BasicKind(element.m_Type)) || stored.size() % size_t(element.m_ByteSize) != 0)
                return Fail(path, "expects an array");
            Write<SInt32>(static_cast<SInt32>(stored.size() / size_t(element.m_ByteSize)));
            m_Bytes.insert(m_Bytes.end(), stored.begin(), stored.end());
            return true;
        }
        if (!value.is_array())
            return Fail(path, "expects an array");
        Write<SInt32>(static_cast<SInt32>(value.size()));
        for (size_t i = 0; i < value.size(); ++i)
            if (!Node(element, value[i], path + "[" + std::to_string(i) + "]"))
                return false;
        return true;
    }

    // Takes the cases in the same order as the decoder's Value, so that a node is read and written
    // in the same form.
    bool Value(const TypeTree& node, const json& value, const std::string& path)
    {
        const enum Basic kind = BasicKind(node.m_Type);
        if (kind != Basic::None)
            return Basic(kind, value, path);
        if (IsReference(node))
        {
            SInt32 fileID = 0, pathID = 0;
            std::string error;
            if (!m_References.Encode(value, fileID, pathID, error))
                return Fail(path, error);
            Write(fileID);
            Write(pathID);
            return true;
        }
        if (node.m_IsArray)
            return Array(node, value, path);
        if (const TypeTree* array = ArrayChild(node))
        {
            if (node.m_Type == "string")
            {
                std::string text;
                if (!JsonToText(value, text))
                    return Fail(path, "expects a string or {\"bytes\": \"<hex>\"}");
                // The count is in bytes, not characters: a text holding only the three-byte E2 82
                // AC is written with a count of 3.
                Write<SInt32>(static_cast<SInt32>(text.size()));
                m_Bytes.insert(m_Bytes.end(), text.begin(), text.end());
            }
            else if (!Array(*array, value, path))
                return false;
            // Serves strings and other containers alike, since neither branch above goes through
            // Node for the inner array.
            if (array->m_MetaFlag & kAlignBytesFlag)
                Align();
            return true;
        }
        return Fields(node, value, path);
    }

    std::vector<UInt8>& m_Bytes;
    ReferenceCodec& m_References;
};
} // namespace

// Valid UTF-8 becomes a plain JSON string; other bytes become an object with lower-case hex, so
// they survive exactly. The two bytes FF 41 give {"bytes": "ff41"}. JsonToText reverses both
// forms.
nlohmann::json TextToJson(const std::string& text)
{
    if (IsValidUTF8(text))
        return text;
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (char c : text)
    {
        // The cast to UInt8 matters: where char is signed, a byte above 7F would be negative and
        // index outside the table.
        hex += kDigits[UInt8(c) >> 4];
        hex += kDigits[UInt8(c) & 15];
    }
    return json{{"bytes", hex}};
}

bool JsonToText(const nlohmann::json& value, std::string& text)
{
    if (value.is_string())
    {
        text = value.get<std::string>();
        return true;
    }
    // The object must hold "bytes" and nothing else, so a stray key is refused rather than
    // ignored.
    if (!value.is_object() || value.size() != 1 || !value.contains("bytes") || !value["bytes"].is_string())
        return false;
    const std::string hex = value["bytes"].get<std::string>();
    if (hex.size() % 2 != 0)
        return false;
    text.clear();
    for (size_t i = 0; i < hex.size(); i += 2)
    {
        int digits[2];
        for (int k = 0; k < 2; ++k)
        {
            // Two digits make one byte, the high one first: "4a" gives 4 * 16 + 10 = 74. Digits of
            // either case are accepted. A bad digit ends the conversion with the text partly
            // filled.
            const char c = hex[i + k];
            digits[k] = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digits[k] < 0)
                return false;
        }
        text += char(digits[0] * 16 + digits[1]);
    }
    return true;
}

bool DecodeFields(const TypeTree& root, const std::vector<UInt8>& bytes, ReferenceCodec& references,
                  nlohmann::json& fields, std::string& error, bool numberArraysAsBytes)
{
    // The root's children are read directly, so the root's own type name and padding flag play no
    // part.
    Decoder decoder(bytes, references, numberArraysAsBytes);
    if (!decoder.Fields(root, fields))
    {
        error = decoder.m_Error;
        return false;
    }
    // Catches a tree that does not fit the data in either direction. Bytes left over mean fields
    // were missed, and a position past the end means the final padding was cut off, such as 8 of 6
    // bytes.
    if (decoder.m_Position != bytes.size())
    {
        error = "the type tree reads " + std::to_string(decoder.m_Position) + " of " + std::to_string(bytes.size()) +
                " bytes";
        return false;
    }
    return true;
}

bool EncodeFields(const TypeTree& root, const nlohmann::json& fields, ReferenceCodec& references,
                  std::vector<UInt8>& bytes, std::string& error)
{
    // The output is replaced, not appended to, and after a failure it holds the part written up to
    // the error.
    bytes.clear();
    Encoder encoder(bytes, references);
    if (!encoder.Fields(root, fields, ""))
    {
        error = encoder.m_Error;
        return false;
    }
    return true;
}
