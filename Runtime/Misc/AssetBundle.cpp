/*
 * Sets up, tears down and serializes the bundle object, one Transfer template serving the
 * different transfer types.
 */
#include "Runtime/Misc/AssetBundle.h"

#include "Runtime/Serialize/TransferFunctions.h"

AssetBundle::AssetBundle(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode)
{
    SetFlagBits(kDontUnloadFlagBits);
}

AssetBundle::~AssetBundle()
{
    // The stream is optional; a bundle that has none skips the release.
    if (m_Stream != nullptr)
        m_Stream->Release();
}

template<class TransferFunction>
void AssetBundle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // The fields follow the base class's data in a fixed order, which the transfer object sees as
    // written here.
    transfer.Transfer(m_PreloadTable, "m_PreloadTable");
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_MainAsset, "m_MainAsset");
    transfer.Transfer(m_ScriptCompatibility, "m_ScriptCompatibility");
}

IMPLEMENT_CLASS(AssetBundle)
IMPLEMENT_OBJECT_SERIALIZE(AssetBundle)
