#pragma once
// Behaviour: the component that can be switched on and off. A behaviour takes
// part in its subsystem's work (joins its manager or managers) exactly while it
// is enabled and its game object is active; this class decides membership and
// leaves the joining and leaving to the concrete class (RegisterWithManager,
// UnregisterFromManager). Membership changes on AwakeAfterLoad, SetEnabled and
// Deactivate. Main thread only.
#include "Runtime/BaseClasses/GameObject.h"

class Behaviour : public Zorva::Component
{
    REGISTER_DERIVED_ABSTRACT_CLASS(Behaviour, Zorva::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Behaviour(BaseAllocator* allocator, ObjectCreationMode mode);

    // Joins the managers when enabled on an active game object.
    void AwakeAfterLoad(int mode) override;
    // Leaves the managers, whatever the mode.
    void Deactivate(int mode) override;

    // The passes of the behaviour managers.
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void SetEnabled(bool enabled);
    // Join or leave the subsystem's manager(s); the registered flag already shows the new state.
    virtual void RegisterWithManager() = 0;
    virtual void UnregisterFromManager() = 0;

    // Any non-zero stored value counts as enabled.
    bool GetEnabled() const { return m_Enabled != 0; }
    // Joined to its manager(s).
    bool IsAddedToManager() const { return m_IsRegistered != 0; }
    // Joins or leaves so that membership equals (active and enabled).
    void UpdateManagerState(bool active);

protected:
    UInt8 m_Enabled;

private:
    UInt8 m_IsRegistered;
};

template <class TransferFunction> void Behaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", 0x101);
    transfer.Align();
}
