#pragma once
// MonoScript: the script asset (class 115). It names one managed class of a
// script assembly and keeps, from the moment it is loaded, that class's
// method cache: for the 19 well-known method names and for every registered
// engine message, the managed method that will receive it, already checked
// against the signature rules (rejections are logged as script errors and
// leave null entries).
//
// MonoScriptCache is the script manager's set of registered scripts.
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Scripting/TextAsset.h"

// Script types (GetScriptType).
enum MonoScriptType
{
    kScriptTypeNotInitialized = -1,
    kScriptTypeMonoBehaviourDerived = 0,
    kScriptTypeScriptableObjectDerived = 1,
    kScriptTypeNothingDerived = 2,
    kScriptTypeEditorScriptableObjectDerived = 3,
    kScriptTypeClassNotFound = 4,
    kScriptTypeClassIsAbstract = 5,
};

// Fixed entries of the method table; entry kMethodMessageBase + i is message i.
enum MonoScriptMethod
{
    kMethodUpdate = 0,
    kMethodLateUpdate,
    kMethodFixedUpdate,
    kMethodAwake,
    kMethodStart,
    kMethodMain,
    kMethodRenderObject,
    kMethodAddToManager,      // "OnEnable"
    kMethodRemoveFromManager, // "OnDisable"
    kMethodRemoveFromManagerInternal,
    kMethodCoroutineStart,
    kMethodCoroutineMain,
    kMethodRenderImageFilter,
    kMethodDrawGizmos,
    kMethodGUI,
    kMethodValidateProperties,
    kMethodSerializeNetView,
    kMethodNetworkInstantiate,
    kMethodOnDestroy,
    kMethodMessageBase,
};

class MonoScript : public TextAsset
{
    REGISTER_DERIVED_CLASS(MonoScript, TextAsset)
    DECLARE_OBJECT_SERIALIZE()
public:
    MonoScript(BaseAllocator* allocator, ObjectCreationMode mode);
    // Script behaviours of this script release their managed instances first.
    ~MonoScript() override;

    // Unless mode contains 2, the class is looked up again and the cache rebuilt.
    void AwakeAfterLoad(int mode) override;
    void AwakeOnLoadingThread() override;
    bool IgnoreInReferenceTracking() const override { return true; }
    const std::string& GetScriptClassName() const override { return m_ClassName; }

    // Looks the class up by assembly, namespace and name, then builds the cache.
    void Rebuild();
    // "Namespace.Class", or the class name alone without a namespace.
    std::string GetFullClassName() const;

    MonoClass* GetClass() const { return m_Class; }
    int GetScriptType() const { return m_ScriptType; }
    // The cached method of a table entry, null when absent or rejected.
    MonoMethod* GetMethod(int entry) const
    {
        return entry >= 0 && entry < int(m_Methods.size()) ? m_Methods[entry] : nullptr;
    }
    void* GetCompiledCode(int entry) const
    {
        return entry >= 0 && entry < int(m_CompiledCode.size()) ? m_CompiledCode[entry] : nullptr;
    }
    int GetMethodTableSize() const { return int(m_Methods.size()); }
    // Any instance method of the class or its bases below MonoBehaviour, by name.
    MonoMethod* FindMethod(const char* name) const;

    SInt32 GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(SInt32 order) { m_ExecutionOrder = order; }
    UInt32 GetPropertiesHash() const { return m_PropertiesHash; }
    const std::string& GetClassName() const { return m_ClassName; }
    const std::string& GetNameSpace() const { return m_Namespace; }
    const std::string& GetAssemblyName() const { return m_AssemblyName; }
    bool IsEditorScript() const { return m_IsEditorScript; }
    // The identity of the class; the cache is built by the next awake.
    void SetNames(const std::string& className, const std::string& nameSpace, const std::string& assemblyName,
                  bool isEditorScript);

private:
    friend bool BuildMethodCache(MonoScript& script, MonoClass* klass);

    SInt32 m_ExecutionOrder;
    UInt32 m_PropertiesHash;
    MonoClass* m_Class;
    std::vector<MonoMethod*> m_Methods;
    std::vector<void*> m_CompiledCode;
    std::map<std::string, MonoMethod*> m_MethodMap;
    std::string m_ClassName;
    std::string m_Namespace;
    std::string m_AssemblyName;
    int m_ScriptType;
    bool m_IsEditorScript;
};

// Fills the script's class, type, method map and tables; false (tables left
// empty) when the class is null, abstract or unusable.
bool BuildMethodCache(MonoScript& script, MonoClass* klass);

// A script object for a class that has no script asset: registered, bound to the class.
MonoScript* CreateMonoScriptForClass(MonoClass* klass);

// Installed by the network subsystem when it registers NetworkView: takes the
// name of each method that carries the "RPC" attribute. Null: none is handed over.
typedef void RPCNameHookFunction(const char* methodName);
void SetRPCNameHook(RPCNameHookFunction* hook);

// The registered scripts, by instance ID. Look-ups walk the set in order,
// resolving each script (loading it when needed) and erasing those that no
// longer exist.
class MonoScriptCache
{
public:
    void Register(MonoScript* script);
    MonoScript* FindScriptByClassName(std::string_view name);
    MonoScript* FindScriptForClass(MonoClass* klass);
    std::set<SInt32>& GetInstanceIDs() { return m_Scripts; }
    void Clear() { m_Scripts.clear(); }

private:
    template <class Predicate> MonoScript* Find(Predicate predicate);
    std::set<SInt32> m_Scripts;
};

template <class TransferFunction> void MonoScript::Transfer(TransferFunction& transfer)
{
    // A script's record carries its name, not the text asset's text.
    NamedObject::Transfer(transfer);
    transfer.SetVersion(4);
    transfer.TransferWithTypeString(m_ExecutionOrder, "m_ExecutionOrder", "SInt32", 16);
    transfer.TransferWithTypeString(m_PropertiesHash, "m_PropertiesHash", "UInt32", 16);
    transfer.Transfer(m_ClassName, "m_ClassName", 16);
    transfer.Transfer(m_Namespace, "m_Namespace", 16);
    transfer.Transfer(m_AssemblyName, "m_AssemblyName", 16);
    transfer.Transfer(m_IsEditorScript, "m_IsEditorScript", 1);
}
