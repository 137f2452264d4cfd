/*
 * Holds the current script host behind a pointer that is never null, so the getter can dereference
 * it.
 */
#include "Runtime/BaseClasses/ComponentScriptHost.h"

namespace
{
NullComponentScriptHost gNullHost;
ComponentScriptHost* gHost = &gNullHost;
} // namespace

void SetComponentScriptHost(ComponentScriptHost* host)
{
    gHost = host ? host : &gNullHost;
}

ComponentScriptHost& GetComponentScriptHost()
{
    return *gHost;
}
