#include "AmbrelSDK/Core/QVValue.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "AmbrelSDK/Core/QVJSON.h"

namespace
{
const std::string kEmptyText;
const std::vector<uint8_t> kEmptyData;

size_t SkipSpaces(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    return i;
}

int64_t LeadingInteger(const std::string& text)
{
    size_t i = SkipSpaces(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        if (value > (INT64_MAX - (text[i] - '0')) / 10)
            return negative ? INT64_MIN : INT64_MAX;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

double LeadingDouble(const std::string& text)
{
    const char* start = text.c_str() + SkipSpaces(text);
    // Only decimal forms, as the platform reads them (no hexadecimal, no "inf" or "nan").
    if (*start != '+' && *start != '-' && *start != '.' && !(*start >= '0' && *start <= '9'))
        return 0.0;
    const char* p = start;
    if (*p == '+' || *p == '-')
        ++p;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        return 0.0;
    char* end = nullptr;
    const double value = strtod(start, &end);
    return end == start ? 0.0 : value;
}

int32_t ClampToInt32(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

std::string ShortestDouble(double value)
{
    char text[40];
    for (int precision = 1; precision <= 17; ++precision)
    {
        snprintf(text, sizeof(text), "%.*g", precision, value);
        if (strtod(text, nullptr) == value)
            break;
    }
    return text;
}
} // namespace

QVValue::QVValue(const char* text)
{
    if (text != nullptr)
    {
        m_Type = kString;
        m_Text = text;
    }
}

QVValue::QVValue(std::string text) : m_Type(kString), m_Text(std::move(text)) {}

QVValue QVValue::Boolean(bool value)
{
    QVValue v;
    v.m_Type = kBoolean;
    v.m_Boolean = value;
    return v;
}

QVValue QVValue::Integer(int64_t value)
{
    QVValue v;
    v.m_Type = kInteger;
    v.m_Integer = value;
    return v;
}

QVValue QVValue::Double(double value)
{
    QVValue v;
    v.m_Type = kDouble;
    v.m_Double = value;
    return v;
}

QVValue QVValue::String(std::string value)
{
    return QVValue(std::move(value));
}

QVValue QVValue::Date(double secondsSince1970)
{
    QVValue v;
    v.m_Type = kDate;
    v.m_Double = secondsSince1970;
    return v;
}

QVValue QVValue::Data(std::vector<uint8_t> bytes)
{
    QVValue v;
    v.m_Type = kData;
    v.m_Data = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
    return v;
}

QVValue QVValue::Array(std::shared_ptr<QVArray> array)
{
    QVValue v;
    if (array != nullptr)
    {
        v.m_Type = kArray;
        v.m_Array = std::move(array);
    }
    return v;
}

QVValue QVValue::Dictionary(std::shared_ptr<QVDictionary> dictionary)
{
    QVValue v;
    if (dictionary != nullptr)
    {
        v.m_Type = kDictionary;
        v.m_Dictionary = std::move(dictionary);
    }
    return v;
}

QVValue QVValue::NewArray()
{
    return Array(std::make_shared<QVArray>());
}

QVValue QVValue::NewDictionary()
{
    return Dictionary(std::make_shared<QVDictionary>());
}

bool QVValue::BoolValue() const
{
    switch (m_Type)
    {
    case kBoolean:
        return m_Boolean;
    case kInteger:
        return m_Integer != 0;
    case kDouble:
        return m_Double != 0.0;
    case kString:
    {
        size_t i = SkipSpaces(m_Text);
        if (i < m_Text.size() && (m_Text[i] == '+' || m_Text[i] == '-'))
            ++i;
        while (i < m_Text.size() && m_Text[i] == '0')
            ++i;
        if (i >= m_Text.size())
            return false;
        const char c = m_Text[i];
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    default:
        return false;
    }
}

int64_t QVValue::IntegerValue() const
{
    switch (m_Type)
    {
    case kBoolean:
        return m_Boolean ? 1 : 0;
    case kInteger:
        return m_Integer;
    case kDouble:
        if (std::isnan(m_Double))
            return 0;
        return m_Double >= 9.2e18 ? INT64_MAX : m_Double <= -9.2e18 ? INT64_MIN : int64_t(m_Double);
    case kString:
        return LeadingInteger(m_Text);
    default:
        return 0;
    }
}

int32_t QVValue::IntValue() const
{
    if (m_Type == kDouble)
    {
        if (std::isnan(m_Double))
            return 0;
        return m_Double >= 2147483647.0 ? INT32_MAX : m_Double <= -2147483648.0 ? INT32_MIN : int32_t(m_Double);
    }
    return ClampToInt32(IntegerValue());
}

double QVValue::DoubleValue() const
{
    switch (m_Type)
    {
    case kBoolean:
        return m_Boolean ? 1.0 : 0.0;
    case kInteger:
        return double(m_Integer);
    case kDouble:
    case kDate:
        return m_Double;
    case kString:
        return LeadingDouble(m_Text);
    default:
        return 0.0;
    }
}

const std::string& QVValue::StringValue() const
{
    return m_Type == kString ? m_Text : kEmptyText;
}

double QVValue::DateValue() const
{
    return m_Type == kDate ? m_Double : 0.0;
}

const std::vector<uint8_t>& QVValue::DataValue() const
{
    return m_Type == kData && m_Data != nullptr ? *m_Data : kEmptyData;
}

QVValue QVValue::DeepCopy() const
{
    if (m_Type == kArray)
    {
        auto copy = std::make_shared<QVArray>();
        copy->Items().reserve(m_Array->Count());
        for (const QVValue& item : m_Array->Items())
            copy->Append(item.DeepCopy());
        return Array(copy);
    }
    if (m_Type == kDictionary)
    {
        auto copy = std::make_shared<QVDictionary>();
        for (const auto& [key, item] : m_Dictionary->Entries())
            copy->Set(key, item.DeepCopy());
        return Dictionary(copy);
    }
    if (m_Type == kData)
        return Data(DataValue());
    return *this;
}

bool QVValue::IsEqual(const QVValue& other) const
{
    if (IsNumber() && other.IsNumber())
    {
        if (m_Type != kDouble && other.m_Type != kDouble)
            return IntegerValue() == other.IntegerValue();
        return DoubleValue() == other.DoubleValue();
    }
    if (m_Type != other.m_Type)
        return false;
    switch (m_Type)
    {
    case kNull:
        return true;
    case kString:
        return m_Text == other.m_Text;
    case kDate:
        return m_Double == other.m_Double;
    case kData:
        return DataValue() == other.DataValue();
    case kArray:
    {
        if (m_Array == other.m_Array)
            return true;
        if (m_Array->Count() != other.m_Array->Count())
            return false;
        for (size_t i = 0; i < m_Array->Count(); ++i)
            if (!m_Array->At(i).IsEqual(other.m_Array->At(i)))
                return false;
        return true;
    }
    case kDictionary:
    {
        if (m_Dictionary == other.m_Dictionary)
            return true;
        if (m_Dictionary->Count() != other.m_Dictionary->Count())
            return false;
        for (const auto& [key, item] : m_Dictionary->Entries())
        {
            const QVValue* found = other.m_Dictionary->Find(key);
            if (found == nullptr || !item.IsEqual(*found))
                return false;
        }
        return true;
    }
    default:
        return false;
    }
}

std::string QVValue::Description() const
{
    switch (m_Type)
    {
    case kNull:
        return "<null>";
    case kBoolean:
        return m_Boolean ? "1" : "0";
    case kInteger:
        return std::to_string(m_Integer);
    case kDouble:
        return ShortestDouble(m_Double);
    case kString:
        return m_Text;
    case kDate:
        return ShortestDouble(m_Double);
    case kData:
    {
        std::string text = "<";
        char digits[3];
        for (uint8_t byte : DataValue())
        {
            snprintf(digits, sizeof(digits), "%02x", byte);
            text += digits;
        }
        return text + ">";
    }
    default:
    {
        std::string text;
        if (QVJSONWrite(*this, text))
            return text;
        return m_Type == kArray ? "(array)" : "(dictionary)";
    }
    }
}

void QVArray::Insert(size_t index, QVValue value)
{
    m_Items.insert(m_Items.begin() + std::min(index, m_Items.size()), std::move(value));
}

void QVArray::RemoveAt(size_t index)
{
    if (index < m_Items.size())
        m_Items.erase(m_Items.begin() + index);
}

bool QVArray::Contains(const QVValue& value) const
{
    return std::any_of(m_Items.begin(), m_Items.end(), [&](const QVValue& item) { return item.IsEqual(value); });
}

const QVValue* QVDictionary::Find(const std::string& key) const
{
    auto it = m_Index.find(key);
    return it == m_Index.end() ? nullptr : &m_Entries[it->second].second;
}

QVValue* QVDictionary::Find(const std::string& key)
{
    auto it = m_Index.find(key);
    return it == m_Index.end() ? nullptr : &m_Entries[it->second].second;
}

QVValue QVDictionary::Get(const std::string& key) const
{
    const QVValue* found = Find(key);
    return found != nullptr ? *found : QVValue();
}

void QVDictionary::Set(const std::string& key, QVValue value)
{
    auto it = m_Index.find(key);
    if (it != m_Index.end())
    {
        m_Entries[it->second].second = std::move(value);
        return;
    }
    m_Index.emplace(key, m_Entries.size());
    m_Entries.emplace_back(key, std::move(value));
}

bool QVDictionary::Remove(const std::string& key)
{
    auto it = m_Index.find(key);
    if (it == m_Index.end())
        return false;
    const size_t position = it->second;
    m_Index.erase(it);
    m_Entries.erase(m_Entries.begin() + position);
    for (auto& [name, index] : m_Index)
        if (index > position)
            --index;
    return true;
}

void QVDictionary::RemoveAll()
{
    m_Entries.clear();
    m_Index.clear();
}

std::vector<std::string> QVDictionary::Keys() const
{
    std::vector<std::string> keys;
    keys.reserve(m_Entries.size());
    for (const auto& entry : m_Entries)
        keys.push_back(entry.first);
    return keys;
}
