#pragma once
// Registered stand-ins for global managers whose subsystems come later, so
// that their slots are filled (with a default when "mainData" has none) and
// verified now. They carry no fields and no behaviour; each subsystem
// replaces its class here with the real one when it lands.
#include "Runtime/BaseClasses/GameManager.h"

// The multiplayer network manager (slot 15).
class NetworkManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(NetworkManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    NetworkManager(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode) {}
};

template <class TransferFunction> void NetworkManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
