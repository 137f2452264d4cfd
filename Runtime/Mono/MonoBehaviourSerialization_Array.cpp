// Script fields of one-dimensional array and List<T> types. Plain values and
// references are copied between the managed array and a native vector, which
// goes through the engine's vector transfer (a count, then the elements);
// [Serializable] objects are walked in place, element by element. A list is
// transferred through its backing array and count; after a read its backing
// array holds exactly the stored count of elements.
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Runtime/Mono/MonoBehaviourSerialization.h"
#include "Runtime/Mono/ScriptValueTransfers.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Serialize/TransferFunctions.h"

namespace
{
// Where the elements live: the array field of its container (the list for a List<T>).
struct ArrayView
{
    // Null when the pass has no managed object, as in the type-tree pass. GetArray then gives
    // null, ElementCount gives 0 and StoreArray does nothing.
    MonoObject* container = nullptr;
    MonoClassField* field = nullptr;
    SInt32* size = nullptr; // the list's count; null for a plain array
    MonoClass* elementClass = nullptr;
    int elementKind = 0;
    // Bytes from one slot of the managed array to the next, as Mono reports them for the element
    // class; a struct of three floats gives 12.
    int stride = 0;
};

// What Classify decides for an element type. TransferScriptArrayField maps each value to a
// transfer function and, for plain elements, a native type; kSkip and kUnsupportedEnum put nothing
// in the stream.
enum ElementFamily
{
    kSkip,
    kUnsupportedEnum,
    kIntArray,
    kFloatArray,
    kByteArray,
    kBoolArray,
    kStringArray,
    kVector3Array,
    kVector2Array,
    kVector4Array,
    kQuaternionArray,
    kMatrixArray,
    kColorArray,
    kColor32Array,
    kRectArray,
    kLayerMaskArray,
    kReferenceArray,
    kObjectArray,
};

MonoArray* GetArray(const ArrayView& view)
{
    return view.container ? reinterpret_cast<MonoArray*>(GetFieldObject(view.container, view.field))
                          : nullptr;
}

int ElementCount(const ArrayView& view)
{
    MonoArray* array = GetArray(view);
    if (array == nullptr)
        return 0;
    const int length = GetMonoArrayLength(array);
    // A list's backing array is often longer than its count: a count of 3 over 4 slots gives 3.
    // The clamp keeps callers inside the array when the count does not match it, so 6 over 4 slots
    // gives 4 and a negative count gives 0.
    return view.size ? std::clamp(int(*view.size), 0, length) : length;
}

void StoreArray(const ArrayView& view, MonoArray* array, int count)
{
    if (view.container == nullptr)
        return;
    SetFieldObject(view.container, view.field, reinterpret_cast<MonoObject*>(array));
    // A list needs both changes: with a new backing array but the old count it would report the
    // wrong number of elements.
    if (view.size != nullptr)
        *view.size = count;
}

char* ElementAddress(MonoArray* array, int stride, int index)
{
    return mono_array_addr_with_size(array, stride, index);
}

// The compile-time branch keeps the reader call out of visitors that do not read. They report no
// failure, so a loop shared by several passes can test this in its condition.
template <class TransferFunction> bool ReadFailed(TransferFunction& transfer)
{
    if constexpr (TransferFunction::kIsReading)
        return transfer.GetCachedReader().IsOutOfRange();
    else
        return false;
}

// The stored count, refused (logged, the reader failed) when the remaining bytes cannot hold it.
bool ReadCount(BinaryReadTransfer& transfer, const char* name, int elementStreamSize, SInt32& count)
{
    count = 0;
    transfer.Transfer(count, "size");
    // When the data ends within the count itself, there is no meaningful number to log, so this
    // exit is silent.
    if (transfer.GetCachedReader().IsOutOfRange())
        return false;
    // elementStreamSize is the least one element can take in the stream: 1000 elements of 12 bytes
    // need 12000 bytes left. The test comes before callers size a vector or managed array by the
    // count, so a corrupt count cannot cause a huge allocation.
    if (transfer.CountFitsInRange(count, elementStreamSize))
        return true;
    LogBadScriptArrayCount(name, count);
    return false;
}

// ---------------------------------------------------------------------------
// Plain elements: int, float, byte, bool, string, the math value types.

template <class Native> constexpr bool kIsBlockReadable = !std::is_same_v<Native, ScriptMatrix4x4>;

// Native must have the size and layout of the managed element, because elements are copied as raw
// bytes in both directions. Plain values hold no references, so the remap pass has nothing to
// visit; the type-tree pass describes the array through an empty vector.
template <class Native, class TransferFunction>
void TransferPlainArray(TransferFunction& transfer, const ArrayView& view, const char* name, int metaFlags)
{
    if constexpr (TransferFunction::kIsRemapPPtrTransfer)
        return;
    else if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        std::vector<Native> none;
        transfer.Transfer(none, name, metaFlags);
    }
    else if constexpr (TransferFunction::kIsWriting)
    {
        MonoArray* array = GetArray(view);
        // A null array gives a count of 0, so the loop below never touches the null pointer and
        // the field is written as an empty array.
        std::vector<Native> values(ElementCount(view));
        for (size_t i = 0; i < values.size(); ++i)
            std::memcpy(&values[i], ElementAddress(array, view.stride, int(i)), sizeof(Native));
        transfer.Transfer(values, name, metaFlags);
    }
    else
    {
        SInt32 count;
        if (!ReadCount(transfer, name, sizeof(Native), count))
            return;
        std::vector<Native> values(count);
        // Block reading takes count * sizeof(Native) bytes at once, for instance 60 for five
        // Vector3f, and so relies on the stream and memory layouts being equal. The matrix is the
        // one type that goes through its own transfer, element by element.
        if constexpr (kIsBlockReadable<Native>)
        {
            if (count > 0)
                transfer.GetCachedReader().CachedReaderRead(values.data(), size_t(count) * sizeof(Native));
        }
        else
        {
            for (Native& value : values)
                transfer.Transfer(value, "data");
        }
        // An array of one-byte elements, say 5 bytes, can end off the alignment boundary. The
        // reader has to step over the padding even when nothing will be stored, or the next field
        // would be read from the wrong position.
        if constexpr (sizeof(Native) == 1)
            transfer.Align();
        // The elements have been consumed by now, so a missing container does not shift the fields
        // that follow. After a failed read the old managed array stays in place.
        if (ReadFailed(transfer) || view.container == nullptr)
            return;
        // The old array is replaced, not refilled, even when the lengths match; script code still
        // holding the old one keeps its old contents.
        MonoArray* array = mono_array_new(mono_domain_get(), view.elementClass, count);
        for (int i = 0; i < count; ++i)
            std::memcpy(ElementAddress(array, view.stride, i), &values[i], sizeof(Native));
        StoreArray(view, array, count);
    }
}

