#pragma once
// The index object of a bundle of assets: the assets by name, the main asset,
// a preload table of references that go with each asset, and the script
// classes the bundle was built against. A bundle survives level loads and the
// unused-asset collection (flag field 4) until destroyed explicitly.
#include <map>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/PPtr.h"

// The downloaded data a bundle came from; released when the bundle goes.
class AssetBundleStream
{
public:
    virtual ~AssetBundleStream() = default;
    virtual void Release() = 0;
};

class AssetBundle : public NamedObject
{
    REGISTER_DERIVED_CLASS(AssetBundle, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    struct AssetInfo
    {
        SInt32 preloadIndex = 0;
        SInt32 preloadSize = 0;
        PPtr<Object> asset;

        static const char* GetTypeString() { return "AssetInfo"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(preloadIndex, "preloadIndex");
            transfer.Transfer(preloadSize, "preloadSize");
            transfer.Transfer(asset, "asset");
        }
    };

    struct ScriptInfo
    {
        std::string className;
        std::string nameSpace;
        std::string assemblyName;
        UInt32 hash = 0;

        static const char* GetTypeString() { return "AssetBundleScriptInfo"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(className, "className");
            transfer.Transfer(nameSpace, "nameSpace");
            transfer.Transfer(assemblyName, "assemblyName");
            transfer.Transfer(hash, "hash");
        }
    };

    AssetBundle(BaseAllocator* allocator, ObjectCreationMode mode);
    // Releases the stream reference, when there is one.
    ~AssetBundle() override;

    bool IgnoreInReferenceTracking() const override { return true; }
    void SetStream(AssetBundleStream* stream) { m_Stream = stream; }

    std::vector<ScriptInfo> m_ScriptCompatibility;
    std::vector<PPtr<Object>> m_PreloadTable;
    AssetInfo m_MainAsset;
    std::multimap<std::string, AssetInfo> m_Container;

private:
    AssetBundleStream* m_Stream = nullptr;
};
