/*
 * Stores a script behaviour as a record: the Behaviour part, script reference and name first, then
 * the managed object's fields found by Mono reflection. The same walk serves four transfers (type
 * tree, write, read, reference remapping), and compile-time flags choose what each does.
 * TransferScriptFields visits base classes before the class itself, and TransferField sends a
 * field on by its type; a nested object leads back into TransferScriptFields. A ScriptFieldContext
 * carries the object, class, private-field rule and depth from level to level. Field order and
 * alignment are the stored layout, so writer, reader and type tree must change together.
 */
#include "Runtime/Mono/MonoBehaviourSerialization.h"

#include <cstring>

#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoExceptionLog.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptValueTransfers.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Stands in when there is no MonoManager. Its class pointers are null, so comparing a field's real
// class with them fails and the special cases simply do not apply.
const CommonScriptingClasses kNoClasses = {};

// Mono metadata bits. The field values are tested against mono_field_get_flags, but
// kTypeSerializable belongs to mono_class_get_flags; the two sets must not be mixed.
enum FieldFlags
{
    kFieldAccessMask = 0x7,
    kFieldFamily = 4,
    kFieldStatic = 0x10,
    kFieldInitOnly = 0x20,
    kFieldNotSerialized = 0x80,
    kTypeSerializable = 0x2000,
};

template <class TransferFunction> bool ReadFailed(TransferFunction& transfer)
{
    // The reader is asked for only when the transfer reads: the discarded branch is not compiled
    // for the other transfers, which therefore need no GetCachedReader.
    if constexpr (TransferFunction::kIsReading)
        return transfer.GetCachedReader().IsOutOfRange();
    else
        return false;
}

// A value in place; without storage (array elements in the type tree) a local stands in.
template <class Value, class TransferFunction>
void TransferInPlace(TransferFunction& transfer, void* storage, const char* name, int metaFlags)
{
    // Plain values hold no references, so remapping passes them by. The code below is still
    // compiled for that transfer, as this return does not discard it.
    if constexpr (TransferFunction::kIsRemapPPtrTransfer)
        return;
    Value local{};
    Value& value = storage ? *static_cast<Value*>(storage) : local;
    transfer.Transfer(value, name, metaFlags);
}

template <class TransferFunction>
void TransferOneByte(TransferFunction& transfer, void* storage, const char* name, int metaFlags)
{
    if constexpr (TransferFunction::kIsRemapPPtrTransfer)
        return;
    TransferInPlace<UInt8>(transfer, storage, name, metaFlags);
    // The padding after the single byte is part of the stored layout. Without it, the value that
    // follows would be looked for at a different offset than in existing data.
    transfer.Align();
}

template <class TransferFunction>
void TransferString(TransferFunction& transfer, MonoObject* object, MonoClassField* field, const char* name)
{
    if constexpr (TransferFunction::kIsRemapPPtrTransfer)
        return;
    std::string text;
    if constexpr (TransferFunction::kIsWriting)
        if (object != nullptr)
            text = MonoStringToStdString(reinterpret_cast<MonoString*>(GetFieldObject(object, field)));
    transfer.Transfer(text, name, kScriptFieldMetaFlags);
    // The managed string is made only after a complete read, so data that ends too early leaves
    // the field's old string in place.
    if constexpr (TransferFunction::kIsReading)
        if (object != nullptr && !ReadFailed(transfer))
            SetFieldObject(object, field, reinterpret_cast<MonoObject*>(NewMonoStringFromStdString(text)));
}

