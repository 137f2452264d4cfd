#pragma once
// EditorExtension sits between Object and most engine classes; NamedObject
// adds the name every asset carries.
#include <string>

#include "Runtime/BaseClasses/BaseObject.h"

class EditorExtension : public Object
{
    REGISTER_DERIVED_CLASS(EditorExtension, Object)
    DECLARE_OBJECT_SERIALIZE()
public:
    EditorExtension(BaseAllocator* allocator, ObjectCreationMode mode) : Object(allocator, mode) {}
    // No object of this build is a prefab asset; transform parenting and
    // activation refuse those that are.
    virtual bool IsPrefabAsset() const { return false; }
};

class NamedObject : public EditorExtension
{
    REGISTER_DERIVED_ABSTRACT_CLASS(NamedObject, EditorExtension)
    DECLARE_OBJECT_SERIALIZE()
public:
    NamedObject(BaseAllocator* allocator, ObjectCreationMode mode) : EditorExtension(allocator, mode) {}

    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override
    {
        if (m_Name != name)
            m_Name = name;
    }

protected:
    std::string m_Name;
};

template<class TransferFunction>
void EditorExtension::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

template<class TransferFunction>
void NamedObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Name, "m_Name");
}
