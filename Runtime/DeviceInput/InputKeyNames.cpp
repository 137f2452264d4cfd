// The key-name tables: code to name, and name to code rebuilt from it.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/DeviceInput/InputManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
struct KeyNameTables
{
    // Sized up front because the builder assigns by index; an empty string marks a code without a
    // name.
    std::vector<std::string> byCode = std::vector<std::string>(kKeyCodeCount);
    std::map<std::string, int> byName;
};

// Gives consecutive codes to the names without a range check, so first plus the number of names
// must stay within kKeyCodeCount. Sixteen names from 266 end at 281.
void NameRange(KeyNameTables& tables, int first, std::initializer_list<const char*> names)
{
    int code = first;
    for (const char* name : names)
        tables.byCode[code++] = name;
}

void BuildKeyNameTables(KeyNameTables& tables)
{
    NameRange(tables, 8, {"backspace", "tab"});
    tables.byCode[12] = "clear";
    tables.byCode[13] = "return";
    tables.byCode[19] = "pause";
    tables.byCode[27] = "escape";
    tables.byCode[32] = "space";
    // The printable ASCII keys are named by their character ("%" has no key).
    for (int code = 33; code <= 64; ++code)
        if (code != 37)
            tables.byCode[code] = std::string(1, static_cast<char>(code));
    // Codes 65 to 90 are left out: a letter key is named by its lower-case character.
    for (int code = 91; code <= 96; ++code)
        tables.byCode[code] = std::string(1, static_cast<char>(code));
    for (int code = 97; code <= 122; ++code)
        tables.byCode[code] = std::string(1, static_cast<char>(code));
    tables.byCode[127] = "delete";
    for (int code = 160; code <= 255; ++code)
        tables.byCode[code] = FormatString("world %d", code - 160);
    for (int code = 256; code <= 265; ++code)
        tables.byCode[code] = FormatString("[%d]", code - 256);
    NameRange(tables, 266,
              {"[.]", "[/]", "[*]", "[-]", "[+]", "enter", "equals", "up", "down", "right", "left", "insert",
               "home", "end", "page up", "page down"});
    // Code 282 is "f1" and code 296 is "f15".
    for (int code = 282; code <= 296; ++code)
        tables.byCode[code] = FormatString("f%d", code - 281);
    NameRange(tables, 300,
              {"numlock",     "caps lock", "scroll lock", "right shift", "left shift",   "right ctrl",
               "left ctrl",   "right alt", "left alt",    "right cmd",   "left cmd",     "left super",
               "right super", "alt gr",    "compose",     "help",        "print screen", "sys req",
               "break",       "menu",      "power",       "euro",        "undo"});
    for (int button = 0; button <= 6; ++button)
        tables.byCode[kFirstMouseButtonKeyCode + button] = FormatString("mouse %d", button);

    // Joystick 0 is named without a number. Joystick 2, button 5 has code 330 + 20 * 2 + 5 = 375
    // and the name "joystick 2 button 5".
    for (int joystick = 0; joystick < kMaxJoysticks; ++joystick)
        for (int button = 0; button < kMaxJoystickButtons; ++button)
        {
            const int code = kFirstJoystickButtonKeyCode + kMaxJoystickButtons * joystick + button;
            tables.byCode[code] = joystick == 0 ? FormatString("joystick button %d", button)
                                                : FormatString("joystick %d button %d", joystick, button);
        }

    // Runs after all names are set. emplace keeps an existing entry, so if two codes shared a
    // name, the lower code would win. Skipping empty names keeps nameless codes out of the lookup.
    tables.byName.clear();
    for (int code = 0; code < kKeyCodeCount; ++code)
        if (!tables.byCode[code].empty())
            tables.byName.emplace(tables.byCode[code], code);
}

// Built on first use, once even when several threads call at the same time. The tables are not
// changed afterwards, so the reference can be kept.
const KeyNameTables& GetKeyNameTables()
{
    static KeyNameTables tables;
    static std::once_flag built;
    std::call_once(built, [] { BuildKeyNameTables(tables); });
    return tables;
}
} // namespace

int KeyNameToCode(const std::string& name)
{
    const KeyNameTables& tables = GetKeyNameTables();
    auto found = tables.byName.find(name);
    // Code 0 has no name itself, so a result of 0 cannot be a named key.
    return found == tables.byName.end() ? 0 : found->second;
}

std::string KeyCodeToName(int code)
{
    // Must come before the lookup, since the vector's operator[] does not check its index.
    if (code < 0 || code >= kKeyCodeCount)
        return std::string();
    return GetKeyNameTables().byCode[code];
}
