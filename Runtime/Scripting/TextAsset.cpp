/*
 * Stores the text of a text asset, reducing it to plain ASCII when it is neither wanted raw nor
 * valid UTF-8.
 */
#include "Runtime/Scripting/TextAsset.h"

#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Serialize/TransferFunctions.h"

IMPLEMENT_CLASS(TextAsset)
IMPLEMENT_OBJECT_SERIALIZE(TextAsset)

TextAsset::TextAsset(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode) {}

bool TextAsset::SetScriptText(const std::string& text, bool keepRaw)
{
    m_Script = text;
    if (keepRaw || IsValidManagedStringText(text.data(), text.size()))
        return true;
    // Bytes 43 61 66 E9 lack a continuation byte after E9, so only "Caf" is kept.
    std::string kept;
    kept.reserve(text.size());
    for (char c : text)
        if (static_cast<unsigned char>(c) <= 126)
            kept.push_back(c);
    m_Script.swap(kept);
    return true;
}

const std::string& TextAsset::GetScriptClassName() const
{
    // Static, because the caller gets a reference that must stay valid after the return.
    static const std::string empty;
    return empty;
}
