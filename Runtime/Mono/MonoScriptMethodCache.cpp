// A script's method cache: which managed method receives each well-known call
// and each engine message, after the signature rules.
#include <cstring>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Null until SetRPCNameHook installs one; BuildMethodCache reads it on each build that reaches the
// method map.
RPCNameHookFunction* gRPCNameHook = nullptr;

// Indexed by MonoScriptMethod, so the order must match the enum. "Start" and "Main" appear twice,
// at 4 and 10 and at 5 and 11, because the plain and the coroutine entry look up the same method.
// A missing name would leave a null pointer at the end, from which FindMethod would have to build
// its string key.
const char* const kFixedMethodNames[kMethodMessageBase] = {
    "Update",
    "LateUpdate",
    "FixedUpdate",
    "Awake",
    "Start",
    "Main",
    "OnRenderObject",
    "OnEnable",
    "OnDisable",
    "OnDisableINTERNAL",
    "Start",
    "Main",
    "OnRenderImage",
    "OnDrawGizmos",
    "OnGUI",
    "OnValidate",
    "OnSerializeNetworkView",
    "OnNetworkInstantiate",
    "OnDestroy",
};

// Script errors go with the script's instance ID; the script manager's is the identifier.
const int kScriptErrorMode = kScriptCompileError | kLog; // 2052

// What the rule checks share during one build. It holds references, so it must not outlive the
// BuildMethodCache call that makes it. Without a manager the image is null and the ID 0.
struct CacheContext
{
    MonoScript& script;
    const CommonScriptingClasses& classes;
    MonoImage* engineImage;
    int managerID;
};

void ScriptError(const CacheContext& context, const std::string& text)
{
    LogMessageString(text, 0, __FILE__, __LINE__, kScriptErrorMode, context.script.GetInstanceID(),
                     context.managerID);
}

// The signature gives its parameters only in sequence, so index 1 takes two steps of the iterator.
// Past the last parameter the type is null, which gives a null class and type code 0. The type
// code tells apart primitives such as bool and int, which PassesMessageRule needs.
MonoClass* ParameterClass(MonoMethod* method, int index, int* typeCode = nullptr)
{
    void* iterator = nullptr;
    MonoType* type = nullptr;
    for (int i = 0; i <= index; ++i)
        type = mono_signature_get_params(mono_method_signature(method), &iterator);
    if (typeCode != nullptr)
        *typeCode = type ? mono_type_get_type(type) : 0;
    return type ? mono_class_from_mono_type(type) : nullptr;
}

int ParameterCount(MonoMethod* method)
{
    return int(mono_signature_get_param_count(mono_method_signature(method)));
}

// P takes an E when P is System.Object or E derives from P (interfaces considered).
bool TakesClass(MonoClass* parameter, MonoClass* expected)
{
    return parameter == mono_get_object_class() || IsSubclassOrSame(expected, parameter);
}

// Null when there is no engine image or it has no such class in the ZorvaEngine namespace.
MonoClass* EngineClass(const CacheContext& context, const char* name)
{
    return context.engineImage ? mono_class_from_name(context.engineImage, "ZorvaEngine", name) : nullptr;
}

// The count is tested first, so that ParameterClass is asked only for a parameter that exists.
// With "BitStream" expected, a method taking BitStream or System.Object passes; one taking a
// string is logged and refused.
bool PassesOneParameterRule(const CacheContext& context, MonoMethod* method, const char* expected)
{
    const char* name = mono_method_get_name(method);
    if (ParameterCount(method) != 1)
    {
        ScriptError(context,
                    FormatString("Script error: %s.\n", name) +
                        "The function must have exactly 1 parameter.\nThe function will be ignored.");
        return false;
    }
    if (TakesClass(ParameterClass(method, 0), EngineClass(context, expected)))
        return true;
    ScriptError(context, FormatString("Script error: %s.\n", name) +
                             "The function parameter has to be of type: " + expected +
                             "\nThe function will be ignored.");
    return false;
}

bool PassesTwoParameterRule(const CacheContext& context, MonoMethod* method, const char* first,
                            const char* second)
{
    const char* name = mono_method_get_name(method);
    if (ParameterCount(method) != 2)
    {
        ScriptError(context,
                    FormatString("Script error: %s.\n", name) +
                        "The function must have exactly 2 parameters.\nThe function will be ignored.");
        return false;
    }
    if (TakesClass(ParameterClass(method, 0), EngineClass(context, first)) &&
        TakesClass(ParameterClass(method, 1), EngineClass(context, second)))
        return true;
    ScriptError(context, FormatString("Script error: %s.\n", name) +
                             "The function parameters have to of type: " + first + " and " + second +
                             "\nThe function will be ignored.");
    return false;
}

// Only a return type of exactly the IEnumerator class counts; a class that implements it does not.
// The null test keeps a missing return class from equalling an iEnumerator that is null when there
// is no manager.
bool IsCoroutine(const CacheContext& context, MonoMethod* method)
{
    MonoType* returnType = mono_signature_get_return_type(mono_method_signature(method));
    MonoClass* returnClass = returnType ? mono_class_from_mono_type(returnType) : nullptr;
    return returnClass != nullptr && returnClass == context.classes.iEnumerator;
}

