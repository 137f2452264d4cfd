// Native bodies of ZorvaEngine.Application and ZorvaEngine.AsyncOperation.
#include "Runtime/Export/ApplicationBindings.h"

#include <cstdlib>

#include "Runtime/DeviceInput/InputManager.h"
#include "Runtime/ExportGenerated/InternalCalls.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/CaptureScreenshot.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLevelLoading.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/DeviceInfo.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
// Answers script's questions about the running application and passes on its requests, such as
// quitting, loading levels, taking screenshots and setting the frame rate. Most bodies only
// convert the arguments, ask a manager or settings object and convert the result, falling back to
// 0 or empty text where settings may be absent. Some answers are fixed for this player, such as
// the platform number. Two paths hold state: an asynchronous load gives its reference to a managed
// object whose finaliser releases it, and a registered log callback sends log lines back into
// managed code.
const int kPlatformIPhonePlayer = 8;
// Script reads this text as the version, while GetBuildZorvaVersion takes its number from the
// build settings; changing one does not change the other.
const char* const kEngineVersion = "3.4.0f5";

int LevelCount()
{
    const BuildSettings* settings = GetBuildSettings();
    // Without build settings there are no levels, so every index checked against this count is
    // refused.
    return settings != nullptr ? settings->GetLevelCount() : 0;
}

// The folder when it exists or can be made, else the empty text.
std::string UsableFolder(const std::string& folder)
{
    if (folder.empty())
        return std::string();
    // Creation is tried only when the folder is missing. The || binds tighter than the ?:, so the
    // result of both tests together picks the path or the empty text.
    return DirectoryExists(folder) || CreateDirectoryRecursive(folder) ? folder : std::string();
}
} // namespace

bool IsSafeScreenshotFileName(const std::string& fileName)
{
    return IsConfinedRelativePath(fileName, true);
}

void EndProcessOnRequest(int mode)
{
    // Modes 0, 1 and 2 end the process; any other number returns to the caller with nothing done.
    switch (mode)
    {
    case 0:
        // Asked to dereference null; ending through abort gives the same crash without undefined behaviour.
        LogString("Committing suicide -- Intentionally Dereferencing NULL pointer");
        std::abort();
    case 1:
        FatalErrorString("Intentionally caused fatal error");
        // Ends the process even if FatalErrorString returns.
        std::abort();
    case 2:
        // Leaves with status 1 at once: _Exit runs no atexit handlers and no static destructors.
        std::_Exit(1);
    default:
        return;
    }
}

void ForwardLogToScripts(const std::string& message, const std::string& strippedStackTrace, int logType)
{
    // Installed as the log callback by Application_SetLogCallbackDefined. Lines logged while there
    // is no manager or no callback method are dropped here, not kept for later.
    MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr)
        return;
    MonoMethod* method = manager->GetCommonClasses().callLogCallback;
    if (method == nullptr)
        return;
    // A threaded callback may run on a thread the runtime has not seen yet.
    if (mono_domain_get() == nullptr)
        mono_thread_attach(mono_get_root_domain());
    // Has to follow the attach above, since making managed strings needs a thread with a domain.
    // Mono takes reference arguments as the object itself and value types by address, hence the &
    // on logType alone.
    void* arguments[] = {NewMonoStringOrEmpty(message.c_str()),
                         NewMonoStringOrEmpty(strippedStackTrace.c_str()), &logType};
    InvokeStaticMethod(method, arguments);
}

void Application_Quit()
{
    // Only sets a flag, so the process does not end inside this call and Application_CancelQuit
    // can still take the request back.
    if (InputManager* input = GetInputManager())
        input->SetShouldQuit(true);
}

void Application_CancelQuit()
{
    if (InputManager* input = GetInputManager())
        input->SetShouldQuit(false);
}

SInt32 Application_get_loadedLevel()
{
    return GetLoadedLevel();
}

MonoString* Application_get_loadedLevelName()
{
    return NewMonoStringOrEmpty(Player::GetLoadedLevelName().c_str());
}

MonoObject* Application_LoadLevelAsync(MonoString* monoLevelName, SInt32 index, ScriptingBool additive,
                                       ScriptingBool mustCompleteNextFrame)
{
    // Name and index are both handed on; choosing between them is left to QueueLevelLoad. A null
    // result goes to script as null.
    AsyncOperation* operation = QueueLevelLoad(MonoStringToStdString(monoLevelName), index, additive != 0,
                                               mustCompleteNextFrame != 0);
    if (operation == nullptr)
        return nullptr;
    MonoManager* manager = GetMonoManagerPtr();
    MonoObject* managed =
        manager != nullptr ? NewManagedObject(manager->GetCommonClasses().asyncOperation) : nullptr;
    if (managed == nullptr)
    {
        // With no managed object there will be no finaliser to give the reference back, so it is
        // released here; otherwise the operation would leak.
        operation->Release();
        return nullptr;
    }
    // The managed object takes over the reference the queue handed out.
    ManagedFirstField<AsyncOperation*>(managed) = operation;
    return managed;
}

ScriptingBool Application_get_isLoadingLevel()
{
    return GetPreloadManager().IsLoadingOrQueued();
}

SInt32 Application_get_levelCount()
{
    return LevelCount();
}

float Application_GetStreamProgressForLevel(SInt32 levelIndex)
{
    // A level in the build counts as fully loaded and any other as not started: with 3 levels, 0
    // to 2 give 1.0, while -1 and 3 give 0.0.
    return levelIndex >= 0 && levelIndex < LevelCount() ? 1.0f : 0.0f;
}

