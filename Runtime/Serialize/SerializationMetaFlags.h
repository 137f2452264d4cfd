#pragma once
// Flag words of the transfer system.
//
// Meta flags travel with each field (the class passes them with the field);
// options are fixed for one visitor run. Bits not named here are carried along
// unchanged: they mean something to the classes, not to the visitors.

enum TransferMetaFlags
{
    kNoTransferFlags = 0,
    // RemapFunctorVectorMap passes the reference through unchanged.
    kRemapPassThrough = 0x2,
    // RemapFunctorVectorMap maps the reference to 0 when its own flags ask for it.
    kRemapToNullOnRequest = 0x4,
    // The ID collector follows the reference into the referenced object.
    kStrongPPtrMask = 0x40,
    // RemapFunctorVectorMap maps a reference missing from its table to 0.
    kRemapToNullWhenMissing = 0x80,
    // Set by the type-tree builder on every "Vector3f" and "Quaternionf" node.
    kVectorOrQuaternionNode = 0x2000,
    // The stream is padded to 4 bytes after this node.
    kAlignBytesFlag = 0x4000,
    // Some descendant carries kAlignBytesFlag.
    kAnyChildUsesAlignBytesFlag = 0x8000,
};

enum TransferInstructionFlags
{
    kNoTransferInstructionFlags = 0,
    // References are stored as (file ID, path ID) and converted to and from
    // instance IDs; without it the stored file-ID word is the instance ID.
    kReadWriteFromSerializedFile = 0x1,
    kSerializedFileOpen = 0x100,
    // The data is in the other byte order: read through VirtualTransferSwapped.
    kSwapEndianess = 0x200,
    kThreadedLoading = 0x800000,
    kBuiltinResourcesFile = 0x1000000,
};
