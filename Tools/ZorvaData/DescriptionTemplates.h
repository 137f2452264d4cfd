#pragma once
// Parameterised templates in data descriptions: a group of objects written
// once and placed in several files (the stages of one layout, the copies of a
// prefab), each use filling in its own values.
//
// Format:
//   "templates": { "<name>": { "parameters": { "<p>": <default> | null, ... },
//                              "objects": [ <object descriptions> ] }, ... }
//   and in a file's "objects": { "use": "<name>", "with": { "<p>": <value>, ... } }
// Inside a template's objects a string "@p" becomes the value of p (any JSON
// value), and "@{p}" inside a longer text becomes its text (strings and
// numbers). A null default makes the parameter required. Uses may nest, up to
// a depth of 16. The "templates" key is removed once every use is expanded.
#include <string>

#include <nlohmann/json.hpp>

bool ExpandTemplates(nlohmann::json& description, std::string& error);
