#pragma once
// Whole-object operations built on the visitors. T is any class with the four
// VirtualTransfer entry points (every engine object).
#include <vector>

#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTree.h"

void ReportSerializedWriteError();
void ReportSerializedReadError();

// The object's type tree: a "Base" root typed with its class name. objectSize
// bounds the fields whose byte offsets are recorded.
template <class T> void GenerateTypeTree(T& object, TypeTree& root, int options, int objectSize)
{
    root.Reset();
    TypeTreeBuilder builder(root, options, &object, objectSize);
    object.VirtualTransfer(builder);
}

template <class T> void WriteObjectToVector(T& object, std::vector<UInt8>& data, int options)
{
    data.clear();
    MemoryCacher cache(data);
    BinaryWriteTransfer transfer;
    transfer.SetupWrite(cache, options);
    object.VirtualTransfer(transfer);
    const size_t written = transfer.GetCachedWriter().GetPosition();
    if (!transfer.CompleteWriting() || written != data.size())
        ReportSerializedWriteError();
}

template <class T> void ReadObjectFromVector(T& object, std::vector<UInt8>& data, int options)
{
    MemoryCacher cache(data);
    BinaryReadTransfer transfer;
    transfer.SetupRead(cache, 0, data.size(), options);
    object.VirtualTransfer(transfer);
    if (transfer.EndReading() > data.size())
        ReportSerializedReadError();
}

// Every reference of the object goes through the functor; with writeBack its
// answer replaces the reference.
template <class T> void RemapObjectReferences(T& object, GenerateIDFunctor& functor, bool writeBack)
{
    RemapTransfer transfer(functor, 0, writeBack);
    object.VirtualTransfer(transfer);
}
