#pragma once
// Object-level uses of the transfer visitors: type trees, copying an object's
// state, and collecting or remapping the instance IDs it references.
#include <set>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/GenerateIDFunctor.h"
#include "Runtime/Serialize/TypeTree.h"

// The object's type tree; fields inside the object get their byte offsets.
void GenerateTypeTree(Object& object, TypeTree& root, int options = 0);

// Writes the source's fields and reads them into the target (references keep
// their instance IDs), then ResetAfterCopy and AwakeAfterLoad(4) on the target.
void CopySerializedObject(Object& source, Object& target);

// Collects the object and, recursively, every object it references through
// fields flagged kStrongPPtrMask, each once.
class IDCollectorFunctor : public GenerateIDFunctor
{
public:
    explicit IDCollectorFunctor(std::set<SInt32>& ids) : m_IDs(ids) {}
    SInt32 GenerateInstanceID(SInt32 instanceID, int metaFlags) override;

private:
    std::set<SInt32>& m_IDs;
};

void CollectPPtrs(Object& object, std::set<SInt32>& ids);

// Replaces every reference found in the sorted (old ID, new ID) table; see
// RemapFunctorVectorMap for the flags.
void RemapObjectIDs(Object& object, const RemapFunctorVectorMap::Table& table, int functorFlags);
