#pragma once
// Frees the assets and prefab objects nothing uses any more: a mark-and-sweep
// over every live object from the roots (scene game objects, asset bundles,
// protected objects, game managers), following references through the
// reference visitor, with script objects taking part through a collection of
// the script runtime's heap. Deleted assets keep their file mapping and load
// again on their next use. Main thread only; runs after single level loads.
#include "Runtime/Utilities/BaseTypes.h"

class Object;
namespace Zorva
{
class Component;
}

// What the collection needs of the script host; installed with it.
struct GarbageCollectionScriptHooks
{
    // A full collection of the script runtime's heap.
    void (*collectScriptHeap)() = nullptr;
    // A script behaviour gives up its managed instance before it is read again.
    void (*resetScriptInstance)(Zorva::Component& behaviour) = nullptr;
    // Whether a detached script behaviour may be deleted.
    bool (*prepareForDelete)(Zorva::Component& behaviour) = nullptr;
};
GarbageCollectionScriptHooks& GetGarbageCollectionScriptHooks();

void GarbageCollectSharedAssets(bool includeScriptReferences);
