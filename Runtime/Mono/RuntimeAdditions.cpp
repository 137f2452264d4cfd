#include "Runtime/Mono/RuntimeAdditions.h"

#include <cstdio>
#include <cstdlib>

#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
int gSocketSecurityEnabled = 1;
const char* gEmbeddingHostName = nullptr;

MonoString* Environment_get_EmbeddingHostName()
{
    if (gEmbeddingHostName == nullptr)
        gEmbeddingHostName = "mono";
    return mono_string_new(mono_domain_get(), gEmbeddingHostName);
}

MonoBoolean Environment_get_SocketSecurityEnabled()
{
    return gSocketSecurityEnabled != 0;
}

// The text as it is: never a format.
void ZorvaLogWriter_WriteStringToZorvaLog(MonoString* text)
{
    const std::string utf8 = MonoStringToStdString(text);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}

// The runtime's own assertion, as its class code reports a null class.
void AssertClassNotNull(MonoClass* klass, int line)
{
    if (klass != nullptr)
        return;
    std::fprintf(stderr, "* Assertion at %s:%d, condition `%s' not met\n", "class.c", line, "klass");
    std::abort();
}
} // namespace

// Registered as the runtime's own calls and the generated bindings are, without the switch of thread state
// around each call: threads are suspended preemptively (ScriptRuntime sets it).
void RegisterRuntimeAdditions()
{
    mono_dangerous_add_raw_internal_call("System.Environment::get_EmbeddingHostName",
                                         reinterpret_cast<const void*>(&Environment_get_EmbeddingHostName));
    mono_dangerous_add_raw_internal_call("System.Environment::get_SocketSecurityEnabled",
                                         reinterpret_cast<const void*>(&Environment_get_SocketSecurityEnabled));
    mono_dangerous_add_raw_internal_call("System.IO.ZorvaLogWriter::WriteStringToZorvaLog",
                                         reinterpret_cast<const void*>(&ZorvaLogWriter_WriteStringToZorvaLog));
}

void SetSocketSecurityEnabled(int value)
{
    gSocketSecurityEnabled = value;
}

int GetSocketSecurityEnabled()
{
    return gSocketSecurityEnabled;
}

bool ClassIsInflated(MonoClass* klass)
{
    AssertClassNotNull(klass, __LINE__);
    return mono_type_get_type(mono_class_get_type(klass)) == MONO_TYPE_GENERICINST;
}

bool ClassIsGeneric(MonoClass* klass)
{
    AssertClassNotNull(klass, __LINE__);
    // This runtime exports no generic-definition test of its own; reflection answers it.
    MonoReflectionType* type = ReflectionTypeForClass(klass);
    MonoObject* typeObject = reinterpret_cast<MonoObject*>(type);
    MonoMethod* getter = nullptr;
    for (MonoClass* walk = mono_object_get_class(typeObject); walk && !getter;
         walk = mono_class_get_parent(walk))
        getter = mono_class_get_method_from_name(walk, "get_IsGenericTypeDefinition", 0);
    if (getter == nullptr)
        return false;
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(mono_object_get_virtual_method(typeObject, getter), typeObject,
                                             nullptr, &exception);
    return exception == nullptr && IsBoxedTrue(result);
}
