// Atlas tables: the game's generated atlas classes come from one JSON table
// per atlas group (Scripts/Generated/Atlases/), the same table gives the
// group's placeholder sheet.
//
//   { "sheet": { "width": 1024, "height": 512, "rounding": "half-up" },
//     "names": { "field": "Frame", "array": "Frames" },
//     "values": "complement",
//     "holders": [ { "number": 142, "method": "Receive", "argument": "object" } ],
//     "sprite": { "number": 143, "constructors": "shaderKind", "shape": "array", "count": 60,
//                 "frames": [ { "k": 0, "rect": [924, 198, 64, 64] }, ... ] },
//     "button": { "number": 144, "constructors": "shaderKind", "shape": "array", "count": 0,
//                 "frames": [] } }
//
// - "sheet": the texture's size in pixels; "rounding" ("half-up", the
//   default, "half-down" or "half-even") says how a pixel edge that falls
//   halfway between two thousandths is rounded.
// - "names": the frame field prefix and the array field ("Frame"/"Frames" by
//   default; "frame"/"frames" in the later groups).
// - "holders": the empty holder classes, each with its one-argument method.
//   A table may hold holders only.
// - "sprite"/"button": a SpriteAtlas<n>/ButtonAtlas<n>. "constructors" is
//   "both" (shader kind and shared material) or "shaderKind"; "shape" is
//   "array" (frame fields and the frame array) or "fields" (frame fields
//   only, no "arrayLength"); "count" is the number of frames and must match
//   the rows; "arrayLength", where given, must equal it. "ours": true marks
//   frames that the game does not fix and that were chosen here.
// - Sprite rows, in order of k from 0, each one of:
//     { "k": 0, "rect": [x, y, w, h] }: a pixel rectangle, y down from the
//       top edge; u0 = R(x / W), u1 = R((x + w) / W), v0 = 1 - R(y / H),
//       v1 = 1 - R((y + h) / H), R rounding to thousandths as "rounding" says.
//     { "k": 0, "size": [w, h], "uv": [u0, v0, u1, v1] }: literal fractions.
//   Optional "offset": [ox, oy], "scale": [sx, sy], "colour": [r, g, b, a]
//   (defaults (0, 0), (1, 1), white), "fill": [r, g, b] (0 to 255, snapped to
//   5-6-5 steps; the placeholder sheet's colour for the frame in place of the
//   one its number picks), "label": the words the placeholder
//   sheet draws centred in the frame (the button's or caption's text), and
//   "look": "lock" (a padlock drawn over a button, see-through but for its
//   shackle and rim), "locked" (the padlock on a dark veil over the whole
//   frame, dimming the button under it), "map" (land with a grid),
//   "picture" (a pale panel across the middle three fifths, the label on it,
//   the sides clear), "ring" (an outlined ring, clear inside) or "frame" (a
//   border, clear inside): how the
//   placeholder sheet draws the frame instead of a plain rectangle.
//   "captions": [ { "text": "Meadow", "rect": [x, y, w, h] }, ... ]: words in
//   pale boxes of their own drawn on the frame, at pixels from its top-left
//   corner (a map's place names beside the buttons that lie over it).
// - "values" says how literal fractions are read: "complement" (the default)
//   takes each as a three-decimal number, u as the float nearest to it and v
//   as 1 minus the float of its three-decimal complement, worked in single
//   precision (0.613 becomes 1 - 0.387 = 0.61300004), which is how pixel
//   rectangles come out too; "exact" takes every number as the float nearest
//   to it, as written.
// - Button rows: { "k": 0, "sprite": 1 }: button frame k repeats sprite frame 1.
//
// Every v is 1 minus a fraction, so the subtraction in single precision is
// part of the value: the C# gets the float's bits, not the decimal.
//
// The path sets of the groups have tables of their own (PathSetTables.cpp).
#include "Tools/ZorvaData/AtlasTables.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <algorithm>
#include <map>
#include <set>

#include "Platform/BoundedJson.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tools/ZorvaData/CSharpNames.h"

using nlohmann::json;

namespace
{
enum class Rounding
{
    kHalfUp,
    kHalfDown,
    kHalfEven
};

// The float nearest to the decimal thousandths / 1000.
float FromThousandths(long long thousandths)
{
    char text[32];
    const long long whole = std::llabs(thousandths);
    std::snprintf(text, sizeof(text), "%s%lld.%03lld", thousandths < 0 ? "-" : "", whole / 1000, whole % 1000);
    return std::strtof(text, nullptr);
}

// 1 minus the float of the three-decimal complement, in single precision.
float OneMinus(long long thousandths)
{
    volatile float one = 1.0f;
    volatile float complement = FromThousandths(1000 - thousandths);
    return one - complement;
}

long long RoundThousandths(long long numerator, long long denominator, Rounding rounding)
{
    const long long scaled = numerator * 1000;
    long long quotient = scaled / denominator;
    const long long twice = (scaled % denominator) * 2;
    if (twice > denominator || (twice == denominator && (rounding == Rounding::kHalfUp ||
                                                         (rounding == Rounding::kHalfEven && (quotient & 1)))))
        ++quotient;
    return quotient;
}

struct Reader
{
    std::string source;
    std::string& error;

    bool Fail(const std::string& where, const std::string& what)
    {
        error = source + ": " + (where.empty() ? "" : where + ": ") + what;
        return false;
    }

