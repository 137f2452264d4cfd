#pragma once
// The benchmarks share one process: each must leave it as it found it, or a
// later one walks, collects and caches what an earlier one left (a level
// switch visits every live object several times). While this scope lives it
// remembers the live objects and the global managers' slots of its start; at
// its end every object made since is destroyed (game objects first, each with
// its hierarchy and components, then the rest, both in ascending instance-ID
// order) and every slot holds its earlier manager again, or none when that
// one is gone. Objects the scope's owner destroyed itself are simply skipped,
// and so is what the engine made for its own use (the GUI's materials and
// clip texture): it keeps such objects by ID, or their owner frees them.
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/InstanceID.h"

class MadeObjectsScope
{
public:
    MadeObjectsScope()
    {
        ForEachLiveObject([this](Object* object) { m_Before.insert(object->GetInstanceID()); });
        for (int slot = 0; slot < kManagerCount; ++slot)
            m_Managers[slot] = GetGameManager(slot) != nullptr ? GetGameManager(slot)->GetInstanceID() : 0;
    }
    ~MadeObjectsScope() { DestroyMade(); }
    // What was made so far goes now (its end does the same).
    void DestroyMade()
    {
        std::vector<SInt32> gameObjects, others;
        ForEachLiveObject(
            [&](Object* object)
            {
                const bool engineOwned =
                    (object->GetFlagBits() & Object::kEngineOwnedFlagBits) == Object::kEngineOwnedFlagBits;
                if (!engineOwned && m_Before.count(object->GetInstanceID()) == 0)
                    (object->GetClassID() == ClassID_GameObject ? gameObjects : others)
                        .push_back(object->GetInstanceID());
            });
        // No slot may point at a manager destroyed below.
        for (int slot = 0; slot < kManagerCount; ++slot)
            SetGameManager(slot, dynamic_zorva_cast<GameManager>(InstanceIDToObject(m_Managers[slot])));
        std::sort(gameObjects.begin(), gameObjects.end());
        std::sort(others.begin(), others.end());
        for (SInt32 id : gameObjects)
            if (Object* gameObject = InstanceIDToObject(id))
                DestroyObjectAndComponents(gameObject, true);
        for (SInt32 id : others)
            if (Object* object = InstanceIDToObject(id))
                DestroyObject(object);
    }
    MadeObjectsScope(const MadeObjectsScope&) = delete;
    MadeObjectsScope& operator=(const MadeObjectsScope&) = delete;

private:
    std::unordered_set<SInt32> m_Before;
    SInt32 m_Managers[kManagerCount];
};
