// Native bodies of ZorvaEngine.TextAsset and ZorvaEngine.ZorvaLogWriter.
#include "Runtime/ExportGenerated/InternalCalls.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Utilities/LogAssert.h"

// Hands a text asset's script to managed code as a new string and writes managed strings to the
// console; a wrapper without its native object raises, while a null string is silently dropped.
MonoString* TextAsset_get_text(MonoObject* self)
{
    TextAsset* asset = ManagedWrapperToObject<TextAsset>(self);
    if (asset == nullptr)
        RaiseNullExceptionObject(self);
    return NewMonoStringFromStdString(asset->GetScript());
}

void ZorvaLogWriter_WriteStringToZorvaLog(MonoString* s)
{
    if (s == nullptr)
        return;
    // The fixed "%s" keeps percent signs in a script's text from being read as format directives.
    ConsolePrintf("%s", MonoStringToStdString(s).c_str());
}
