#pragma once
// The asynchronous load of an asset bundle as scripts hold it: done once the
// loader hands over the bundle (or gives up), and from then on the way to the
// bundle, loaded on demand when it is asked for.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/AsyncOperation.h"

class AssetBundleCreateRequest : public AsyncOperation
{
public:
    bool IsDone() const override { return m_Done; }
    float GetProgress() const override { return m_Done ? 1.0f : 0.0f; }

    // The load ended: with its bundle, or with none when it failed.
    void Complete(AssetBundle* bundle)
    {
        m_AssetBundle = PPtr<AssetBundle>(bundle);
        m_Done = true;
    }

    // Null until the load ended with a bundle, or after the bundle was destroyed.
    AssetBundle* GetAssetBundle() const { return m_AssetBundle.Resolve(); }

private:
    PPtr<AssetBundle> m_AssetBundle;
    bool m_Done = false;
};
