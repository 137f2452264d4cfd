// The script manager's class and method look-ups and its calls into managed code.
#include <cstring>

#include "Runtime/Mono/MonoExceptionLog.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptRuntime.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"

// Tries the images in assembly order, engine assembly first. When two assemblies define the same
// full name, the one listed earlier wins.
MonoClass* MonoManager::FindClassInScriptImages(const char* nameSpace, const char* name) const
{
    for (MonoImage* image : m_ScriptImages)
    {
        if (image == nullptr)
            continue;
        if (MonoClass* klass = mono_class_from_name(image, nameSpace, name))
            return klass;
    }
    return nullptr;
}

namespace
{
// An assembly already loaded under a full display name (scripts made at run
// time). The runtime cannot be asked before it starts: tools and tests read
// scripts as data without it, and it aborts on the question.
MonoAssembly* LoadedAssemblyNamed(const std::string& displayName)
{
    if (!IsScriptRuntimeInitialized())
        return nullptr;
    MonoAssemblyName* parsed = mono_assembly_name_new(displayName.c_str());
    if (parsed == nullptr)
        return nullptr;
    // Looks only among assemblies already in the runtime and loads nothing. The parsed name is
    // owned here and is freed whether or not there was a match.
    MonoAssembly* assembly = mono_assembly_loaded(parsed);
    mono_assembly_name_free(parsed);
    return assembly;
}
} // namespace

bool MonoManager::IsKnownAssembly(const std::string& name) const
{
    // A listed name counts as known even if its image failed to load, so true does not promise
    // that FindClassInAssembly finds a class.
    return GetAssemblyIndex(name) != -1 || LoadedAssemblyNamed(name) != nullptr;
}

MonoClass* MonoManager::FindClassInAssembly(const std::string& assemblyName, const std::string& nameSpace,
                                            const std::string& name) const
{
    // The manager's own list decides first. A listed assembly without an image gives null at once;
    // the runtime is asked only about names that are not in the list.
    const int index = GetAssemblyIndex(assemblyName);
    if (index != -1)
    {
        MonoImage* image = GetScriptImage(index);
        return image ? mono_class_from_name(image, nameSpace.c_str(), name.c_str()) : nullptr;
    }
    MonoAssembly* assembly = LoadedAssemblyNamed(assemblyName);
    if (assembly == nullptr)
        return nullptr;
    return mono_class_from_name(mono_assembly_get_image(assembly), nameSpace.c_str(), name.c_str());
}

MonoClass* MonoManager::GetEngineClassChecked(const char* name, bool optional) const
{
    MonoImage* engineImage = GetEngineImage();
    MonoClass* klass = engineImage ? mono_class_from_name(engineImage, "ZorvaEngine", name) : nullptr;
    if (klass == nullptr && !optional)
        ErrorString(FormatString(
            "Mono Class %s couldn't be found! This might lead to random crashes later on!", name));
    return klass;
}

MonoMethod* MonoManager::FindEngineMethod(const char* className, const char* methodName) const
{
    // Searches all script images, not just the engine's as GetEngineClassChecked does. The -1
    // accepts any parameter count, so an overloaded name does not select a particular overload.
    MonoClass* klass = FindClassInScriptImages("ZorvaEngine", className);
    return klass ? mono_class_get_method_from_name(klass, methodName, -1) : nullptr;
}

MonoMethod* MonoManager::GetEngineMethodChecked(const char* className, const char* methodName) const
{
    MonoMethod* method = FindEngineMethod(className, methodName);
    if (method == nullptr)
        ErrorString(
            FormatString("Mono Class %s and method %s couldn't be found! This might lead to random crashes "
                         "later on!",
                         className, methodName));
    return method;
}

MonoMethod* FindApiMethod(const char* className, const char* methodName)
{
    MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr)
        return nullptr;
    // The first namespace that has the class settles it: if the method is missing there, the
    // result is null and the later namespaces are not tried.
    for (const char* nameSpace : {"ZorvaEngine", "ZorvaEditor", "ZorvaEditorInternal"})
        if (MonoClass* klass = manager->FindClassInScriptImages(nameSpace, className))
            return mono_class_get_method_from_name(klass, methodName, -1);
    return nullptr;
}

