/*
 * Destroys components and game objects, and decides whether a component may be removed from its
 * game object. DestroyObjectAndComponents is the checked way in: a component goes through the
 * removal check and its last callbacks, a game object takes its whole hierarchy with it, and other
 * objects go straight to DestroyObject. A hierarchy is handled in two passes: the callbacks run
 * over the tree first, and only then are its objects freed, children before parents. Parent and
 * child links are reached through gHierarchy, whose functions are installed with
 * SetGameObjectHierarchy.
 */
#include "Runtime/BaseClasses/GameObjectUtility.h"

#include <algorithm>

#include "Runtime/BaseClasses/ComponentScriptHost.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/Utilities/LogAssert.h"

using Zorva::Component;
using Zorva::GameObject;

namespace
{
const char kDestroyMultipleTimes[] = "Destroying object multiple times. Don't use DestroyImmediate on the "
                                     "same object in OnDisable or OnDestroy.";

void NoChildren(GameObject&, std::vector<GameObject*>&) {}
void NoParent(GameObject&) {}

// Never holds a null pointer, so it is called without a check; until SetGameObjectHierarchy runs,
// a game object counts as a root without children.
GameObjectHierarchy gHierarchy = {&NoChildren, &NoParent};

std::vector<GameObject*> ChildrenOf(GameObject& gameObject)
{
    std::vector<GameObject*> children;
    gHierarchy.getChildren(gameObject, children);
    return children;
}

// The children are asked for only after the parent's callbacks have run, so a child added by those
// callbacks is prepared too.
void PrepareHierarchy(GameObject& gameObject)
{
    gameObject.PrepareForDestruction();
    for (GameObject* child : ChildrenOf(gameObject))
        PrepareHierarchy(*child);
}

// Works from the leaves up: the children are collected and freed while their parent still exists
// to be asked for them.
void DestroyHierarchyObjects(GameObject& gameObject)
{
    for (GameObject* child : ChildrenOf(gameObject))
        DestroyHierarchyObjects(*child);
    // Each destruction takes the registry lock around the destructor. When
    // none of these objects comes from a file (whose destruction first takes
    // the persistent manager's lock, which comes before the registry's), the
    // lock is taken once for all of them: nothing runs between the
    // destructors, and the inner takings of the held lock cost nothing.
    bool fromFile = gameObject.IsPersistent();
    // Stops at the first persistent object, since one is enough to rule out holding the registry
    // lock throughout.
    for (int i = 0; i < gameObject.GetComponentCount() && !fromFile; ++i)
        if (Component* component = gameObject.GetComponentAtIndex(i))
            fromFile = component->IsPersistent();
    if (fromFile)
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            DestroyObject(gameObject.GetComponentAtIndex(i));
        DestroyObject(&gameObject);
        return;
    }
    // What DestroyObject does for an object of no file, under the lock held.
    ObjectRegistryLock lock;
    // The game object goes last because the loop reads the component list stored in it.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        DeleteObjectWithAllocator(gameObject.GetComponentAtIndex(i));
    DeleteObjectWithAllocator(&gameObject);
}

// False when the component no longer exists (its own callback destroyed it).
bool StillAlive(SInt32 instanceID, const Component* component)
{
    // The pointer is only compared, never followed, so it may already dangle here.
    return InstanceIDToObject(instanceID) == component;
}

// Runs refusals, then callbacks, then detaching, then the destruction itself. Both callbacks may
// run code that destroys this very component, so its existence is tested after each one before it
// is touched again.
void DestroyComponent(Component& component, bool skipRemovalCheck)
{
    if (IsObjectDerivedFrom(&component, ClassID_MonoBehaviour) &&
        GetComponentScriptHost().IsBeingDestroyed(component))
    {
        ErrorString(kDestroyMultipleTimes);
        return;
    }
    GameObject* gameObject = component.GetGameObject();
    // Without a game object there is no list entry to erase and no dependent to ask about, and
    // Deactivate is not called.
    if (gameObject == nullptr)
    {
        component.WillBeDestroyed();
        DestroyObject(&component);
        return;
    }
    // The whole game object is already going and will free this component itself; detaching it now
    // would also change the list during the WillBeDestroyed pass.
    if (gameObject->IsDestroying())
    {
        ErrorString(kDestroyMultipleTimes);
        return;
    }
    std::string error;
    if (!skipRemovalCheck && !CheckComponentRemovable(component, &error))
    {
        ErrorStringObject(error, component.GetInstanceID());
        return;
    }

    // Read before the callbacks, because afterwards the component may no longer exist to be asked
    // for it.
    const SInt32 instanceID = component.GetInstanceID();
    if (gameObject->IsActive())
    {
        component.Deactivate(kDeactivateForComponentRemoval);
        if (!StillAlive(instanceID, &component))
            return;
    }
    component.WillBeDestroyed();
    if (!StillAlive(instanceID, &component))
        return;
    // Looked up only now, since the callbacks may have added or removed entries and shifted the
    // index.
    const int index = gameObject->IndexOfComponent(component);
    if (index == -1)
        ErrorString("Component Removing internal failure");
    else
        gameObject->DetachComponentAt(index);
    DestroyObject(&component);
}
} // namespace

// A null member selects the matching do-nothing function, so an empty structure restores the
// initial state.
void SetGameObjectHierarchy(const GameObjectHierarchy& hierarchy)
{
    gHierarchy.getChildren = hierarchy.getChildren ? hierarchy.getChildren : &NoChildren;
    gHierarchy.detachFromParent = hierarchy.detachFromParent ? hierarchy.detachFromParent : &NoParent;
}