template <class TransferFunction>
void TransferReference(TransferFunction& transfer, MonoObject* object, MonoClassField* field,
                       MonoClass* klass, const char* name)
{
    SInt32 instanceID = 0;
    // The type tree needs only the shape: a node named after the field's class with two SInt32
    // children. No object is looked at, so this also works for a null one.
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        transfer.BeginTypeTreeNode(name, MakeScriptPPtrTypeName(klass).c_str(), nullptr,
                                   kScriptFieldMetaFlags);
        SInt32 fileID = 0, pathID = 0;
        transfer.TransferWithTypeString(fileID, "m_FileID", "SInt32", 1);
        transfer.TransferWithTypeString(pathID, "m_PathID", "SInt32", 1);
        transfer.EndTypeTreeNode();
        return;
    }
    // A null object or an empty field leaves the ID at 0, and that is what gets written for it.
    MonoObject* current = object ? GetFieldObject(object, field) : nullptr;
    if (current != nullptr)
        instanceID = GetManagedInstanceID(current);
    // The meta flag is pushed around the call because TransferPPtr takes only the ID. The field is
    // set again only on a pass that writes back; otherwise the managed object stays untouched.
    if constexpr (TransferFunction::kIsRemapPPtrTransfer)
    {
        transfer.PushMetaFlag(kScriptFieldMetaFlags);
        transfer.TransferPPtr(instanceID);
        transfer.PopMetaFlag();
        if (object != nullptr && transfer.IsWritingBack())
            SetFieldObject(object, field,
                           ReferenceForInstanceID(instanceID, klass, transfer.GetFlags() & kThreadedLoading));
        return;
    }
    transfer.TransferPPtr(instanceID);
    // The ID becomes a managed object again here. After a short read the ID cannot be relied on,
    // so the field keeps its old reference.
    if constexpr (TransferFunction::kIsReading)
        if (object != nullptr && !ReadFailed(transfer))
            SetFieldObject(object, field,
                           ReferenceForInstanceID(instanceID, klass, transfer.GetFlags() & kThreadedLoading));
}

// A nested [Serializable] object: false when the class is refused.
bool PrepareNestedScriptObject(MonoClassField* field, MonoClass* klass, MonoObject* container,
                               const ScriptFieldContext& outer, ScriptFieldContext& nested)
{
    // A refused class leaves no node and no bytes. The answer depends on the class alone, so the
    // transfers agree on skipping the field.
    if (!IsSerializableScriptClass(klass))
        return false;
    MonoObject* object = nullptr;
    // Without a container the object stays null and the nested walk goes by class alone.
    if (container != nullptr)
    {
        object = GetFieldObject(container, field);
        // A null field is filled in on writing as well as reading, because the stored form has no
        // mark for null: the nested fields simply follow. Saving can therefore change the live
        // object.
        if (object == nullptr)
        {
            object = NewConstructedObject(klass);
            SetFieldObject(container, field, object);
        }
    }
    // The class is the field's declared one, not the object's own: if the field holds a derived
    // object, the derived fields are not stored. Permission for private fields is worked out
    // afresh for this class, not inherited from the outer one.
    nested = ScriptFieldContext{object, klass, ClassAllowsPrivateFields(klass, *outer.classes), outer.classes,
                                outer.depth + 1};
    return true;
}

template <class TransferFunction>
void TransferNestedObject(TransferFunction& transfer, ScriptFieldContext& nested, const char* name)
{
    // The node opened here must be closed after the walk even when the walk is cut short, so the
    // result of TransferScriptFields is not used to leave early.
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
        transfer.BeginTypeTreeNode(name, mono_class_get_name(nested.klass), nullptr, kScriptFieldMetaFlags);
    if constexpr (TransferFunction::kIsRemapPPtrTransfer)
        transfer.PushMetaFlag(kScriptFieldMetaFlags);
    // A nested walk cut by the depth limit ends that object only; the enclosing walk goes on.
    TransferScriptFields(nested, transfer);
    if constexpr (TransferFunction::kIsRemapPPtrTransfer)
        transfer.PopMetaFlag();
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
        transfer.EndTypeTreeNode();
}

// The native curve a managed curve holds in its first field; a null field
// first gets a new curve. Nothing without a containing object.
AnimationCurve* GetOrCreateCurveField(MonoObject* container, MonoClassField* field, MonoClass* curveClass)
{
    if (container == nullptr)
        return nullptr;
    MonoObject* curve = GetFieldObject(container, field);
    if (curve == nullptr)
    {
        curve = NewConstructedObject(curveClass);
        SetFieldObject(container, field, curve);
    }
    // Creation can fail, and ManagedFirstField needs an object to read from. The pointer it
    // returns may be null too, for instance after a constructor that threw, so the caller tests
    // the result.
    if (curve == nullptr)
        return nullptr;
    return ManagedFirstField<AnimationCurve*>(curve);
}

