#pragma once
// Small engine classes for the object-model and serialization tests.
#include <string>
#include <vector>

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/MathTypes/Quaternion.h"
#include "Runtime/MathTypes/Vector3.h"

enum
{
    ClassID_TestBaseAsset = 193, // above its derived class: registered through it
    ClassID_TestLateDerived = 191,
    ClassID_TestFieldsObject = 192,
};

// A struct field holding a reference, transferred with its own meta flags.
struct TestReferenceHolder
{
    PPtr<Object> m_Target;
    SInt32 m_Count = 0;

    static const char* GetTypeString() { return "TestReferenceHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Target, "m_Target");
        transfer.Transfer(m_Count, "m_Count");
    }
};

class TestBaseAsset : public NamedObject
{
    REGISTER_DERIVED_CLASS(TestBaseAsset, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    TestBaseAsset(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode) {}
    int m_Value = 0;
};

class TestLateDerived : public TestBaseAsset
{
    REGISTER_DERIVED_CLASS(TestLateDerived, TestBaseAsset)
    DECLARE_OBJECT_SERIALIZE()
public:
    TestLateDerived(BaseAllocator* allocator, ObjectCreationMode mode) : TestBaseAsset(allocator, mode) {}
    float m_Extra = 0.0f;
};

class TestFieldsObject : public NamedObject
{
    REGISTER_DERIVED_CLASS(TestFieldsObject, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    TestFieldsObject(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode) {}

    SInt32 m_Int = 0;
    float m_Float = 0.0f;
    bool m_Flag = false;
    std::vector<UInt8> m_Bytes;
    std::vector<SInt32> m_Numbers;
    Vector3f m_Position;
    Quaternionf m_Rotation;
    PPtr<Object> m_Strong;   // followed by the ID collector
    PPtr<Object> m_Weak;     // not followed
    TestReferenceHolder m_Holder;
    std::vector<PPtr<Object>> m_List;
    int m_AwakeMode = -1;    // not serialized

    void AwakeAfterLoad(int mode) override { m_AwakeMode = mode; }
};

// Registers Object and the test classes and builds the derivation table.
void RegisterTestClasses();

void RegisterClass_TestBaseAsset();
void RegisterClass_TestLateDerived();
void RegisterClass_TestFieldsObject();
