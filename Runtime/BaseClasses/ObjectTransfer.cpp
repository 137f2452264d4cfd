/*
 * Runs transfer visitors over whole objects. A copy passes through a byte buffer, while collecting
 * and remapping hand a functor to RemapObjectReferences. Collection recurses: IDCollectorFunctor
 * starts a new walk for each object it adds.
 */
#include "Runtime/BaseClasses/ObjectTransfer.h"

#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/TransferUtility.h"

void GenerateTypeTree(Object& object, TypeTree& root, int options)
{
    const RTTI* record = FindClassRecord(object.GetClassID());
    ::GenerateTypeTree(object, root, options, record ? record->size : 0);
}

void CopySerializedObject(Object& source, Object& target)
{
    std::vector<UInt8> data;
    WriteObjectToVector(source, data, 0);
    ReadObjectFromVector(target, data, 0);
    target.ResetAfterCopy();
    target.AwakeAfterLoad(4);
}

SInt32 IDCollectorFunctor::GenerateInstanceID(SInt32 instanceID, int metaFlags)
{
    if ((metaFlags & kStrongPPtrMask) == 0)
        return instanceID;
    // Resolving may load the object, so collecting can bring objects into memory.
    Object* object = PPtr<Object>::FromInstanceID(instanceID).Resolve();
    if (object == nullptr)
        return instanceID;
    // Inserting before the walk ends cycles: in A to B to A, the second insert of A fails and A is
    // not walked again.
    if (m_IDs.insert(instanceID).second)
        RemapObjectReferences(*object, *this, false);
    return instanceID;
}

void CollectPPtrs(Object& object, std::set<SInt32>& ids)
{
    IDCollectorFunctor collector(ids);
    // The strong flag is passed so that the starting object gets past the filter and is itself
    // collected.
    collector.GenerateInstanceID(object.GetInstanceID(), kStrongPPtrMask);
}

static bool HasPathName(SInt32 instanceID)
{
    PersistentObjectSource* source = GetPersistentObjectSource();
    return source != nullptr && source->HasPathName(instanceID);
}

void RemapObjectIDs(Object& object, const RemapFunctorVectorMap::Table& table, int functorFlags)
{
    RemapFunctorVectorMap functor(table, functorFlags, &HasPathName);
    RemapObjectReferences(object, functor, true);
}
