/*
 * Converts between the runtime's strings, arrays, types and objects and their engine counterparts.
 * Text coming in takes a direct copy when it is ASCII and the runtime's UTF-8 conversion
 * otherwise; text going out is checked as UTF-8 before a managed string is made. Class lookups
 * walk the managed inheritance chain to reach a registered engine class. Objects that stand for
 * native records are kept alive by a handle stored in the record, so the record and its managed
 * object point at each other.
 */
#include "Runtime/Scripting/ScriptingUtility.h"

#include <cstring>

#include "Runtime/BaseClasses/ClassRegistry.h"

bool gDirectScriptCallsEnabled = false;

std::string MonoStringToStdString(MonoString* string)
{
    if (string == nullptr)
        return std::string();
    const int length = mono_string_length(string);
    const mono_unichar2* units = mono_string_chars(string);
    // Up to 256 units are narrowed on the stack. The loop stops at the first unit of 128 or more,
    // so i reaches length only for pure ASCII: a 4-unit text ending in unit 233 stops at i = 3 and
    // goes on to the conversion below.
    if (length <= 256)
    {
        char buffer[256];
        int i = 0;
        for (; i < length && units[i] < 128; ++i)
            buffer[i] = static_cast<char>(units[i]);
        if (i == length)
            return std::string(buffer, length);
    }
    else
    {
        // Longer ASCII text is copied straight into its result as well; a zero
        // unit or any other character goes through the runtime's conversion,
        // which ends the text at a zero.
        std::string result(static_cast<size_t>(length), '\0');
        int i = 0;
        for (; i < length && units[i] != 0 && units[i] < 128; ++i)
            result[static_cast<size_t>(i)] = static_cast<char>(units[i]);
        if (i == length)
            return result;
    }
    // The runtime allocates this buffer and the caller owns it, so it is copied into the result
    // before mono_free.
    char* text = mono_string_to_utf8(string);
    std::string result = text ? text : "";
    mono_free(text);
    return result;
}

// Fills either m_Buffer or m_Converted, and m_InBuffer tells View which one to read. The view
// points into this object, so it must not outlive it.
MonoStringText::MonoStringText(MonoString* string)
{
    if (string == nullptr)
    {
        // m_Length is still 0, so View gives an empty text.
        m_InBuffer = true;
        return;
    }
    const int length = mono_string_length(string);
    const mono_unichar2* units = mono_string_chars(string);
    if (length <= static_cast<int>(sizeof(m_Buffer)))
    {
        int i = 0;
        for (; i < length && units[i] < 128; ++i)
            m_Buffer[i] = static_cast<char>(units[i]);
        if (i == length)
        {
            m_Length = static_cast<size_t>(length);
            m_InBuffer = true;
            return;
        }
    }
    // Reached for text over 256 units or with a non-ASCII unit. Units already copied to m_Buffer
    // are ignored, because m_InBuffer stays false.
    m_Converted = MonoStringToStdString(string);
}

MonoString* NewMonoStringOrEmpty(const char* text)
{
    // This runtime makes a string of any bytes; the engine's rule turns text that is not UTF-8 into "".
    const size_t length = text ? std::strlen(text) : 0;
    if (text == nullptr || !IsValidManagedStringText(text, length))
        return mono_string_new_len(mono_domain_get(), "", 0);
    return mono_string_new_len(mono_domain_get(), text, static_cast<unsigned>(length));
}

MonoString* NewMonoStringFromStdString(const std::string& text)
{
    // The length is measured again up to the first zero byte, so text after an embedded zero is
    // not passed on.
    return NewMonoStringOrEmpty(text.c_str());
}

bool IsValidManagedStringText(const char* text, size_t length)
{
    // Well-formed UTF-8 by the Unicode table: no overlong forms, surrogates,
    // values above U+10FFFF, stray or missing continuation bytes.
    const UInt8* p = reinterpret_cast<const UInt8*>(text);
    const UInt8* end = p + length;
    while (p < end)
    {
        const UInt8 c = *p;
        int extra;
        // These bounds apply to the first continuation byte only; later ones may be anything from
        // 0x80 to 0xBF.
        UInt8 low = 0x80, high = 0xBF;
        if (c < 0x80)
            extra = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            extra = 1;
        else if (c >= 0xE0 && c <= 0xEF)
        {
            // After 0xE0 a byte below 0xA0 would be an overlong form; after 0xED a byte above 0x9F
            // would be a surrogate, as in ED A0 80 for U+D800.
            extra = 2;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        }
        else if (c >= 0xF0 && c <= 0xF4)
        {
            // After 0xF0 a byte below 0x90 would be overlong; after 0xF4 a byte above 0x8F would
            // pass U+10FFFF.
            extra = 3;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        }
        else
            return false;
        // end - p counts the lead byte too. With E2 82 at the end it is 2 and extra is 2, so the
        // cut sequence is refused before p[2] is read.
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i)
        {
            const UInt8 next = p[i];
            if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
                return false;
        }
        p += extra + 1;
    }
    return true;
}