bool MonoManager::IsDirectArgument(MonoType* parameter, MonoObject* argument)
{
    MonoClass* argumentClass = mono_object_get_class(argument);
    const int code = mono_type_get_type(parameter);
    // The primitive codes from BOOLEAN to R8 are contiguous and must match exactly: a boxed int
    // (I4) for a float parameter (R4) is not direct and takes the converting route in CallMethod.
    if (code >= MONO_TYPE_BOOLEAN && code <= MONO_TYPE_R8)
        return mono_type_get_type(mono_class_get_type(argumentClass)) == code;
    switch (code)
    {
    // An enum parameter has this code too, not that of its underlying integer, so the class is
    // compared.
    case MONO_TYPE_VALUETYPE:
        return argumentClass == mono_class_from_mono_type(parameter);
    case MONO_TYPE_CLASS:
    {
        // The final false leaves interfaces out of the test, so an object passed for an interface
        // parameter it implements goes through the invokers.
        MonoClass* parameterClass = mono_class_from_mono_type(parameter);
        return argumentClass == parameterClass ||
               mono_class_is_subclass_of(argumentClass, parameterClass, false);
    }
    case MONO_TYPE_STRING:
        return argumentClass == mono_get_string_class();
    case MONO_TYPE_OBJECT:
        return true;
    default:
        return false;
    }
}

// Validates the method, its target and the parameter count, then takes one of three routes: no
// argument, a direct argument, or the managed invokers. Null comes back for a refused call and for
// one that threw, but also from a void method, so the result alone does not show failure.
MonoObject* MonoManager::CallMethod(MonoClass* klass, MonoObject* instance, MonoMethod* method,
                                    MonoObject* argument, Object* context)
{
    const int contextID = context ? context->GetInstanceID() : 0;
    if (method == nullptr)
    {
        ErrorStringObject("Failed to call function because it was null", contextID);
        return nullptr;
    }
    MonoMethodSignature* signature = mono_method_signature(method);
    const char* methodName = mono_method_get_name(method);
    const bool isInstanceMethod = mono_signature_is_instance(signature);
    if (isInstanceMethod && instance == nullptr)
    {
        ErrorStringObject(
            FormatString("Failed to call function %s because the instance was null", methodName), contextID);
        return nullptr;
    }
    if (!isInstanceMethod && klass == nullptr)
    {
        ErrorStringObject(FormatString("Failed to call function %s because the class was null", methodName),
                          contextID);
        return nullptr;
    }
    if (klass == nullptr)
        klass = mono_object_get_class(instance);

    const int parameterCount = int(mono_signature_get_param_count(signature));
    // A null argument means no argument at all, so null cannot be passed to a one-parameter method
    // this way. With an argument and a method taking two, the log ends in "requires 2."
    const bool hasArgument = argument != nullptr;
    if (parameterCount != (hasArgument ? 1 : 0))
    {
        ErrorStringObject(
            FormatString("Failed to call function %s of class %s\n", methodName, mono_class_get_name(klass)) +
                FormatString(hasArgument
                                 ? "Calling function %s with 1 parameter but the function requires %d."
                                 : "Calling function %s with no parameters but the function requires %d.",
                             methodName, parameterCount),
            contextID);
        return nullptr;
    }

    MonoObject* exception = nullptr;
    MonoObject* result = nullptr;
    void* iterator = nullptr;
    MonoType* parameter = hasArgument ? mono_signature_get_params(signature, &iterator) : nullptr;
    if (!hasArgument)
        result = mono_runtime_invoke(method, isInstanceMethod ? instance : nullptr, nullptr, &exception);
    else if (IsDirectArgument(parameter, argument))
    {
        const int code = mono_type_get_type(parameter);
        // mono_runtime_invoke wants a pointer to the raw value for value types but the object
        // itself for reference types.
        const bool unboxed =
            (code >= MONO_TYPE_BOOLEAN && code <= MONO_TYPE_R8) || code == MONO_TYPE_VALUETYPE;
        void* arguments[] = {unboxed ? mono_object_unbox(argument) : static_cast<void*>(argument)};
        result = mono_runtime_invoke(method, isInstanceMethod ? instance : nullptr, arguments, &exception);
    }
    else
    {
        // The invokers get the target, the method's name and the argument. Only the name is handed
        // over, not the method itself; for a static method the target is the reflection object of
        // the class.
        MonoMethod* invoker = isInstanceMethod ? m_CommonClasses.invokeMember : m_CommonClasses.invokeStatic;
        if (invoker == nullptr)
        {
            ErrorStringObject(
                FormatString("Failed to call function %s because the class was null", methodName), contextID);
            return nullptr;
        }
        void* target = isInstanceMethod ? static_cast<void*>(instance) : ReflectionTypeForClass(klass);
        void* arguments[] = {target, mono_string_new(mono_domain_get(), methodName), argument};
        result = mono_runtime_invoke(invoker, nullptr, arguments, &exception);
    }

    if (exception != nullptr)
    {
        // The instance's own ID goes with the log when the instance is an engine object.
        int instanceID = contextID;
        // GetManagedInstanceID is asked only about objects derived from the engine's Object; for
        // others, and without an instance, the context's ID stays in the log.
        MonoClass* engineObject = m_CommonClasses.engineObject;
        if (instance != nullptr && engineObject != nullptr &&
            IsSubclassOrSame(mono_object_get_class(instance), engineObject))
            instanceID = GetManagedInstanceID(instance);
        LogMonoException(reinterpret_cast<MonoException*>(exception), instanceID, "");
        return nullptr;
    }
    return result;
}

