// The script behaviour's calls into its script: methods by handle with an
// argument, engine messages, image effects and GUI events.
#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoExceptionLog.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// For these codes the direct call's return value is itself an object pointer. An interface such as
// IEnumerator has code MONO_TYPE_CLASS and qualifies; its generic form has another code and goes
// through the runtime's invoke.
bool IsReferenceReturn(int code)
{
    switch (code)
    {
    case MONO_TYPE_STRING:
    case MONO_TYPE_CLASS:
    case MONO_TYPE_OBJECT:
    case MONO_TYPE_SZARRAY:
    case MONO_TYPE_ARRAY:
        return true;
    default:
        return false;
    }
}

int ParameterCount(MonoMethod* method)
{
    return int(mono_signature_get_param_count(mono_method_signature(method)));
}

// A fresh iterator yields the first parameter, or null when there is none, so callers look at the
// parameter count first.
MonoType* FirstParameter(MonoMethod* method)
{
    void* iterator = nullptr;
    return mono_signature_get_params(mono_method_signature(method), &iterator);
}

// A primitive argument converted for a primitive parameter of another type; false when not accepted.
bool ConvertNumber(int parameterCode, MonoObject* argument, UInt64& storage)
{
    const int argumentCode = mono_type_get_type(mono_class_get_type(mono_object_get_class(argument)));
    void* value = mono_object_unbox(argument);
    // A double holds every 32-bit integer and every float exactly, so this step loses nothing;
    // rounding can come only from the final conversion.
    double number;
    if (argumentCode == MONO_TYPE_I4)
        number = *static_cast<SInt32*>(value);
    else if (argumentCode == MONO_TYPE_R4)
        number = *static_cast<float*>(value);
    else if (argumentCode == MONO_TYPE_R8)
        number = *static_cast<double*>(value);
    else
        return false;
    if (parameterCode == MONO_TYPE_I4 && (argumentCode == MONO_TYPE_R4 || argumentCode == MONO_TYPE_R8))
    {
        // Cuts towards zero: 2.9 becomes 2 and -2.9 becomes -2.
        const SInt32 converted = static_cast<SInt32>(std::trunc(number));
        // The value is copied to the start of the 8-byte storage, where the invoke reads as many
        // bytes as the parameter's type has.
        std::memcpy(&storage, &converted, sizeof(converted));
        return true;
    }
    if (parameterCode == MONO_TYPE_R4 && (argumentCode == MONO_TYPE_I4 || argumentCode == MONO_TYPE_R8))
    {
        // Large integers may round here: 16777217 becomes 16777216, as a float has 24 significant
        // bits.
        const float converted = static_cast<float>(number);
        std::memcpy(&storage, &converted, sizeof(converted));
        return true;
    }
    if (parameterCode == MONO_TYPE_R8 && (argumentCode == MONO_TYPE_I4 || argumentCode == MONO_TYPE_R4))
    {
        std::memcpy(&storage, &number, sizeof(number));
        return true;
    }
    // Other parameter types, such as a 64-bit integer, are refused. InvokeWithArgument then leaves
    // the conversion to the managed invoker.
    return false;
}

void HandleScriptMessage(Object* receiver, int messageID, const MessageData& data)
{
    // The cast relies on the handler being registered for the MonoBehaviour class ID.
    static_cast<MonoBehaviour*>(receiver)->HandleMessage(messageID, data);
}

bool CanHandleScriptMessage(Object* receiver, int messageID, const MessageData&)
{
    return static_cast<MonoBehaviour*>(receiver)->CanHandleMessage(messageID);
}
} // namespace

void RegisterMonoBehaviourMessageHandler()
{
    // One pair of functions serves all message IDs. Which of them a given behaviour accepts is
    // decided by its script's method table, through CanHandleMessage.
    RegisterCatchAllMessageHandler(ClassID_MonoBehaviour, &HandleScriptMessage, &CanHandleScriptMessage);
}

