#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"

#include <algorithm>

#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/BaseClasses/PPtr.h"

namespace
{
// The class ID that the reserved group collects; no class of this player has it.
constexpr int kReservedClassID = 156;
} // namespace

void AwakeFromLoadQueue::Reserve(size_t count)
{
    for (std::vector<Item>& group : m_Groups)
        group.reserve(count);
}

void AwakeFromLoadQueue::Add(Object& object)
{
    Add(object, nullptr);
}

void AwakeFromLoadQueue::AddRegistered(Object& object)
{
    const UInt64 eraseCount = GetInstanceIDEraseCount();
    if (!m_HasRegistered)
    {
        m_EraseCount = eraseCount;
        m_HasRegistered = true;
    }
    else if (eraseCount != m_EraseCount)
        m_RegisteredUsable = false;
    Add(object, &object);
}

void AwakeFromLoadQueue::Add(Object& object, Object* registered)
{
    const int classID = object.GetClassID();
    // A batch is mostly long runs of one class: its group is worked out once a run.
    if (classID == m_LastClassID)
    {
        m_Groups[m_LastGroup].push_back({object.GetInstanceID(), classID, registered});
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
    m_Groups[group].push_back({object.GetInstanceID(), classID, registered});
}

void AwakeFromLoadQueue::Awake(int awakeMode, bool sorted)
{
    static const int kOrder[] = {kAssetGroup, kRigidbodyGroup, kComponentGroup, kReservedGroup, kScriptGroup};
    for (int group : kOrder)
    {
        std::vector<Item>& items = m_Groups[group];
        // A whole file's objects arrive in ascending ID order already.
        auto byInstanceID = [](const Item& a, const Item& b) { return a.instanceID < b.instanceID; };
        if (sorted && !std::is_sorted(items.begin(), items.end(), byInstanceID))
            std::sort(items.begin(), items.end(), byInstanceID);
        for (const Item& item : items)
        {
            // An awakening may destroy objects: then the IDs are looked up again.
            Object* object = item.registered != nullptr && m_RegisteredUsable &&
                                     GetInstanceIDEraseCount() == m_EraseCount
                                 ? item.registered
                                 : PPtr<Object>::FromInstanceID(item.instanceID).Resolve();
            if (object != nullptr)
                object->AwakeAfterLoad(awakeMode);
        }
    }
}

void AwakeFromLoadQueue::AwakeSorted(int awakeMode)
{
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