// Follows the same four-way split as TransferPlainArray, but strings are managed objects of
// varying length, so each is converted and transferred on its own instead of being copied as
// bytes.
template <class TransferFunction>
void TransferStringArray(TransferFunction& transfer, const ArrayView& view, const char* name, int metaFlags)
{
    if constexpr (TransferFunction::kIsRemapPPtrTransfer)
        return;
    else if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        std::vector<std::string> none;
        transfer.Transfer(none, name, metaFlags);
    }
    else if constexpr (TransferFunction::kIsWriting)
    {
        MonoArray* array = GetArray(view);
        std::vector<std::string> values(ElementCount(view));
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = MonoStringToStdString(mono_array_get(array, MonoString*, i));
        transfer.Transfer(values, name, metaFlags);
    }
    else
    {
        SInt32 count;
        // A string is taken to occupy at least 4 bytes, so a count of 10 is refused when fewer
        // than 40 bytes remain.
        if (!ReadCount(transfer, name, 4, count))
            return;
        std::vector<std::string> values(count);
        for (std::string& value : values)
            transfer.Transfer(value, "data");
        // Tested once after the loop: the strings are still native here, so a failure part of the
        // way through leaves no half-filled managed array behind.
        if (ReadFailed(transfer) || view.container == nullptr)
            return;
        MonoArray* array = mono_array_new(mono_domain_get(), mono_get_string_class(), count);
        // String slots hold references, so they are set through Mono's reference store, which
        // informs the garbage collector; a plain memcpy would bypass it.
        for (int i = 0; i < count; ++i)
            mono_array_setref(array, i, NewMonoStringFromStdString(values[i]));
        StoreArray(view, array, count);
    }
}