void* GetDirectCallThunk(MonoMethod* method)
{
    // A null thunk is a normal result: InvokeWithCompiledCode then goes through the runtime's
    // invoke.
    if (!gDirectScriptCallsEnabled || method == nullptr)
        return nullptr;
    return mono_method_get_unmanaged_thunk(method);
}

MonoObject* InvokeWithCompiledCode(MonoMethod* method, void* code, MonoObject* instance,
                                   MonoObject** exception)
{
    *exception = nullptr;
    // The casts below fix the form of the call: the instance, then a slot for the exception. The
    // code must therefore belong to an instance method without parameters, or the arguments would
    // not line up.
    if (code != nullptr)
    {
        MonoType* returnType = mono_signature_get_return_type(mono_method_signature(method));
        const int returnCode = returnType ? mono_type_get_type(returnType) : MONO_TYPE_VOID;
        MonoException* thrown = nullptr;
        if (returnCode == MONO_TYPE_VOID)
        {
            reinterpret_cast<void (*)(MonoObject*, MonoException**)>(code)(instance, &thrown);
            *exception = reinterpret_cast<MonoObject*>(thrown);
            // Null is also the result of a void method that succeeded, so a caller has to look at
            // the exception to learn of a failure.
            return nullptr;
        }
        if (IsReferenceReturn(returnCode))
        {
            MonoObject* result =
                reinterpret_cast<MonoObject* (*)(MonoObject*, MonoException**)>(code)(instance, &thrown);
            *exception = reinterpret_cast<MonoObject*>(thrown);
            // After an exception the returned word has no meaning and must not be passed on as an
            // object.
            return thrown ? nullptr : result;
        }
        // Value results come boxed through the runtime's invoke.
    }
    return mono_runtime_invoke(method, instance, nullptr, exception);
}

MonoObject* MonoBehaviour::InvokeWithArgument(MonoObject* instance, MonoMethod* method, MonoObject* argument,
                                              MonoObject** exception)
{
    // Precondition: the method has exactly one parameter and the argument is not null, as
    // InvokeMethod checks. The aim is a `value` in the form the runtime's invoke expects, a
    // pointer to the data for value types and the object itself for references. If `value` stays
    // null, the managed invoker takes over.
    MonoType* parameter = FirstParameter(method);
    const int code = mono_type_get_type(parameter);
    MonoClass* parameterClass = mono_class_from_mono_type(parameter);
    MonoClass* argumentClass = mono_object_get_class(argument);
    void* value = nullptr;
    UInt64 converted = 0;
    // The range works because the runtime numbers its primitive types in one unbroken run from
    // boolean to double.
    if (code >= MONO_TYPE_BOOLEAN && code <= MONO_TYPE_R8)
    {
        // An exact match points into the boxed argument. Otherwise `converted` holds the new
        // value: an int 3 for a float parameter is stored as 3.0f and `value` points at it. That
        // local must live until the invoke, which is why it is declared outside this block.
        if (mono_type_get_type(mono_class_get_type(argumentClass)) == code)
            value = mono_object_unbox(argument);
        else if (ConvertNumber(code, argument, converted))
            value = &converted;
    }
    else if (code == MONO_TYPE_VALUETYPE)
        value = argumentClass == parameterClass ? mono_object_unbox(argument) : nullptr;
    else if (code == MONO_TYPE_CLASS)
        value =
            argumentClass == parameterClass || mono_class_is_subclass_of(argumentClass, parameterClass, false)
                ? argument
                : nullptr;
    else if (code == MONO_TYPE_STRING)
        value = argumentClass == mono_get_string_class() ? argument : nullptr;
    else if (code == MONO_TYPE_OBJECT)
        value = argument;

    // Nothing is checked by the invoke itself, so a value reaches this point only after its type
    // was matched or converted above.
    if (value != nullptr)
    {
        void* arguments[] = {value};
        return mono_runtime_invoke(method, instance, arguments, exception);
    }
    MonoManager* manager = GetMonoManagerPtr();
    MonoMethod* invoker = manager ? manager->GetCommonClasses().invokeMember : nullptr;
    // Returns with the exception still null, so InvokeMethod treats it as a call without a result
    // and logs nothing.
    if (invoker == nullptr)
        return nullptr;
    void* arguments[] = {instance, mono_string_new(mono_domain_get(), mono_method_get_name(method)),
                         argument};
    // The invoker is static, hence the null target; the real instance goes in as its first
    // argument, followed by the method's name and the argument.
    return mono_runtime_invoke(invoker, nullptr, arguments, exception);
}

