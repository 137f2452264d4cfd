#pragma once
// Functors handed every object reference that a RemapTransfer visits. Each
// answers the instance ID the reference should hold from now on.
#include <utility>
#include <vector>

#include "Runtime/Utilities/BaseTypes.h"

class GenerateIDFunctor
{
public:
    virtual ~GenerateIDFunctor() = default;
    virtual SInt32 GenerateInstanceID(SInt32 instanceID, int metaFlags) = 0;
};

// Maps references through a table of (old ID, new ID) pairs sorted by old ID.
class RemapFunctorVectorMap : public GenerateIDFunctor
{
public:
    typedef std::vector<std::pair<SInt32, SInt32>> Table;

    // Functor flags: 0x4 lets fields flagged 0x4 map to 0; 0x1 maps references
    // to objects that belong to no file (and are not in the table) to 0.
    enum
    {
        kClearNonPersistentReferences = 0x1,
        kAllowRemapToNull = 0x4,
    };

    // hasPathName answers whether an instance ID belongs to a serialized file;
    // it is asked only with functor flag 0x1.
    typedef bool HasPathNameFunction(SInt32 instanceID);

    RemapFunctorVectorMap(const Table& table, int functorFlags, HasPathNameFunction* hasPathName = nullptr)
        : m_Table(table), m_Flags(functorFlags), m_HasPathName(hasPathName)
    {
    }

    SInt32 GenerateInstanceID(SInt32 instanceID, int metaFlags) override;

private:
    const Table& m_Table;
    int m_Flags;
    HasPathNameFunction* m_HasPathName;
};