MonoObject* MonoManager::CallMethodByName(MonoObject* instance, const char* name, MonoObject* argument,
                                          Object* context)
{
    if (instance == nullptr)
    {
        ErrorStringObject(FormatString("Failed to call function %s because the instance was null", name),
                          context ? context->GetInstanceID() : 0);
        return nullptr;
    }
    MonoMethod* method = nullptr;
    // mono_class_get_methods lists only a class's own methods, so the walk starts at the most
    // derived class and finds an override before the base's version. Static methods of the same
    // name are passed over. Parameters play no part in the choice: a method with the wrong count
    // is refused in CallMethod, which also logs the case where nothing was found.
    for (MonoClass* klass = mono_object_get_class(instance); klass && !method;
         klass = mono_class_get_parent(klass))
    {
        void* iterator = nullptr;
        while (MonoMethod* candidate = mono_class_get_methods(klass, &iterator))
        {
            if (std::strcmp(mono_method_get_name(candidate), name) == 0 &&
                mono_signature_is_instance(mono_method_signature(candidate)))
            {
                method = candidate;
                break;
            }
        }
    }
    return CallMethod(nullptr, instance, method, argument, context);
}

// method must not be null; it is not checked here. exceptionOut is written on success too, with
// null, which lets a caller tell a thrown exception from a null result.
MonoObject* InvokeStaticMethod(MonoMethod* method, void** parameters, MonoObject** exceptionOut)
{
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(method, nullptr, parameters, &exception);
    if (exceptionOut != nullptr)
        *exceptionOut = exception;
    if (exception == nullptr)
        return result;
    LogMonoException(reinterpret_cast<MonoException*>(exception), 0, "");
    return nullptr;
}

MonoObject* InvokeStaticMethodByName(const char* className, const char* methodName, void** parameters,
                                     MonoObject** exceptionOut)
{
    MonoMethod* method = FindApiMethod(className, methodName);
    // exceptionOut stays unwritten on this path, so a caller that reads it has to set it to null
    // beforehand.
    if (method == nullptr)
    {
        ErrorString(FormatString("Couldn't call method %s because the class %s couldn't be found.",
                                 methodName, className));
        return nullptr;
    }
    return InvokeStaticMethod(method, parameters, exceptionOut);
}

// klass must not be null. The handle is made even when the class has no such constructor or the
// constructor threw; 0 means there was no object. The handle is a strong one, so the object stays
// alive until the handle is freed.
UInt32 CreateNativeBackedObject(void* nativePointer, MonoClass* klass)
{
    MonoObject* object = mono_object_new(mono_domain_get(), klass);
    if (object == nullptr)
        return 0;
    if (MonoMethod* constructor = mono_class_get_method_from_name(klass, ".ctor", 1))
    {
        // A value-type argument is passed by address, so this is the address of the pointer
        // variable, not the pointer itself.
        void* arguments[] = {&nativePointer};
        MonoObject* exception = nullptr;
        mono_runtime_invoke(constructor, object, arguments, &exception);
        if (exception != nullptr)
            LogMonoException(reinterpret_cast<MonoException*>(exception), 0, "");
    }
    return mono_gchandle_new(object, false);
}

MonoObject* NewManagedObject(MonoClass* klass)
{
    // Only allocates: no constructor runs, and the fields start out as zero.
    return klass ? mono_object_new(mono_domain_get(), klass) : nullptr;
}

void PostprocessStackTrace(const char* text, std::string& result)
{
    MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr || manager->GetCommonClasses().postprocessStacktrace == nullptr)
        return;
    MonoBoolean strip = true;
    void* arguments[] = {mono_string_new(mono_domain_get(), text ? text : ""), &strip};
    MonoObject* exception = nullptr;
    MonoObject* processed = mono_runtime_invoke(manager->GetCommonClasses().postprocessStacktrace, nullptr,
                                                arguments, &exception);
    if (exception != nullptr)
    {
        // Goes to the console and not to LogMonoException, which calls this function itself and
        // could recurse without end if post-processing kept throwing.
        ConsolePrintf("Failed to postprocess stacktrace\n");
        return;
    }
    result = MonoStringToStdString(reinterpret_cast<MonoString*>(processed));
}
