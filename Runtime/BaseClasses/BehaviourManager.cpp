/*
 * Calls the member behaviours of each key once per pass. AddBehaviour puts a node in its key's
 * pending list; CommonUpdate moves the pending nodes into the active lists, then walks the keys
 * and calls the member function that each RunPass picks at compile time. The four managers are
 * process-wide and are created and deleted together.
 */
#include "Runtime/BaseClasses/BehaviourManager.h"

#include "Runtime/BaseClasses/Behaviour.h"

BaseBehaviourManager::~BaseBehaviourManager()
{
    for (auto& [key, lists] : m_Lists)
    {
        // The nodes live inside the behaviours, so the lists let go of them and only the heads are
        // deleted.
        lists.active->Clear();
        delete lists.active;
        lists.pending->Clear();
        delete lists.pending;
    }
    m_Lists.clear();
}

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int key)
{
    auto found = m_Lists.find(key);
    if (found == m_Lists.end())
        found = m_Lists.emplace(key, Lists{new BehaviourList(), new BehaviourList()}).first;
    found->second.pending->PushBack(node);
}

template <void (Behaviour::*Call)()> void BaseBehaviourManager::CommonUpdate()
{
    // All keys are merged before the first call, so a behaviour added during the pass, even under
    // a later key, stays pending until the next one.
    for (auto& entry : m_Lists)
        entry.second.active->AppendAll(*entry.second.pending);

    // std::map iterators survive insertion, so a key first used by a behaviour
    // during the pass is still visited when it sorts after the current one.
    for (auto it = m_Lists.begin(); it != m_Lists.end(); ++it)
    {
        BehaviourList& active = *it->second.active;
        BehaviourList remaining;
        // With members A, B and C, A goes back to active and is called while remaining holds B and
        // C. If A removes B, only C is left, and the walk goes on without a saved position that
        // could dangle.
        remaining.Swap(active);
        // A node removed during a call has left "remaining" and is not reached.
        while (!remaining.empty())
        {
            BehaviourListNode& node = *remaining.front();
            // This takes the node out of remaining, which is what ends the loop. It comes before
            // the call because the behaviour may remove itself there; the node is not touched
            // afterwards.
            active.PushBack(node);
            (node.GetData()->*Call)();
        }
        remaining.Clear();
    }
}

void BehaviourManager::RunPass()
{
    CommonUpdate<&Behaviour::Update>();
}

void FixedBehaviourManager::RunPass()
{
    CommonUpdate<&Behaviour::FixedUpdate>();
}

void LateBehaviourManager::RunPass()
{
    CommonUpdate<&Behaviour::LateUpdate>();
}

void UpdateManager::RunPass()
{
    CommonUpdate<&Behaviour::Update>();
}

namespace
{
BehaviourManager* gBehaviourManager = nullptr;
FixedBehaviourManager* gFixedBehaviourManager = nullptr;
LateBehaviourManager* gLateBehaviourManager = nullptr;
UpdateManager* gUpdateManager = nullptr;
} // namespace

BehaviourManager* GetBehaviourManager()
{
    return gBehaviourManager;
}

FixedBehaviourManager* GetFixedBehaviourManager()
{
    return gFixedBehaviourManager;
}

LateBehaviourManager* GetLateBehaviourManager()
{
    return gLateBehaviourManager;
}

UpdateManager* GetUpdateManager()
{
    return gUpdateManager;
}

// A second initialisation keeps the managers (and their members) it finds.
void InitializeBehaviourManagers()
{
    // One pointer stands for all four, since they are created and deleted together.
    if (gBehaviourManager != nullptr)
        return;
    gBehaviourManager = new BehaviourManager();
    gFixedBehaviourManager = new FixedBehaviourManager();
    gLateBehaviourManager = new LateBehaviourManager();
    gUpdateManager = new UpdateManager();
}

void CleanupBehaviourManagers()
{
    delete gBehaviourManager;
    gBehaviourManager = nullptr;
    delete gFixedBehaviourManager;
    gFixedBehaviourManager = nullptr;
    delete gLateBehaviourManager;
    gLateBehaviourManager = nullptr;
    delete gUpdateManager;
    gUpdateManager = nullptr;
}