template <class TransferFunction>
void TransferCurveField(TransferFunction& transfer, MonoObject* object, MonoClassField* field, MonoClass* curveClass,
                        const char* name)
{
    if constexpr (TransferFunction::kIsRemapPPtrTransfer)
        return;
    AnimationCurve* curve = GetOrCreateCurveField(object, field, curveClass);
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        // Array elements have no containing object; their node has the same shape.
        AnimationCurve shape;
        transfer.Transfer(curve != nullptr ? *curve : shape, name, kScriptFieldMetaFlags);
        return;
    }
    if (curve != nullptr)
        transfer.Transfer(*curve, name, kScriptFieldMetaFlags);
}

template <class TransferFunction>
void TransferValueType(TransferFunction& transfer, const ScriptFieldContext& context, MonoClass* klass,
                       void* storage, const char* name)
{
    // Structs are recognised by comparing class pointers, and each known one is transferred as its
    // native counterpart directly over the managed storage. The native type's layout must
    // therefore match the managed struct's.
    const CommonScriptingClasses& c = *context.classes;
    const int flags = kScriptFieldMetaFlags;
    if (klass == c.vector3)
        TransferInPlace<Vector3f>(transfer, storage, name, flags);
    else if (klass == c.vector2)
        TransferInPlace<Vector2f>(transfer, storage, name, flags);
    else if (klass == c.vector4)
        TransferInPlace<ScriptVector4>(transfer, storage, name, flags);
    else if (klass == c.rect)
        TransferInPlace<Rectf>(transfer, storage, name, flags);
    else if (klass == c.quaternion)
        TransferInPlace<Quaternionf>(transfer, storage, name, flags);
    else if (klass == c.matrix4x4)
        TransferInPlace<ScriptMatrix4x4>(transfer, storage, name, flags);
    else if (klass == c.color)
        TransferInPlace<ColorRGBAf>(transfer, storage, name, flags);
    else if (klass == c.color32)
        TransferInPlace<ScriptColor32>(transfer, storage, name, flags);
    else if (klass == c.layerMask)
        TransferInPlace<ScriptBitField>(transfer, storage, name, flags);
    else if (mono_class_is_enum(klass))
    {
        // An enum is stored as its underlying type. One based on byte takes a byte plus alignment
        // and one based on int an SInt32; one based on short is logged and adds nothing to the
        // record.
        const int base = mono_type_get_type(mono_class_enum_basetype(klass));
        if (base == MONO_TYPE_U1)
            TransferOneByte(transfer, storage, name, kScriptFieldMetaFlags);
        else if (base == MONO_TYPE_I4)
            TransferInPlace<SInt32>(transfer, storage, name, flags);
        else
            LogUnsupportedEnum(name, __FILE__, __LINE__);
    }
    // Other structs (user structs, Bounds, Ray, Keyframe ...) are not stored.
}

// Whether the field takes part, by its flags and attributes.
bool IsSelectedField(MonoClassField* field, const ScriptFieldContext& context)
{
    const UInt32 flags = mono_field_get_flags(field);
    // Static, readonly and NonSerialized fields are out whatever their other attributes say, so
    // SerializeField cannot bring them back.
    if (flags & (kFieldStatic | kFieldInitOnly | kFieldNotSerialized))
        return false;
    // The access value sits in the low bits: private is 1, internal 3 and protected internal 5,
    // all with bit 0 set, while protected is 4 and needs its own test. Public is 6, which matches
    // neither.
    const bool nonPublic = (flags & 1) != 0 || (flags & 0xF) == kFieldFamily;
    if (!nonPublic || context.allowPrivate)
        return true;
    // Attributes are looked up last, since only a non-public field in a class without the general
    // permission needs them. The context's class is the one declaring the field, because base
    // classes are walked with their own context.
    MonoCustomAttrInfo* attributes = mono_custom_attrs_from_field(context.klass, field);
    if (attributes == nullptr)
        return false;
    const bool marked = context.classes->serializeField != nullptr &&
                        mono_custom_attrs_has_attr(attributes, context.classes->serializeField);
    // The attribute info belongs to the caller once returned, so the answer is taken from it
    // before it is freed.
    mono_custom_attrs_free(attributes);
    return marked;
}

