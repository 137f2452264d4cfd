/*
 * Stores, queries and prunes the ordered messages of a parse.
 */
#include "External/tintlore/Library/ShaderErrors.h"

void ShaderErrors::AddError(const std::string& message, int line, bool warning, bool keep)
{
    // Flags take no part in the comparison, so the first of two equal messages keeps its own
    // warning and keep values.
    m_Errors.insert(ShaderError{message, line, warning, keep});
}

bool ShaderErrors::HasErrors() const
{
    for (const ShaderError& error : m_Errors)
    {
        if (!error.warning)
            return true;
    }
    return false;
}

void ShaderErrors::RemoveTransient()
{
    for (ErrorContainer::iterator it = m_Errors.begin(); it != m_Errors.end();)
    {
        if (it->keep)
            ++it;
        else
            it = m_Errors.erase(it);
    }
}
