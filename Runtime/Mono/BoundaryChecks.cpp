// The start-up check of the script boundary: the loaded engine assembly must
// come from the same internal-call table as the engine, and every value type
// and the engine object must have the layout the natives read and write.
#include <cstddef>

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptRuntime.h"
#include "Runtime/Scripting/InternalCallFrame.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
bool CheckFingerprint(MonoImage* engineImage)
{
    MonoClass* table = mono_class_from_name(engineImage, "ZorvaEngine", "InternalCallTable");
    MonoMethod* getter = table ? mono_class_get_method_from_name(table, "GetFingerprint", 0) : nullptr;
    MonoObject* exception = nullptr;
    MonoObject* result = getter ? mono_runtime_invoke(getter, nullptr, nullptr, &exception) : nullptr;
    const UInt64 managed = result && !exception ? *static_cast<UInt64*>(mono_object_unbox(result)) : 0;
    if (managed == kInternalCallFingerprint)
        return true;
    ErrorString(FormatString("The engine assembly was built from another internal-call table (fingerprint "
                             "%016llx, the engine's %016llx): rebuild ZorvaEngine.dll",
                             static_cast<unsigned long long>(managed),
                             static_cast<unsigned long long>(kInternalCallFingerprint)));
    return false;
}

bool CheckField(MonoClass* klass, const char* className, const char* fieldName, int headerSize, int nativeOffset)
{
    MonoClassField* field = mono_class_get_field_from_name(klass, fieldName);
    const int offset = field ? int(mono_field_get_offset(field)) - headerSize : -1;
    if (offset == nativeOffset)
        return true;
    ErrorString(FormatString("ZorvaEngine.%s.%s lies at offset %d in the engine assembly; the engine expects %d",
                             className, fieldName, offset, nativeOffset));
    return false;
}

bool CheckLayout(MonoImage* engineImage, const BoundaryFieldLayout& row)
{
    MonoClass* klass = mono_class_from_name(engineImage, row.nameSpace, row.className);
    if (klass == nullptr)
    {
        ErrorString(FormatString("The engine assembly has no value type %s.%s", row.nameSpace, row.className));
        return false;
    }
    if (row.fieldName != nullptr)
        return CheckField(klass, row.className, row.fieldName, int(sizeof(MonoObject)), row.nativeOffset);
    uint32_t alignment = 0;
    const int size = mono_class_value_size(klass, &alignment);
    if (size == row.nativeSize)
        return true;
    ErrorString(FormatString("ZorvaEngine.%s is %d bytes in the engine assembly; the engine expects %d",
                             row.className, size, row.nativeSize));
    return false;
}
} // namespace

bool CheckEngineAssemblyBoundary(MonoImage* engineImage)
{
    bool agrees = CheckFingerprint(engineImage);
    if (MonoClass* objectClass = mono_class_from_name(engineImage, "ZorvaEngine", "Object"))
    {
        agrees &= CheckField(objectClass, "Object", "m_InstanceID", 0,
                             int(offsetof(ManagedEngineObjectLayout, m_InstanceID)));
        agrees &= CheckField(objectClass, "Object", "m_CachedPointer", 0,
                             int(offsetof(ManagedEngineObjectLayout, m_CachedPointer)));
    }
    for (int i = 0; i < kBoundaryLayoutCount; ++i)
        if (kBoundaryLayouts[i].className != nullptr)
            agrees &= CheckLayout(engineImage, kBoundaryLayouts[i]);
    return agrees;
}