// A non-null result means that a coroutine is now waiting. An ordinary return value, a finished
// enumerator, an exception and a refused call all give null.
MonoObject* MonoBehaviour::InvokeMethod(MonoMethod* method, void* compiledCode, MonoObject* argument)
{
    MonoObject* instance = GetInstance();
    if (instance == nullptr || method == nullptr)
        return nullptr;
    const int count = ParameterCount(method);
    MonoObject* exception = nullptr;
    MonoObject* result = nullptr;
    // The argument and the parameter count must agree. A null argument counts as none, so a
    // one-parameter method called with null ends in the error below, which then reads "with no
    // parameters but the function requires 1".
    if (count == 0 && argument == nullptr)
        result = InvokeWithCompiledCode(method, compiledCode, instance, &exception);
    else if (count == 1 && argument != nullptr)
        result = InvokeWithArgument(instance, method, argument, &exception);
    else
    {
        const char* name = mono_method_get_name(method);
        ErrorStringObject(
            FormatString("Failed to call function %s of class %s\n", name, GetScriptClassName().c_str()) +
                FormatString(argument
                                 ? "Calling function %s with 1 parameter but the function requires %d."
                                 : "Calling function %s with no parameters but the function requires %d.",
                             name, count),
            GetInstanceID());
        return nullptr;
    }
    if (exception != nullptr)
    {
        LogMonoException(reinterpret_cast<MonoException*>(exception), GetManagedInstanceID(instance), "");
        return nullptr;
    }
    // A cleared pointer means the method destroyed its own behaviour. Starting a coroutine would
    // then use a `this` that may be gone.
    if (result == nullptr || GetManagedCachedPointer(instance) == nullptr)
        return nullptr;
    return StartCoroutineFromResult(method, result) != nullptr ? result : nullptr;
}

// ---------------------------------------------------------------------------
// Messages.

bool MonoBehaviour::CanHandleMessage(int messageID) const
{
    return GetInstance() != nullptr && GetMethod(kMethodMessageBase + messageID) != nullptr;
}

