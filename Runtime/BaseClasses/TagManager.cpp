/*
 * Moves the tag and layer tables through local copies, so that one Transfer serves both reading
 * and writing. Writing fills the copies from the tables first, and reading registers them
 * afterwards. The fields in between are visited in the same order either way.
 */
#include "Runtime/BaseClasses/TagManager.h"

#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
enum
{
    kTagsMetaFlags = 0x800,
    kBuiltinLayerMetaFlags = 0x810,
    kUserLayerMetaFlags = 0x800,
};
} // namespace

template <class TransferFunction> void TagManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    std::vector<std::string> tags;
    std::string layers[kNumLayers];
    if constexpr (TransferFunction::kIsWriting)
    {
        // A list of one tag and an empty entry registers 20000 and 20001 when read, so the next
        // write finds the empty entry at the back and adds no other.
        tags = GetUserTagNames();
        // A trailing empty entry, as the game's data has it.
        if (tags.empty() || !tags.back().empty())
            tags.push_back(std::string());
        for (int i = 0; i < kNumLayers; ++i)
            layers[i] = LayerToString(i);
    }

    transfer.Transfer(tags, "tags", kTagsMetaFlags);
    for (int i = 0; i < kNumLayers; ++i)
    {
        const bool builtin = i < kFirstUserLayer;
        const std::string name = FormatString(builtin ? "Builtin Layer %d" : "User Layer %d", i);
        transfer.Transfer(layers[i], name.c_str(), builtin ? kBuiltinLayerMetaFlags : kUserLayerMetaFlags);
    }

    if constexpr (TransferFunction::kIsReading)
    {
        // Must come before the registrations below: they keep earlier entries, so old names would
        // otherwise win over those just read.
        RegisterDefaultTagsAndLayers();
        for (size_t j = 0; j < tags.size(); ++j)
            RegisterTag(kFirstUserTag + static_cast<UInt32>(j), tags[j]);
        for (int i = kFirstUserLayer; i < kNumLayers; ++i)
            RegisterLayer(i, layers[i]);
    }
}

IMPLEMENT_CLASS(TagManager)
IMPLEMENT_OBJECT_SERIALIZE(TagManager)

TagManager* GetTagManager()
{
    return dynamic_zorva_cast<TagManager>(GetGameManager(kTagManager));
}
