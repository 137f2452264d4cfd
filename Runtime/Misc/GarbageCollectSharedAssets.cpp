#include "Runtime/Misc/GarbageCollectSharedAssets.h"

#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/RemapTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
enum
{
    kSeen = 0x20 >> 5,
    kDone = 0x40 >> 5,
    kScriptLost = 0x80 >> 5,
    // In the collection's list of the live objects (set by its first walk).
    kListed = 0x100 >> 5,
};
constexpr int kCollectorTransferOptions = 0x2002000;
// How many objects ahead the loops over lists of objects fetch them.
constexpr size_t kAhead = 16;

bool IsMarked(const Object& object, int mark)
{
    return (object.GetCollectorMarks() & mark) != 0;
}
void AddMark(Object& object, int mark)
{
    object.SetCollectorMarks(object.GetCollectorMarks() | mark);
}
class GarbageCollector : public GenerateIDFunctor
{
public:
    void MarkDone(Object& object)
    {
        const int marks = object.GetCollectorMarks();
        if ((marks & (kListed | kDone)) == kListed)
            ++m_ListedDone;
        object.SetCollectorMarks(marks | kSeen | kDone);
    }
    // How many of the listed objects are marked done: when all of them are,
    // the sorting out after the marking finds nothing that is not.
    size_t GetListedDone() const { return m_ListedDone; }

    SInt32 GenerateInstanceID(SInt32 instanceID, int) override
    {
        if (instanceID == 0)
            return instanceID;
        Object* object = InstanceIDToObject(instanceID);
        if (object != nullptr && !IsMarked(*object, kSeen))
            Mark(*object);
        return instanceID;
    }

    void Mark(Object& object)
    {
        if (object.IgnoreInReferenceTracking())
            MarkDone(object);
        else
        {
            AddMark(object, kSeen);
            m_Pending.push_back(&object);
        }
    }

    void MarkFromRoots(const std::vector<Object*>& roots, bool markHierarchies)
    {
        // A game object's component list and its components lie apart from
        // it (and roots of other kinds apart from the game objects): the
        // roots some on are fetched while this one is marked, then the lists
        // of those fetched by then, then the components of those lists
        // (marking destroys nothing, so every root read ahead is live).
        auto gameObjectAhead = [&](size_t i) -> Zorva::GameObject*
        {
            if (!markHierarchies || i >= roots.size())
                return nullptr;
            auto* gameObject = dynamic_zorva_cast<Zorva::GameObject>(roots[i]);
            return gameObject != nullptr && !gameObject->IsPersistent() ? gameObject : nullptr;
        };
        for (size_t i = 0; i < roots.size(); ++i)
        {
            if (i + 2 * kAhead < roots.size())
                __builtin_prefetch(roots[i + 2 * kAhead]);
            if (Zorva::GameObject* ahead = gameObjectAhead(i + kAhead))
                __builtin_prefetch(ahead->GetComponentContainerInternal().data());
            if (Zorva::GameObject* ahead = gameObjectAhead(i + kAhead / 2))
                for (Zorva::GameObject::ComponentPair& entry : ahead->GetComponentContainerInternal())
                    if (entry.component.IsResolved())
                        __builtin_prefetch(entry.component.Resolve());
            Object* root = roots[i];
            auto* gameObject = dynamic_zorva_cast<Zorva::GameObject>(root);
            if (gameObject != nullptr && markHierarchies && !gameObject->IsPersistent())
            {
                MarkDone(*gameObject);
                for (int index = 0; index < gameObject->GetComponentCount(); ++index)
                {
                    Zorva::Component* component = gameObject->GetComponentAtIndex(index);
                    if (component == nullptr || IsMarked(*component, kSeen))
                        continue;
                    if (gameObject->GetComponentClassIDAtIndex(index) == ClassID_Transform)
                        MarkDone(*component);
                    else
                        Mark(*component);
                }
            }
            else if (!IsMarked(*root, kSeen))
                Mark(*root);
        }
        RemapTransfer transfer(*this, kCollectorTransferOptions, false);
        while (!m_Pending.empty())
        {
            Object* object = m_Pending.back();
            m_Pending.pop_back();
            object->VirtualTransfer(transfer);
            MarkDone(*object);
        }
    }

private:
    std::vector<Object*> m_Pending;
    size_t m_ListedDone = 0;
};

class PersistentManagerLock
{
public:
    explicit PersistentManagerLock(PersistentManager* manager) : m_Manager(manager)
    {
        if (m_Manager != nullptr)
            m_Manager->Lock();
    }
    ~PersistentManagerLock()
    {
        if (m_Manager != nullptr)
            m_Manager->Unlock();
    }
    PersistentManagerLock(const PersistentManagerLock&) = delete;
    PersistentManagerLock& operator=(const PersistentManagerLock&) = delete;

private:
    PersistentManager* m_Manager;
};

std::vector<Object*> AllLiveObjects()
{
    std::vector<Object*> objects;
    CollectLiveObjectsByAddress(objects);
    return objects;
}

bool IsScriptBehaviour(const Object& object)
{
    return object.GetClassID() == ClassID_MonoBehaviour;
}
} // namespace

GarbageCollectionScriptHooks& GetGarbageCollectionScriptHooks()
{
    static GarbageCollectionScriptHooks hooks;
    return hooks;
}