void DestroyObjectAndComponents(Object* object, bool skipRemovalCheck)
{
    if (IsImmediateDestructionDisabled())
    {
        ErrorStringObject("Destroying object immediately is not permitted during physics trigger and contact "
                          "callbacks. You must use Destroy instead.",
                          object ? object->GetInstanceID() : 0);
        return;
    }
    if (object == nullptr)
        return;
    if (Component* component = dynamic_zorva_cast<Component>(object))
    {
        DestroyComponent(*component, skipRemovalCheck);
        return;
    }
    if (GameObject* gameObject = dynamic_zorva_cast<GameObject>(object))
    {
        if (gameObject->IsDestroying())
            ErrorString(kDestroyMultipleTimes);
        else
            DestroyGameObjectHierarchy(*gameObject);
        return;
    }
    DestroyObject(object);
}

std::string ComponentDisplayName(Component& component)
{
    // A script named Mover gives "Mover (Script)"; a behaviour without a script falls back to its
    // native class name.
    if (IsObjectDerivedFrom(&component, ClassID_MonoBehaviour))
    {
        ComponentScriptHost& host = GetComponentScriptHost();
        if (MonoScript* script = host.GetBehaviourScript(component))
            return host.GetScriptName(*script) + " (Script)";
    }
    return component.GetClassName();
}

// A component may go when nothing depends on it or when another of its kind stays behind. An
// unattached one gives false with error left as it was; success empties error.
bool CheckComponentRemovable(Component& component, std::string* error)
{
    GameObject* gameObject = component.GetGameObject();
    if (gameObject == nullptr || gameObject->IndexOfComponent(component) == -1)
        return false;
    if (component.GetClassID() == ClassID_Transform)
    {
        if (error != nullptr)
            *error =
                "Can't destroy Transform component. If you want to destroy the game object please call "
                "'Destroy' on the game object instead. Destroying the transform component is not allowed.";
        return false;
    }

    ComponentScriptHost& host = GetComponentScriptHost();
    const int classID = component.GetClassID();
    ManagedClass* scriptClass =
        classID == ClassID_MonoBehaviour ? host.GetBehaviourClass(component) : nullptr;
    std::string dependents;
    // Counts the component itself as well, hence the test for more than 1. With two AudioSources
    // and a script requiring one, twins is 2 and either may go; the last one then has twins 1 and
    // is refused.
    int twins = 0;
    auto addDependent = [&dependents](const std::string& name)
    {
        if (!dependents.empty())
            dependents += ", ";
        dependents += name;
    };
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        const int entryClassID = gameObject->GetComponentClassIDAtIndex(i);
        const std::vector<SInt32>& required = GetRequiredClasses(entryClassID);
        // With a Rigidbody and a ConstantForce, removing the Rigidbody finds its ID in the
        // ConstantForce requirements, so dependents becomes "ConstantForce" and the removal is
        // refused.
        if (std::find(required.begin(), required.end(), classID) != required.end())
            addDependent(ClassIDToName(entryClassID));
        // Script behaviours share one native class ID, so they count as twins by managed class
        // below instead.
        if (entryClassID != ClassID_MonoBehaviour)
        {
            twins += entryClassID == classID ? 1 : 0;
            continue;
        }
        Component* behaviour = gameObject->GetComponentAtIndex(i);
        ManagedClass* behaviourClass = behaviour ? host.GetBehaviourClass(*behaviour) : nullptr;
        if (behaviourClass == nullptr)
            continue;
        std::vector<RequiredComponentType> types;
        if (host.GetRequiredComponents(*behaviourClass, types))
            for (const RequiredComponentType& type : types)
                if (type.klass != nullptr && ComponentIsOfManagedClass(component, type.klass))
                    addDependent(host.GetClassName(*behaviourClass) + " (Script)");
        twins += behaviourClass == scriptClass ? 1 : 0;
    }

    if (dependents.empty() || twins > 1)
    {
        if (error != nullptr)
            error->clear();
        return true;
    }
    if (error != nullptr)
        *error = FormatString("Can't remove %s because %s depends on it",
                              ComponentDisplayName(component).c_str(), dependents.c_str());
    return false;
}

// The root leaves its parent after the callbacks, which still see it in place, and before the
// freeing, so the parent keeps no link to a freed child. Nothing here tests IsDestroying; the
// caller does that.
void DestroyGameObjectHierarchy(GameObject& gameObject)
{
    PrepareHierarchy(gameObject);
    gHierarchy.detachFromParent(gameObject);
    DestroyHierarchyObjects(gameObject);
}

// Frees a single game object without calling PrepareForDestruction and without visiting its
// children.
void DeleteGameObjectAndComponents(GameObject& gameObject)
{
    ObjectRegistryLock lock;
    GameObject::Container& components = gameObject.GetComponentContainerInternal();
    for (GameObject::ComponentPair& entry : components)
    {
        // An unresolved reference is merely looked up among the live objects by its ID, and
        // skipped when none has it.
        if (entry.component.IsResolved())
            DeleteObjectWithAllocator(entry.component.Resolve());
        else if (Object* live = InstanceIDToObject(entry.component.GetInstanceIDNoResolve()))
            DeleteObjectWithAllocator(live);
    }
    DeleteObjectWithAllocator(&gameObject);
}
