/*
 * Measures bracket nesting with a flat scan and hands the text to the recursive parser only when
 * the depth is within the limit, turning the parser's exceptions into a false result with a
 * message.
 */
#include "Platform/BoundedJson.h"

size_t JsonNestingDepth(std::string_view text, size_t limit)
{
    size_t depth = 0;
    size_t deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (inString)
        {
            // An escape hides the character after it: in "a\"[" the second quote does not end the
            // string, so the bracket stays uncounted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > deepest)
            {
                deepest = depth;
                // With limit 2, "[[[[" returns 3 here, which is enough for the caller to refuse
                // it.
                if (deepest > limit)
                    return deepest;
            }
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return deepest;
}

bool ParseBoundedJson(std::string_view text, nlohmann::json& value, std::string& problem, size_t limit)
{
    value = nullptr;
    problem.clear();
    if (JsonNestingDepth(text, limit) > limit)
    {
        problem = "is nested deeper than " + std::to_string(limit) + " levels";
        return false;
    }
    try
    {
        value = nlohmann::json::parse(text.begin(), text.end());
    }
    catch (const nlohmann::json::exception& error)
    {
        value = nullptr;
        problem = error.what();
        return false;
    }
    return true;
}
