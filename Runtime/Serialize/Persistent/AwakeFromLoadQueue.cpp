#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"

#include <algorithm>
#include <atomic>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The class ID that the reserved group collects; no class of this player has it.
constexpr int kReservedClassID = 156;
// How many items ahead the awakening fetches objects.
constexpr size_t kPrefetchDistance = 4;
// How many items ahead the load check fetches component lists (and twice as far, objects).
constexpr size_t kCheckAhead = 8;

std::string ClassText(int classID)
{
    const std::string& name = ClassIDToName(classID);
    return name.empty() ? FormatString("class ID %d", classID) : name;
}

// A game object just read from a file, made fit for its users or refused.
// The list hands each component out as the class its entry names, unchecked:
// an entry whose object is not a component of that class is dropped (logged).
// Everything that meets a game object (its own awakening first, then
// renderers, cameras, scripts) takes its own Transform for granted: without
// one the game object is refused, logged with its file and destroyed with the
// components that are its own (what its list names that belongs elsewhere is
// left alone). A component that failed to load leaves an entry that resolves
// to nothing, which users expect. False when refused.
//
// Almost every game object passes: that is decided first, with nothing
// logged, changed or allocated; the entries found fit keep the address found
// (as their first use would store it), so the awakening does not look the
// components up again. Anything else goes through the full check below.
// resolve(instanceID) answers what PPtr<Object>::Resolve would.
template <class Resolver> bool IsLoadedGameObjectFit(Zorva::GameObject& gameObject, const Resolver& resolve)
{
    bool ownTransform = false;
    for (Zorva::GameObject::ComponentPair& entry : gameObject.GetComponentContainerInternal())
    {
        Object* object = resolve(entry.component.GetInstanceIDNoResolve());
        if (object == nullptr)
            continue;
        auto* component = dynamic_zorva_cast<Zorva::Component>(object);
        if (component == nullptr || ClassIDToName(entry.classID).empty() ||
            !IsDerivedFromClassID(object->GetClassID(), entry.classID))
            return false;
        entry.component.SetObject(component);
        if (entry.classID != ClassID_Transform)
            continue;
        // The Transform's reference to its game object, resolved through the
        // same resolver (the batch's own objects first), and its address
        // stored as resolving it would.
        LazyPPtr<Zorva::GameObject>& owner = component->GetGameObjectPtrInternal();
        const SInt32 ownerID = owner.GetInstanceIDNoResolve();
        if (!owner.IsResolved() && ownerID == gameObject.GetInstanceID() && resolve(ownerID) == &gameObject)
            owner.SetObject(&gameObject);
        if (component->GetGameObject() == &gameObject)
            ownTransform = true;
    }
    return ownTransform;
}

Object* ResolveObject(SInt32 instanceID)
{
    return PPtr<Object>::FromInstanceID(instanceID).Resolve();
}

// fileName() names the file for the log; it is asked only when something is logged.
template <class FileName, class Resolver>
bool AcceptLoadedGameObject(Zorva::GameObject& gameObject, const FileName& fileName, const Resolver& resolve)
{
    if (IsLoadedGameObjectFit(gameObject, resolve))
        return true;
    const std::string file = fileName();
    Zorva::GameObject::Container& list = gameObject.GetComponentContainerInternal();
    std::vector<SInt32> listed;
    bool ownTransform = false;
    for (size_t i = 0; i < list.size();)
    {
        const SInt32 instanceID = list[i].component.GetInstanceIDNoResolve();
        listed.push_back(instanceID);
        Object* object = PPtr<Object>::FromInstanceID(instanceID).Resolve();
        auto* component = dynamic_zorva_cast<Zorva::Component>(object);
        const int classID = list[i].classID;
        // An unregistered class ID would be read past its row of the derivation table.
        if (object != nullptr && (component == nullptr || ClassIDToName(classID).empty() ||
                                  !IsDerivedFromClassID(object->GetClassID(), classID)))
        {
            ErrorStringObject(FormatString("The game object '%s' in '%s': its component list names %s for an "
                                           "object of class %s; the entry is dropped",
                                           gameObject.GetName(), file.c_str(), ClassText(classID).c_str(),
                                           ClassText(object->GetClassID()).c_str()),
                              gameObject.GetInstanceID());
            list.erase(list.begin() + i);
            continue;
        }
        if (classID == ClassID_Transform && component != nullptr && component->GetGameObject() == &gameObject)
            ownTransform = true;
        ++i;
    }
    if (ownTransform)
        return true;

    ErrorStringObject(FormatString("The game object '%s' in '%s' is not loaded: it has no Transform of its own",
                                   gameObject.GetName(), file.c_str()),
                      gameObject.GetInstanceID());
    std::vector<Zorva::Component*> own;
    for (SInt32 instanceID : listed)
    {
        auto* component = dynamic_zorva_cast<Zorva::Component>(InstanceIDToObject(instanceID));
        if (component != nullptr && component->GetGameObject() == &gameObject &&
            std::find(own.begin(), own.end(), component) == own.end())
            own.push_back(component);
    }
    // Components loaded on demand by the check were awakened already.
    const bool wasActive = gameObject.IsActive();
    gameObject.SetIsActiveFlag(false);
    for (Zorva::Component* component : own)
    {
        if (wasActive)
            component->Deactivate(kDeactivateForDestruction);
        component->WillBeDestroyed();
    }
    list.clear();
    for (Zorva::Component* component : own)
        DestroyObject(component);
    DestroyObject(&gameObject);
    return false;
}

