#include "Tools/ZorvaData/AnimationClipData.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tools/ZorvaData/TypeTreeCodec.h"

using nlohmann::json;

namespace
{
// As every bool field is read: true, or 1 for it. Any other number is left in
// place, for the field's own check to refuse as no bool.
bool IsTrue(const json& value)
{
    return (value.is_boolean() && value.get<bool>()) || (value.is_number_integer() && value == 1);
}

// Rotation curves hold no references.
class NoReferences : public ReferenceCodec
{
public:
    json Decode(SInt32, SInt32) override { return json(); }
    bool Encode(const json&, SInt32&, SInt32&, std::string& error) override
    {
        error = "cannot be written here";
        return false;
    }
};
} // namespace

bool TakeCompressedClipDescription(Object& object, json& fields)
{
    if (dynamic_zorva_cast<AnimationClip>(&object) == nullptr || !fields.is_object() ||
        !IsTrue(fields.value("m_Compressed", json(false))))
        return false;
    const json records = fields.value("m_CompressedRotationCurves", json::array());
    if (!records.is_array() || !records.empty())
        return false;
    fields["m_Compressed"] = false;
    return true;
}

void MarkClipCompressed(Object& object)
{
    if (AnimationClip* clip = dynamic_zorva_cast<AnimationClip>(&object))
        clip->SetCompressed(true);
}

bool ExpandCompressedClipDump(int classID, const TypeTree& tree, const std::vector<UInt8>& bytes, json& fields,
                              std::string& error)
{
    if (classID != ClassID_AnimationClip || !IsTrue(fields.value("m_Compressed", json(false))))
        return true;
    // The engine's reader expands the records; a plain clip holding only those curves writes them out.
    AnimationClip* clip = static_cast<AnimationClip*>(
        CreateObjectFromClassID(ClassID_AnimationClip, 0, nullptr, kCreateObjectDefault));
    AnimationClip* plain = static_cast<AnimationClip*>(
        CreateObjectFromClassID(ClassID_AnimationClip, 0, nullptr, kCreateObjectDefault));
    std::vector<UInt8> copy = bytes;
    ReadObjectFromVector(*clip, copy, 0);
    plain->GetRotationCurves() = clip->GetRotationCurves();
    std::vector<UInt8> plainBytes;
    WriteObjectToVector(*plain, plainBytes, 0);
    DestroyObject(clip);
    DestroyObject(plain);

    NoReferences references;
    json expanded;
    if (!DecodeFields(tree, plainBytes, references, expanded, error))
        return false;
    fields["m_RotationCurves"] = expanded["m_RotationCurves"];
    fields["m_CompressedRotationCurves"] = json::array();
    return true;
}
