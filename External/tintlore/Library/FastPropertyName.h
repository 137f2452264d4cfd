#pragma once
// Shader property names as 32-bit handles. A name is turned into its number
// once, through one process-wide table, and everything that stores shader
// values keys them by the number. Numbers are valid for one run only: files
// store the text.
//
// -1 means "not set". Otherwise the two top bits select the kind:
//   00 a property of shaders and materials, numbered in order of first use
//   01 a built-in vector value  (0x40000000 + device table index)
//   10 a built-in matrix value  (0x80000000 + index)
//   11 a built-in default texture (0xC0000000 + index)
// Main thread only.

enum
{
    kShaderPropBuiltinVectorMask = 0x40000000,
    kShaderPropBuiltinMatrixMask = static_cast<int>(0x80000000u),
    kShaderPropBuiltinTexEnvMask = static_cast<int>(0xC0000000u),
    kShaderPropBuiltinMask = static_cast<int>(0xC0000000u),
    kShaderPropBuiltinIndexMask = 0x3FFFFFFF,
};

struct FastPropertyName
{
    int index;

    FastPropertyName() : index(-1) {}
    explicit FastPropertyName(int i) : index(i) {}

    // Registers the name when it is new.
    void Init(const char* name);
    bool IsValid() const { return index != -1; }
    bool IsBuiltin() const { return index != -1 && (index & kShaderPropBuiltinMask) != 0; }
    bool IsBuiltinVector() const
    {
        return IsBuiltin() && (index & kShaderPropBuiltinMask) == kShaderPropBuiltinVectorMask;
    }
    bool IsBuiltinMatrix() const
    {
        return IsBuiltin() && (index & kShaderPropBuiltinMask) == kShaderPropBuiltinMatrixMask;
    }
    bool IsBuiltinTexEnv() const
    {
        return index != -1 && (index & kShaderPropBuiltinMask) == kShaderPropBuiltinTexEnvMask;
    }

    // The text of the number; "<noninit>" for -1 and for numbers never handed out.
    // The pointer stays valid until Tintlore::CleanupPropertyNames.
    const char* GetName() const;

    friend bool operator==(FastPropertyName a, FastPropertyName b) { return a.index == b.index; }
    friend bool operator!=(FastPropertyName a, FastPropertyName b) { return a.index != b.index; }
    friend bool operator<(FastPropertyName a, FastPropertyName b) { return a.index < b.index; }
};

namespace Tintlore
{
// The number of the name, made on first use; the same text always answers the
// same number within a run.
int Property(const char* name);
// Frees the table (library shutdown). User numbers are never reused, even after this.
void CleanupPropertyNames();
// Counts the clean-ups, so that numbers kept elsewhere can tell they are stale.
int PropertyNamesGeneration();
} // namespace Tintlore

// A name's number kept where it is used often (a function-local static): looked
// up on first use and again after each clean-up of the table, since the same
// text gets a new number then.
class CachedPropertyName
{
public:
    explicit CachedPropertyName(const char* name) : m_Text(name) {}
    FastPropertyName Get() const
    {
        const int generation = Tintlore::PropertyNamesGeneration();
        if (generation != m_Generation)
        {
            m_Name = FastPropertyName(Tintlore::Property(m_Text));
            m_Generation = generation;
        }
        return m_Name;
    }

private:
    const char* m_Text;
    mutable FastPropertyName m_Name;
    mutable int m_Generation = -1;
};
