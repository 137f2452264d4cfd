#pragma once
// The behaviour managers: the lists the player loop walks to call behaviours
// (BehaviourManager: Update, FixedBehaviourManager: FixedUpdate,
// LateBehaviourManager: LateUpdate, UpdateManager: a fourth Update pass).
//
// Members are the list nodes that behaviours embed, one per manager they can
// join, grouped under signed keys called in ascending order. Behaviours may
// add and remove behaviours (themselves included) during a pass: a removed
// behaviour is not called again in that pass, and an added one waits in its
// key's pending list until the next pass, where it runs after the key's
// existing members. Joining and leaving never allocate; a key's two list heads
// are allocated once, when the key is first used. Main thread only.
#include <map>

#include "Runtime/Utilities/LinkedList.h"

class Behaviour;

typedef ListNode<Behaviour> BehaviourListNode;

class BaseBehaviourManager
{
public:
    BaseBehaviourManager() = default;
    // Unlinks every member and frees the list heads.
    virtual ~BaseBehaviourManager();
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

    // Integrates the pending members, then calls every member once.
    virtual void RunPass() = 0;

    // Into the key's pending list (out of any list it was in).
    void AddBehaviour(BehaviourListNode& node, int key);
    // Out of whatever list holds it.
    void RemoveBehaviour(BehaviourListNode& node) { node.RemoveFromList(); }

protected:
    template <void (Behaviour::*Call)()> void CommonUpdate();

private:
    typedef List<Behaviour> BehaviourList;
    struct Lists
    {
        BehaviourList* active;
        BehaviourList* pending;
    };
    std::map<int, Lists> m_Lists;
};

class BehaviourManager : public BaseBehaviourManager
{
public:
    void RunPass() override;
};

class FixedBehaviourManager : public BaseBehaviourManager
{
public:
    void RunPass() override;
};

class LateBehaviourManager : public BaseBehaviourManager
{
public:
    void RunPass() override;
};

class UpdateManager : public BaseBehaviourManager
{
public:
    void RunPass() override;
};

// The singletons; null before InitializeBehaviourManagers and after the clean-up.
BehaviourManager* GetBehaviourManager();
FixedBehaviourManager* GetFixedBehaviourManager();
LateBehaviourManager* GetLateBehaviourManager();
UpdateManager* GetUpdateManager();

// Behaviour's class initialisation and clean-up callbacks.
void InitializeBehaviourManagers();
void CleanupBehaviourManagers();