// One field; false when the depth limit ends the object's walk here.
template <class TransferFunction>
bool TransferField(TransferFunction& transfer, ScriptFieldContext& context, MonoClassField* field)
{
    MonoType* type = mono_field_get_type(field);
    const int kind = mono_type_get_type(type);
    const char* name = mono_field_get_name(field);
    MonoObject* object = context.object;
    // Mono counts the offset from the start of the object, header included. With a header of two
    // pointers, the first field of a 64-bit object is at 16.
    void* storage = object ? reinterpret_cast<char*>(object) + mono_field_get_offset(field) : nullptr;
    switch (kind)
    {
    case MONO_TYPE_BOOLEAN:
    // A managed bool takes one byte in the object, as a byte does, so both share the aligned
    // one-byte form.
    case MONO_TYPE_U1:
        TransferOneByte(transfer, storage, name, kScriptByteFieldMetaFlags);
        return true;
    case MONO_TYPE_I4:
        TransferInPlace<SInt32>(transfer, storage, name, kScriptFieldMetaFlags);
        return true;
    case MONO_TYPE_R4:
        TransferInPlace<float>(transfer, storage, name, kScriptFieldMetaFlags);
        return true;
    case MONO_TYPE_R8:
        TransferInPlace<double>(transfer, storage, name, kScriptFieldMetaFlags);
        return true;
    case MONO_TYPE_STRING:
        TransferString(transfer, object, field, name);
        return true;
    case MONO_TYPE_VALUETYPE:
        TransferValueType(transfer, context, mono_class_from_mono_type(type), storage, name);
        return true;
    case MONO_TYPE_GENERICINST:
    case MONO_TYPE_SZARRAY:
        TransferScriptArrayField(object, field, name, context, transfer, type, kind, kScriptFieldMetaFlags);
        return true;
    case MONO_TYPE_CLASS:
        break;
    default:
        // Types such as short, long and char end up here. True means only that the walk goes on
        // with the next field.
        return true; // never stored
    }

    MonoClass* klass = mono_class_from_mono_type(type);
    // This test has to come before the nested-object case: a class with a native class ID is
    // stored as a reference, not copied field by field into this record.
    if (GetClassIDForManagedClass(klass) != -1)
    {
        TransferReference(transfer, object, field, klass, name);
        return true;
    }
    if (klass == context.classes->animationCurve)
    {
        TransferCurveField(transfer, object, field, klass, name);
        return true;
    }
    // A class holding a field of its own type would nest without end, as null fields are filled
    // with new objects. Only the direct case is caught here; a cycle through two classes, A to B
    // to A, is stopped by the depth test below.
    if (klass == context.klass)
        return true;
    // Tested before a nested object is prepared, so none is created past the limit. With a limit
    // of N, an object at depth N can still hold one at N + 1, whose own walk ends at the first
    // field to get this far.
    if (context.depth > kScriptFieldMaxDepth)
        return false;
    ScriptFieldContext nested;
    if (!PrepareNestedScriptObject(field, klass, object, context, nested))
        return true;
    TransferNestedObject(transfer, nested, name);
    return true;
}

template <class TransferFunction> void ApplyAfterTransfer(const ScriptFieldContext& context)
{
    // The null test on the class matters when no guiStyle class is known: null would otherwise
    // equal null. For a class derived from guiStyle, the base walk makes the call, before the
    // derived fields are transferred.
    if (context.object == nullptr || context.klass != context.classes->guiStyle || context.klass == nullptr)
        return;
    if (MonoManager* manager = GetMonoManagerPtr())
        manager->CallMethodByName(context.object, "Apply", nullptr, nullptr);
}
} // namespace

