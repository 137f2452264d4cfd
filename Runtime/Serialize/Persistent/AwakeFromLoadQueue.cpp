#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"

#include <algorithm>
#include <atomic>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Persistent/LoadedObjectCheck.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The class ID that the reserved group collects; no class of this player has it.
constexpr int kReservedClassID = 156;
// How many items ahead the awakening fetches objects.
constexpr size_t kPrefetchDistance = 4;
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
    // meet a game object that is then refused. The check meets the game
    // objects and every kind of component, in one list by ascending ID.
    auto byInstanceID = [](const Item& a, const Item& b) { return a.instanceID < b.instanceID; };
    const bool registeredUsable = m_RegisteredUsable && GetInstanceIDEraseCount() == m_EraseCount;
    static const int kChecked[] = {kComponentGroup, kRigidbodyGroup, kReservedGroup, kScriptGroup};
    std::vector<Item>* only = nullptr;
    int nonEmpty = 0;
    for (int group : kChecked)
    {
        std::vector<Item>& items = m_Groups[group];
        if (items.empty())
            continue;
        if (!std::is_sorted(items.begin(), items.end(), byInstanceID))
            std::sort(items.begin(), items.end(), byInstanceID);
        only = &items;
        ++nonEmpty;
    }
    if (nonEmpty == 0)
        return;
    // Mostly one group (game objects and their components) with every object
    // registered as listed: checked where it stands.
    if (nonEmpty == 1 && registeredUsable)
    {
        CheckLoadedBatch(only->data(), only->size(), fileOf);
        return;
    }
    std::vector<Item> objects;
    size_t count = 0;
    for (int group : kChecked)
        count += m_Groups[group].size();
    objects.reserve(count);
    for (int group : kChecked)
    {
        const std::vector<Item>& items = m_Groups[group];
        const size_t before = objects.size();
        for (const Item& item : items)
            objects.push_back({item.instanceID, item.classID, registeredUsable ? item.registered : nullptr});
        std::inplace_merge(objects.begin(), objects.begin() + ptrdiff_t(before), objects.end(), byInstanceID);
    }
    CheckLoadedBatch(objects.data(), objects.size(), fileOf);
}

void AwakeFromLoadQueue::AwakeSorted(int awakeMode, const FileOfObject& fileOf)
{
    // What is refused stays allocated until the awakening, which may resolve words, is over.
    LoadUnderWay load;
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
    LoadUnderWay load;
    if (!CheckLoadedObject(object, fileName))
        return false;
    if (!PutOffAwakening(object, awakeMode, fileName))
        object.AwakeAfterLoad(awakeMode);
    return true;
}
