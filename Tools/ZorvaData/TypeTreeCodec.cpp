#include "Tools/ZorvaData/TypeTreeCodec.h"

#include <cstring>

#include "Runtime/Serialize/SerializationMetaFlags.h"

namespace
{
using nlohmann::json;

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

bool IsReference(const TypeTree& node)
{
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

class Decoder
{
public:
    Decoder(const std::vector<UInt8>& bytes, ReferenceCodec& references) : m_Bytes(bytes), m_References(references) {}

    bool Node(const TypeTree& node, json& out)
    {
        if (!Value(node, out))
            return false;
        if (node.m_MetaFlag & kAlignBytesFlag)
            m_Position = (m_Position + 3) & ~size_t(3);
        return true;
    }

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
    template<class T>
    bool Read(T& value)
    {
        if (m_Bytes.size() - m_Position < sizeof(T))
            return Fail("the data ends inside a value");
        memcpy(&value, m_Bytes.data() + m_Position, sizeof(T));
        m_Position += sizeof(T);
        return true;
    }

    bool Fail(const std::string& message)
    {
        if (m_Error.empty())
            m_Error = message + " (at byte " + std::to_string(m_Position) + ")";
        return false;
    }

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
        const size_t minimum = kind == Basic::None ? 1 : size_t(element.m_ByteSize);
        if (count < 0 || size_t(count) * minimum > m_Bytes.size() - m_Position)
            return Fail("an element count does not fit the data");
        out = json::array();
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
                json chars;
                if (!Array(*array, chars))
                    return false;
                std::string text;
                for (const json& c : chars)
                    text += char(c.get<int>());
                out = text;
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
        if (kind == Basic::Bool)
        {
            if (!value.is_boolean() && !value.is_number_integer())
                return Fail(path, "expects a bool");
            Write<UInt8>(value.is_boolean() ? UInt8(value.get<bool>()) : UInt8(value.get<int>() != 0));
            return true;
        }
        if (!value.is_number())
            return Fail(path, "expects a number");
        switch (kind)
        {
        case Basic::Float: Write(value.get<float>()); break;
        case Basic::Double: Write(value.get<double>()); break;
        case Basic::Int32: Write(value.get<SInt32>()); break;
        case Basic::UInt32: Write(value.get<UInt32>()); break;
        case Basic::Int16: Write(value.get<SInt16>()); break;
        case Basic::UInt16: Write(value.get<UInt16>()); break;
        case Basic::Int64: Write(value.get<SInt64>()); break;
        case Basic::UInt64: Write(value.get<UInt64>()); break;
        case Basic::UInt8: Write(value.get<UInt8>()); break;
        case Basic::Int8:
        case Basic::Char: Write(value.get<SInt8>()); break;
        default: return Fail(path, "has an unknown value kind");
        }
        return true;
    }

    bool Array(const TypeTree& array, const json& value, const std::string& path)
    {
        if (!value.is_array())
            return Fail(path, "expects an array");
        Write<SInt32>(static_cast<SInt32>(value.size()));
        const TypeTree& element = ElementOf(array);
        for (size_t i = 0; i < value.size(); ++i)
            if (!Node(element, value[i], path + "[" + std::to_string(i) + "]"))
                return false;
        return true;
    }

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
                if (!value.is_string())
                    return Fail(path, "expects a string");
                const std::string text = value.get<std::string>();
                Write<SInt32>(static_cast<SInt32>(text.size()));
                m_Bytes.insert(m_Bytes.end(), text.begin(), text.end());
            }
            else if (!Array(*array, value, path))
                return false;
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

bool DecodeFields(const TypeTree& root, const std::vector<UInt8>& bytes, ReferenceCodec& references,
                  nlohmann::json& fields, std::string& error)
{
    Decoder decoder(bytes, references);
    if (!decoder.Fields(root, fields))
    {
        error = decoder.m_Error;
        return false;
    }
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
    bytes.clear();
    Encoder encoder(bytes, references);
    if (!encoder.Fields(root, fields, ""))
    {
        error = encoder.m_Error;
        return false;
    }
    return true;
}
