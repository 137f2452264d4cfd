/*
 * Creates game objects, adds components and describes objects on behalf of scripts. Adding by
 * class splits in two: engine classes are mapped by name to a class ID, other classes go through a
 * MonoScript. Knowledge of the scripting side comes from a shared table of hooks, which may be
 * unset. A refused component is logged against its game object and comes back as null.
 */
#include "Runtime/Misc/GameObjectForScripts.h"

#include "Runtime/BaseClasses/ComponentScriptHost.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Returns null so that a caller can log and return in one expression.
Zorva::Component* ReportRefusal(Zorva::GameObject& gameObject, const std::string& error)
{
    LogMessageString(error, 0, __FILE__, __LINE__, kLog, gameObject.GetInstanceID(), 0);
    return nullptr;
}
} // namespace

ScriptGameObjectHooks& GetScriptGameObjectHooks()
{
    // One table for the whole program, created on the first call. A hook may be null, so test it
    // before calling it, as the functions below do.
    static ScriptGameObjectHooks hooks;
    return hooks;
}

Zorva::GameObject* CreateGameObjectForScript(const char* name)
{
    static const char* const kComponents[] = {"Transform", nullptr};
    // Only a null name gets the default; an empty one is passed on as it is. The null at the end
    // of kComponents marks the end of the list.
    return CreateGameObjectWithComponents(name != nullptr ? name : "New Game Object", kComponents);
}

Zorva::Component* AddComponentOfTypeForScript(Zorva::GameObject& gameObject, ManagedClass* klass)
{
    // A null class gives null without a log message, unlike the refusals below.
    if (klass == nullptr)
        return nullptr;
    ComponentScriptHost& host = GetComponentScriptHost();
    const ScriptGameObjectHooks& hooks = GetScriptGameObjectHooks();
    std::string error;
    Zorva::Component* component = nullptr;
    // While this hook is unset, every class takes the script branch.
    if (hooks.isEngineAPIClass != nullptr && hooks.isEngineAPIClass(*klass))
    {
        const std::string name = host.GetClassName(*klass);
        const int classID = ClassNameToID(name);
        if (classID == -1)
            return ReportRefusal(gameObject,
                                 FormatString("Can't add component because '%s' is not derived from "
                                              "Component.",
                                              name.c_str()));
        component = AddComponentToGameObject(gameObject, classID, nullptr, &error);
    }
    else
    {
        // An existing script is preferred, and the hook is asked to create one only when none is
        // found. The script can still be null when it is passed on.
        MonoScript* script = host.FindScriptForClass(*klass);
        if (script == nullptr && hooks.createScriptForClass != nullptr)
            script = hooks.createScriptForClass(*klass);
        component = AddComponentToGameObject(gameObject, ClassID_MonoBehaviour, script, &error);
    }
    // The error text is used only when no component came back, so a successful call logs nothing.
    return component != nullptr ? component : ReportRefusal(gameObject, error);
}

Zorva::Component* AddComponentByNameForScript(Zorva::GameObject& gameObject, const std::string& className)
{
    std::string error;
    Zorva::Component* component = AddComponentByName(gameObject, className, &error);
    return component != nullptr ? component : ReportRefusal(gameObject, error);
}

std::string DescribeObject(Object* object)
{
    if (object == nullptr)
        return "null";
    std::string type;
    if (object->GetClassID() == ClassID_MonoBehaviour)
    {
        // The class ID checked above makes this cast valid. If the script or the hook is missing,
        // type stays empty and an object named Door is described as "Door ()".
        MonoScript* script =
            GetComponentScriptHost().GetBehaviourScript(*static_cast<Zorva::Component*>(object));
        const ScriptGameObjectHooks& hooks = GetScriptGameObjectHooks();
        if (script != nullptr && hooks.scriptFullClassName != nullptr)
            type = hooks.scriptFullClassName(*script);
    }
    else
        type = std::string("ZorvaEngine.") + object->GetClassName();
    return FormatString("%s (%s)", object->GetName(), type.c_str());
}
