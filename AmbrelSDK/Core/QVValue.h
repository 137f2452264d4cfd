#pragma once
// The SDK's values: null, booleans, integers and doubles (three kinds of
// number kept apart), strings, dates, data, and shared mutable arrays and
// dictionaries. Scalars are copied by value; an array or dictionary value
// refers to its container, so every copy of the value sees the same
// changes (DeepCopy makes an independent one). Dictionaries have string keys
// and enumerate in insertion order; setting an existing key keeps its place.
//
// Conversions follow the platform's number and string objects: IntValue of a
// double truncates; IntValue and DoubleValue of a string read its leading
// number (0 when there is none); BoolValue of a string is true when it begins,
// after spaces and an optional sign and zeros, with Y, y, T, t or a digit 1 to 9.
// Not thread-safe: share a container between threads only as a DeepCopy.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QVArray;
class QVDictionary;

class QVValue
{
public:
    enum Type
    {
        kNull,
        kBoolean,
        kInteger,
        kDouble,
        kString,
        kDate, // seconds since 1970-01-01 UTC
        kData,
        kArray,
        kDictionary,
    };

    QVValue() = default;
    QVValue(std::nullptr_t) {}
    QVValue(const char* text); // null for a null pointer
    QVValue(std::string text);

    static QVValue Boolean(bool value);
    static QVValue Integer(int64_t value);
    static QVValue Double(double value);
    static QVValue String(std::string value);
    static QVValue Date(double secondsSince1970);
    static QVValue Data(std::vector<uint8_t> bytes);
    static QVValue Array(std::shared_ptr<QVArray> array);
    static QVValue Dictionary(std::shared_ptr<QVDictionary> dictionary);
    static QVValue NewArray();
    static QVValue NewDictionary();

    Type GetType() const { return m_Type; }
    bool IsNull() const { return m_Type == kNull; }
    bool IsNumber() const { return m_Type == kBoolean || m_Type == kInteger || m_Type == kDouble; }
    bool IsString() const { return m_Type == kString; }
    bool IsArray() const { return m_Type == kArray; }
    bool IsDictionary() const { return m_Type == kDictionary; }

    bool BoolValue() const;
    int32_t IntValue() const;
    int64_t IntegerValue() const;
    double DoubleValue() const;
    float FloatValue() const { return float(DoubleValue()); }
    // Empty for anything but a string.
    const std::string& StringValue() const;
    double DateValue() const;
    const std::vector<uint8_t>& DataValue() const;
    // Null for anything but an array, respectively a dictionary.
    const std::shared_ptr<QVArray>& ArrayValue() const { return m_Array; }
    const std::shared_ptr<QVDictionary>& DictionaryValue() const { return m_Dictionary; }

    QVValue DeepCopy() const;
    // Equal kinds compare by content (containers element by element); the three
    // kinds of number compare by their numeric value, as the platform's numbers do.
    bool IsEqual(const QVValue& other) const;
    bool operator==(const QVValue& other) const { return IsEqual(other); }
    bool operator!=(const QVValue& other) const { return !IsEqual(other); }

    // The text a "%@" format gives: a string itself, an integer in decimal, a
    // boolean as 1 or 0, a double in its shortest form, containers as JSON-like text.
    std::string Description() const;

private:
    Type m_Type = kNull;
    union
    {
        bool m_Boolean;
        int64_t m_Integer = 0;
        double m_Double;
    };
    std::string m_Text;
    std::shared_ptr<std::vector<uint8_t>> m_Data;
    std::shared_ptr<QVArray> m_Array;
    std::shared_ptr<QVDictionary> m_Dictionary;
};

class QVArray
{
public:
    QVArray() = default;
    explicit QVArray(std::vector<QVValue> items) : m_Items(std::move(items)) {}

    size_t Count() const { return m_Items.size(); }
    bool Empty() const { return m_Items.empty(); }
    const QVValue& At(size_t index) const { return m_Items.at(index); }
    QVValue& At(size_t index) { return m_Items.at(index); }
    void Append(QVValue value) { m_Items.push_back(std::move(value)); }
    void Insert(size_t index, QVValue value);
    void RemoveAt(size_t index);
    void RemoveAll() { m_Items.clear(); }
    bool Contains(const QVValue& value) const;
    const std::vector<QVValue>& Items() const { return m_Items; }
    std::vector<QVValue>& Items() { return m_Items; }

private:
    std::vector<QVValue> m_Items;
};

class QVDictionary
{
public:
    typedef std::pair<std::string, QVValue> Entry;

    size_t Count() const { return m_Entries.size(); }
    bool Empty() const { return m_Entries.empty(); }
    bool Contains(const std::string& key) const { return m_Index.count(key) != 0; }
    // Null when the key is missing.
    const QVValue* Find(const std::string& key) const;
    QVValue* Find(const std::string& key);
    // A null value when the key is missing.
    QVValue Get(const std::string& key) const;
    void Set(const std::string& key, QVValue value);
    // False when the key was missing.
    bool Remove(const std::string& key);
    void RemoveAll();
    // In insertion order.
    const std::vector<Entry>& Entries() const { return m_Entries; }
    std::vector<std::string> Keys() const;

private:
    std::vector<Entry> m_Entries;
    std::unordered_map<std::string, size_t> m_Index;
};