// Returns false when the walk was cut, by the depth limit or by data running out. For class B : A
// : MonoBehaviour, with x in A and y in B, the order is x, then y.
template <class TransferFunction>
bool TransferScriptFields(ScriptFieldContext& context, TransferFunction& transfer)
{
    MonoClass* parent = mono_class_get_parent(context.klass);
    // The engine's two script bases end the climb, so their own fields are not part of the script
    // data. Other classes climb until there is no parent.
    if (parent != nullptr && parent != context.classes->monoBehaviour &&
        parent != context.classes->scriptableObject)
    {
        // The base part is the same object seen as its parent class, so the depth stays the same:
        // inheritance does not count as nesting.
        ScriptFieldContext base{context.object, parent, ClassAllowsPrivateFields(parent, *context.classes),
                                context.classes, context.depth};
        if (!TransferScriptFields(base, transfer))
            return false;
    }
    // Mono keeps its place in this pointer, which must start as null. It yields only the fields
    // declared by this class, so the parents need the separate walk above.
    void* iterator = nullptr;
    while (MonoClassField* field = mono_class_get_fields(context.klass, &iterator))
    {
        if (!IsSelectedField(field, context))
            continue;
        // The reader is checked after each field because a nested walk's result is dropped on the
        // way up. Data running out deep inside therefore still ends the enclosing walks, while a
        // mere depth cut does not.
        if (!TransferField(transfer, context, field) || ReadFailed(transfer))
            return false;
    }
    // Reached only by a completed walk, so Apply does not run on an object whose fields were
    // partly read. Writing and type tree building change no values and need no call.
    if constexpr (TransferFunction::kIsReading)
        ApplyAfterTransfer<TransferFunction>(context);
    else if constexpr (TransferFunction::kIsRemapPPtrTransfer)
    {
        if (transfer.IsWritingBack())
            ApplyAfterTransfer<TransferFunction>(context);
    }
    return true;
}

// The template's body is in this source file, so code elsewhere can link only against the
// instances listed here. A new kind of transfer needs its own line.
template bool TransferScriptFields(ScriptFieldContext&, TypeTreeBuilder&);
template bool TransferScriptFields(ScriptFieldContext&, BinaryWriteTransfer&);
template bool TransferScriptFields(ScriptFieldContext&, BinaryReadTransfer&);
template bool TransferScriptFields(ScriptFieldContext&, RemapTransfer&);

// ---------------------------------------------------------------------------
// Shared helpers.

bool ClassAllowsPrivateFields(MonoClass* klass, const CommonScriptingClasses& classes)
{
    if (classes.serializePrivateVariables == nullptr)
        return false;
    // This covers attributes on the class itself. A base class is asked separately during its part
    // of the walk, so one level may store private fields while another does not.
    MonoCustomAttrInfo* attributes = mono_custom_attrs_from_class(klass);
    if (attributes == nullptr)
        return false;
    const bool allowed = mono_custom_attrs_has_attr(attributes, classes.serializePrivateVariables);
    mono_custom_attrs_free(attributes);
    return allowed;
}

std::string MakeScriptPPtrTypeName(MonoClass* klass)
{
    // A class named Enemy gives "PPtr<$Enemy>".
    return std::string("PPtr<$") + mono_class_get_name(klass) + ">";
}

bool IsSerializableScriptClass(MonoClass* klass)
{
    if ((mono_class_get_flags(klass) & kTypeSerializable) == 0)
        return false;
    MonoImage* image = mono_class_get_image(klass);
    MonoManager* manager = GetMonoManagerPtr();
    // The attribute alone is not enough: core library classes are refused even when marked
    // serializable, and so are classes from assemblies the manager has no index for.
    return image != mono_get_corlib() && manager != nullptr && manager->GetImageIndex(image) != -1;
}

MonoObject* NewConstructedObject(MonoClass* klass)
{
    MonoObject* object = mono_object_new(mono_domain_get(), klass);
    if (object == nullptr)
        return nullptr;
    MonoObject* exception = nullptr;
    RunDefaultConstructor(object, &exception);
    // A throwing constructor is logged but does not discard the object: the caller gets it with
    // whatever fields were set before the exception. Only a failed allocation gives null.
    if (exception != nullptr)
        LogMonoException(reinterpret_cast<MonoException*>(exception), 0, "");
    return object;
}

void SetFieldObject(MonoObject* container, MonoClassField* field, MonoObject* value)
{
    // For a reference field Mono takes the object pointer itself here, while mono_field_get_value
    // below takes the address of a variable to fill. Passing an address here would store a bad
    // reference.
    mono_field_set_value(container, field, value);
}

MonoObject* GetFieldObject(MonoObject* container, MonoClassField* field)
{
    MonoObject* value = nullptr;
    mono_field_get_value(container, field, &value);
    return value;
}