int GetMonoArrayLength(MonoArray* array)
{
    // The array must not be null; GetMonoArrayLengthOrZero is the variant that accepts null.
    return static_cast<int>(mono_array_length(array));
}

int GetMonoArrayLengthOrZero(MonoArray* array)
{
    return array ? GetMonoArrayLength(array) : 0;
}

MonoArray* NewManagedArrayFromData(const void* data, int count, MonoClass* elementClass)
{
    if (data == nullptr)
        count = 0;
    MonoArray* array = mono_array_new(mono_domain_get(), elementClass, count);
    if (array != nullptr && count > 0)
    {
        const int elementSize = mono_class_array_element_size(elementClass);
        // A raw byte copy: data must hold the elements packed at the runtime's element size and in
        // the managed layout.
        std::memcpy(mono_array_addr_with_size(array, elementSize, 0), data, size_t(count) * elementSize);
    }
    return array;
}

MonoClass* ClassFromReflectionType(MonoReflectionType* type)
{
    return type ? mono_class_from_mono_type(mono_reflection_type_get_type(type)) : nullptr;
}

MonoReflectionType* ReflectionTypeForClass(MonoClass* klass)
{
    return klass ? mono_type_get_object(mono_domain_get(), mono_class_get_type(klass)) : nullptr;
}

std::string GetManagedClassName(MonoClass* klass)
{
    return klass ? mono_class_get_name(klass) : "";
}

bool IsSubclassOrSame(MonoClass* klass, MonoClass* base)
{
    return klass != nullptr && base != nullptr &&
           (klass == base || mono_class_is_subclass_of(klass, base, true));
}

// A script class outside the engine namespace is passed over, and so is an engine-namespace class
// with no registered name; the walk then tries the parent. A script class derived from
// ScriptableObject therefore gets the ID of MonoBehaviour.
int GetClassIDForManagedClass(MonoClass* klass)
{
    for (; klass != nullptr; klass = mono_class_get_parent(klass))
    {
        if (std::strcmp(mono_class_get_namespace(klass), "ZorvaEngine") != 0)
            continue;
        const char* name = mono_class_get_name(klass);
        const int classID =
            ClassNameToID(std::strcmp(name, "ScriptableObject") == 0 ? "MonoBehaviour" : name);
        if (classID != -1)
            return classID;
    }
    return -1;
}

bool IsBoxedTrue(MonoObject* object)
{
    // The class is compared before unboxing, so a boxed value of another type gives false instead
    // of having its bytes read as a boolean.
    return object != nullptr && mono_object_get_class(object) == mono_get_boolean_class() &&
           *static_cast<MonoBoolean*>(mono_object_unbox(object)) != 0;
}

MonoClassField* GetListBackingArrayField(int typeCode, MonoType* type)
{
    if (typeCode != MONO_TYPE_GENERICINST || type == nullptr)
        return nullptr;
    // The image check keeps out a generic class named List that a script assembly defines itself;
    // `1 is the runtime's suffix for one type parameter.
    MonoClass* klass = mono_class_from_mono_type(type);
    if (klass == nullptr || mono_class_get_image(klass) != mono_get_corlib() ||
        std::strcmp(mono_class_get_name(klass), "List`1") != 0)
        return nullptr;
    // This class library names the backing array; its place among the fields is not fixed.
    return mono_class_get_field_from_name(klass, "_items");
}

void* GetCompiledCode(MonoMethod* method)
{
    if (!gDirectScriptCallsEnabled || method == nullptr)
        return nullptr;
    return mono_compile_method(method);
}

// Looks only at methods the object's own class declares, not at inherited ones. Without a
// parameterless constructor nothing runs and *exception stays null.
void RunDefaultConstructor(MonoObject* object, MonoObject** exception)
{
    *exception = nullptr;
    MonoClass* klass = mono_object_get_class(object);
    void* iterator = nullptr;
    while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
    {
        if (std::strcmp(mono_method_get_name(method), ".ctor") != 0)
            continue;
        if (mono_signature_get_param_count(mono_method_signature(method)) != 0)
            continue;
        mono_runtime_invoke(method, object, nullptr, exception);
        return;
    }
}

MonoObject* GetOrCreateHeldObject(UInt32& handle, void* record, MonoClass* klass)
{
    MonoObject* object = handle != 0 ? mono_gchandle_get_target(handle) : nullptr;
    if (object != nullptr)
        return object;
    // The target is gone but the handle still takes a slot in the runtime's table, so it is
    // released before being overwritten.
    if (handle != 0)
        mono_gchandle_free(handle);
    // mono_object_new only allocates and zeroes the object; no constructor runs, so the record's
    // address is stored by hand.
    object = mono_object_new(mono_domain_get(), klass);
    ManagedFirstField<void*>(object) = record;
    handle = mono_gchandle_new(object, true);
    return object;
}
