/*
 * Keeps a behaviour joined to its managers exactly while it is active and enabled: loading,
 * deactivation and the enabled switch each hand the active state to UpdateManagerState, which
 * calls the concrete class only when the result changes.
 */
#include "Runtime/BaseClasses/Behaviour.h"

#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/Serialize/TransferFunctions.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(Behaviour, &InitializeBehaviourManagers, &CleanupBehaviourManagers)
IMPLEMENT_OBJECT_SERIALIZE(Behaviour)

Behaviour::Behaviour(BaseAllocator* allocator, ObjectCreationMode mode)
    : Zorva::Component(allocator, mode), m_Enabled(1), m_IsRegistered(0)
{
}

void Behaviour::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    UpdateManagerState(IsActive());
}

void Behaviour::Deactivate(int mode)
{
    Super::Deactivate(mode);
    // False is passed outright, so the behaviour leaves while m_Enabled keeps its value, and a
    // later AwakeAfterLoad can join it again.
    UpdateManagerState(false);
}

void Behaviour::SetEnabled(bool enabled)
{
    // Compared as bool: a stored 2 already counts as enabled, so SetEnabled(true) returns here and
    // the 2 stays.
    if (GetEnabled() == enabled)
        return;
    m_Enabled = enabled ? 1 : 0;
    UpdateManagerState(IsActive());
}

void Behaviour::UpdateManagerState(bool active)
{
    const bool desired = active && GetEnabled();
    if (desired == IsAddedToManager())
        return;
    // The flag changes first, so the class's own code sees the new state.
    m_IsRegistered = desired ? 1 : 0;
    if (desired)
        RegisterWithManager();
    else
        UnregisterFromManager();
}
