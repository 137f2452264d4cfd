/*
 * Defines which fields the test classes serialize and registers those classes. Each Transfer runs
 * its base class's fields first and then its own, and the order of the calls is the order of the
 * bytes in a stream.
 */
#include "Runtime/BaseClasses/Tests/TestClasses.h"

#include "Runtime/Serialize/TransferFunctions.h"

template<class TransferFunction>
void TestBaseAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Value, "m_Value");
}

template<class TransferFunction>
void TestLateDerived::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Extra, "m_Extra");
}

template<class TransferFunction>
void TestFieldsObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Int, "m_Int");
    transfer.Transfer(m_Float, "m_Float");
    transfer.Transfer(m_Flag, "m_Flag");
    // The bool takes one byte, so three bytes of padding follow: with an empty name it sits at
    // offset 12 and m_Bytes starts at 16.
    transfer.Align();
    transfer.Transfer(m_Bytes, "m_Bytes");
    transfer.Transfer(m_Numbers, "m_Numbers");
    transfer.Transfer(m_Position, "m_Position");
    transfer.Transfer(m_Rotation, "m_Rotation");
    transfer.Transfer(m_Strong, "m_Strong", kStrongPPtrMask);
    transfer.Transfer(m_Weak, "m_Weak");
    transfer.Transfer(m_Holder, "m_Holder", kRemapToNullWhenMissing);
    transfer.Transfer(m_List, "m_List", kStrongPPtrMask);
}

IMPLEMENT_CLASS(TestBaseAsset)
IMPLEMENT_OBJECT_SERIALIZE(TestBaseAsset)
IMPLEMENT_CLASS(TestLateDerived)
IMPLEMENT_OBJECT_SERIALIZE(TestLateDerived)
IMPLEMENT_CLASS(TestFieldsObject)
IMPLEMENT_OBJECT_SERIALIZE(TestFieldsObject)

void RegisterTestClasses()
{
    // Runs before every test that uses the fixture, so earlier registrations are cleared first;
    // the registry is initialized last, once all classes are known.
    ResetClassRegistryForTests();
    SetMaxClassID(kBuildMaxClassID);
    // Derived before its base, as a build's list may have it.
    RegisterClass_TestLateDerived();
    RegisterClass_TestBaseAsset();
    RegisterClass_TestFieldsObject();
    InitializeClassRegistry();
}