MonoObject* ReferenceForInstanceID(SInt32 instanceID, MonoClass* klass, bool threaded)
{
    MonoObject* wrapper = ScriptingWrapperForInstanceIDThreaded(instanceID, threaded);
    // The stored ID may now name an object of another class. Setting the field does not check
    // types, so a wrapper that does not fit the declared class is replaced by null.
    if (wrapper == nullptr || IsSubclassOrSame(mono_object_get_class(wrapper), klass))
        return wrapper;
    return nullptr;
}

void LogUnsupportedEnum(const char* fieldName, const char* file, int line)
{
    // The caller's file and line are passed through, so the log entry points to where the enum was
    // met and not to this helper.
    LogMessageString(std::string("Unsupported enum type: ") + fieldName, 0, file, line, kError, 0, 0);
}

void LogBadScriptArrayCount(const char* fieldName, SInt32 count)
{
    ErrorString(
        FormatString("The script field '%s' stores %d elements, which the rest of the data cannot hold; "
                     "the object is not read further.",
                     fieldName, count));
}

// ---------------------------------------------------------------------------
// The behaviour's record.

namespace
{
// Script and name come in as references of their own so that a reader can pass a copy of the
// script and decide afterwards what to do with it. The order of the three transfers is the start
// of the stored record.
template <class TransferFunction>
void TransferHeader(Behaviour& behaviour, PPtr<MonoScript>& script, std::string& name,
                    TransferFunction& transfer)
{
    behaviour.Behaviour::Transfer(transfer);
    transfer.Transfer(script, "m_Script", 0x22);
    transfer.Transfer(name, "m_Name", 1);
}

const CommonScriptingClasses& Classes()
{
    // Both results outlive the call, the fallback being a namespace constant, so callers may keep
    // a pointer to them during the walk.
    MonoManager* manager = GetMonoManagerPtr();
    return manager ? manager->GetCommonClasses() : kNoClasses;
}
} // namespace

class ScriptFieldTransfer
{
public:
    template <class TransferFunction> static void Fields(MonoBehaviour& behaviour, TransferFunction& transfer)
    {
        MonoObject* instance = behaviour.GetInstance();
        // Without an instance or a script class, the record consists of the header alone.
        if (instance == nullptr || behaviour.m_ScriptClass == nullptr)
            return;
        const CommonScriptingClasses& classes = Classes();
        // The walk starts at depth 0 with the behaviour's actual script class; nested objects
        // count up from here.
        ScriptFieldContext context{instance, behaviour.m_ScriptClass,
                                   ClassAllowsPrivateFields(behaviour.m_ScriptClass, classes), &classes, 0};
        TransferScriptFields(context, transfer);
    }
};

void MonoBehaviour::VirtualTransfer(TypeTreeBuilder& transfer)
{
    transfer.BeginTypeTreeNode("Base", "MonoBehaviour", this, kNoTransferFlags);
    TransferHeader(*this, m_Script, m_Name, transfer);
    ScriptFieldTransfer::Fields(*this, transfer);
    transfer.EndTypeTreeNode();
}

void MonoBehaviour::VirtualTransfer(BinaryWriteTransfer& transfer)
{
    TransferHeader(*this, m_Script, m_Name, transfer);
    transfer.Align();
    ScriptFieldTransfer::Fields(*this, transfer);
}

void MonoBehaviour::VirtualTransfer(BinaryReadTransfer& transfer)
{
    // Reading goes into a copy so that m_Script still holds the previous script if the data ends
    // inside the header, and the change is made only through SetScript.
    PPtr<MonoScript> script = m_Script;
    TransferHeader(*this, script, m_Name, transfer);
    if (transfer.GetCachedReader().IsOutOfRange())
        return;
    // Must come before the fields: the walk takes the instance and the class from the behaviour,
    // and both have to belong to the script just read.
    SetScript(script, nullptr);
    ScriptFieldTransfer::Fields(*this, transfer);
}

void MonoBehaviour::VirtualTransfer(RemapTransfer& transfer)
{
    PPtr<MonoScript> script = m_Script;
    TransferHeader(*this, script, m_Name, transfer);
    // When remapping leaves the reference as it was, SetScript is not called and the walk goes on
    // with the present instance. A changed script is set first, for the same reason as when
    // reading.
    if (script != m_Script)
        SetScript(script, nullptr);
    ScriptFieldTransfer::Fields(*this, transfer);
}
