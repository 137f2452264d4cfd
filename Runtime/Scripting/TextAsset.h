#pragma once
// TextAsset: the text of a project file (class 49). Scripts read the text;
// the script asset and the shader asset derive from it, the shader asset
// taking over SetScript to parse its source. The text may hold any bytes:
// SetScriptText keeps them when asked to, or when they are valid UTF-8, and
// otherwise drops every byte above 126.
#include <string>

#include "Runtime/BaseClasses/EditorExtension.h"

class TextAsset : public NamedObject
{
    REGISTER_DERIVED_CLASS(TextAsset, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    TextAsset(BaseAllocator* allocator, ObjectCreationMode mode);

    void AwakeAfterLoad(int mode) override {}

    // Always true.
    virtual bool SetScriptText(const std::string& text, bool keepRaw);
    virtual void SetScript(const std::string& text) { SetScriptText(text, false); }
    // The script asset's class name; empty for a text asset.
    virtual const std::string& GetScriptClassName() const;

    const std::string& GetScript() const { return m_Script; }
    const std::string& GetPathName() const { return m_PathName; }
    void SetPathName(const std::string& pathName) { m_PathName = pathName; }

protected:
    std::string m_Script;
    std::string m_PathName;
};

template <class TransferFunction> void TextAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Script, "m_Script", 1);
    transfer.Transfer(m_PathName, "m_PathName", 1);
}
