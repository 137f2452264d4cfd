#pragma once
// Shared by the tests of the settings and service managers: a registry with
// just the classes a test needs, hand-made byte streams, and the write, read,
// write-again round trip.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/Serialize/TransferUtility.h"

// Builds the registry from the given registration functions and fills the
// manager table's class IDs; the table's slots are emptied.
inline void RegisterClassesForTests(std::initializer_list<void (*)()> registrations)
{
    ResetClassRegistryForTests();
    SetMaxClassID(kBuildMaxClassID);
    for (void (*registration)() : registrations)
        registration();
    InitializeClassRegistry();
    GetManagerTable().FillClassIDs();
    for (int slot = 0; slot < kManagerCount; ++slot)
        SetGameManager(slot, nullptr);
}

// Destroys every live object (managers leave their slots as they go).
inline void DestroyAllLiveObjectsForTests()
{
    std::vector<SInt32> ids;
    ForEachLiveObject([&](Object* object) { ids.push_back(object->GetInstanceID()); });
    for (SInt32 id : ids)
        if (Object* object = InstanceIDToObject(id))
            DestroyObject(object);
}

template <class T> T* CreateForTests()
{
    return static_cast<T*>(CreateObjectFromClassID(T::kClassID, 0, nullptr, kCreateObjectDefault));
}

// Little-endian words and strings padded to 4, written by hand so that a
// fault shared by the engine's writer and reader still shows.
struct ManagerBytes
{
    std::vector<UInt8> bytes;

    ManagerBytes& Int(SInt32 value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<UInt8>(static_cast<UInt32>(value) >> (8 * i)));
        return *this;
    }
    ManagerBytes& Float(float value)
    {
        UInt32 bits;
        std::memcpy(&bits, &value, 4);
        return Int(static_cast<SInt32>(bits));
    }
    ManagerBytes& Byte(UInt8 value)
    {
        bytes.push_back(value);
        return *this;
    }
    ManagerBytes& Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
    ManagerBytes& String(const std::string& text)
    {
        Int(static_cast<SInt32>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return Align();
    }
};

// Writes the object, reads the bytes into a fresh object of its class,
// writes that again and expects the same bytes. Answers the first bytes.
template <class T> std::vector<UInt8> ExpectRoundTrip(T& object)
{
    std::vector<UInt8> first;
    WriteObjectToVector(object, first, 0);
    T* copy = CreateForTests<T>();
    ReadObjectFromVector(*copy, first, 0);
    std::vector<UInt8> second;
    WriteObjectToVector(*copy, second, 0);
    EXPECT_EQ(first, second) << copy->GetClassName();
    DestroyObject(copy);
    return first;
}
