/*
 * Saves SDK values to files and reads them back with their kinds intact. Encoding turns the value
 * tree into a tagged tree, wraps it with a format name and version and lets the JSON writer make
 * the text; decoding parses, checks the wrapper, then undoes the tags and fails as a whole at the
 * first thing it does not know. The file functions add atomic writing and sort failed reads into
 * missing, damaged and unreadable. No state is kept between calls.
 */
#include "AmbrelSDK/Core/QVKeyedArchive.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AmbrelSDK/Core/QVJSON.h"
#include "AmbrelSDK/Core/QVLog.h"
#include "Platform/AtomicFile.h"
#include "Platform/DeviceProfile.h"
#include "Platform/WholeFile.h"

// The archive is JSON in which plain JSON values stand for themselves (null,
// booleans, integers, strings, arrays) and one-key objects carry the rest:
// {"d":"<double>"}, {"t":"<date>"}, {"x":"<hex bytes>"}, {"o":[[key, value]...]}
// (a dictionary, in its order). The root: {"archive":"QVKeyedArchive","version":1,"root":...}.
namespace
{
const char* const kFormatName = "QVKeyedArchive";
// Counted in JSON levels, not in levels of the value: a filled dictionary takes three (the tag
// object, the list of pairs, the pair), an array one, and the wrapper one more. That leaves room
// for about 66 dictionaries inside each other, more than the JSON reader's default of 64 levels
// would.
constexpr int kArchiveMaxDepth = 200;

// 17 significant digits bring back any finite double exactly (0.1 is kept as 0.10000000000000001).
// Being text, it can also carry infinities, which the JSON writer refuses as numbers.
std::string DoubleText(double value)
{
    char text[40];
    snprintf(text, sizeof(text), "%.17g", value);
    return text;
}

QVValue Tag(const char* tag, QVValue inner)
{
    QVValue object = QVValue::NewDictionary();
    object.DictionaryValue()->Set(tag, std::move(inner));
    return object;
}

// Builds a new tree and leaves the given one as it is. A dictionary is always wrapped as "o", so
// one that happens to hold the single key "d" becomes {"o":[["d",...]]} and cannot be mistaken for
// a tagged double.
QVValue Tagged(const QVValue& value)
{
    switch (value.GetType())
    {
    case QVValue::kDouble:
        return Tag("d", DoubleText(value.DoubleValue()));
    case QVValue::kDate:
        return Tag("t", DoubleText(value.DateValue()));
    case QVValue::kData:
    {
        static const char kDigits[] = "0123456789abcdef";
        std::string hex;
        hex.reserve(value.DataValue().size() * 2);
        // High half first: the byte 175 gives digits 10 and 15, "af", which Untagged turns back
        // with 10 * 16 + 15.
        for (uint8_t byte : value.DataValue())
        {
            hex += kDigits[byte >> 4];
            hex += kDigits[byte & 15];
        }
        return Tag("x", hex);
    }
    case QVValue::kArray:
    {
        QVValue array = QVValue::NewArray();
        for (const QVValue& item : value.ArrayValue()->Items())
            array.ArrayValue()->Append(Tagged(item));
        return array;
    }
    case QVValue::kDictionary:
    {
        QVValue pairs = QVValue::NewArray();
        // Pairs in a list keep the insertion order by position, independent of how a JSON object
        // treats its keys.
        for (const auto& [key, item] : value.DictionaryValue()->Entries())
        {
            QVValue pair = QVValue::NewArray();
            pair.ArrayValue()->Append(key);
            pair.ArrayValue()->Append(Tagged(item));
            pairs.ArrayValue()->Append(pair);
        }
        return Tag("o", pairs);
    }
    default:
        return value;
    }
}

// The whole text must be a number, so "1.5x" fails. The empty string is refused first because
// strtod would stop at its end at once and it would pass as 0.
bool ParseDouble(const QVValue& text, double& value)
{
    if (!text.IsString() || text.StringValue().empty())
        return false;
    char* end = nullptr;
    value = strtod(text.StringValue().c_str(), &end);
    return *end == '\0';
}

// The inverse of Tagged. On false, value may hold a part already built, so callers decode into a
// local and drop it.
bool Untagged(const QVValue& tagged, QVValue& value, std::string& error)
{
    switch (tagged.GetType())
    {
    case QVValue::kNull:
    case QVValue::kBoolean:
    case QVValue::kInteger:
    case QVValue::kString:
        value = tagged;
        return true;
    case QVValue::kArray:
    {
        value = QVValue::NewArray();
        for (const QVValue& item : tagged.ArrayValue()->Items())
        {
            QVValue inner;
            if (!Untagged(item, inner, error))
                return false;
            value.ArrayValue()->Append(std::move(inner));
        }
        return true;
    }
    case QVValue::kDictionary:
    {
        const QVDictionary& object = *tagged.DictionaryValue();
        // Tagged makes objects with exactly one key, so any other count means the text did not
        // come from it.
        if (object.Count() != 1)
        {
            error = "a tagged value has " + std::to_string(object.Count()) + " keys";
            return false;
        }
        const std::string& tag = object.Entries()[0].first;
        const QVValue& inner = object.Entries()[0].second;
        double number = 0.0;
        // A known tag with an unfit payload matches none of these branches and ends at the
        // malformed tag error below them.
        if (tag == "d" && ParseDouble(inner, number))
        {
            value = QVValue::Double(number);
            return true;
        }
        if (tag == "t" && ParseDouble(inner, number))
        {
            value = QVValue::Date(number);
            return true;
        }
        // The even length lets the loop read hex[i + 1] without passing the end.
        if (tag == "x" && inner.IsString() && inner.StringValue().size() % 2 == 0)
        {
            std::vector<uint8_t> bytes;
            const std::string& hex = inner.StringValue();
            for (size_t i = 0; i < hex.size(); i += 2)
            {
                int high = 0, low = 0;
                // Only lowercase letters are accepted, as those are the ones Tagged writes.
                auto digit = [](char c, int& out) {
                    if (c >= '0' && c <= '9')
                        out = c - '0';
                    else if (c >= 'a' && c <= 'f')
                        out = c - 'a' + 10;
                    else
                        return false;
                    return true;
                };
                if (!digit(hex[i], high) || !digit(hex[i + 1], low))
                {
                    error = "bad data digits";
                    return false;
                }
                bytes.push_back(uint8_t(high * 16 + low));
            }
            value = QVValue::Data(std::move(bytes));
            return true;
        }
        if (tag == "o" && inner.IsArray())
        {
            value = QVValue::NewDictionary();
            for (const QVValue& pair : inner.ArrayValue()->Items())
            {
                if (!pair.IsArray() || pair.ArrayValue()->Count() != 2 || !pair.ArrayValue()->At(0).IsString())
                {
                    error = "a dictionary entry is not a key and a value";
                    return false;
                }
                QVValue item;
                if (!Untagged(pair.ArrayValue()->At(1), item, error))
                    return false;
                value.DictionaryValue()->Set(pair.ArrayValue()->At(0).StringValue(), std::move(item));
            }
            return true;
        }
        error = "unknown or malformed tag \"" + tag + "\"";
        return false;
    }
    default:
        // A bare JSON double ends here: Tagged writes doubles under "d", so an untagged one is not
        // the archive's own text.
        error = "unexpected value";
        return false;
    }
}

// Makes the parents from the top down, as mkdir makes one level at a time: "/a/b/c" gives "/a",
// "/a/b", then the folder itself. Starting at 1 skips the root slash. The results are ignored
// because folders that already exist also make mkdir fail.
void MakeFolders(const std::string& folder)
{
    for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
        mkdir(folder.substr(0, slash).c_str(), 0700);
    mkdir(folder.c_str(), 0700);
}
} // namespace

