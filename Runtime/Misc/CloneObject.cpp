/*
 * Copies a GameObject with its components and children, or a single other object, by writing each
 * source to memory and reading it into a new object. DuplicateObjectSet creates all the copies and
 * records pairs of source and copy ID, then moves the data across, then redirects references
 * between the sources to the copies. DuplicateAndPlace names and positions the result, and
 * AwakeDuplicates comes last, so that the copies awake with their final data. A caller of the
 * first two has to pass the same table on to AwakeDuplicates.
 */
#include "Runtime/Misc/CloneObject.h"

#include <algorithm>
#include <string>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/BlockAllocator.h"

namespace
{
// Remapping flags for copies: fields flagged 0x4 become null, and the copy's
// references to objects outside the copied set are kept.
constexpr int kCloneRemapFlags = 6;

void CollectGameObject(Zorva::GameObject& gameObject, std::vector<Object*>& objects)
{
    objects.push_back(&gameObject);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (Object* component = gameObject.GetComponentAtIndex(i))
            objects.push_back(component);
}

// A component stands for its whole GameObject, so copying a component copies the GameObject and
// the hierarchy below it. An object that belongs to no GameObject is copied alone.
void CollectSet(Object& source, std::vector<Object*>& objects)
{
    Zorva::GameObject* gameObject = dynamic_zorva_cast<Zorva::GameObject>(&source);
    if (gameObject == nullptr)
        if (Zorva::Component* component = dynamic_zorva_cast<Zorva::Component>(&source))
            gameObject = component->GetGameObject();
    if (gameObject == nullptr)
    {
        objects.push_back(&source);
        return;
    }
    if (Transform* transform = gameObject->QueryComponent<Transform>())
        CollectHierarchyObjects(*transform, objects);
    else
        CollectGameObject(*gameObject, objects);
}
} // namespace

void CollectHierarchyObjects(Transform& transform, std::vector<Object*>& objects)
{
    Zorva::GameObject* gameObject = transform.GetGameObject();
    // A Transform without a GameObject ends this branch: its children are not collected either.
    if (gameObject == nullptr)
        return;
    CollectGameObject(*gameObject, objects);
    for (int i = 0; i < transform.GetChildCount(); ++i)
        if (Transform* child = transform.GetChild(i))
            CollectHierarchyObjects(*child, objects);
}

Object* DuplicateObjectSet(Object& source, DuplicateTable& table)
{
    std::vector<Object*> objects;
    objects.reserve(64);
    CollectSet(source, objects);

    {
        ObjectRegistryLock lock;
        for (Object* original : objects)
        {
            // The registry lock is taken once for the whole set, hence the creation mode without
            // locking.
            Object* copy = CreateObjectFromClassID(original->GetClassID(), 0, nullptr, kCreateObjectDefaultNoLock);
            table.push_back({original->GetInstanceID(), copy->GetInstanceID()});
        }
    }
    // The binary search below needs the pairs ordered by source ID.
    std::sort(table.begin(), table.end());

    // One cache over per-frame memory serves every object, each overwriting the last.
    TemporaryAllocator temporary(FrameBlockAllocator);
    BlockMemoryCacher cache(temporary);
    for (const auto& [sourceID, copyID] : table)
    {
        Object* original = InstanceIDToObject(sourceID);
        Object* copy = InstanceIDToObject(copyID);
        BinaryWriteTransfer writer;
        writer.SetupWrite(cache, 0, -2);
        original->VirtualTransfer(writer);
        // The cache may still hold bytes of an earlier, longer object, so the reader is limited to
        // the length just written.
        const size_t length = writer.GetCachedWriter().GetPosition();
        writer.CompleteWriting();

        BinaryReadTransfer reader;
        reader.SetupRead(cache, 0, length, 0);
        copy->VirtualTransfer(reader);
        reader.EndReading();
        if (Zorva::GameObject* gameObject = dynamic_zorva_cast<Zorva::GameObject>(copy))
            gameObject->SetIsActiveFlag(true);
    }

    // The data read above still names the source objects; this pass replaces those IDs with the
    // copies' IDs from the table.
    for (const auto& entry : table)
        RemapObjectIDs(*InstanceIDToObject(entry.second), table, kCloneRemapFlags);

    // INT32_MIN is the smallest second value, so the search lands on the source's own pair: for
    // source 120 copied to -34 it finds (120, -34). For a component this gives the component's
    // copy, not the GameObject's.
    auto it = std::lower_bound(table.begin(), table.end(), std::make_pair(source.GetInstanceID(), SInt32(INT32_MIN)));
    if (it == table.end() || it->first != source.GetInstanceID())
        return nullptr;
    return PPtr<Object>::FromInstanceID(it->second).Resolve();
}

Object* DuplicateAndPlace(Object& source, const Vector3f& position, const Quaternionf& rotation,
                          DuplicateTable& table)
{
    Object* copy = DuplicateObjectSet(source, table);
    if (copy == nullptr)
        return nullptr;
    Zorva::GameObject* gameObject = dynamic_zorva_cast<Zorva::GameObject>(copy);
    if (Zorva::Component* component = dynamic_zorva_cast<Zorva::Component>(copy))
        gameObject = component->GetGameObject();

    // Copying "Box" gives "Box(Clone)", and copying that gives "Box(Clone)(Clone)".
    const std::string name = std::string(copy->GetName()) + "(Clone)";
    copy->SetName(name.c_str());
    if (gameObject != nullptr)
    {
        if (Transform* transform = gameObject->QueryComponent<Transform>())
        {
            transform->SetPosition(position);
            transform->SetRotation(rotation);
        }
    }
    return copy;
}

void AwakeDuplicates(const DuplicateTable& table)
{
    AwakeFromLoadQueue queue;
    queue.Reserve(table.size());
    for (const auto& entry : table)
    {
        // Copies that no longer resolve are skipped.
        if (Object* copy = PPtr<Object>::FromInstanceID(entry.second).Resolve())
        {
            copy->SetFlagBits(0);
            queue.Add(*copy);
        }
    }
    queue.AwakeInOrder(4);
}

Object* DuplicateObject(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    DuplicateTable table;
    Object* copy = DuplicateAndPlace(source, position, rotation, table);
    // Runs even when no copy was returned, so whatever the table holds is still awakened.
    AwakeDuplicates(table);
    return copy;
}
