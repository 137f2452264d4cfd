/*
 * Replaces the template uses in a data description by the objects they stand for, changing the
 * description in place. ExpandTemplates checks the definitions, takes them out of the description
 * and hands each file's object list to one Expander. There ExpandList and ExpandUse call each
 * other: a use becomes a copy of its template's objects, its parameters are put in, and the result
 * is searched again for nested uses. The first failure ends the work with a message, which gains
 * the file's name on the way out; by then the description may be partly rewritten, so a caller
 * should drop it.
 */
#include "Tools/ZorvaData/DescriptionTemplates.h"

#include <cctype>
#include <cmath>
#include <set>

using json = nlohmann::json;

namespace
{
// A file's own list is depth 0, so uses at depths 0 to 15 expand and one met at 16 is refused.
// Without the limit a template that uses itself would recurse until the stack ran out.
const int kMaxTemplateDepth = 16;

// Tests the half-open range [begin, end) in place, so callers need not cut the name out first. An
// empty range is no name, and neither is one that starts with a digit.
bool IsParameterName(const std::string& text, size_t begin, size_t end)
{
    // The casts matter: isalpha and isalnum are undefined for negative values, which bytes of
    // UTF-8 text can be where char is signed.
    if (begin >= end || !(std::isalpha(static_cast<unsigned char>(text[begin])) || text[begin] == '_'))
        return false;
    for (size_t i = begin + 1; i < end; ++i)
        if (!(std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_'))
            return false;
    return true;
}

// Numbers inside texts print as integers when they are whole.
bool ValueAsText(const json& value, std::string& text)
{
    if (value.is_string())
        text = value.get<std::string>();
    else if (value.is_number_integer() || value.is_number_unsigned())
        text = value.dump();
    else if (value.is_number_float())
    {
        const double number = value.get<double>();
        // 2.0 gives "2" and 2.5 gives "2.5". The bound of 1e15 keeps the cast well within long
        // long; larger numbers keep the form the JSON library prints.
        text = std::floor(number) == number && std::fabs(number) < 1e15 ? std::to_string(static_cast<long long>(number))
                                                                         : value.dump();
    }
    else
        return false;
    return true;
}

// Keeps a reference to the templates, which must outlive it. They must have passed
// CheckDefinitions and each hold a "parameters" object, since the methods index both keys without
// testing for them.
class Expander
{
public:
    explicit Expander(const json& templates) : m_Templates(templates) {}

    // Replaces every use in the list by the objects it stands for.
    bool ExpandList(json& objects, int depth, std::string& error)
    {
        // Built as a new list because one use may stand for no object or for many. The order is
        // kept: produced objects take the place of their use.
        json expanded = json::array();
        for (json& item : objects)
        {
            if (!item.is_object() || !item.contains("use"))
            {
                expanded.push_back(std::move(item));
                continue;
            }
            json produced;
            if (!ExpandUse(item, depth, produced, error))
                return false;
            for (json& object : produced)
                expanded.push_back(std::move(object));
        }
        objects = std::move(expanded);
        return true;
    }

private:
    bool ExpandUse(const json& use, int depth, json& produced, std::string& error)
    {
        if (depth >= kMaxTemplateDepth)
        {
            error = "templates nest deeper than " + std::to_string(kMaxTemplateDepth) + " (a template using itself?)";
            return false;
        }
        // Other keys are refused so that a misspelt "with" is reported and not passed over.
        for (auto& [key, value] : use.items())
            if (key != "use" && key != "with")
            {
                error = "the template use " + use.dump() + " holds \"" + key + "\": only \"use\" and \"with\"";
                return false;
            }
        if (!use["use"].is_string() || !m_Templates.contains(use["use"].get<std::string>()))
        {
            error = "the template use " + use.dump() + " names no template";
            return false;
        }
        const std::string name = use["use"].get<std::string>();
        const json& definition = m_Templates[name];
        const json with = use.value("with", json::object());
        if (!with.is_object())
        {
            error = "the use of template '" + name + "': \"with\" must be an object";
            return false;
        }
        // Ends up with one entry for each declared parameter, which lets Lookup treat a missing
        // entry as an undeclared name.
        json values = json::object();
        const json& parameters = definition["parameters"];
        for (auto& [key, value] : with.items())
            if (!parameters.contains(key))
            {
                error = "the use of template '" + name + "' sets \"" + key + "\", which it has no parameter for";
                return false;
            }
        for (auto& [key, fallback] : parameters.items())
        {
            // The test is for the key, not its value: a null given in "with" counts as set, even
            // for a required parameter.
            if (with.contains(key))
                values[key] = with[key];
            else if (!fallback.is_null())
                values[key] = fallback;
            else
            {
                error = "the use of template '" + name + "' leaves its parameter \"" + key + "\" unset";
                return false;
            }
        }
        // A copy, so the definition stays unfilled for the next use.
        produced = definition["objects"];
        if (!Substitute(produced, values, name, error))
            return false;
        // Nested uses are expanded after substitution, so the values in their "with" may
        // themselves come from this template's parameters.
        return ExpandList(produced, depth + 1, error);
    }

    // Walks arrays and objects down to their strings. Object keys are left alone, and a value that
    // was put in is not searched again for references.
    static bool Substitute(json& value, const json& values, const std::string& name, std::string& error)
    {
        if (value.is_array() || value.is_object())
        {
            for (json& element : value)
                if (!Substitute(element, values, name, error))
                    return false;
            return true;
        }
        if (!value.is_string())
            return true;
        const std::string text = value.get<std::string>();
        // A string that is nothing but a reference takes the value with its JSON type, so a
        // parameter of 3 gives the number 3, not "3". A lone "@" or "@1x" is no reference and
        // stays text.
        if (text.size() > 1 && text[0] == '@' && IsParameterName(text, 1, text.size()))
            return Lookup(values, text.substr(1), name, value, error);
        if (text.find("@{") == std::string::npos)
            return true;
        std::string result;
        size_t at = 0;
        // With n = 3, "wall@{n}_a" finds open = 4 and close = 7, appends "wall" and "3", goes on
        // at 8 and then appends "_a", which gives "wall3_a".
        while (at < text.size())
        {
            const size_t open = text.find("@{", at);
            const size_t close = open == std::string::npos ? open : text.find('}', open + 2);
            // With no further well-formed reference at this point, the rest of the text is copied
            // as it stands.
            if (open == std::string::npos || close == std::string::npos || !IsParameterName(text, open + 2, close))
            {
                result += text.substr(at);
                break;
            }
            json found;
            std::string piece;
            if (!Lookup(values, text.substr(open + 2, close - open - 2), name, found, error))
                return false;
            if (!ValueAsText(found, piece))
            {
                error = "template '" + name + "': \"" + text + "\" puts a value that is not text or a number into a text";
                return false;
            }
            result += text.substr(at, open - at) + piece;
            at = close + 1;
        }
        value = result;
        return true;
    }

    static bool Lookup(const json& values, const std::string& parameter, const std::string& name, json& out,
                       std::string& error)
    {
        if (!values.contains(parameter))
        {
            error = "template '" + name + "' refers to \"@" + parameter + "\", which is not one of its parameters";
            return false;
        }
        out = values[parameter];
        return true;
    }

    const json& m_Templates;
};

// Runs over the definitions before any use is expanded, so a malformed template is refused even if
// no file uses it.
bool CheckDefinitions(const json& templates, std::string& error)
{
    if (!templates.is_object())
    {
        error = "\"templates\" must be an object of named templates";
        return false;
    }
    for (auto& [name, definition] : templates.items())
    {
        bool wellFormed = definition.is_object() && definition.contains("objects") && definition["objects"].is_array() &&
                          (!definition.contains("parameters") || definition["parameters"].is_object());
        if (wellFormed)
            for (auto& [key, value] : definition.items())
                wellFormed = wellFormed && (key == "parameters" || key == "objects");
        if (!wellFormed)
        {
            error = "template '" + name + "' must be {\"parameters\": {...}, \"objects\": [...]}";
            return false;
        }
    }
    return true;
}
}

bool ExpandTemplates(json& description, std::string& error)
{
    if (!description.is_object() || !description.contains("templates"))
        return true;
    // A copy, because the key is erased from the description below while the expander still reads
    // the templates.
    json templates = description["templates"];
    if (!CheckDefinitions(templates, error))
        return false;
    // Gives templates without parameters an empty object, so that ExpandUse can index "parameters"
    // on a const value, which requires the key to exist.
    for (auto& [name, definition] : templates.items())
        if (!definition.contains("parameters"))
            definition["parameters"] = json::object();
    description.erase("templates");
    if (!description.contains("files") || !description["files"].is_array())
        return true;
    Expander expander(templates);
    for (json& file : description["files"])
        if (file.is_object() && file.contains("objects") && file["objects"].is_array() &&
            !expander.ExpandList(file["objects"], 0, error))
        {
            // The name may be missing or of another kind; then its JSON form is shown, 'null' for
            // a missing one.
            const json name = file.value("name", json());
            error = "'" + (name.is_string() ? name.get<std::string>() : name.dump()) + "': " + error;
            return false;
        }
    return true;
}
