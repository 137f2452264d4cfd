/*
 * Tells the script runtime at start-up which ahead-of-time compiled modules the executable holds.
 * RegisterMonoModules first sets two player switches, then counts the linked modules, chooses the
 * runtime's mode from that count and at last registers those present. GetMonoModules gives the
 * same list as names, without saying which are linked.
 */
#include "Classes/RegisterMonoModules.h"

#include <mono/jit/jit.h>

#include "Classes/iPhonePlayerInit.h"
#include "Runtime/Scripting/ScriptingUtility.h"

// A module's information record exists only when its compiled module is
// linked in; the weak references read null otherwise.
extern "C"
{
    extern void* mono_aot_module_Assembly_CSharp_firstpass_info __attribute__((weak));
    extern void* mono_aot_module_Assembly_CSharp_info __attribute__((weak));
    extern void* mono_aot_module_Assembly_ZorvaScript_info __attribute__((weak));
    extern void* mono_aot_module_Boo_Lang_info __attribute__((weak));
    extern void* mono_aot_module_ZorvaEngine_info __attribute__((weak));
    extern void* mono_aot_module_ZorvaScript_Lang_info __attribute__((weak));
    extern void* mono_aot_module_mscorlib_info __attribute__((weak));
}

namespace
{
// Keep these rows in the order of the records array in RegisterMonoModules; nothing in the code
// ties the two lists together.
const MonoModuleEntry kModules[] = {
    {"Assembly-CSharp-firstpass", "mono_aot_module_Assembly_CSharp_firstpass_info"},
    {"Assembly-CSharp", "mono_aot_module_Assembly_CSharp_info"},
    {"Assembly-ZorvaScript", "mono_aot_module_Assembly_ZorvaScript_info"},
    {"Boo.Lang", "mono_aot_module_Boo_Lang_info"},
    {"ZorvaEngine", "mono_aot_module_ZorvaEngine_info"},
    {"ZorvaScript.Lang", "mono_aot_module_ZorvaScript_Lang_info"},
    {"mscorlib", "mono_aot_module_mscorlib_info"},
};
} // namespace

const MonoModuleEntry* GetMonoModules(int& count)
{
    count = static_cast<int>(sizeof(kModules) / sizeof(kModules[0]));
    return kModules;
}

int RegisterMonoModules()
{
    gEnableGyroscope = false;
    gDirectScriptCallsEnabled = true;
    void** records[] = {
        &mono_aot_module_Assembly_CSharp_firstpass_info,
        &mono_aot_module_Assembly_CSharp_info,
        &mono_aot_module_Assembly_ZorvaScript_info,
        &mono_aot_module_Boo_Lang_info,
        &mono_aot_module_ZorvaEngine_info,
        &mono_aot_module_ZorvaScript_Lang_info,
        &mono_aot_module_mscorlib_info,
    };
    // Counted in a pass of its own, so that the mode is set before the first module is registered.
    // With six of seven linked the mode stays as it was and those six are still registered.
    int linked = 0;
    for (void** record : records)
        if (record != nullptr)
            ++linked;
    const int all = static_cast<int>(sizeof(records) / sizeof(records[0]));
    if (linked == all)
        mono_jit_set_aot_only(1);
    for (void** record : records)
        if (record != nullptr)
            mono_aot_register_module(record);
    return linked;
}