std::string QVEncodeArchive(const QVValue& root)
{
    QVValue wrapper = QVValue::NewDictionary();
    wrapper.DictionaryValue()->Set("archive", kFormatName);
    // Must match the number QVDecodeArchive compares with; raising it here alone would make new
    // files count as damaged when read.
    wrapper.DictionaryValue()->Set("version", QVValue::Integer(1));
    wrapper.DictionaryValue()->Set("root", Tagged(root));
    std::string text;
    QVJSONWrite(wrapper, text); // every tagged value has a JSON form
    return text;
}

// Each check rests on the one before it: the text parses, the wrapper is a dictionary, the format
// and version fit. A null root is a legal archive, so the key's presence is tested and not its
// value.
bool QVDecodeArchive(const std::string& bytes, QVValue& root, std::string* error)
{
    root = QVValue();
    std::string problem;
    QVValue wrapper;
    if (!QVJSONParse(bytes, wrapper, &problem, kArchiveMaxDepth))
        problem = "not JSON: " + problem;
    else if (!wrapper.IsDictionary() || wrapper.DictionaryValue()->Get("archive").StringValue() != kFormatName)
        problem = "not an archive";
    else if (!wrapper.DictionaryValue()->Get("version").IsEqual(QVValue::Integer(1)))
        problem = "unknown archive version";
    else if (!wrapper.DictionaryValue()->Contains("root"))
        problem = "no root object";
    else
    {
        // Decoded into a local first, so that root stays null when a later part of the tree turns
        // out to be bad.
        QVValue value;
        if (Untagged(wrapper.DictionaryValue()->Get("root"), value, problem))
        {
            root = std::move(value);
            return true;
        }
    }
    if (error != nullptr)
        *error = problem;
    return false;
}