void MonoBehaviour::HandleMessage(int messageID, const MessageData& data)
{
    MonoMethod* method = GetMethod(kMethodMessageBase + messageID);
    MonoObject* instance = GetInstance();
    if (method == nullptr || instance == nullptr)
        return;
    const MessageIdentifier& message = GetMessageHandler().GetMessageIdentifier(messageID);
    // Messages without this option are delivered to disabled behaviours too.
    if (!GetEnabled() && message.HasOption(MessageIdentifier::kDontSendToDisabled))
        return;

    MonoObject* exception = nullptr;
    MonoObject* result = nullptr;
    // A method may leave out the parameter; it is still called, and the message's data is dropped.
    if (ParameterCount(method) == 0)
        result = InvokeWithCompiledCode(method, m_Methods->GetCompiledCode(kMethodMessageBase + messageID),
                                        instance, &exception);
    else
    {
        MonoType* parameter = FirstParameter(method);
        const int code = mono_type_get_type(parameter);
        // Copied into locals because `value` may point at one of them until the invoke below. All
        // three are read, and data.type picks the one used.
        SInt32 intValue = data.GetInt();
        MonoBoolean boolValue = data.GetBool();
        float floatValue = data.GetFloat();
        void* value = nullptr;
        const bool primitiveParameter = code >= MONO_TYPE_BOOLEAN && code <= MONO_TYPE_R8;
        const bool primitiveData =
            data.type == ClassID_int || data.type == ClassID_bool || data.type == ClassID_float;
        // A primitive on either side leads here. For example, float data for an "object" parameter
        // picks floatValue first and is then boxed as a Single, while a float parameter gets the
        // plain pointer.
        if (primitiveParameter || primitiveData)
        {
            value = data.type == ClassID_bool    ? static_cast<void*>(&boolValue)
                    : data.type == ClassID_float ? static_cast<void*>(&floatValue)
                                                 : static_cast<void*>(&intValue);
            // An "object" parameter takes the value boxed, never the raw word; a
            // value type of one 32-bit word (NetworkPlayer) takes an int as its field.
            uint32_t alignment = 0;
            const bool wordValueType = code == MONO_TYPE_VALUETYPE && data.type == ClassID_int &&
                                       mono_class_value_size(mono_class_from_mono_type(parameter), &alignment) == 4;
            if (!primitiveParameter && !wordValueType)
                value = mono_value_box(mono_domain_get(),
                                       data.type == ClassID_bool    ? mono_get_boolean_class()
                                       : data.type == ClassID_float ? mono_get_single_class()
                                                                    : mono_get_int32_class(),
                                       value);
        }
        else if (data.type == ClassID_Collision)
        {
            MonoBehaviourSubsystemHooks& hooks = GetMonoBehaviourSubsystemHooks();
            // Without the hook the method is still called, with a null collision.
            value = hooks.collisionToManaged ? hooks.collisionToManaged(data.data) : nullptr;
        }
        else if (data.type == ClassID_MonoObject)
        {
            MonoObject* object = reinterpret_cast<MonoObject*>(data.data);
            MonoClass* parameterClass = mono_class_from_mono_type(parameter);
            // The runtime's invoke does not compare the argument's class with the parameter's, so
            // a mismatch has to stop here or the method would work on an object of the wrong
            // layout. A null object passes, as it fits a reference parameter.
            if (object != nullptr && !IsSubclassOrSame(mono_object_get_class(object), parameterClass))
            {
                ErrorString(FormatString(
                    "%s couldn't be called because the expected parameter %s doesn't match %s.",
                    mono_method_get_name(method), mono_class_get_name(mono_object_get_class(object)),
                    mono_class_get_name(parameterClass)));
                return;
            }
            value = object;
        }
        else
            value = ScriptingWrapperFor(data.GetObject());
        // By now `value` is a data pointer for a value-type parameter or an object for a reference
        // parameter, the two forms the invoke tells apart by the signature.
        void* arguments[] = {value};
        result = mono_runtime_invoke(method, instance, arguments, &exception);
    }
    // A message method may return an enumerator, which goes on as a coroutine, but only if the
    // behaviour survived the call.
    if (exception != nullptr)
        LogMonoException(reinterpret_cast<MonoException*>(exception), GetManagedInstanceID(instance), "");
    else if (result != nullptr && GetManagedCachedPointer(instance) != nullptr)
        StartCoroutineFromResult(method, result);
}

// ---------------------------------------------------------------------------
// Image effects.

void MonoBehaviour::RenderImageFilter(MonoObject* source, MonoObject* destination)
{
    MonoObject* instance = GetInstance();
    if (instance == nullptr)
        return;
    // An image pass may be the first to reach the behaviour, so start is made up for here as in
    // the update passes.
    CallStartIfNeeded();
    MonoMethod* method = GetMethod(kMethodRenderImageFilter);
    if (method == nullptr || GetManagedCachedPointer(instance) == nullptr)
        return;
    void* arguments[] = {source, destination};
    MonoObject* exception = nullptr;
    // InvokeWithCompiledCode passes no arguments, so this two-argument method goes through the
    // runtime's invoke. Both textures are references and are passed as the objects themselves.
    mono_runtime_invoke(method, instance, arguments, &exception);
    if (exception != nullptr)
        LogMonoException(reinterpret_cast<MonoException*>(exception), GetManagedInstanceID(instance), "");
}

int MonoBehaviour::GetComponentIndex()
{
    Zorva::GameObject* gameObject = GetGameObject();
    return gameObject ? gameObject->IndexOfComponent(*this) : -1;
}