// The rule of a fixed entry; null when the method is rejected or dropped.
MonoMethod* CheckFixedEntry(const CacheContext& context, int entry, MonoMethod* method)
{
    const char* name = kFixedMethodNames[entry];
    switch (entry)
    {
    case kMethodRenderImageFilter:
        return PassesTwoParameterRule(context, method, "RenderTexture", "RenderTexture") ? method : nullptr;
    case kMethodSerializeNetView:
        // This entry has two valid forms, the stream alone or the stream with the message info.
        // Any count other than 1 goes to the two-parameter rule, so a method with none or three is
        // reported as needing exactly 2.
        if (ParameterCount(method) == 1)
            return PassesOneParameterRule(context, method, "BitStream") ? method : nullptr;
        return PassesTwoParameterRule(context, method, "BitStream", "NetworkMessageInfo") ? method : nullptr;
    case kMethodNetworkInstantiate:
        return PassesOneParameterRule(context, method, "NetworkMessageInfo") ? method : nullptr;
    default:
        break;
    }
    if (ParameterCount(method) != 0)
    {
        ScriptError(context, std::string("Script error: ") + name + "() can not take parameters.");
        return nullptr;
    }
    // A plain method passes for the coroutine entries too: a void Start() fills both entry 4 and
    // entry 10, while one returning IEnumerator fills entry 10 only.
    if (!IsCoroutine(context, method))
        return method;
    // Dropped without a log line, since this is a valid form and the look-up for entry 10 or 11
    // accepts the same method.
    if (entry == kMethodStart || entry == kMethodMain)
        return nullptr; // the coroutine forms hold them
    if (entry == kMethodCoroutineStart || entry == kMethodCoroutineMain)
        return method;
    ScriptError(context, std::string("Script error: ") + name + "() can not be a coroutine.");
    return nullptr;
}

// Decides from the parameter count first, then from the kind of argument the message carries. No
// parameter is accepted for any message, so a script may ignore the argument. A kind of 0 means
// the message has no argument, and -1 leaves the script parameter name as the only way to match.
bool PassesMessageRule(const CacheContext& context, const MessageIdentifier& message, MonoMethod* method)
{
    const std::string head = std::string("Script error: ") + message.messageName + "\n";
    const char* tail = "The message will be ignored.";
    const int count = ParameterCount(method);
    if (count >= 2)
    {
        ScriptError(context, head + "The message must have 0 or 1 parameters.\n" + tail);
        return false;
    }
    if (count == 0)
        return true;
    int typeCode = 0;
    MonoClass* parameter = ParameterClass(method, 0, &typeCode);
    const int kind = message.parameterClassID;
    if (kind == 0)
    {
        ScriptError(context, head + "The message may not have any parameters.\n" + tail);
        return false;
    }
    std::string expected;
    if (message.scriptParameterName != nullptr)
    {
        expected = message.scriptParameterName;
        // The class must be the same one here; neither a base class nor System.Object is enough by
        // this test. System.Object is accepted further down, when the kind is not -1.
        if (parameter != nullptr && parameter == EngineClass(context, message.scriptParameterName))
            return true;
    }
    if (kind != -1)
    {
        if (parameter == mono_get_object_class())
            return true;
        if (kind == ClassID_Collision)
        {
            if (parameter != nullptr && parameter == context.classes.collision)
                return true;
            expected = "Collision";
        }
        else
        {
            const int parameterClassID = GetClassIDForManagedClass(parameter);
            // The parameter may be the message's class or a base of it, since the argument is then
            // still a valid value for it. The reverse, a parameter more derived than the kind, is
            // refused. Kinds from ClassID_int upwards skip this test, and -1 marks a managed class
            // without a class ID.
            if (kind < ClassID_int && parameterClassID != -1 && IsDerivedFromClassID(kind, parameterClassID))
                return true;
            if (kind == ClassID_MonoObject)
                return true;
            expected = ClassIDToName(kind);
        }
    }
    // Primitives are matched by type code and need the exact type: a float message refuses an int
    // or a double parameter.
    if ((typeCode == MONO_TYPE_BOOLEAN && kind == ClassID_bool) ||
        (typeCode == MONO_TYPE_I4 && kind == ClassID_int) ||
        (typeCode == MONO_TYPE_R4 && kind == ClassID_float))
        return true;
    ScriptError(context, head + "This message parameter has to be of type: " + expected + "\n" + tail);
    return false;
}

// Walks from the class up to its bases, stopping before behaviourClass. Because emplace keeps the
// first entry of a name, an override or hiding method in the derived class wins over the base one.
// Overloads share one entry, held by the first one enumerated. A class that does not derive from
// behaviourClass is walked to the root, System.Object included.
void FillMethodMap(std::map<std::string, MonoMethod*>& map, MonoClass* klass, MonoClass* behaviourClass)
{
    map.clear();
    for (; klass != nullptr && klass != behaviourClass; klass = mono_class_get_parent(klass))
    {
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
            if (mono_signature_is_instance(mono_method_signature(method)))
                map.emplace(mono_method_get_name(method), method);
    }
}