bool QVArchiveRootObjectToFile(const QVValue& root, const std::string& path)
{
    // QVDocumentsPath answers an empty path when there is no home folder; that case fails without
    // a log line.
    if (path.empty())
        return false;
    // Private and synced, through a temporary file no other writer shares.
    const std::string bytes = QVEncodeArchive(root);
    std::string problem;
    if (WriteFileAtomically(path, bytes.data(), bytes.size(), AtomicWriteOptions(), &problem))
        return true;
    QVLog("Ambrel Error: the archive %s could not be written (%s); it keeps what it held", path.c_str(),
          problem.c_str());
    return false;
}

// Missing and never-opened files return early and stay untouched. A file that opened but could not
// be read whole, and one that is not an archive, both run on to the move aside at the end.
QVUnarchiveResult QVUnarchiveRootObjectFromFile(const std::string& path, QVValue& root, std::string* problem)
{
    root = QVValue();
    std::string bytes, why;
    WholeFileRead read;
    read.maxBytes = kPersonalFileMaxBytes;
    if (!ReadEntireFile(path, bytes, why, read))
    {
        // Tested before anything else, as a store that was never written is an ordinary start: the
        // problem text is left alone.
        if (read.missing)
            return kQVUnarchiveMissing;
        if (problem != nullptr)
            *problem = "unreadable: " + why;
        // Only a file the archive could have written is moved aside; a
        // folder, a device or a pipe is not the archive's to move.
        if (!read.opened)
            return kQVUnarchiveUnreadable;
    }
    else if (QVDecodeArchive(bytes, root, &why))
        return kQVUnarchiveRead;
    else if (problem != nullptr)
        *problem = why;
    // By now problem, when given, already holds the reason the file is damaged, so a failed move
    // is appended to it.
    std::string aside, notMoved;
    if (!SetDamagedFileAside(path, aside, notMoved))
    {
        // Still where it was (a folder may hold the aside name): the caller
        // must not say its bytes were kept beside.
        if (problem != nullptr)
            *problem += "; not moved aside (" + notMoved + ")";
        return kQVUnarchiveUnreadable;
    }
    return kQVUnarchiveDamaged;
}

// Not just a lookup: each call with a home folder also makes the folder, so that a write to the
// returned path finds it there.
std::string QVDocumentsPath(const std::string& name)
{
    const std::string folder = GetDeviceProfile().GetDocumentsFolder();
    if (folder.empty())
        return std::string();
    MakeFolders(folder);
    return folder + "/" + name;
}