// False when the object is a game object that was refused (and destroyed).
template <class FileName, class Resolver = decltype(&ResolveObject)>
bool AcceptLoadedObject(Object& object, const FileName& fileName, const Resolver& resolve = &ResolveObject)
{
    auto* gameObject = dynamic_zorva_cast<Zorva::GameObject>(&object);
    return gameObject == nullptr || AcceptLoadedGameObject(*gameObject, fileName, resolve);
}
} // namespace

void AwakeFromLoadQueue::Add(Object& object)
{
    Add(object.GetInstanceID(), object.GetClassID(), nullptr);
}

void AwakeFromLoadQueue::AddRegistered(Object& object)
{
    AddRegistered(object, object.GetInstanceID(), object.GetClassID(), GetInstanceIDEraseCount());
}

void AwakeFromLoadQueue::AddRegisteredSlow(Object& object, SInt32 instanceID, int classID, UInt64 registryEraseCount)
{
    if (!m_HasRegistered)
    {
        m_EraseCount = registryEraseCount;
        m_HasRegistered = true;
    }
    else if (registryEraseCount != m_EraseCount)
        m_RegisteredUsable = false;
    Add(instanceID, classID, &object);
}

void AwakeFromLoadQueue::Add(SInt32 instanceID, int classID, Object* registered)
{
    // A batch is mostly long runs of one class: its group is worked out once a run.
    if (classID == m_LastClassID)
    {
        m_Groups[m_LastGroup].push_back({instanceID, classID, registered});
        return;
    }
    int group;
    if (classID == ClassID_MonoBehaviour)
        group = kScriptGroup;
    else if (classID == kReservedClassID)
        group = kReservedGroup;
    else if (classID == ClassID_Rigidbody)
        group = kRigidbodyGroup;
    else if (classID == ClassID_GameObject || IsDerivedFromClassID(classID, ClassID_Component))
        group = kComponentGroup;
    else
        group = kAssetGroup;
    m_LastClassID = classID;
    m_LastGroup = group;
    if (m_Groups[group].capacity() < m_ReserveCount)
        m_Groups[group].reserve(m_ReserveCount);
    m_Groups[group].push_back({instanceID, classID, registered});
}

void AwakeFromLoadQueue::Awake(int awakeMode, bool sorted)
{
    static const int kOrder[] = {kAssetGroup, kRigidbodyGroup, kComponentGroup, kReservedGroup, kScriptGroup};
    const std::atomic<UInt64>& eraseCounter = GetInstanceIDEraseCounter();
    for (int group : kOrder)
    {
        std::vector<Item>& items = m_Groups[group];
        // A whole file's objects arrive in ascending ID order already.
        auto byInstanceID = [](const Item& a, const Item& b) { return a.instanceID < b.instanceID; };
        if (sorted && !std::is_sorted(items.begin(), items.end(), byInstanceID))
            std::sort(items.begin(), items.end(), byInstanceID);
        for (size_t i = 0; i < items.size(); ++i)
        {
            // The objects lie apart in memory: the one a few items on is
            // fetched while this one wakes (a hint only; nothing is read).
            if (i + kPrefetchDistance < items.size())
                __builtin_prefetch(items[i + kPrefetchDistance].registered);
            const Item& item = items[i];
            // An awakening may destroy objects: then the IDs are looked up again.
            Object* object = item.registered != nullptr && m_RegisteredUsable &&
                                     eraseCounter.load(std::memory_order_acquire) == m_EraseCount
                                 ? item.registered
                                 : PPtr<Object>::FromInstanceID(item.instanceID).Resolve();
            if (object != nullptr)
                object->AwakeAfterLoad(awakeMode);
        }
    }
}