float Application_GetStreamProgressForLevelByName(MonoString*)
{
    return 1.0f;
}

SInt32 Application_get_streamedBytes()
{
    return 0;
}

ScriptingBool Application_CanStreamedLevelBeLoaded(SInt32 levelIndex)
{
    return levelIndex >= 0 && levelIndex < LevelCount();
}

ScriptingBool Application_CanStreamedLevelBeLoadedByName(MonoString* levelName)
{
    const std::string name = MonoStringToStdString(levelName);
    const BuildSettings* settings = GetBuildSettings();
    // -1 is the index for a name that is not in the build. Such a name, or a player without build
    // settings, still gets a second test through Player below.
    if (settings != nullptr && settings->GetLevelIndex(name) != -1)
        return true;
    return Player::CanStreamedLevelBeLoaded(name);
}

ScriptingBool Application_get_isPlaying()
{
    return true;
}

ScriptingBool Application_get_isEditor()
{
    return false;
}

ScriptingBool Application_get_isWebPlayer()
{
    return false;
}

ScriptingBool Application_get_webSecurityEnabled()
{
    return false;
}

MonoString* Application_get_webSecurityHostUrl()
{
    return NewMonoStringOrEmpty("");
}

SInt32 Application_get_platform()
{
    return kPlatformIPhonePlayer;
}

void Application_CaptureScreenshot(MonoString* filename)
{
    const std::string name = MonoStringToStdString(filename);
    // A refused name is only logged: script gets no exception and no screenshot is queued.
    if (!IsSafeScreenshotFileName(name))
    {
        ErrorString(FormatString("CaptureScreenshot: '%s' is not a file name inside the Documents folder",
                                 name.c_str()));
        return;
    }
    QueueScreenshot(name);
}

ScriptingBool Application_get_runInBackground()
{
    return GetRunInBackground();
}

void Application_set_runInBackground(ScriptingBool value)
{
    SetRunInBackground(value != 0);
}

void Application_DontDestroyOnLoad(MonoObject* mono)
{
    // A null argument, or a wrapper with no native object behind it, is ignored without an
    // exception.
    if (Object* object = ManagedWrapperToObject(mono))
        Player::DontDestroyOnLoad(object);
}

MonoString* Application_get_dataPath()
{
    return NewMonoStringOrEmpty((GetBundlePath() + "/Data").c_str());
}

MonoString* Application_get_persistentDataPath()
{
    // Reading this property can create the folder on disk; temporaryCachePath does the same for
    // the caches folder.
    return NewMonoStringOrEmpty(UsableFolder(GetDocumentsFolderPath()).c_str());
}

MonoString* Application_get_temporaryCachePath()
{
    return NewMonoStringOrEmpty(UsableFolder(GetCachesFolderPath()).c_str());
}

MonoString* Application_get_absoluteURL()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return NewMonoStringOrEmpty(settings != nullptr ? settings->GetAbsoluteURL().c_str() : "");
}

MonoString* Application_get_srcValue()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return NewMonoStringOrEmpty(settings != nullptr ? settings->GetSrcValue().c_str() : "");
}

void Application_Internal_ExternalCall(MonoString* script)
{
    // No browser hosts the player here: the call is only reported.
    LogString(FormatString("External Call: %s", MonoStringToStdString(script).c_str()));
}

MonoString* Application_get_zorvaVersion()
{
    return NewMonoStringOrEmpty(kEngineVersion);
}

SInt32 Application_GetBuildZorvaVersion()
{
    const BuildSettings* settings = GetBuildSettings();
    return settings != nullptr ? settings->GetIntVersion() : 0;
}

SInt32 Application_GetNumericZorvaVersion(MonoString* version)
{
    return VersionStringToNumber(MonoStringToStdString(version));
}

void Application_OpenURL(MonoString* url)
{
    OpenURL(MonoStringToStdString(url));
}

void Application_CommitSuicide(SInt32 mode)
{
    EndProcessOnRequest(mode);
}

SInt32 Application_get_targetFrameRate()
{
    return GetTargetFrameRate();
}

void Application_set_targetFrameRate(SInt32 value)
{
    SetTargetFrameRate(value);
}

SInt32 Application_get_systemLanguage()
{
    return GetSystemLanguage();
}

void Application_SetLogCallbackDefined(ScriptingBool defined, ScriptingBool threaded)
{
    // Passing null removes the callback, after which log lines no longer reach
    // ForwardLogToScripts.
    SetScriptLogCallback(defined ? &ForwardLogToScripts : nullptr, threaded != 0);
}

SInt32 Application_get_backgroundLoadingPriority()
{
    return GetPreloadManager().GetBackgroundPriority();
}

void Application_set_backgroundLoadingPriority(SInt32 value)
{
    GetPreloadManager().SetBackgroundPriority(value);
}

SInt32 Application_get_internetReachability()
{
    return GetInternetReachability();
}

// The finaliser of the managed handle, on the runtime's finaliser thread.
void AsyncOperation_InternalDestroy(MonoObject* self)
{
    if (self == nullptr)
        return;
    // A reference to the managed field, so that clearing it below changes the object and not a
    // local copy.
    AsyncOperation*& operation = ManagedFirstField<AsyncOperation*>(self);
    if (AsyncOperation* held = operation)
    {
        // Cleared before the release, so a repeated call finds null and the one reference taken
        // over in LoadLevelAsync is given up only once.
        operation = nullptr;
        held->Release();
    }
}
