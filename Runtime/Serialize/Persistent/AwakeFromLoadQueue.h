#pragma once
// Awakens a batch of just-read or just-copied objects after the whole batch
// exists, in class order: assets and other non-components, rigid bodies, game
// objects and components, one reserved class, script behaviours last. Holds
// instance IDs, so an object destroyed in between is simply skipped.
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Serialize/Persistent/LoadedObjectCheck.h"
#include "Runtime/Utilities/BaseTypes.h"

class Object;

class AwakeFromLoadQueue
{
public:
    // Room for count objects in each group, made when the group is first added to.
    void Reserve(size_t count) { m_ReserveCount = count; }
    void Add(Object& object);
    // For an object the live registry maps its ID to: while the registry
    // erases no ID, it is awakened without a look-up.
    void AddRegistered(Object& object);
    // The same for an object whose ID and class the caller already knows (the
    // object's own), with the registry's erase count read under the registry
    // lock held since the object was registered: the object is not read.
    void AddRegistered(Object& object, SInt32 instanceID, int classID, UInt64 registryEraseCount)
    {
        // The common case inline: the next object of a run of one class.
        if (m_HasRegistered && registryEraseCount == m_EraseCount && classID == m_LastClassID)
        {
            std::vector<Item>& group = m_Groups[m_LastGroup];
            if (group.size() < group.capacity())
            {
                group.push_back({instanceID, classID, &object});
                return;
            }
        }
        AddRegisteredSlow(object, instanceID, classID, registryEraseCount);
    }
    // The file a game object was read from, for the log.
    typedef std::function<std::string(SInt32 instanceID)> FileOfObject;
    // The persistent manager's: objects just read from files. First the game
    // objects and components are checked (LoadedObjectCheck.h: entries that
    // are not their own dropped, what cannot be used refused); then each
    // group, sorted by ascending instance ID.
    void AwakeSorted(int awakeMode, const FileOfObject& fileOf = {});
    // Each group in the order of adding.
    void AwakeInOrder(int awakeMode);

private:
    // What the load check reads as it stands (no copy of a large batch).
    typedef LoadedObject Item;
    enum
    {
        kAssetGroup,
        kComponentGroup,
        kReservedGroup,
        kScriptGroup,
        kRigidbodyGroup,
        kGroupCount
    };
    void Awake(int awakeMode, bool sorted);
    void RefuseUnusableGameObjects(const FileOfObject& fileOf);
    void Add(SInt32 instanceID, int classID, Object* registered);
    void AddRegisteredSlow(Object& object, SInt32 instanceID, int classID, UInt64 registryEraseCount);
    std::vector<Item> m_Groups[kGroupCount];
    // The class of the last object added and its group; no class has ID -1.
    int m_LastClassID = -1;
    int m_LastGroup = kAssetGroup;
    // The registry's erase count when the registered objects were added;
    // none may be used directly once it moved.
    UInt64 m_EraseCount = 0;
    bool m_HasRegistered = false;
    bool m_RegisteredUsable = true;
    // The room Reserve asked for; a group gets it when it is first added to.
    size_t m_ReserveCount = 0;
};

// The single-object path: the object's AwakeAfterLoad with the mode.
void AwakeObject(Object& object, int awakeMode);
// The same for an object just read from a file: a game object is checked as
// AwakeSorted checks it; false when it was refused (it no longer exists).
// fileName() names the file for the log, asked only when something is logged:
// the name is the persistent manager's, behind the lock the loading thread
// holds for a whole batch.
bool AwakeLoadedObject(Object& object, int awakeMode, const std::function<std::string()>& fileName);
