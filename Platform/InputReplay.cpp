/*
 * Turns the text of a recorded input session into a list of events in frame order. Loading reads
 * the whole file and hands its text to the parser, which walks it line by line, skips blank and
 * comment lines and gives each other line to a helper that fills one event or a reason for
 * refusal. The first bad line ends the parse with an empty list, so a caller never gets half a
 * session. Nothing is shared between calls.
 */
#include "Platform/InputReplay.h"

#include "Platform/WholeFile.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace
{
// The numbers jump from 1 to 3 because they are the touch phases listed in the header, not
// positions in this table. An unknown word leaves phase as it was.
bool ParsePhase(const std::string& word, int& phase)
{
    static const struct
    {
        const char* name;
        int phase;
    } kPhases[] = {{"began", 0}, {"moved", 1}, {"ended", 3}, {"cancelled", 4}};
    for (const auto& entry : kPhases)
        if (word == entry.name)
        {
            phase = entry.phase;
            return true;
        }
    return false;
}

bool Finite(float value)
{
    return std::isfinite(value);
}

// Reads exactly the listed values and nothing after them.
template <typename... T> bool ReadAll(std::istringstream& line, T&... values)
{
    (line >> ... >> values);
    // The check must come before the read below: a stream that has already failed yields no
    // further word, which would look like a proper end of line.
    if (line.fail())
        return false;
    std::string rest;
    // A leftover word refuses the line, so "3 accel 0 0 1 9" is an error. A trailing carriage
    // return counts as white space and does no harm.
    return !(line >> rest);
}

// Reads the frame and kind first, then lets the kind decide which fields follow. Only the fields
// of that kind are filled; the others keep their defaults. On false, event may be partly filled
// and must be dropped.
bool ParseLine(const std::string& text, InputReplayEvent& event, std::string& reason)
{
    std::istringstream line(text);
    std::string kind;
    if (!(line >> event.frame >> kind) || event.frame < 1)
    {
        reason = "expected a frame number (1 or more) and an event kind";
        return false;
    }
    if (kind == "accel")
    {
        event.kind = InputReplayEvent::kAcceleration;
        if (!ReadAll(line, event.x, event.y, event.z) || !Finite(event.x) || !Finite(event.y) ||
            !Finite(event.z))
        {
            reason = "expected: <frame> accel <x> <y> <z>";
            return false;
        }
        return true;
    }
    if (kind == "orientation")
    {
        event.kind = InputReplayEvent::kOrientation;
        if (!ReadAll(line, event.orientation) || event.orientation < 0 || event.orientation > 6)
        {
            reason = "expected: <frame> orientation <0..6>";
            return false;
        }
        return true;
    }
    if (kind == "keyboard-text")
    {
        event.kind = InputReplayEvent::kKeyboardText;
        // Everything after the one separating space, spaces included.
        std::string rest;
        // Extraction of the kind stopped right behind the word, so rest still starts with the
        // separator. "5 keyboard-text  hi" with two spaces gives " hi", and a line that ends after
        // the kind gives an empty text. A tab as separator is refused.
        std::getline(line, rest);
        if (!rest.empty() && rest[0] == ' ')
            rest.erase(0, 1);
        else if (!rest.empty())
        {
            reason = "expected: <frame> keyboard-text <text>";
            return false;
        }
        // getline keeps the carriage return of a CRLF file; without this it would become part of
        // the typed text.
        if (!rest.empty() && rest.back() == '\r')
            rest.pop_back();
        event.text = rest;
        return true;
    }
    if (kind == "keyboard-done")
    {
        event.kind = InputReplayEvent::kKeyboardDone;
        std::string extra;
        if (line >> extra)
        {
            reason = "expected: <frame> keyboard-done";
            return false;
        }
        return true;
    }
    if (kind == "link")
    {
        // The link's number travels in keyCode, which has no upper limit here, unlike the codes of
        // real keys.
        event.kind = InputReplayEvent::kLink;
        if (!ReadAll(line, event.keyCode) || event.keyCode < 0)
        {
            reason = "expected: <frame> link <n of 0 or more>";
            return false;
        }
        return true;
    }
    if (kind == "close")
    {
        event.kind = InputReplayEvent::kClose;
        std::string extra;
        if (line >> extra)
        {
            reason = "expected: <frame> close";
            return false;
        }
        return true;
    }
    if (kind == "keydown" || kind == "keyup")
    {
        event.kind = InputReplayEvent::kKey;
        event.keyDown = kind == "keydown";
        if (!ReadAll(line, event.keyCode) || event.keyCode < 0 || event.keyCode > 511)
        {
            reason = "expected: <frame> " + kind + " <code 0..511>";
            return false;
        }
        return true;
    }
    // Whatever matched no kind above must be a touch phase, so this is also where misspelt kinds
    // end up.
    event.kind = InputReplayEvent::kTouch;
    if (!ParsePhase(kind, event.phase))
    {
        reason = "unknown event kind \"" + kind + "\"";
        return false;
    }
    if (!ReadAll(line, event.finger, event.x, event.y) || event.finger < 0 || !Finite(event.x) ||
        !Finite(event.y))
    {
        reason = "expected: <frame> " + kind + " <finger> <x> <y>";
        return false;
    }
    return true;
}
} // namespace

bool ParseInputReplay(const std::string& text, std::vector<InputReplayEvent>& events, std::string& error)
{
    events.clear();
    std::istringstream lines(text);
    std::string line;
    // The number goes up for skipped lines too, so the one in an error matches what a text editor
    // shows.
    for (int number = 1; std::getline(lines, line); ++number)
    {
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        InputReplayEvent event;
        std::string reason;
        if (!ParseLine(line, event, reason))
        {
            error = "line " + std::to_string(number) + ": " + reason;
            events.clear();
            return false;
        }
        events.push_back(event);
    }
    // Lines may stand in any order in the file. Stability matters within a frame: frames 5, 2, 5
    // become 2, 5, 5 with the two of frame 5 still in file order, so a "began" stays ahead of its
    // "ended".
    std::stable_sort(events.begin(), events.end(),
                     [](const InputReplayEvent& a, const InputReplayEvent& b) { return a.frame < b.frame; });
    return true;
}

bool LoadInputReplay(const std::string& path, std::vector<InputReplayEvent>& events, std::string& error)
{
    std::string text, problem;
    // When the read fails, events is left as it was, since only the parser clears it.
    if (!ReadEntireFile(path, text, problem))
    {
        error = "cannot read " + path + ": " + problem;
        return false;
    }
    return ParseInputReplay(text, events, error);
}
