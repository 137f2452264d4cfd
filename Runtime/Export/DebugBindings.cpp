// Native bodies of ZorvaEngine.Debug.
#include "Runtime/ExportGenerated/InternalCalls.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"

void Debug_Internal_Log(int level, MonoString* message, MonoObject* context)
{
    // Levels 0 and 1 are log and warning; anything else is reported as an error.
    int mode = kMayIgnoreLineNumber |
               (level == 0 ? kScriptingLog : level == 1 ? kScriptingWarning : kScriptingError);
    // The context is only named by its instance ID, never looked up.
    SInt32 instanceID = context != nullptr ? GetManagedInstanceID(context) : 0;
    std::string text = message != nullptr ? MonoStringToStdString(message) : std::string();
    LogMessageString(text, 0, "Runtime/ExportGenerated/iPhonePlayer-armv6/ZorvaEngineDebug", 34, mode, instanceID, 0);
}

void Debug_Break()
{
    // There is no debugger to break into in the player.
}

void Debug_INTERNAL_CALL_DrawLine(Vector3f*, Vector3f*, ColorRGBAf*, float)
{
    // The player draws no debug lines.
}
