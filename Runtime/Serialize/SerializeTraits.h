#pragma once
// How each kind of value runs under the transfer visitors.
//
// A visitor's Transfer(data, name, flags) opens a field, asks
// SerializeTraits<T> for the field's type name and lets the traits hand the
// value back to the visitor in the form it understands:
//   - basic values (numbers, bool, char)   -> transfer.TransferBasicData(data)
//   - std::string and std::vector<T>       -> transfer.TransferSTLStyleArray(data)
//   - std::map and std::multimap           -> transfer.TransferSTLStyleMap(data)
//   - anything else (structs, references)  -> data.Transfer(transfer)
// A struct therefore needs one member template
//     template<class TransferFunction> void Transfer(TransferFunction& transfer);
// and a static GetTypeString() naming its type in the type tree.
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/Utilities/BaseTypes.h"

template <class T> struct SerializeTraits
{
    static const char* GetTypeString() { return T::GetTypeString(); }
    template <class TransferFunction> static void Transfer(T& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
    static constexpr bool kIsBasicType = false;
    // The least number of stream bytes one value can take; bounds element counts read from data.
    static constexpr int kMinimumStreamSize = 1;
};

#define ZORVA_BASIC_SERIALIZE_TRAITS(type, name)                                                             \
    template <> struct SerializeTraits<type>                                                                 \
    {                                                                                                        \
        static const char* GetTypeString() { return name; }                                                  \
        template <class TransferFunction> static void Transfer(type& data, TransferFunction& transfer)       \
        {                                                                                                    \
            transfer.TransferBasicData(data);                                                                \
        }                                                                                                    \
        static constexpr bool kIsBasicType = true;                                                           \
        static constexpr int kMinimumStreamSize = sizeof(type);                                              \
    };

// A field declared with these C++ types shows these type names. SInt32 and
// UInt32 are the same C++ types as int and unsigned int; the visitors name
// their own SInt32 and UInt32 nodes ("size", "m_FileID", "ri_offset") explicitly.
ZORVA_BASIC_SERIALIZE_TRAITS(float, "float")
ZORVA_BASIC_SERIALIZE_TRAITS(double, "double")
ZORVA_BASIC_SERIALIZE_TRAITS(int, "int")
ZORVA_BASIC_SERIALIZE_TRAITS(unsigned int, "unsigned int")
ZORVA_BASIC_SERIALIZE_TRAITS(SInt16, "SInt16")
ZORVA_BASIC_SERIALIZE_TRAITS(UInt16, "UInt16")
ZORVA_BASIC_SERIALIZE_TRAITS(SInt64, "SInt64")
ZORVA_BASIC_SERIALIZE_TRAITS(UInt64, "UInt64")
ZORVA_BASIC_SERIALIZE_TRAITS(bool, "bool")
ZORVA_BASIC_SERIALIZE_TRAITS(UInt8, "UInt8")
ZORVA_BASIC_SERIALIZE_TRAITS(SInt8, "SInt8")
ZORVA_BASIC_SERIALIZE_TRAITS(char, "char")

#undef ZORVA_BASIC_SERIALIZE_TRAITS

template <> struct SerializeTraits<std::string>
{
    static const char* GetTypeString() { return "string"; }
    template <class TransferFunction> static void Transfer(std::string& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
    }
    static constexpr bool kIsBasicType = false;
    static constexpr int kMinimumStreamSize = 4;
};

template <class T, class Allocator> struct SerializeTraits<std::vector<T, Allocator>>
{
    typedef T value_type;
    static const char* GetTypeString() { return "vector"; }
    template <class TransferFunction> static void Transfer(std::vector<T, Allocator>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
    }
    static constexpr bool kIsBasicType = false;
    static constexpr int kMinimumStreamSize = 4;
};

// A map stores its entries as "pair" elements of "first" and "second".
template<class First, class Second>
struct SerializeTraits<std::pair<First, Second>>
{
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    static void Transfer(std::pair<First, Second>& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.first, "first");
        transfer.Transfer(data.second, "second");
    }
    static constexpr bool kIsBasicType = false;
    static constexpr int kMinimumStreamSize = SerializeTraits<First>::kMinimumStreamSize;
};

template<class Map>
struct MapSerializeTraits
{
    static const char* GetTypeString() { return "map"; }
    template<class TransferFunction>
    static void Transfer(Map& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleMap(data);
    }
    static constexpr bool kIsBasicType = false;
    static constexpr int kMinimumStreamSize = 4;
};
template<class Key, class Value>
struct SerializeTraits<std::map<Key, Value>> : MapSerializeTraits<std::map<Key, Value>>
{
};
// Equal keys keep their stored order.
template<class Key, class Value>
struct SerializeTraits<std::multimap<Key, Value>> : MapSerializeTraits<std::multimap<Key, Value>>
{
};

// Containers whose elements are one byte are padded to 4 bytes after them.
template <class T> constexpr bool kIsOneByteElement = SerializeTraits<T>::kIsBasicType && sizeof(T) == 1;