// Runs over the finished map, so a name is handed over once per build and again at each rebuild.
// The pointer given to the hook is the map's own key, which the next fill destroys; a hook that
// keeps the name must copy it.
void ReportRPCMethods(const std::map<std::string, MonoMethod*>& map, MonoClass* rpcAttribute)
{
    if (gRPCNameHook == nullptr || rpcAttribute == nullptr)
        return;
    for (const auto& entry : map)
    {
        MonoCustomAttrInfo* attributes = mono_custom_attrs_from_method(entry.second);
        if (attributes == nullptr)
            continue;
        if (mono_custom_attrs_has_attr(attributes, rpcAttribute))
            gRPCNameHook(entry.first.c_str());
        // The attribute info is owned here and must be freed for each method, whether or not the
        // attribute was found.
        mono_custom_attrs_free(attributes);
    }
}
} // namespace

// Affects later builds only: scripts whose cache is already built are not reported until they are
// rebuilt.
void SetRPCNameHook(RPCNameHookFunction* hook)
{
    gRPCNameHook = hook;
}

bool BuildMethodCache(MonoScript& script, MonoClass* klass)
{
    // Emptied before any early return, so GetMethod and GetCompiledCode give null for each entry
    // of a script that fails below.
    script.m_Methods.clear();
    script.m_CompiledCode.clear();
    script.m_Class = nullptr;
    if (klass == nullptr)
    {
        script.m_ScriptType = kScriptTypeClassNotFound;
        return false;
    }
    // Kept even when a later test fails, so GetClass and FindScriptForClass also work for an
    // abstract or otherwise unusable class.
    script.m_Class = klass;
    if (mono_class_get_flags(klass) & MONO_TYPE_ATTR_ABSTRACT)
    {
        script.m_ScriptType = kScriptTypeClassIsAbstract;
        return false;
    }

    MonoManager* manager = GetMonoManagerPtr();
    // Static because the reference below, and the context made from it, must stay valid throughout
    // the build.
    static const CommonScriptingClasses kNoClasses = {};
    const CommonScriptingClasses& classes = manager ? manager->GetCommonClasses() : kNoClasses;
    if (IsSubclassOrSame(klass, classes.monoBehaviour))
        script.m_ScriptType = kScriptTypeMonoBehaviourDerived;
    else if (IsSubclassOrSame(klass, classes.scriptableObject))
        script.m_ScriptType = kScriptTypeScriptableObjectDerived;
    else
    {
        script.m_ScriptType = kScriptTypeNothingDerived;
        return false;
    }
    // An editor script is accepted only as a ScriptableObject. One derived from MonoBehaviour is
    // set back to kScriptTypeNothingDerived and gets no tables.
    if (script.m_IsEditorScript)
    {
        if (script.m_ScriptType != kScriptTypeScriptableObjectDerived)
        {
            script.m_ScriptType = kScriptTypeNothingDerived;
            return false;
        }
        script.m_ScriptType = kScriptTypeEditorScriptableObjectDerived;
    }

    // Must come before the two loops, as FindMethod reads this map.
    FillMethodMap(script.m_MethodMap, klass, classes.monoBehaviour);
    ReportRPCMethods(script.m_MethodMap, classes.rpc);

    MessageHandler& messages = GetMessageHandler();
    const int messageCount = messages.GetMessageCount();
    // Sized from the messages registered now: with 60 messages the tables have 19 + 60 = 79
    // entries, and message 3 is entry 22. A message registered later has no entry until the script
    // is rebuilt.
    script.m_Methods.assign(kMethodMessageBase + messageCount, nullptr);
    script.m_CompiledCode.assign(kMethodMessageBase + messageCount, nullptr);

    const CacheContext context{script, classes, manager ? manager->GetEngineImage() : nullptr,
                               manager ? manager->GetInstanceID() : 0};
    for (int entry = 0; entry < kMethodMessageBase; ++entry)
    {
        MonoMethod* method = script.FindMethod(kFixedMethodNames[entry]);
        method = method ? CheckFixedEntry(context, entry, method) : nullptr;
        script.m_Methods[entry] = method;
        script.m_CompiledCode[entry] = GetDirectCallThunk(method);
    }
    for (int i = 0; i < messageCount; ++i)
    {
        const MessageIdentifier& message = messages.GetMessageIdentifier(i);
        // The entry stays null but keeps its place, so the index of later messages does not shift.
        if (!message.HasOption(MessageIdentifier::kSendToScripts))
            continue;
        MonoMethod* method = script.FindMethod(message.messageName);
        if (method != nullptr && !PassesMessageRule(context, message, method))
            method = nullptr;
        script.m_Methods[kMethodMessageBase + i] = method;
        script.m_CompiledCode[kMethodMessageBase + i] = GetDirectCallThunk(method);
    }
    return true;
}