    // A misspelt key would otherwise leave its value at the default unnoticed.
    bool KnownKeys(const json& object, std::initializer_list<const char*> keys, const std::string& where)
    {
        for (auto it = object.begin(); it != object.end(); ++it)
            if (std::find_if(keys.begin(), keys.end(), [&](const char* key) { return it.key() == key; }) ==
                keys.end())
                return Fail(where, "unknown key \"" + it.key() + "\"");
        return true;
    }

    bool Int(const json& value, const std::string& where, const char* what, int& out)
    {
        if (!value.is_number_integer())
            return Fail(where, std::string(what) + " must be a whole number, not " + value.dump());
        // get<int> would wrap a larger number round to some other one.
        const bool inRange = value.is_number_unsigned()
                                 ? value.get<unsigned long long>() <= INT_MAX
                                 : value.get<long long>() >= INT_MIN && value.get<long long>() <= INT_MAX;
        if (!inRange)
            return Fail(where, std::string(what) + " must lie between " + std::to_string(INT_MIN) + " and " +
                                   std::to_string(INT_MAX) + ", not " + value.dump());
        out = value.get<int>();
        return true;
    }

    // A text member; missing, it takes fallback. Anything but a text is refused
    // here, where the file and member can still be named.
    bool Text(const json& object, const char* key, const char* fallback, const std::string& where,
              std::string& out)
    {
        if (!object.contains(key))
        {
            out = fallback;
            return true;
        }
        if (!object[key].is_string())
            return Fail(where, std::string("\"") + key + "\" must be a text, not " + object[key].dump());
        out = object[key].get<std::string>();
        return true;
    }

    // Texts pasted into the generated C# as names: anything else could make
    // code that compiles into something the table never meant.
    bool Name(const json& object, const char* key, const char* fallback, const std::string& where,
              std::string& out, bool dotted = false)
    {
        if (!Text(object, key, fallback, where, out))
            return false;
        if (!IsCSharpName(out, dotted))
            return Fail(where, std::string("\"") + key + "\" must be a C# name (letters, digits and _, " +
                                   (dotted ? "parts joined by dots, " : "") + "not starting with a digit), not " +
                                   json(out).dump());
        // A type (dotted) may be a built-in one, written as its keyword.
        if (dotted && IsCSharpBuiltInType(out))
            return true;
        for (size_t from = 0; from <= out.size();)
        {
            const size_t dot = std::min(out.find('.', from), out.size());
            const std::string part = out.substr(from, dot - from);
            if (IsCSharpKeyword(part))
                return Fail(where, std::string("\"") + key + "\" must be a C# name, not the keyword " +
                                       json(part).dump() + ", which the compiler keeps for itself");
            if (part.size() > kLongestCSharpName)
                return Fail(where, std::string("\"") + key + "\" must be a C# name of at most " +
                                       std::to_string(kLongestCSharpName) + " characters, not one of " +
                                       std::to_string(part.size()));
            from = dot + 1;
        }
        return true;
    }

    // The members a written class declares: C# takes no two of one name, and
    // none of the class's own name (that is its constructors').
    bool DistinctMembers(const std::string& className, const std::vector<std::string>& members)
    {
        std::set<std::string> seen;
        for (const std::string& member : members)
        {
            // A frame field is the table's prefix and the frame's number.
            if (member.size() > kLongestCSharpName)
                return Fail(className, "a member would be named with " + std::to_string(member.size()) +
                                           " characters, more than the " + std::to_string(kLongestCSharpName) +
                                           " a C# name may have");
            if (member == className)
                return Fail(className, "a member would be named \"" + member +
                                           "\", the class's own name, which C# keeps for its constructors");
            if (!seen.insert(member).second)
                return Fail(className, "two members would be named \"" + member + "\"");
        }
        return true;
    }

    static bool IsCSharpName(const std::string& text, bool dotted)
    {
        bool partStart = true;
        for (char c : text)
        {
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
            const bool digit = c >= '0' && c <= '9';
            if (c == '.' && dotted && !partStart)
                partStart = true;
            else if (letter || (digit && !partStart))
                partStart = false;
            else
                return false;
        }
        return !partStart;
    }

    // A number the float cannot hold would be written as an infinity, which
    // is no C# literal.
    bool Float(const json& value, float& out)
    {
        if (!value.is_number() || !(std::fabs(value.get<double>()) <= FLT_MAX))
            return false;
        out = static_cast<float>(value.get<double>());
        return true;
    }

    bool Floats(const json& row, const char* key, float* out, size_t count, const std::string& where)
    {
        if (!row.contains(key))
            return true;
        const json& values = row[key];
        if (!values.is_array() || values.size() != count)
            return Fail(where, std::string("\"") + key + "\" must be " + std::to_string(count) + " numbers");
        for (size_t i = 0; i < count; ++i)
            if (!Float(values[i], out[i]))
                return Fail(where, std::string("\"") + key + "\" must be " + std::to_string(count) +
                                       " numbers within a float's range, not " + values.dump());
        return true;
    }