// ---------------------------------------------------------------------------
// References to engine objects.

// The instance IDs of the first count elements (0 for null ones).
std::vector<SInt32> CollectInstanceIDs(const ArrayView& view)
{
    MonoArray* array = GetArray(view);
    std::vector<SInt32> ids(ElementCount(view));
    // The vector starts zeroed and null elements are passed over, so every ID keeps the index of
    // its element. The write-back in TransferReferenceArray depends on that.
    for (size_t i = 0; i < ids.size(); ++i)
        if (MonoObject* element = mono_array_get(array, MonoObject*, i))
            ids[i] = GetManagedInstanceID(element);
    return ids;
}

// Works on instance IDs in a native vector and turns them into managed wrappers only at the end,
// when reading or when a remap writes back. The stream layout is spelled out by hand in the
// type-tree, read and write branches, so a change to one must be made in all three.
template <class TransferFunction>
void TransferReferenceArray(TransferFunction& transfer, const ArrayView& view, const char* name,
                            int metaFlags)
{
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        transfer.BeginTypeTreeNode(name, "vector", nullptr, metaFlags);
        transfer.BeginTypeTreeArray("Array", "Array", nullptr, kNoTransferFlags);
        // The type name depends on the managed element class: for a class named Foo the node is
        // called PPtr<$Foo>. That is why the nodes are built by hand here and not through an empty
        // vector.
        transfer.BeginTypeTreeNode("data", MakeScriptPPtrTypeName(view.elementClass).c_str(), nullptr,
                                   kNoTransferFlags);
        SInt32 fileID = 0, pathID = 0;
        transfer.TransferWithTypeString(fileID, "m_FileID", "SInt32", 1);
        transfer.TransferWithTypeString(pathID, "m_PathID", "SInt32", 1);
        // Nodes close in the reverse of their opening order: data, then Array, then the outer
        // vector node.
        transfer.EndTypeTreeNode();
        transfer.EndTypeTreeNodeVariable();
        transfer.EndTypeTreeNode();
    }
    else if constexpr (TransferFunction::kIsReading)
    {
        SInt32 count;
        // A reference is stored as a file ID and a path ID, two SInt32 or 8 bytes, as the
        // type-tree branch describes; 100 references need 800 bytes.
        if (!ReadCount(transfer, name, 8, count))
            return;
        std::vector<SInt32> ids(count);
        for (SInt32& id : ids)
            transfer.TransferPPtr(id);
        if (ReadFailed(transfer) || view.container == nullptr)
            return;
        const bool threaded = (transfer.GetFlags() & kThreadedLoading) != 0;
        MonoArray* array = mono_array_new(mono_domain_get(), view.elementClass, count);
        // An ID whose object does not fit the element class gives a null element. The slot
        // remains, so the length and the other indices do not change.
        for (int i = 0; i < count; ++i)
            mono_array_setref(array, i, ReferenceForInstanceID(ids[i], view.elementClass, threaded));
        StoreArray(view, array, count);
    }
    else if constexpr (TransferFunction::kIsWriting)
    {
        // The count is taken from the collected IDs, so the number written and the number of
        // references after it cannot differ.
        std::vector<SInt32> ids = CollectInstanceIDs(view);
        SInt32 count = SInt32(ids.size());
        transfer.Transfer(count, "size");
        for (SInt32& id : ids)
            transfer.TransferPPtr(id);
    }
    else
    {
        // The remap pass: the visitor sees each ID and may replace it in the vector. The field's
        // flags are pushed around the loop so that they are in force for every element.
        std::vector<SInt32> ids = CollectInstanceIDs(view);
        transfer.PushMetaFlag(metaFlags);
        for (SInt32& id : ids)
            transfer.TransferPPtr(id);
        transfer.PopMetaFlag();
        // A pass that only inspects references stops here and leaves the managed array alone.
        if (!transfer.IsWritingBack() || view.container == nullptr)
            return;
        // A null array comes out empty, as after a read.
        MonoArray* array = GetArray(view);
        if (array == nullptr)
            array = mono_array_new(mono_domain_get(), view.elementClass, 0);
        const bool threaded = (transfer.GetFlags() & kThreadedLoading) != 0;
        // All the slots are set again, changed or not. An existing array is reused, so a list with
        // 3 elements in 4 slots keeps its fourth slot and its count stays 3.
        for (size_t i = 0; i < ids.size(); ++i)
            mono_array_setref(array, i, ReferenceForInstanceID(ids[i], view.elementClass, threaded));
        StoreArray(view, array, int(ids.size()));
    }
}

