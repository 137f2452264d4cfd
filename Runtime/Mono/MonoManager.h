#pragma once
// MonoManager: the script manager (class 116, manager slot 5). It loads the
// script assemblies into the runtime once, after it is read from "mainData",
// and keeps for the rest of the run: the images (entry 0 the engine assembly,
// entry 1 an assembly the player never loads, the game's from 2 on), the
// managed class and runtime vtable standing for each engine class ID, the
// common-class cache and the set of registered scripts. It calls managed
// methods for the rest of the engine, converting their one argument and
// logging every failure and exception: no managed exception reaches the
// caller. Main thread only.
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class MonoManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(MonoManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    // One bit per entry of the assembly names: set bits are loaded.
    typedef std::vector<bool> AssemblyMask;
    enum LoadResult
    {
        kLoadSucceeded = 0,
        kSomeAssemblyFailed = 1,
        kEngineAssemblyFailed = 2,
    };

    // Stores itself in slot 5, with empty class tables and cache.
    MonoManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~MonoManager() override;

    // Loads the assemblies of ComputeAssemblyMask.
    void AwakeAfterLoad(int mode) override;
    // Takes slot 5 back and publishes its class tables again: a tool that
    // makes further script managers as plain data (each takes the slot when
    // made) keeps its loaded one this way.
    void MakeActive();
    // The engine assembly, and every game assembly (entries 2 on) whose file exists.
    AssemblyMask ComputeAssemblyMask() const;
    // 0 when every masked assembly loaded, 1 when some failed, 2 without the engine assembly.
    int LoadScriptAssemblies(const AssemblyMask& mask);

    // "Managed/" + the assembly name, relative to the engine's current directory.
    std::string GetAssemblyPath(int index) const;
    const std::vector<std::string>& GetAssemblyNames() const { return m_AssemblyNames; }
    void SetAssemblyNames(const std::vector<std::string>& names) { m_AssemblyNames = names; }
    MonoImage* GetScriptImage(int index) const
    {
        return index >= 0 && index < int(m_ScriptImages.size()) ? m_ScriptImages[index] : nullptr;
    }
    MonoImage* GetEngineImage() const { return GetScriptImage(0); }
    int GetImageIndex(MonoImage* image) const;
    int GetAssemblyIndex(const std::string& name) const;
    // One of m_AssemblyNames, or with the runtime up the display name of an
    // assembly it has loaded (a script made at run time names its assembly so).
    bool IsKnownAssembly(const std::string& name) const;

    MonoClass* GetClassForClassID(int classID) const;
    const CommonScriptingClasses& GetCommonClasses() const { return m_CommonClasses; }
    MonoScriptCache& GetScriptCache() { return m_Scripts; }

    // Class and method look-ups.
    MonoClass* FindClassInScriptImages(const char* nameSpace, const char* name) const;
    MonoClass* FindClassInAssembly(const std::string& assemblyName, const std::string& nameSpace,
                                   const std::string& name) const;
    // Logged when missing, unless optional.
    MonoClass* GetEngineClassChecked(const char* name, bool optional) const;
    MonoMethod* GetEngineMethodChecked(const char* className, const char* methodName) const;
    MonoMethod* FindEngineMethod(const char* className, const char* methodName) const;

    // An instance method (on instance) or a static one (of klass; klass may be
    // null for instance methods) with no argument or one boxed or reference
    // argument. An argument the parameter does not take directly goes through
    // the managed "SetupCoroutine" invokers, which apply the language's
    // conversions. context: the object whose instance ID goes with the logs.
    MonoObject* CallMethod(MonoClass* klass, MonoObject* instance, MonoMethod* method, MonoObject* argument,
                           Object* context);
    // The instance method of exactly that name on the instance's class or a base.
    MonoObject* CallMethodByName(MonoObject* instance, const char* name, MonoObject* argument,
                                 Object* context);

private:
    void OpenAssemblyImages(const AssemblyMask& mask);
    // Logs each masked entry without an image; true when there was one.
    bool ReportMissingImages(const AssemblyMask& mask);
    void RebuildEngineClassTable(MonoImage* engineImage);
    void CacheCommonClasses();
    void PublishTables();
    // Whether the argument's class is what the parameter takes without conversion.
    static bool IsDirectArgument(MonoType* parameter, MonoObject* argument);

    std::vector<MonoImage*> m_ScriptImages;
    std::vector<std::string> m_AssemblyNames;
    std::vector<MonoClass*> m_ClassesByClassID;
    std::vector<MonoVTable*> m_VTablesByClassID;
    CommonScriptingClasses m_CommonClasses;
    MonoScriptCache m_Scripts;
};

MonoManager& GetMonoManager();
// Null while there is no script manager.
MonoManager* GetMonoManagerPtr();

// The managed class standing for an engine class: its own ("ZorvaEngine." +
// its name) when that derives from objectClass, else its nearest base's; null
// past the root.
MonoClass* FindManagedClassForClassID(int classID, MonoImage* engineImage, MonoClass* objectClass);
// The class under "ZorvaEngine", "ZorvaEditor", "ZorvaEditorInternal" in turn, then its method (any parameter
// count).
MonoMethod* FindApiMethod(const char* className, const char* methodName);

// A static method; an exception is logged (no object), handed out, and gives null.
MonoObject* InvokeStaticMethod(MonoMethod* method, void** parameters, MonoObject** exceptionOut = nullptr);
MonoObject* InvokeStaticMethodByName(const char* className, const char* methodName, void** parameters,
                                     MonoObject** exceptionOut = nullptr);
// A new object of the class built by its one-parameter constructor with the
// native pointer, held by a handle that does not pin it.
UInt32 CreateNativeBackedObject(void* nativePointer, MonoClass* klass);
// Null class gives null.
MonoObject* NewManagedObject(MonoClass* klass);
// StackTraceUtility.PostprocessStacktrace of the text; result untouched when it cannot run.
void PostprocessStackTrace(const char* text, std::string& result);

template <class TransferFunction> void MonoManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // An ordered set of script references, stored as the container "set".
    std::vector<PPtr<MonoScript>> scripts;
    for (SInt32 instanceID : m_Scripts.GetInstanceIDs())
        scripts.push_back(PPtr<MonoScript>::FromInstanceID(instanceID));
    transfer.TransferWithTypeString(scripts, "m_Scripts", "set");
    if (TransferFunction::kIsReading || TransferFunction::kIsRemapPPtrTransfer)
    {
        m_Scripts.Clear();
        for (const PPtr<MonoScript>& script : scripts)
            m_Scripts.GetInstanceIDs().insert(script.GetInstanceID());
    }
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
}