    bool Thousandths(const json& value, const std::string& where, long long& out)
    {
        if (!value.is_number())
            return Fail(where, "a texture fraction must be a number, not " + value.dump());
        const double scaled = value.get<double>() * 1000.0;
        // Far past any sheet, and past where llround is defined.
        if (!(std::fabs(scaled) < 1e15))
            return Fail(where, value.dump() + " is too large for a texture fraction");
        out = std::llround(scaled);
        if (std::fabs(scaled - static_cast<double>(out)) > 1e-6)
            return Fail(where, value.dump() + " is not a three-decimal fraction");
        return true;
    }
};

bool ReadSpriteRow(Reader& reader, const json& row, const std::string& where, const AtlasTable& table,
                   Rounding rounding, bool exact, AtlasFrame& frame)
{
    if (!reader.Floats(row, "offset", frame.offset, 2, where) || !reader.Floats(row, "scale", frame.scale, 2, where) ||
        !reader.Floats(row, "colour", frame.colour, 4, where))
        return false;
    if (row.contains("label"))
    {
        if (!row["label"].is_string() || row["label"].get<std::string>().empty())
            return reader.Fail(where, "\"label\" must be a text that is not empty");
        frame.label = row["label"].get<std::string>();
        // A button's or caption's words; the sheet measures a label at
        // several sizes, so a long text would cost for every one of them.
        const size_t characters = static_cast<size_t>(std::count_if(
            frame.label.begin(), frame.label.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
        if (characters > kLongestAtlasLabel)
            return reader.Fail(where, "\"label\" has " + std::to_string(characters) + " characters, more than the " +
                                          std::to_string(kLongestAtlasLabel) + " a frame's words may have");
    }
    if (row.contains("fill"))
    {
        const json& fill = row["fill"];
        if (!fill.is_array() || fill.size() != 3)
            return reader.Fail(where, "\"fill\" must be three numbers from 0 to 255");
        // Snapped to the steps of a 5-6-5 colour buffer, as the frames' own colours are.
        const int bits[3] = {5, 6, 5};
        for (size_t i = 0; i < 3; ++i)
        {
            if (!fill[i].is_number_integer() || fill[i].get<long long>() < 0 || fill[i].get<long long>() > 255)
                return reader.Fail(where, "\"fill\" must be three numbers from 0 to 255, not " + fill.dump());
            const int step = static_cast<int>(fill[i].get<long long>()) >> (8 - bits[i]);
            frame.fill[i] = static_cast<unsigned char>((step << (8 - bits[i])) | (step >> (2 * bits[i] - 8)));
        }
        frame.hasFill = true;
    }
    if (row.contains("look"))
    {
        const json& look = row["look"];
        if (look == "lock")
            frame.look = AtlasFrame::kLock;
        else if (look == "map")
            frame.look = AtlasFrame::kMap;
        else if (look == "picture")
            frame.look = AtlasFrame::kPicture;
        else if (look == "locked")
            frame.look = AtlasFrame::kLocked;
        else if (look == "ring")
            frame.look = AtlasFrame::kRing;
        else if (look == "frame")
            frame.look = AtlasFrame::kFrame;
        else
            return reader.Fail(where, "\"look\" must be \"lock\", \"locked\", \"map\", \"picture\", \"ring\" or \"frame\", not " +
                                          look.dump());
    }
    if (row.contains("captions"))
    {
        const json& captions = row["captions"];
        if (!captions.is_array())
            return reader.Fail(where, "\"captions\" must be a list");
        for (const json& caption : captions)
        {
            AtlasFrame::Caption read;
            const json& box = caption.is_object() ? caption.value("rect", json()) : json();
            if (!caption.is_object() || !caption.value("text", json()).is_string() ||
                caption["text"].get<std::string>().empty() || !box.is_array() || box.size() != 4)
                return reader.Fail(where, "a caption must be {\"text\": words, \"rect\": [x, y, w, h]}");
            int values[4];
            for (int i = 0; i < 4; ++i)
                if (!reader.Int(box[i], where, "a caption's edge", values[i]))
                    return false;
            read.text = caption["text"].get<std::string>();
            read.x = values[0];
            read.y = values[1];
            read.w = values[2];
            read.h = values[3];
            if (read.x < 0 || read.y < 0 || read.w <= 0 || read.h <= 0)
                return reader.Fail(where, "the caption \"" + read.text + "\" has no room");
            frame.captions.push_back(read);
        }
    }
    if (row.contains("rect"))
    {
        const json& rect = row["rect"];
        int values[4];
        if (!rect.is_array() || rect.size() != 4)
            return reader.Fail(where, "\"rect\" must be [x, y, w, h]");
        for (int i = 0; i < 4; ++i)
            if (!reader.Int(rect[i], where, "a rectangle's edge", values[i]))
                return false;
        int right = 0, bottom = 0;
        if (values[0] < 0 || values[1] < 0 || values[2] <= 0 || values[3] <= 0 ||
            __builtin_add_overflow(values[0], values[2], &right) || __builtin_add_overflow(values[1], values[3], &bottom))
            return reader.Fail(where, "\"rect\" " + rect.dump() + " is not a rectangle of the sheet");
        frame.x = values[0];
        frame.y = values[1];
        frame.w = values[2];
        frame.h = values[3];
        frame.size[0] = static_cast<float>(frame.w);
        frame.size[1] = static_cast<float>(frame.h);
        frame.u0 = FromThousandths(RoundThousandths(frame.x, table.width, rounding));
        frame.u1 = FromThousandths(RoundThousandths(frame.x + frame.w, table.width, rounding));
        frame.v0 = OneMinus(1000 - RoundThousandths(frame.y, table.height, rounding));
        frame.v1 = OneMinus(1000 - RoundThousandths(frame.y + frame.h, table.height, rounding));
        return true;
    }
    if (!row.contains("size") || !row.contains("uv"))
        return reader.Fail(where, "a sprite frame needs \"rect\", or \"size\" and \"uv\"");
    if (!reader.Floats(row, "size", frame.size, 2, where))
        return false;
    const json& uv = row["uv"];
    if (!uv.is_array() || uv.size() != 4)
        return reader.Fail(where, "\"uv\" must be [u0, v0, u1, v1]");
    float values[4];
    for (int i = 0; i < 4; ++i)
    {
        if (exact)
        {
            if (!reader.Float(uv[i], values[i]))
                return reader.Fail(where, "a texture fraction must be a number within a float's range, not " +
                                              uv[i].dump());
            continue;
        }
        long long thousandths = 0;
        if (!reader.Thousandths(uv[i], where, thousandths))
            return false;
        values[i] = (i % 2 == 0) ? FromThousandths(thousandths) : OneMinus(thousandths);
    }
    frame.u0 = values[0];
    frame.v0 = values[1];
    frame.u1 = values[2];
    frame.v1 = values[3];
    // The pixel place the sheet draws: every edge must be a coordinate the
    // drawing can add and compare without overflowing.
    const double place[4] = {static_cast<double>(frame.u0) * table.width,
                             (1.0 - static_cast<double>(frame.v0)) * table.height, frame.size[0], frame.size[1]};
    int pixels[4], right = 0, bottom = 0;
    for (int i = 0; i < 4; ++i)
    {
        if (!(std::fabs(place[i]) <= INT_MAX - 1))
            return reader.Fail(where, "the frame's place on the sheet lies past " + std::to_string(INT_MAX) +
                                          " pixels");
        pixels[i] = static_cast<int>(std::lround(place[i]));
    }
    if (__builtin_add_overflow(pixels[0], pixels[2], &right) || __builtin_add_overflow(pixels[1], pixels[3], &bottom))
        return reader.Fail(where, "the frame's place on the sheet lies past " + std::to_string(INT_MAX) + " pixels");
    frame.x = pixels[0];
    frame.y = pixels[1];
    frame.w = pixels[2];
    frame.h = pixels[3];
    return true;
}

bool ReadClass(Reader& reader, const json& entry, AtlasClass::Kind kind, const AtlasTable& table, Rounding rounding,
               bool exact, const AtlasClass* sprite, AtlasClass& out)
{
    const char* prefix = kind == AtlasClass::kSprite ? "SpriteAtlas" : "ButtonAtlas";
    const std::string key = kind == AtlasClass::kSprite ? "\"sprite\"" : "\"button\"";
    if (!entry.is_object())
        return reader.Fail(key, "must be an object");
    out.kind = kind;
    if (!reader.Int(entry.value("number", json()), key, "\"number\"", out.number))
        return false;
    // The number is part of the class's C# name, where a minus sign cannot stand.
    if (out.number < 0)
        return reader.Fail(key, "\"number\" must not be negative, not " + std::to_string(out.number));
    const std::string name = prefix + std::to_string(out.number);
    if (!reader.KnownKeys(entry, {"number", "constructors", "shape", "count", "arrayLength", "frames", "ours"}, name))
        return false;
    std::string constructors, shape;
    if (!reader.Text(entry, "constructors", "", name, constructors) || !reader.Text(entry, "shape", "", name, shape))
        return false;
    if (constructors != "both" && constructors != "shaderKind")
        return reader.Fail(name, "\"constructors\" must be \"both\" or \"shaderKind\"");
    out.materialConstructor = constructors == "both";
    if (shape != "array" && shape != "fields")
        return reader.Fail(name, "\"shape\" must be \"array\" or \"fields\"");
    out.hasArray = shape == "array";
    int count = 0;
    if (!reader.Int(entry.value("count", json()), name, "\"count\"", count) || count < 0)
        return count < 0 ? reader.Fail(name, "\"count\" must not be negative") : false;
    if (entry.contains("arrayLength"))
    {
        if (!out.hasArray)
            return reader.Fail(name, "a class of the field shape has no frame array, yet \"arrayLength\" is given");
        int length = 0;
        if (!reader.Int(entry["arrayLength"], name, "\"arrayLength\"", length))
            return false;
        if (length != count)
            return reader.Fail(name, "\"arrayLength\" " + std::to_string(length) + " differs from \"count\" " +
                                         std::to_string(count));
    }
    const json frames = entry.value("frames", json::array());
    if (!frames.is_array())
        return reader.Fail(name, "\"frames\" must be a list");
    if (static_cast<int>(frames.size()) != count)
        return reader.Fail(name, "\"count\" is " + std::to_string(count) + " but " + std::to_string(frames.size()) +
                                     " frames are listed");
    for (size_t row = 0; row < frames.size(); ++row)
    {
        const json& frameJson = frames[row];
        const std::string where = name + " row " + std::to_string(row);
        if (!frameJson.is_object())
            return reader.Fail(where, "a frame row must be an object");
        const bool known = kind == AtlasClass::kButton
                               ? reader.KnownKeys(frameJson, {"k", "sprite"}, where)
                               : reader.KnownKeys(frameJson,
                                                  {"k", "rect", "size", "uv", "offset", "scale", "colour", "fill", "label",
                                                   "look", "captions"},
                                                  where);
        if (!known)
            return false;
        AtlasFrame frame;
        if (!reader.Int(frameJson.value("k", json()), where, "\"k\"", frame.k))
            return false;
        if (frame.k != static_cast<int>(row))
            return reader.Fail(where, "has k " + std::to_string(frame.k) + "; rows are listed in order of k from 0");
        if (kind == AtlasClass::kButton)
        {
            int repeated = 0;
            if (!reader.Int(frameJson.value("sprite", json()), where, "\"sprite\"", repeated))
                return false;
            if (sprite == nullptr || repeated < 0 || repeated >= static_cast<int>(sprite->frames.size()))
                return reader.Fail(where, "names sprite frame " + std::to_string(repeated) + ", which the table's " +
                                              "sprite atlas does not have");
            frame = sprite->frames[repeated];
            frame.k = static_cast<int>(row);
        }
        else if (!ReadSpriteRow(reader, frameJson, where, table, rounding, exact, frame))
            return false;
        out.frames.push_back(frame);
    }
    return true;
}

// Each frame's fourteen numbers (size, offset, scale, colour, rectangle) as
// one row of the class's static table.
void AppendFrameNumbers(std::string& code, const AtlasFrame& frame)
{
    auto f = [](float value) { return FloatLiteral(value) + "f"; };
    code += "        " + f(frame.size[0]) + ", " + f(frame.size[1]) + ", " + f(frame.offset[0]) + ", " +
            f(frame.offset[1]) + ", " + f(frame.scale[0]) + ", " + f(frame.scale[1]) + ", " + f(frame.colour[0]) +
            ", " + f(frame.colour[1]) + ", " + f(frame.colour[2]) + ", " + f(frame.colour[3]) + ",\n        " +
            f(frame.u0) + ", " + f(frame.v0) + ", " + f(frame.u1) + ", " + f(frame.v1) + ",\n";
}

void AppendFrame(std::string& code, const AtlasTable& table, const AtlasClass& atlas, const AtlasFrame& frame)
{
    const std::string field = table.fieldName + std::to_string(frame.k);
    code += "        " + field + " = new SpriteFrame(numbers, " + std::to_string(14 * frame.k) + ");\n";
    if (atlas.hasArray)
        code += "        " + table.arrayName + "[" + std::to_string(frame.k) + "] = " + field + ";\n";
}

void AppendClass(std::string& code, const AtlasTable& table, const AtlasClass& atlas)
{
    const bool sprite = atlas.kind == AtlasClass::kSprite;
    const std::string name = (sprite ? "SpriteAtlas" : "ButtonAtlas") + std::to_string(atlas.number);
    code += "public class " + name + " : " + (sprite ? "SpriteBatch" : "SpriteButton") + "\n{\n";
    // The frames' numbers live in one static table, fourteen a frame: Build
    // then passes each frame a table and a place, not fourteen values that
    // would be held across the frame's allocation.
    if (!atlas.frames.empty())
    {
        code += "    static readonly float[] FrameNumbers =\n    {\n";
        for (const AtlasFrame& frame : atlas.frames)
            AppendFrameNumbers(code, frame);
        code += "    };\n\n";
    }
    for (const AtlasFrame& frame : atlas.frames)
        code += "    public SpriteFrame " + table.fieldName + std::to_string(frame.k) + ";\n";
    // The initialiser runs before the base constructor, which calls Build.
    if (atlas.hasArray)
        code += "    public SpriteFrame[] " + table.arrayName + " = new SpriteFrame[" +
                std::to_string(atlas.frames.size()) + "];\n";
    code += "\n    public " + name +
            "(string name, Texture texture, int shaderKind, float x, float y, float z, int layer)\n"
            "        : base(name, texture, shaderKind, x, y, z, layer)\n    {\n    }\n";
    if (atlas.materialConstructor)
        code += "\n    public " + name +
                "(string name, Texture texture, Material material, float x, float y, float z, int layer)\n"
                "        : base(name, texture, material, x, y, z, layer)\n    {\n    }\n";
    code += "\n    public override void Build()\n    {\n";
    if (!atlas.frames.empty())
        code += "        float[] numbers = FrameNumbers;\n";
    for (const AtlasFrame& frame : atlas.frames)
        AppendFrame(code, table, atlas, frame);
    code += "    }\n}\n";
}

std::string FileStem(const std::string& path)
{
    std::string name = GetLastPathNameComponent(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}
} // namespace

bool ReadAtlasTable(const json& table, const std::string& source, AtlasTable& out, std::string& error)
{
    Reader reader{source, error};
    out = AtlasTable();
    out.source = source;
    if (!table.is_object())
        return reader.Fail("", "a table must be a JSON object");
    for (auto it = table.begin(); it != table.end(); ++it)
        if (it.key() != "sheet" && it.key() != "names" && it.key() != "values" && it.key() != "holders" &&
            it.key() != "sprite" && it.key() != "button" && it.key() != "note")
            return reader.Fail("", "unknown key \"" + it.key() + "\"");
    const json sheet = table.value("sheet", json());
    if (!sheet.is_object() || !reader.Int(sheet.value("width", json()), "\"sheet\"", "\"width\"", out.width) ||
        !reader.Int(sheet.value("height", json()), "\"sheet\"", "\"height\"", out.height))
        return error.empty() ? reader.Fail("\"sheet\"", "must give \"width\" and \"height\"") : false;
    if (out.width <= 0 || out.height <= 0 || out.width > 4096 || out.height > 4096)
        return reader.Fail("\"sheet\"", "the size must lie between 1 and 4096 pixels a side");
    std::string roundingName;
    if (!reader.Text(sheet, "rounding", "half-up", "\"sheet\"", roundingName))
        return false;
    Rounding rounding = Rounding::kHalfUp;
    if (roundingName == "half-down")
        rounding = Rounding::kHalfDown;
    else if (roundingName == "half-even")
        rounding = Rounding::kHalfEven;
    else if (roundingName != "half-up")
        return reader.Fail("\"sheet\"", "\"rounding\" must be \"half-up\", \"half-down\" or \"half-even\"");
    const json names = table.value("names", json::object());
    if (!names.is_object())
        return reader.Fail("\"names\"", "must be an object");
    std::string values;
    if (!reader.Name(names, "field", "Frame", "\"names\"", out.fieldName) ||
        !reader.Name(names, "array", "Frames", "\"names\"", out.arrayName) ||
        !reader.Text(table, "values", "complement", "", values))
        return false;
    if (values != "complement" && values != "exact")
        return reader.Fail("", "\"values\" must be \"complement\" or \"exact\"");
    const bool exact = values == "exact";

    std::map<int, std::string> numbers;
    auto claim = [&](int number, const std::string& name) {
        auto found = numbers.find(number);
        if (found != numbers.end())
            return reader.Fail(name, "class number " + std::to_string(number) + " is already taken by " +
                                         found->second);
        numbers[number] = name;
        return true;
    };
    const json holders = table.value("holders", json::array());
    if (!holders.is_array())
        return reader.Fail("\"holders\"", "must be a list");
    for (size_t row = 0; row < holders.size(); ++row)
    {
        const std::string where = "holder row " + std::to_string(row);
        const json& entry = holders[row];
        AtlasHolderClass holder;
        if (!entry.is_object() || !reader.Int(entry.value("number", json()), where, "\"number\"", holder.number))
            return error.empty() ? reader.Fail(where, "must be an object with a \"number\"") : false;
        if (holder.number < 0)
            return reader.Fail(where, "\"number\" must not be negative, not " + std::to_string(holder.number));
        if (!entry.contains("method") || !entry.contains("argument"))
            return reader.Fail(where, "a holder needs its \"method\" and its \"argument\" type");
        if (!reader.Name(entry, "method", "", where, holder.method) ||
            !reader.Name(entry, "argument", "", where, holder.argumentType, true))
            return false;
        if (!claim(holder.number, "AtlasHolder" + std::to_string(holder.number)) ||
            !reader.DistinctMembers("AtlasHolder" + std::to_string(holder.number), {holder.method}))
            return false;
        out.holders.push_back(holder);
    }
    const AtlasClass* sprite = nullptr;
    if (table.contains("sprite"))
    {
        out.classes.emplace_back();
        if (!ReadClass(reader, table["sprite"], AtlasClass::kSprite, out, rounding, exact, nullptr, out.classes.back()))
            return false;
        if (!claim(out.classes.back().number, "SpriteAtlas" + std::to_string(out.classes.back().number)))
            return false;
    }
    if (table.contains("button"))
    {
        out.classes.reserve(2);
        sprite = out.classes.empty() ? nullptr : &out.classes.front();
        AtlasClass button;
        if (!ReadClass(reader, table["button"], AtlasClass::kButton, out, rounding, exact, sprite, button))
            return false;
        if (!claim(button.number, "ButtonAtlas" + std::to_string(button.number)))
            return false;
        out.classes.push_back(std::move(button));
    }
    // The names the table gives (a frame field's prefix, the array's) beside
    // the members every class has (AppendClass).
    for (const AtlasClass& atlas : out.classes)
    {
        std::vector<std::string> members = {"Build"};
        if (!atlas.frames.empty())
            members.push_back("FrameNumbers");
        for (const AtlasFrame& frame : atlas.frames)
            members.push_back(out.fieldName + std::to_string(frame.k));
        if (atlas.hasArray)
            members.push_back(out.arrayName);
        const char* prefix = atlas.kind == AtlasClass::kSprite ? "SpriteAtlas" : "ButtonAtlas";
        if (!reader.DistinctMembers(prefix + std::to_string(atlas.number), members))
            return false;
    }
    return true;
}

bool ReadAtlasTableFile(const std::string& path, AtlasTable& out, std::string& error)
{
    std::string text, problem;
    if (!ReadWholeFile(text, path, problem))
    {
        error = path + ": cannot be read (" + problem + ")";
        return false;
    }
    json table;
    if (!ParseBoundedJson(text, table, problem))
    {
        error = path + ": not valid JSON (" + problem + ")";
        return false;
    }
    return ReadAtlasTable(table, GetLastPathNameComponent(path), out, error);
}

std::string FloatLiteral(float value)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof(text) - 1, value);
    *result.ptr = '\0';
    // The compiler may read the literal as a double before narrowing it: the
    // shortest form must survive that too, or the float's exact expansion is used.
    if (static_cast<float>(std::strtod(text, nullptr)) == value && std::strtof(text, nullptr) == value)
        return text;
    std::snprintf(text, sizeof(text), "%.40g", static_cast<double>(value));
    return text;
}

std::string WriteAtlasClasses(const AtlasTable& table)
{
    std::string code = GeneratedFileHeading(table.source) + "using ZorvaEngine;\n";
    for (const AtlasHolderClass& holder : table.holders)
    {
        const std::string name = "AtlasHolder" + std::to_string(holder.number);
        code += "\npublic class " + name + "\n{\n    public " + name + "()\n    {\n    }\n\n    public void " +
                holder.method + "(" + holder.argumentType + " value)\n    {\n    }\n}\n";
    }
    for (const AtlasClass& atlas : table.classes)
    {
        code += "\n";
        AppendClass(code, table, atlas);
    }
    return code;
}

// Opaque, never dark, and in the steps of a 5-6-5 colour buffer, so a 16-bit
// screen shows the colour exactly.
void AtlasPlaceholderColour(int k, unsigned char argb[4])
{
    const int red = 8 + (k * 37) % 24, green = 16 + (k * 71 + 21) % 48, blue = 8 + (k * 113 + 10) % 24;
    argb[0] = 255;
    argb[1] = static_cast<unsigned char>((red << 3) | (red >> 2));
    argb[2] = static_cast<unsigned char>((green << 2) | (green >> 4));
    argb[3] = static_cast<unsigned char>((blue << 3) | (blue >> 2));
}

namespace
{
const unsigned char kClear[4] = {0, 0, 0, 0};
// A picture's panel: pale, so it stands out on the darker frame colours of
// the backdrops it lies on; in 5-6-5 steps, as the frame colours.
const unsigned char kPictureFill[4] = {255, 239, 231, 206};
const unsigned char kPictureOutline[4] = {255, 99, 89, 66};

// The columns of a picture's panel within its frame: the middle three fifths.
void PicturePanel(const AtlasFrame& frame, int& left, int& width)
{
    left = frame.w / 5;
    width = frame.w - 2 * left;
}

// The pixel (x, y) of a frame drawn in its look, from its top-left corner:
// one of fill, outline or clear, or a colour made in drawn.
const unsigned char* LookPixel(const AtlasFrame& frame, int x, int y, const unsigned char fill[4],
                               const unsigned char outline[4], unsigned char drawn[4])
{
    const int w = frame.w, h = frame.h;
    if (frame.look == AtlasFrame::kFrame)
    {
        // A border a ninth of the narrower side wide: what the frame is drawn
        // over (a gauge's bar) shows through it.
        const int border = std::max(2, std::min(w, h) / 9);
        return x < border || y < border || x >= w - border || y >= h - border ? outline : kClear;
    }
    if (frame.look == AtlasFrame::kMap)
    {
        // Land in the frame's colour under a grid of darker lines, eight cells
        // across, and a darker coast along the edge.
        const int coast = std::max(2, std::min(w, h) / 40);
        if (x < coast || y < coast || x >= w - coast || y >= h - coast)
            return outline;
        const int cellW = std::max(4, w / 8), cellH = std::max(4, h / 6);
        if (x % cellW == 0 || y % cellH == 0)
        {
            for (int c = 1; c < 4; ++c)
                drawn[c] = static_cast<unsigned char>((fill[c] * 3 + outline[c]) / 4);
            drawn[0] = 255;
            return drawn;
        }
        return fill;
    }
    if (frame.look == AtlasFrame::kPicture)
    {
        int left = 0, width = 0;
        PicturePanel(frame, left, width);
        if (x < left || x >= left + width)
            return kClear;
        const int border = std::max(2, std::min(width, h) / 60);
        if (x < left + border || x >= left + width - border || y < border || y >= h - border)
            return kPictureOutline;
        return kPictureFill;
    }
    if (frame.look == AtlasFrame::kRing)
    {
        // A ring a tenth of the frame thick, in the frame's colour with a
        // darker line on each side, so it shows on light and dark alike.
        const float cx = (w - 1) / 2.0f, cy = (h - 1) / 2.0f, outer = std::min(w, h) / 2.0f;
        const float thick = std::max(3.0f, outer / 5.0f), line = std::max(1.0f, thick / 4.0f);
        const float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
        if (d > outer || d < outer - thick)
            return kClear;
        return d > outer - line || d < outer - thick + line ? outline : fill;
    }
    if (frame.look == AtlasFrame::kLocked)
    {
        // The padlock drawn as the lock look draws it, at half the frame's
        // size in its middle; everything else a dark veil that lets a third
        // of what lies under it through.
        static const unsigned char kVeil[4] = {170, 16, 16, 24};
        AtlasFrame lock = frame;
        lock.look = AtlasFrame::kLock;
        lock.w = std::max(8, w / 2);
        lock.h = std::max(8, h * 3 / 5);
        const int lx = x - (w - lock.w) / 2, ly = y - (h - lock.h) / 2;
        if (lx >= 0 && ly >= 0 && lx < lock.w && ly < lock.h)
        {
            // The lock's body is solid here: it says shut, the veil dims.
            static const unsigned char kBody[4] = {255, 214, 178, 49};
            static const unsigned char kShackle[4] = {255, 132, 130, 140};
            const unsigned char* pixel = LookPixel(lock, lx, ly, kBody, kShackle, drawn);
            if (pixel != kClear)
            {
                if (pixel != drawn)
                    std::memcpy(drawn, pixel, 4);
                drawn[0] = 255;
                return drawn;
            }
        }
        return kVeil;
    }
    // A padlock: the shackle, an arch over the upper two fifths, and the body
    // below it, whose rim is solid and whose inside is a quarter opaque, so
    // that what lies under it can still be read; the rim's sides, which
    // cross the words, are thinner than its top and foot.
    const int rim = std::max(2, w / 10), side = std::max(1, w / 16);
    const int bodyTop = h * 2 / 5;
    if (y >= bodyTop)
    {
        if (x < side || x >= w - side || y < bodyTop + rim || y >= h - rim)
            return fill;
        std::memcpy(drawn, fill, 4);
        drawn[0] = 64;
        return drawn;
    }
    const float cx = (w - 1) / 2.0f, outer = w * 0.36f, inner = outer - std::max(2.0f, w / 10.0f);
    const float dx = x - cx, dy = y - (outer + 1.0f);
    const float d = std::sqrt(dx * dx + dy * dy);
    const bool arch = dy <= 0 ? d <= outer && d >= inner : std::fabs(dx) <= outer && std::fabs(dx) >= inner;
    return arch ? outline : kClear;
}
} // namespace

bool FillAtlasPlaceholder(const AtlasTable& table, Texture2D& texture, std::string& error)
{
    if (!texture.InitTexture(table.width, table.height, kTexFormatARGB32, 0, 1))
    {
        error = table.source + ": the sheet's texture cannot be made";
        return false;
    }
    ImageReference image;
    if (!texture.GetImageReference(image, 0, 0))
    {
        error = table.source + ": the sheet's pixels cannot be reached";
        return false;
    }
    for (int row = 0; row < table.height; ++row)
        std::memset(image.GetRowPtr(row), 0, static_cast<size_t>(table.width) * 4);
    for (const AtlasClass& atlas : table.classes)
    {
        if (atlas.kind != AtlasClass::kSprite)
            continue;
        for (const AtlasFrame& frame : atlas.frames)
        {
            unsigned char fill[4];
            AtlasPlaceholderColour(frame.k, fill);
            if (frame.hasFill)
                std::memcpy(fill + 1, frame.fill, 3);
            const unsigned char outline[4] = {255, static_cast<unsigned char>(fill[1] / 2),
                                              static_cast<unsigned char>(fill[2] / 2),
                                              static_cast<unsigned char>(fill[3] / 2)};
            // Clipped to the sheet: a frame may reach past its edges.
            for (int y = std::max(frame.y, 0); y < std::min(frame.y + frame.h, table.height); ++y)
            {
                // The image's rows run from the bottom edge up.
                UInt8* pixels = image.GetRowPtr(table.height - 1 - y);
                for (int x = std::max(frame.x, 0); x < std::min(frame.x + frame.w, table.width); ++x)
                {
                    const bool edge =
                        x == frame.x || y == frame.y || x == frame.x + frame.w - 1 || y == frame.y + frame.h - 1;
                    const unsigned char* colour = edge ? outline : fill;
                    unsigned char drawn[4];
                    if (frame.look != AtlasFrame::kPlain)
                        colour = LookPixel(frame, x - frame.x, y - frame.y, fill, outline, drawn);
                    std::memcpy(pixels + x * 4, colour, 4);
                }
            }
            if (frame.look == AtlasFrame::kPicture && !frame.label.empty())
            {
                // The words go on the panel, not across the clear sides.
                AtlasFrame panel = frame;
                int left = 0;
                PicturePanel(frame, left, panel.w);
                panel.x += left;
                if (!DrawAtlasLabel(table.source, panel, kPictureFill, image, error))
                    return false;
            }
            else if (!frame.label.empty() && !DrawAtlasLabel(table.source, frame, fill, image, error))
                return false;
            for (const AtlasFrame::Caption& caption : frame.captions)
            {
                // In 64 bits: an edge and a size may each lie anywhere an int reaches.
                if (static_cast<long long>(caption.x) + caption.w > frame.w ||
                    static_cast<long long>(caption.y) + caption.h > frame.h)
                {
                    error = table.source + ": sprite frame " + std::to_string(frame.k) + ": the caption \"" +
                            caption.text + "\" passes the frame's edge";
                    return false;
                }
                AtlasFrame box = frame;
                box.x += caption.x;
                box.y += caption.y;
                box.w = caption.w;
                box.h = caption.h;
                for (int y = box.y; y < std::min(box.y + box.h, table.height); ++y)
                {
                    UInt8* pixels = image.GetRowPtr(table.height - 1 - y);
                    for (int x = box.x; x < std::min(box.x + box.w, table.width); ++x)
                    {
                        // Two pixels, so the rim survives the halving most sheets get on screen.
                        const bool rim = x < box.x + 2 || y < box.y + 2 || x >= box.x + box.w - 2 || y >= box.y + box.h - 2;
                        std::memcpy(pixels + x * 4, rim ? kPictureOutline : kPictureFill, 4);
                    }
                }
                box.label = caption.text;
                if (!DrawAtlasLabel(table.source, box, kPictureFill, image, error))
                    return false;
            }
        }
    }
    texture.UpdateImageData();
    return true;
}

int RunAtlasCommand(const std::string& outFolder, const std::vector<std::string>& tables)
{
    std::map<int, std::string> owners;
    std::map<std::string, std::string> writers;
    std::vector<std::pair<std::string, std::string>> outputs;
    for (const std::string& path : tables)
    {
        AtlasTable table;
        std::string error;
        if (!ReadAtlasTableFile(path, table, error))
        {
            std::fprintf(stderr, "zorva-data: %s\n", error.c_str());
            return 1;
        }
        std::vector<int> numbers;
        for (const AtlasHolderClass& holder : table.holders)
            numbers.push_back(holder.number);
        for (const AtlasClass& atlas : table.classes)
            numbers.push_back(atlas.number);
        for (int number : numbers)
        {
            auto found = owners.find(number);
            if (found != owners.end())
            {
                std::fprintf(stderr, "zorva-data: %s: class number %d is already taken in %s\n",
                             table.source.c_str(), number, found->second.c_str());
                return 1;
            }
            owners[number] = table.source;
        }
        // Tables of one file name from two folders would write one file, and
        // the first one's classes would be lost.
        const std::string file = AppendPathName(outFolder, FileStem(path) + ".cs");
        const auto [writer, newFile] = writers.emplace(file, path);
        if (!newFile)
        {
            std::fprintf(stderr, "zorva-data: %s and %s would both be written as %s\n", writer->second.c_str(),
                         path.c_str(), file.c_str());
            return 1;
        }
        outputs.emplace_back(file, WriteAtlasClasses(table));
    }
    CreateDirectoryRecursive(outFolder);
    for (const auto& [file, code] : outputs)
        if (!WriteGeneratedFile(file, code))
            return 1;
    return 0;
}