// ---------------------------------------------------------------------------
// [Serializable] objects, walked in place.

MonoObject* GetOrCreateArrayElement(MonoArray* array, MonoClass* elementClass, int index)
{
    MonoObject* element = mono_array_get(array, MonoObject*, index);
    // Slots of a newly made array are null, so a read creates its objects here. The write and
    // remap passes also come through here, so a null element becomes a constructed object in the
    // script's own array and is stored as one.
    if (element == nullptr)
    {
        element = NewConstructedObject(elementClass);
        mono_array_setref(array, index, element);
    }
    return element;
}

// A new array when there is none or its length differs; same-length arrays keep their objects.
MonoArray* ResizeScriptObjectArray(const ArrayView& view, int count)
{
    MonoArray* array = GetArray(view);
    // The comparison is with the length of the backing array, not the list's count. Storing 3
    // elements into a list with 3 in 4 slots makes a new array of 3; storing 4 into a list with 2
    // in 4 slots keeps the array and only raises the count.
    if (array == nullptr || GetMonoArrayLength(array) != count)
    {
        array = mono_array_new(mono_domain_get(), view.elementClass, count);
        StoreArray(view, array, count);
    }
    else if (view.size != nullptr)
        *view.size = count;
    return array;
}

// One context serves all elements: class, private-field rule and depth are the same for each, and
// only the object pointer changes in the loop. Objects that survive ResizeScriptObjectArray are
// read over in place, so their fields that are not stored keep their values.
template <class TransferFunction>
void TransferObjectArray(TransferFunction& transfer, const ArrayView& view, const char* name, int metaFlags,
                         const ScriptFieldContext& outer)
{
    // Elements are one level deeper than the object holding the array. An array in an object at
    // depth 7 is still entered and its elements are walked at depth 8, where the caller's depth
    // test stops further object arrays.
    ScriptFieldContext element{nullptr, view.elementClass,
                               ClassAllowsPrivateFields(view.elementClass, *outer.classes), outer.classes,
                               outer.depth + 1};
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        transfer.BeginTypeTreeNode(name, mono_class_get_name(view.elementClass), nullptr, metaFlags);
        transfer.BeginTypeTreeArray("Array", "Array", nullptr, kNoTransferFlags);
        transfer.BeginTypeTreeNode("data", "Generic Mono", nullptr, kNoTransferFlags);
        // There is no object in this pass; the fields are walked from the class alone, once,
        // whatever the number of elements.
        TransferScriptFields(element, transfer);
        transfer.EndTypeTreeNode();
        transfer.EndTypeTreeNodeVariable();
        transfer.EndTypeTreeNode();
        return;
    }
    SInt32 count = 0;
    MonoArray* array = nullptr;
    if constexpr (TransferFunction::kIsReading)
    {
        // A [Serializable] element takes at least a byte unless its class stores nothing.
        if (!ReadCount(transfer, name, 1, count))
            return;
        if (view.container == nullptr)
            return;
        array = ResizeScriptObjectArray(view, count);
    }
    else
    {
        array = GetArray(view);
        count = ElementCount(view);
    }
    if constexpr (TransferFunction::kIsWriting)
        transfer.Transfer(count, "size");
    if constexpr (TransferFunction::kIsRemapPPtrTransfer)
        transfer.PushMetaFlag(metaFlags);
    // The failure test runs before each element, so a read that runs out of data creates no
    // further objects. The array already has its new length by then, and the slots not reached
    // stay as they were.
    for (int i = 0; i < count && !ReadFailed(transfer); ++i)
    {
        element.object = GetOrCreateArrayElement(array, view.elementClass, i);
        TransferScriptFields(element, transfer);
    }
    if constexpr (TransferFunction::kIsRemapPPtrTransfer)
        transfer.PopMetaFlag();
}

// ---------------------------------------------------------------------------
// Classification.