void GarbageCollectSharedAssets(bool includeScriptReferences)
{
    GarbageCollectionScriptHooks& hooks = GetGarbageCollectionScriptHooks();
    const size_t countBefore = GetLiveObjectCount();

    std::vector<Object*> wrapped, gameObjects, roots;
    // In address order, so that this walk, the marking from the roots it
    // lists and the sorting out after the marking read memory in order.
    std::vector<Object*> live = AllLiveObjects();
    const UInt64 eraseCountAtWalk = GetInstanceIDEraseCount();
    size_t scriptBehaviours = 0;
    for (size_t i = 0; i < live.size(); ++i)
    {
        if (i + kAhead < live.size())
            __builtin_prefetch(live[i + kAhead]);
        Object* object = live[i];
        object->SetCollectorMarks(kListed);
        if (object->GetManagedWrapper() != nullptr)
            wrapped.push_back(object);
        const int classID = object->GetClassID();
        if (classID == ClassID_GameObject)
        {
            gameObjects.push_back(object);
            if (!object->IsPersistent() || object->IsProtectedFromUnloading())
                roots.push_back(object);
            continue;
        }
        if (classID == ClassID_MonoBehaviour)
            ++scriptBehaviours;
        if (classID == ClassID_AssetBundle || object->IsProtectedFromUnloading())
            roots.push_back(object);
    }
    for (int slot = 0; slot < kManagerCount; ++slot)
        if (GameManager* manager = GetGameManager(slot))
            roots.push_back(manager);

    GarbageCollector collector;
    collector.MarkFromRoots(roots, true);

    auto keepsWrapper = [](Object& object) { return IsScriptBehaviour(object) && IsMarked(object, kDone); };
    for (Object* object : wrapped)
        if (!keepsWrapper(*object))
            object->WeakenManagedWrapper();
    if (hooks.collectScriptHeap)
        hooks.collectScriptHeap();
    for (Object* object : wrapped)
    {
        if (keepsWrapper(*object))
            continue;
        if (object->StrengthenManagedWrapper() && includeScriptReferences && !IsMarked(*object, kSeen))
            collector.Mark(*object);
        if (IsScriptBehaviour(*object) && object->GetManagedWrapper() == nullptr)
            AddMark(*object, kScriptLost);
    }
    collector.MarkFromRoots({}, false);

    // Reloading lost scripts and closing files below take the persistent
    // manager's lock, which comes before the registry's.
    PersistentManager* persistent = GetGlobalPersistentManager();
    PersistentManagerLock persistentLock(persistent);
    ObjectRegistryLock registryLock;
    for (size_t i = 0; i < gameObjects.size(); ++i)
    {
        // A hint only: the game object a few on may have been deleted by then.
        if (i + kAhead < gameObjects.size())
            __builtin_prefetch(gameObjects[i + kAhead]);
        if (!IsMarked(*gameObjects[i], kDone))
            DeleteGameObjectAndComponents(*static_cast<Zorva::GameObject*>(gameObjects[i]));
    }

    // The live objects are walked again only when some came or went since the
    // first walk: with no erasure the count can only have grown by creations.
    // Without either, when every one of them is marked done and none is a
    // script behaviour, the sorting out would find nothing: it is left out.
    const bool sameObjects = GetInstanceIDEraseCount() == eraseCountAtWalk && GetLiveObjectCount() == live.size();
    if (!sameObjects)
        live = AllLiveObjects();
    else if (collector.GetListedDone() == live.size() && scriptBehaviours == 0)
        live.clear();
    std::vector<SInt32> assets, detachedBehaviours, lostScripts;
    for (size_t i = 0; i < live.size(); ++i)
    {
        if (i + kAhead < live.size())
            __builtin_prefetch(live[i + kAhead]);
        Object* object = live[i];
        if (!IsScriptBehaviour(*object))
        {
            if (IsMarked(*object, kDone))
                continue;
            if (object->GetClassID() == ClassID_GameObject)
                ErrorString("Marking game object for unloading BUG");
            else
                assets.push_back(object->GetInstanceID());
            continue;
        }
        auto* behaviour = static_cast<Zorva::Component*>(object);
        if (behaviour->GetGameObject() == nullptr && !IsMarked(*object, kDone))
            detachedBehaviours.push_back(object->GetInstanceID());
        else if (IsMarked(*object, kScriptLost))
        {
            if (behaviour->GetGameObject() != nullptr && hooks.resetScriptInstance)
                hooks.resetScriptInstance(*behaviour);
            lostScripts.push_back(object->GetInstanceID());
        }
    }

    for (SInt32 id : detachedBehaviours)
    {
        auto* behaviour = static_cast<Zorva::Component*>(InstanceIDToObject(id));
        if (behaviour != nullptr && (hooks.prepareForDelete == nullptr || hooks.prepareForDelete(*behaviour)))
            DeleteObjectWithAllocator(behaviour);
    }
    for (SInt32 id : lostScripts)
    {
        Object* object = InstanceIDToObject(id);
        if (object == nullptr)
            object = LoadPersistentObject(id);
        if (object == nullptr)
            continue;
        if (static_cast<Zorva::Component*>(object)->GetGameObject() != nullptr && persistent != nullptr)
            persistent->ReloadAssetFromDisk(*object);
        else
            DeleteObjectWithAllocator(object);
    }
    for (SInt32 id : assets)
    {
        Object* object = InstanceIDToObject(id);
        if (object != nullptr && !IsMarked(*object, kDone) && !object->IsProtectedFromUnloading())
            DeleteObjectWithAllocator(object);
    }

    const size_t countAfter = GetLiveObjectCount();
    ConsolePrintf("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n",
                  static_cast<int>(countBefore - countAfter), static_cast<int>(countAfter));
    if (persistent != nullptr)
        persistent->UnloadNonDirtyStreams();
}
