#pragma once
// Adding components with their rules, removing components and destroying game
// objects, and the broadcast to every active game object.
//
// Rules: a component class may require other classes (a required class is
// added first, its own requirements before it), and most classes may appear
// only once on a game object (counting derived classes). Operations that may
// refuse take an optional error text and answer null or false; they put the
// reason into the text and do not log it (their callers decide), except where
// noted: a failed requirement is logged as an error. Main thread only.
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"

// The class IDs a component of the class requires, ascending (built on first query).
const std::vector<SInt32>& GetRequiredClasses(int classID);
// Several components of the class may sit on one game object.
bool IsMultipleAllowed(int classID);

// Adds a component of the class (a script behaviour, 114, with its script)
// after the requirement, uniqueness and script checks; null when refused.
Zorva::Component* AddComponentToGameObject(Zorva::GameObject& gameObject, int classID, MonoScript* script,
                                           std::string* error);
// True for a concrete class; for an abstract one names its concrete classes in error.
bool CheckRequiredClassConcrete(Zorva::GameObject& gameObject, int classID, std::string* error);
// By engine class name ("ZorvaEngine." prefix allowed) or script class name.
Zorva::Component* AddComponentByName(Zorva::GameObject& gameObject, const std::string& name,
                                     std::string* error);
// names ends with an empty entry (or null); each failure is logged and the rest still added.
void AddComponentsByName(Zorva::GameObject& gameObject, const char* const* names);
// A new active game object with the named components.
Zorva::GameObject* CreateGameObjectWithComponents(const std::string& name, const char* const* names);
// The component's managed class (engine class or script class) is the class or derives from it.
bool ComponentIsOfManagedClass(Zorva::Component& component, ManagedClass* klass);

// "OnApplicationPause" and the like: to every game object active when the
// broadcast starts, in ascending instance-ID order, skipping those destroyed or
// deactivated by an earlier receiver.
void SendMessageToEveryActiveGameObject(const MessageIdentifier& message, const MessageData& data);
// The instance IDs of every active game object, ascending.
void CollectActiveGameObjectIDs(std::vector<SInt32>& ids);

// Destroys at once: a component after the removal checks (skipped with
// skipRemovalCheck), a game object with its whole Transform hierarchy, any
// other object plainly. Refused, with an error, during physics callbacks and
// for objects already on their way out.
void DestroyObjectAndComponents(Object* object, bool skipRemovalCheck);
// Nothing else on the game object depends on the component, and it is not the Transform.
bool CheckComponentRemovable(Zorva::Component& component, std::string* error);
// "<script name> (Script)" for a script behaviour with a script, else the class name.
std::string ComponentDisplayName(Zorva::Component& component);
// Prepares the whole hierarchy (deactivation, WillBeDestroyed), detaches it from
// its parent, then destroys it children first.
void DestroyGameObjectHierarchy(Zorva::GameObject& gameObject);
// Deletes the game object and its live components under the registry lock, with no callbacks.
void DeleteGameObjectAndComponents(Zorva::GameObject& gameObject);

// The Transform hierarchy lives above this library; destruction walks it
// through these functions, which the Transform code installs. Without them a
// game object has no children and no parent.
struct GameObjectHierarchy
{
    // The game objects of the children of the game object's Transform, in children order.
    void (*getChildren)(Zorva::GameObject& gameObject, std::vector<Zorva::GameObject*>& children);
    // Takes the game object's Transform out of its parent's children list.
    void (*detachFromParent)(Zorva::GameObject& gameObject);
};
void SetGameObjectHierarchy(const GameObjectHierarchy& hierarchy);

// Forgets the requirement tables so the next query rebuilds them. Tests only.
void ResetComponentRequirementsForTests();