ElementFamily Classify(const ArrayView& view, const CommonScriptingClasses& c)
{
    MonoClass* klass = view.elementClass;
    // The order of the tests matters, as an element type can satisfy more than one of them. These
    // four kinds are settled by the kind alone; the rest need the class.
    switch (view.elementKind)
    {
    case MONO_TYPE_I4:
        return kIntArray;
    case MONO_TYPE_R4:
        return kFloatArray;
    case MONO_TYPE_U1:
        return kByteArray;
    case MONO_TYPE_STRING:
        return kStringArray;
    default:
        break;
    }
    const std::pair<MonoClass*, ElementFamily> valueTypes[] = {
        {c.vector3, kVector3Array},       {c.vector2, kVector2Array},  {c.vector4, kVector4Array},
        {c.quaternion, kQuaternionArray}, {c.matrix4x4, kMatrixArray}, {c.color, kColorArray},
        {c.color32, kColor32Array},       {c.rect, kRectArray},        {c.layerMask, kLayerMaskArray},
    };
    // An entry is null when the class was not found, and is passed over. A match takes priority
    // over the class ID and object tests below.
    for (const auto& entry : valueTypes)
        if (entry.first != nullptr && klass == entry.first)
            return entry.second;
    if (view.elementKind == MONO_TYPE_BOOLEAN)
        return kBoolArray;
    if (view.elementKind == MONO_TYPE_VALUETYPE && mono_class_is_enum(klass))
    {
        // Enums are stored as their underlying integer: one based on byte goes as UInt8, the
        // default int as SInt32. Another base, such as short, is reported and not stored.
        const int base = mono_type_get_type(mono_class_enum_basetype(klass));
        return base == MONO_TYPE_U1 ? kByteArray : base == MONO_TYPE_I4 ? kIntArray : kUnsupportedEnum;
    }
    // Must precede the MONO_TYPE_CLASS test: engine object classes are of that kind too, and would
    // otherwise be taken for inline objects instead of references.
    if (GetClassIDForManagedClass(klass) != -1)
        return kReferenceArray;
    if (view.elementKind == MONO_TYPE_CLASS)
        return kObjectArray;
    // Reached, for example, by double, long, structs outside the table and the inner arrays of
    // int[][].
    return kSkip;
}

// The elements of an array field, or of a List<T> field through its backing
// array and count. False for any other generic type. A null list of a
// containing object gets a new list, which the caller stores when the field is transferred.
bool PrepareListField(int kind, MonoType* type, MonoObject* container, MonoClassField* field, ArrayView& view,
                      MonoObject*& list)
{
    list = nullptr;
    MonoClass* arrayClass = nullptr;
    if (kind == MONO_TYPE_SZARRAY)
    {
        view.container = container;
        view.field = field;
        arrayClass = mono_class_from_mono_type(type);
    }
    else
    {
        MonoClass* listClass = mono_class_from_mono_type(type);
        // List`1 is the metadata name of a generic class with one type parameter. The image test
        // excludes a class of the same name declared in a script assembly.
        if (listClass == nullptr || mono_class_get_image(listClass) != mono_get_corlib() ||
            std::strcmp(mono_class_get_name(listClass), "List`1") != 0)
            return false;
        // This class library names the list's fields; their place among the fields is not fixed.
        MonoClassField* items = mono_class_get_field_from_name(listClass, "_items");
        MonoClassField* size = mono_class_get_field_from_name(listClass, "_size");
        if (items == nullptr || size == nullptr)
            return false;
        if (container != nullptr)
        {
            list = GetFieldObject(container, field);
            // With a real list object in place of null, the code below needs no special case, and
            // a null list is written like an empty one.
            if (list == nullptr)
                list = NewConstructedObject(listClass);
        }
        // From here the list itself is the container and its backing array the field, so GetArray
        // and StoreArray treat lists and plain arrays alike.
        view.container = list;
        view.field = items;
        // Mono's field offset for a class counts from the start of the object, header included, so
        // it is added to the object pointer directly.
        view.size =
            list ? reinterpret_cast<SInt32*>(reinterpret_cast<char*>(list) + mono_field_get_offset(size))
                 : nullptr;
        // The field type comes from the concrete list class, so a List<int> gives int[] here and
        // int as the element class below.
        arrayClass = mono_class_from_mono_type(mono_field_get_type(items));
    }
    view.elementClass = arrayClass ? mono_class_get_element_class(arrayClass) : nullptr;
    if (view.elementClass == nullptr)
        return false;
    view.elementKind = mono_type_get_type(mono_class_get_type(view.elementClass));
    view.stride = mono_class_array_element_size(view.elementClass);
    return true;
}
} // namespace

