#pragma once
// Script-field serialization: which fields of a script behaviour's managed
// instance are stored, and how each goes through the four transfer visitors,
// in place at the field's offset inside the managed object. All four passes
// walk the same fields in the same order, so what one writes another reads.
//
// Selection: base classes first (up to, not including, MonoBehaviour and
// ScriptableObject), then the class's own fields in declaration order; static,
// read-only and [NonSerialized] fields never; non-public ones only with
// [SerializeField] or in a class marked [SerializePrivateVariables]. Nested
// [Serializable] objects of the script assemblies are walked inline down to
// depth 8; arrays and List<T> go to MonoBehaviourSerialization_Array.cpp.
//
// Bad data: a stored count the remaining bytes cannot hold fails the read of
// the object (logged; nothing is built from it), and a reference whose object
// does not fit the field's class reads as null.
#include <string>

#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingTypes.h"

// One managed object being walked (or, without object, a class in the type-tree pass).
struct ScriptFieldContext
{
    MonoObject* object;
    MonoClass* klass;
    bool allowPrivate;
    const CommonScriptingClasses* classes;
    int depth;
};

enum
{
    kScriptFieldMaxDepth = 7, // nested objects are entered while the depth is at most this
    kScriptFieldMetaFlags = 0x800,
    kScriptByteFieldMetaFlags = 0x900,
    kScriptBoolArrayFlag = 0x100,
};

// False when the walk of the object ended early (the depth limit, or a read that failed).
template <class TransferFunction>
bool TransferScriptFields(ScriptFieldContext& context, TransferFunction& transfer);

// A field of kind 21 (generic instance) or 29 (one-dimensional array).
template <class TransferFunction>
void TransferScriptArrayField(MonoObject* container, MonoClassField* field, const char* name,
                              ScriptFieldContext& context, TransferFunction& transfer, MonoType* type,
                              int kind, int metaFlags);

// The class's own attributes hold "SerializePrivateVariables".
bool ClassAllowsPrivateFields(MonoClass* klass, const CommonScriptingClasses& classes);
// "PPtr<$" + the class name (without namespace) + ">".
std::string MakeScriptPPtrTypeName(MonoClass* klass);
// A [Serializable] class of a loaded script assembly other than the core library.
bool IsSerializableScriptClass(MonoClass* klass);
// A new object of the class whose parameterless constructor has run (its exception logged).
MonoObject* NewConstructedObject(MonoClass* klass);
void SetFieldObject(MonoObject* container, MonoClassField* field, MonoObject* value);
MonoObject* GetFieldObject(MonoObject* container, MonoClassField* field);
// The wrapper of the instance ID when its class fits klass, else null.
MonoObject* ReferenceForInstanceID(SInt32 instanceID, MonoClass* klass, bool threaded);
// "Unsupported enum type: <field name>".
void LogUnsupportedEnum(const char* fieldName, const char* file, int line);
// The log of a stored count the data cannot hold.
void LogBadScriptArrayCount(const char* fieldName, SInt32 count);
