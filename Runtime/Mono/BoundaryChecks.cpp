/*
 * Compares what the engine's native code assumes about an assembly with what the loaded image
 * really contains: a fingerprint of the internal-call table, then field offsets and type sizes.
 * Mismatches are logged where they are found, and the checks carry on so that one run reports them
 * all; the caller gets a single verdict.
 */
#include "Runtime/Mono/BoundaryChecks.h"

#include <cstddef>

#include "Runtime/Mono/ScriptRuntime.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
bool CheckField(MonoClass* klass, const char* className, const char* fieldName, int headerSize,
                int nativeOffset)
{
    MonoClassField* field = mono_class_get_field_from_name(klass, fieldName);
    // A missing field shows up as offset -1. For a value type on a 64-bit machine the object
    // header is 16 bytes, so a reported offset of 24 is compared as 8.
    const int offset = field ? int(mono_field_get_offset(field)) - headerSize : -1;
    if (offset == nativeOffset)
        return true;
    ErrorString(FormatString("%s.%s lies at offset %d in the assembly; the engine expects %d", className,
                             fieldName, offset, nativeOffset));
    return false;
}

bool CheckLayout(MonoImage* image, const BoundaryFieldLayout& row)
{
    MonoClass* klass = mono_class_from_name(image, row.nameSpace, row.className);
    if (klass == nullptr)
    {
        ErrorString(FormatString("The assembly has no value type %s.%s", row.nameSpace, row.className));
        return false;
    }
    // A value type's field offsets count from the boxed object's start.
    if (row.fieldName != nullptr)
        return CheckField(klass, row.className, row.fieldName, int(sizeof(MonoObject)), row.nativeOffset);
    uint32_t alignment = 0;
    // A row without a field name checks the size of the whole type instead.
    const int size = mono_class_value_size(klass, &alignment);
    if (size == row.nativeSize)
        return true;
    ErrorString(FormatString("%s is %d bytes in the assembly; the engine expects %d", row.className, size,
                             row.nativeSize));
    return false;
}
} // namespace

bool CheckInternalCallFingerprint(MonoImage* image, const char* nameSpace, UInt64 expected)
{
    MonoClass* table = mono_class_from_name(image, nameSpace, "InternalCallTable");
    MonoMethod* getter = table ? mono_class_get_method_from_name(table, "GetFingerprint", 0) : nullptr;
    MonoObject* exception = nullptr;
    // Runs managed code. The null instance requires GetFingerprint to be static, and the unboxing
    // below requires it to return a 64-bit integer.
    MonoObject* result = getter ? mono_runtime_invoke(getter, nullptr, nullptr, &exception) : nullptr;
    // A missing class or method, an exception and a null result all become 0, and the message then
    // shows a fingerprint of zeros.
    const UInt64 managed = result && !exception ? *static_cast<UInt64*>(mono_object_unbox(result)) : 0;
    if (managed == expected)
        return true;
    ErrorString(
        FormatString("%s was built from another internal-call table (fingerprint %016llx, the engine's "
                     "%016llx): rebuild it",
                     mono_image_get_name(image), static_cast<unsigned long long>(managed),
                     static_cast<unsigned long long>(expected)));
    return false;
}

bool CheckBoundaryLayouts(MonoImage* image, const BoundaryFieldLayout* rows, int count)
{
    bool agrees = true;
    for (int i = 0; i < count; ++i)
        if (rows[i].className != nullptr)
            agrees &= CheckLayout(image, rows[i]);
    return agrees;
}

bool CheckEngineAssemblyBoundary(MonoImage* engineImage)
{
    const InternalCallTable& table = GetEngineInternalCallTable();
    bool agrees = CheckInternalCallFingerprint(engineImage, "ZorvaEngine", table.fingerprint);
    if (MonoClass* objectClass = mono_class_from_name(engineImage, "ZorvaEngine", "Object"))
    {
        // No header is subtracted here: Object is a class, and the native layout has to count its
        // offsets from the object's start as well.
        agrees &= CheckField(objectClass, "Object", "m_InstanceID", 0,
                             int(offsetof(ManagedEngineObjectLayout, m_InstanceID)));
        agrees &= CheckField(objectClass, "Object", "m_CachedPointer", 0,
                             int(offsetof(ManagedEngineObjectLayout, m_CachedPointer)));
    }
    // The call stands left of && so that it runs even when an earlier check has failed.
    return CheckBoundaryLayouts(engineImage, table.layouts, table.layoutCount) && agrees;
}