// Resolves where the elements live, classifies their type and hands over to the matching transfer
// function. Whether a field is skipped depends on its type and the depth, not on its value, so
// every pass leaves out the same fields and the stream stays in step.
template <class TransferFunction>
void TransferScriptArrayField(MonoObject* container, MonoClassField* field, const char* name,
                              ScriptFieldContext& context, TransferFunction& transfer, MonoType* type,
                              int kind, int metaFlags)
{
    ArrayView view;
    MonoObject* list = nullptr;
    // Other generic types, such as Dictionary, end here and take no part in any pass.
    if (!PrepareListField(kind, type, container, field, view, list))
        return;
    switch (Classify(view, *context.classes))
    {
    case kSkip:
        return;
    case kUnsupportedEnum:
        LogUnsupportedEnum(name, __FILE__, __LINE__);
        return;
    case kIntArray:
        TransferPlainArray<SInt32>(transfer, view, name, metaFlags);
        break;
    case kFloatArray:
        TransferPlainArray<float>(transfer, view, name, metaFlags);
        break;
    case kByteArray:
        TransferPlainArray<UInt8>(transfer, view, name, metaFlags);
        break;
    case kBoolArray:
        // Booleans travel as single bytes like a byte array; the added flag is what tells the two
        // apart in the metadata.
        TransferPlainArray<UInt8>(transfer, view, name, metaFlags | kScriptBoolArrayFlag);
        break;
    case kStringArray:
        TransferStringArray(transfer, view, name, metaFlags);
        break;
    case kVector3Array:
        TransferPlainArray<Vector3f>(transfer, view, name, metaFlags);
        break;
    case kVector2Array:
        TransferPlainArray<Vector2f>(transfer, view, name, metaFlags);
        break;
    case kVector4Array:
        TransferPlainArray<ScriptVector4>(transfer, view, name, metaFlags);
        break;
    case kQuaternionArray:
        TransferPlainArray<Quaternionf>(transfer, view, name, metaFlags);
        break;
    case kMatrixArray:
        TransferPlainArray<ScriptMatrix4x4>(transfer, view, name, metaFlags);
        break;
    case kColorArray:
        TransferPlainArray<ColorRGBAf>(transfer, view, name, metaFlags);
        break;
    case kColor32Array:
        TransferPlainArray<ScriptColor32>(transfer, view, name, metaFlags);
        break;
    case kRectArray:
        TransferPlainArray<Rectf>(transfer, view, name, metaFlags);
        break;
    case kLayerMaskArray:
        TransferPlainArray<ScriptBitField>(transfer, view, name, metaFlags);
        break;
    case kReferenceArray:
        TransferReferenceArray(transfer, view, name, metaFlags);
        break;
    case kObjectArray:
        // Leaves before anything is transferred and before the list is stored, so a null list of
        // such elements stays null.
        if (context.depth > kScriptFieldMaxDepth || !IsSerializableScriptClass(view.elementClass))
            return;
        TransferObjectArray(transfer, view, name, metaFlags, context);
        break;
    }
    // Makes a list created by PrepareListField the field's value, in the write and remap passes as
    // well as in a read. For a list that already existed this stores the same reference again.
    if (list != nullptr && container != nullptr)
        SetFieldObject(container, field, list);
}

// The template body is visible in this source file alone, so callers elsewhere link against these
// instantiations. A new kind of visitor needs its own entry here.
template void TransferScriptArrayField(MonoObject*, MonoClassField*, const char*, ScriptFieldContext&,
                                       TypeTreeBuilder&, MonoType*, int, int);
template void TransferScriptArrayField(MonoObject*, MonoClassField*, const char*, ScriptFieldContext&,
                                       BinaryWriteTransfer&, MonoType*, int, int);
template void TransferScriptArrayField(MonoObject*, MonoClassField*, const char*, ScriptFieldContext&,
                                       BinaryReadTransfer&, MonoType*, int, int);
template void TransferScriptArrayField(MonoObject*, MonoClassField*, const char*, ScriptFieldContext&,
                                       RemapTransfer&, MonoType*, int, int);
