#pragma once
// The messages of one shader parse: errors and warnings with the line they
// concern. Shader text comes from data files, so every problem found in it ends
// up here instead of stopping anything. Entries are ordered by line, then by
// text; a second message with the same line and text is not stored again.
#include <set>
#include <string>

class ShaderErrors
{
public:
    struct ShaderError
    {
        std::string message;
        int line;
        bool warning;
        // Kept entries survive RemoveTransient (a new parse of the same text).
        bool keep;

        bool operator<(const ShaderError& other) const
        {
            return line != other.line ? line < other.line : message < other.message;
        }
    };
    typedef std::set<ShaderError> ErrorContainer;

    void AddError(const std::string& message, int line, bool warning, bool keep);
    // True when any entry is an error (not a warning).
    bool HasErrors() const;
    void RemoveTransient();
    void Clear() { m_Errors.clear(); }
    const ErrorContainer& GetErrors() const { return m_Errors; }

private:
    ErrorContainer m_Errors;
};