void AwakeFromLoadQueue::RefuseUnusableGameObjects(const FileOfObject& fileOf)
{
    // Before anything wakes: a rigid body or an asset awakened first must not
    // meet a game object that is then refused. Refusals erase from the
    // registry: once one did, every object is looked up by its ID.
    std::vector<Item>& items = m_Groups[kComponentGroup];
    auto byInstanceID = [](const Item& a, const Item& b) { return a.instanceID < b.instanceID; };
    if (!std::is_sorted(items.begin(), items.end(), byInstanceID))
        std::sort(items.begin(), items.end(), byInstanceID);
    const std::atomic<UInt64>& eraseCounter = GetInstanceIDEraseCounter();
    auto registeredUsable = [&]
    { return m_RegisteredUsable && eraseCounter.load(std::memory_order_acquire) == m_EraseCount; };
    // A game object's components are mostly of its own batch: found among the
    // sorted items rather than in the registry's scattered buckets. A file
    // stores a game object's components right after it, so the few items
    // after the game object's are tried before the whole list is searched.
    size_t current = 0;
    auto resolve = [&](SInt32 instanceID) -> Object*
    {
        if (instanceID != 0 && registeredUsable())
        {
            constexpr size_t kNear = 8;
            auto found = items.end();
            for (size_t k = current; k < items.size() && k <= current + kNear; ++k)
                if (items[k].instanceID >= instanceID)
                {
                    if (items[k].instanceID == instanceID)
                        found = items.begin() + k;
                    break;
                }
            if (found == items.end())
                found = std::lower_bound(items.begin(), items.end(), Item{instanceID, 0, nullptr}, byInstanceID);
            if (found != items.end() && found->instanceID == instanceID && found->registered != nullptr)
                return found->registered;
        }
        return ResolveObject(instanceID);
    };
    for (size_t i = 0; i < items.size(); ++i)
    {
        // Each game object's check reads the object, its component list and
        // its components, all apart in memory: the objects some items on are
        // fetched, and the lists of the game objects half as far on, whose
        // objects were fetched by then (hints only; a game object's list is
        // read only while no object was destroyed, so it is alive).
        if (i + 2 * kCheckAhead < items.size())
            __builtin_prefetch(items[i + 2 * kCheckAhead].registered);
        if (i + kCheckAhead < items.size())
        {
            const Item& ahead = items[i + kCheckAhead];
            if (ahead.classID == ClassID_GameObject && ahead.registered != nullptr && registeredUsable())
                __builtin_prefetch(static_cast<Zorva::GameObject*>(ahead.registered)
                                       ->GetComponentContainerInternal()
                                       .data());
        }
        const Item& item = items[i];
        if (item.classID != ClassID_GameObject)
            continue;
        Object* object = item.registered != nullptr && registeredUsable()
                             ? item.registered
                             : InstanceIDToObject(item.instanceID);
        current = i;
        if (object != nullptr)
            AcceptLoadedObject(
                *object, [&] { return fileOf ? fileOf(item.instanceID) : std::string(); }, resolve);
    }
}

void AwakeFromLoadQueue::AwakeSorted(int awakeMode, const FileOfObject& fileOf)
{
    RefuseUnusableGameObjects(fileOf);
    Awake(awakeMode, true);
}

void AwakeFromLoadQueue::AwakeInOrder(int awakeMode)
{
    Awake(awakeMode, false);
}

void AwakeObject(Object& object, int awakeMode)
{
    object.AwakeAfterLoad(awakeMode);
}

bool AwakeLoadedObject(Object& object, int awakeMode, const std::function<std::string()>& fileName)
{
    if (!AcceptLoadedObject(object, fileName))
        return false;
    object.AwakeAfterLoad(awakeMode);
    return true;
}
