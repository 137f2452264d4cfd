#pragma once
// The four transfer visitors. A class's one Transfer routine runs under each:
//   TypeTreeBuilder      describes the fields (type tree)
//   BinaryWriteTransfer  writes the values
//   BinaryReadTransfer   reads them back
//   RemapTransfer        visits the object references only
// Every visitor offers Transfer(data, name, metaFlags), Align(),
// TransferTypelessData/TransferTypelessDataBytes, SetVersion and GetFlags,
// and the compile-time kIsReading / kIsWriting / kIsRemapPPtrTransfer /
// kIsTypeTreeBuilder for code that must differ by visitor.
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/RemapTransfer.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
