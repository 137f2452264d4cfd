#pragma once
// Conversions between engine values and managed strings, arrays and classes,
// used by every binding and by the script host. Main thread, runtime started.
#include <string>
#include <string_view>

#include "Runtime/Scripting/ScriptingTypes.h"

// The first field after a managed object's header: where the managed classes
// that stand for a native record (coroutines, curves, downloads, keyboards,
// operations) keep the record's address.
template <class T> T& ManagedFirstField(MonoObject* object)
{
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + sizeof(MonoObject));
}

// Null gives the empty text. ASCII strings are copied without the runtime's conversion.
std::string MonoStringToStdString(MonoString* string);

// The text MonoStringToStdString gives, without a heap allocation for ASCII
// of up to 256 units (class names, tags: what scripts pass every frame).
class MonoStringText
{
public:
    explicit MonoStringText(MonoString* string);
    MonoStringText(const MonoStringText&) = delete;
    MonoStringText& operator=(const MonoStringText&) = delete;
    std::string_view View() const { return m_InBuffer ? std::string_view(m_Buffer, m_Length) : m_Converted; }

private:
    char m_Buffer[256];
    size_t m_Length = 0;
    bool m_InBuffer = false;
    std::string m_Converted;
};
// The empty managed string (never null) when the text is not valid UTF-8.
MonoString* NewMonoStringOrEmpty(const char* text);
MonoString* NewMonoStringFromStdString(const std::string& text);
// Well-formed UTF-8 (what a managed string may be made from).
bool IsValidManagedStringText(const char* text, size_t length);

int GetMonoArrayLength(MonoArray* array);
int GetMonoArrayLengthOrZero(MonoArray* array);
// count elements copied in (none when data is null).
MonoArray* NewManagedArrayFromData(const void* data, int count, MonoClass* elementClass);

// Null gives null.
MonoClass* ClassFromReflectionType(MonoReflectionType* type);
MonoReflectionType* ReflectionTypeForClass(MonoClass* klass);
std::string GetManagedClassName(MonoClass* klass);
// Equal, or derived from base (interfaces considered).
bool IsSubclassOrSame(MonoClass* klass, MonoClass* base);

// The engine class a managed class stands for: the first class, walking up its
// bases, of the namespace "ZorvaEngine" whose name is a registered engine class
// ("ScriptableObject" read as "MonoBehaviour"); -1 when none is.
int GetClassIDForManagedClass(MonoClass* klass);

bool IsBoxedTrue(MonoObject* object);

// The backing-array field of a List<T> of the core library (a generic instance), else null.
MonoClassField* GetListBackingArrayField(int typeCode, MonoType* type);

// Set before the runtime starts when the scripts run ahead of time only: the
// compiled code of script methods is then taken directly from the modules.
extern bool gDirectScriptCallsEnabled;
// The method's ahead-of-time compiled code; null when direct calls are off or the method is null.
void* GetCompiledCode(MonoMethod* method);

// Runs the object's own parameterless ".ctor", when it has one; the exception
// it throws is handed out.
void RunDefaultConstructor(MonoObject* object, MonoObject** exception);

// The object held by a handle kept in a native record. When the handle is
// empty or its target is gone, a new object of the class is made, held by a
// pinned handle, and the record's address stored in its first field.
MonoObject* GetOrCreateHeldObject(UInt32& handle, void* record, MonoClass* klass);
