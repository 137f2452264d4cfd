/*
 * Turns a JSON description of data files into serialized files on disk, and reads such files back
 * into JSON of the same shape. A build parses the description, checks and expands it, then for
 * each object lays the described fields over the class's defaults, passes them through the
 * engine's own reader and writes the result into its file. References travel as instance IDs from
 * one mapping shared by the whole build; the mapping must be told which file is active before that
 * file's objects are written, because writing may add externals to it. A build stops at its first
 * error, while a dump records an undecodable object in its output and goes on.
 */
#include "Tools/ZorvaData/DataBuilder.h"
#include "Platform/AtomicFile.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <ostream>
#include <set>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Graphics/ImageDecoding.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/FileCache.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Runtime/Serialize/Persistent/SerializedFileWriter.h"
#include "Runtime/Serialize/PersistentIDMapping.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Tools/ZorvaData/AnimationClipData.h"
#include "Tools/ZorvaData/AtlasTables.h"
#include "Tools/ZorvaData/FontTables.h"
#include "Tools/ZorvaData/AudioClipData.h"
#include "Tools/ZorvaData/FontData.h"
#include "Tools/ZorvaData/MeshShapes.h"
#include "Tools/ZorvaData/ScriptBehaviourSupport.h"
#include "Tools/ZorvaData/TypeTreeCodec.h"

using nlohmann::json;

namespace
{
// One parsed object. The fields hold only what the description states; the class's defaults are
// added when the object is built. The path ID is positive and unique within its file.
struct ObjectDescription
{
    std::string name;
    std::string className;
    // Looked up from className while parsing, which refuses a class that cannot be created, so
    // later steps may create an object from it.
    int classID;
    SInt32 pathID;
    json fields;
};

struct FileDescription
{
    std::string name;
    // The position of a name plus one is the file ID stored in the objects' bytes. Names may be
    // appended during the build, but never reordered or removed once an object has been written.
    std::vector<std::string> externals;
    // In rising path ID order once the whole file is parsed, whatever order the description lists
    // them in.
    std::vector<ObjectDescription> objects;
};

// Every described object gets an instance ID of its own for the length of the
// build; references hold it while an object is read in and are turned into
// (file ID, path ID) by the engine's writer through this mapping.
class BuildMapping : public PersistentIDMapping
{
public:
    // Gives the same ID for the same file and path ID at each call, so that references from
    // several objects and files meet at one target. The first pair gets 2, the second 4, and so
    // on.
    SInt32 IDFor(const std::string& file, SInt32 pathID)
    {
        auto key = std::make_pair(file, pathID);
        auto it = m_IDs.find(key);
        if (it != m_IDs.end())
            return it->second;
        // Stepped before use, so 0 is never handed out and stays free to mean no reference.
        m_NextID += 2;
        m_IDs[key] = m_NextID;
        // The reverse entry is what lets the writer get back from an instance ID to the file and
        // path ID; the two maps must grow together.
        m_Keys[m_NextID] = key;
        return m_NextID;
    }

    // Must run before any object of the file is written: file IDs are counted relative to this
    // file, and missing externals are appended to it. Only the address is kept, so the description
    // must stay where it is while its objects are written.
    void BeginFile(FileDescription& file) { m_Active = &file; }

    SInt32 FileAndPathIDToInstanceID(SInt32, SInt32) override { return 0; }
    void InstanceIDToFileAndPathID(SInt32 instanceID, SInt32& fileID, SInt32& pathID) override
    {
        // An instance ID this mapping did not hand out, 0 included, is written as (0, 0), the null
        // reference.
        fileID = pathID = 0;
        auto it = m_Keys.find(instanceID);
        if (it == m_Keys.end() || m_Active == nullptr)
            return;
        pathID = it->second.second;
        // File ID 0 means the file being written itself, so a reference within the file needs no
        // external.
        if (it->second.first == m_Active->name)
            return;
        // With externals "a" and "b", a reference into "b" gets file ID 2. One into "c" appends it
        // at index 2 and gets file ID 3. IDs already written stay valid because nothing before the
        // new entry moves.
        std::vector<std::string>& externals = m_Active->externals;
        auto external = std::find(externals.begin(), externals.end(), it->second.first);
        // The iterator is taken anew from insert, since growing the vector may move its elements
        // and leave the old one dangling.
        if (external == externals.end())
            external = externals.insert(externals.end(), it->second.first);
        fileID = static_cast<SInt32>(external - externals.begin()) + 1;
    }

private:
    std::map<std::pair<std::string, SInt32>, SInt32> m_IDs;
    std::map<SInt32, std::pair<std::string, SInt32>> m_Keys;
    SInt32 m_NextID = 0;
    // While this is null, the mapping writes each reference as null.
    FileDescription* m_Active = nullptr;
};

// Reads references of an object's default state (instance IDs, all 0 by default).
class DefaultReferences : public ReferenceCodec
{
public:
    // The instance ID arrives in the file ID slot. A non-zero one becomes an object without "ref",
    // which DescribedReferences refuses, so such a default cannot slip into a file unless the
    // description supplies a reference for it.
    json Decode(SInt32 fileID, SInt32) override { return fileID == 0 ? json() : json{{"instanceID", fileID}}; }
    bool Encode(const json&, SInt32&, SInt32&, std::string& error) override
    {
        error = "cannot be written here";
        return false;
    }
};

bool IsReferenceForm(const json& reference)
{
    // A "file" of another type makes the whole value no reference. Code that runs after this test
    // can therefore read both entries as strings without an exception.
    return reference.is_object() && reference.contains("ref") && reference["ref"].is_string() &&
           (!reference.contains("file") || reference["file"].is_string());
}

// Writes described references as the build's instance IDs.
class DescribedReferences : public ReferenceCodec
{
public:
    // The mapping and the file table are held by reference and must outlive the codec; the name of
    // the current file is copied.
    DescribedReferences(BuildMapping& mapping, const std::map<std::string, FileDescription*>& files,
                        const std::string& currentFile)
        : m_Mapping(mapping), m_Files(files), m_CurrentFile(currentFile)
    {
    }
    json Decode(SInt32, SInt32) override { return json(); }
    // Answers in an unusual form: the instance ID goes into fileID and pathID stays 0. That is the
    // form the engine's reader takes when no file mapping is applied, and callers that want the
    // real pair must ask the mapping for it.
    bool Encode(const json& reference, SInt32& fileID, SInt32& pathID, std::string& error) override
    {
        pathID = 0;
        fileID = 0;
        if (reference.is_null())
            return true;
        if (!IsReferenceForm(reference))
        {
            error = "expects null or a reference such as {\"ref\": \"name\"}, not " + reference.dump();
            return false;
        }
        // A reference that names no file means the file whose object is being written.
        const std::string file = reference.value("file", m_CurrentFile);
        // The files written stay inside the output folder, and the files they
        // name (externals) inside the data folder: the player refuses to open
        // a file that names one outside it.
        if (!IsConfinedRelativePath(file))
        {
            error = "refers to the file '" + file + "', which is not a relative path inside the data folder";
            return false;
        }
        const std::string name = reference["ref"].get<std::string>();
        SInt32 target = 0;
        // A described object is looked for first, so a name that merely looks like a path ID still
        // finds the object that bears it.
        if (const ObjectDescription* object = Find(reference))
            target = object->pathID;
        // A number is accepted even when no described object has it, which is how a reference
        // reaches an object in a file that the description does not build. "#12" gives 12, while
        // "#x" gives 0 and ends in the error below.
        if (target == 0 && name.size() > 1 && name[0] == '#')
            target = static_cast<SInt32>(std::strtol(name.c_str() + 1, nullptr, 10));
        if (target == 0)
        {
            error = "refers to '" + name + "', which is not an object of '" + file + "'";
            return false;
        }
        // Two references to one target get the same ID here, whichever file they are written from.
        fileID = m_Mapping.IDFor(file, target);
        return true;
    }

    // The described object a reference names (by name or "#<path ID>"), or null.
    const ObjectDescription* Find(const json& reference) const
    {
        if (!IsReferenceForm(reference))
            return nullptr;
        // A file that is not described gives null rather than an error; Encode can still accept
        // the path ID form for it.
        auto described = m_Files.find(reference.value("file", m_CurrentFile));
        if (described == m_Files.end())
            return nullptr;
        const std::string name = reference["ref"].get<std::string>();
        // "#<path ID>" names the object of that path ID, written as std::to_string writes it.
        SInt32 hashPathID = 0;
        bool hashForm = false;
        if (name.size() > 1 && name[0] == '#')
        {
            const long long parsed = std::strtoll(name.c_str() + 1, nullptr, 10);
            // Comparing with the number written out again admits "#7" but not "#07", "#+7" or
            // "#7x". A number beyond 32 bits is refused as well, so the narrowed value below is
            // compared only when it is exact.
            hashForm = parsed >= INT32_MIN && parsed <= INT32_MAX &&
                       name.compare(1, std::string::npos, std::to_string(parsed)) == 0;
            hashPathID = static_cast<SInt32>(parsed);
        }
        // The objects are in path ID order, so where several share a name, the one with the lowest
        // path ID is found.
        for (const ObjectDescription& object : described->second->objects)
            if (object.name == name || (hashForm && object.pathID == hashPathID))
                return &object;
        return nullptr;
    }

private:
    BuildMapping& m_Mapping;
    const std::map<std::string, FileDescription*>& m_Files;
    std::string m_CurrentFile;
};

// Writes described references straight in the file's form (file ID, path ID).
// Script behaviours need it: their references pass through managed objects,
// and the objects of a build do not exist as such, so reading the build's
// instance IDs in and writing them out again would leave every reference empty.
class FileReferences : public ReferenceCodec
{
public:
    FileReferences(DescribedReferences& described, BuildMapping& mapping) : m_Described(described), m_Mapping(mapping)
    {
    }
    json Decode(SInt32, SInt32) override { return json(); }
    // Works in two hops: the description gives an instance ID, and the mapping turns that into the
    // pair for the active file. The second hop may append an external to that file, so the file's
    // external table must not be written before this has run.
    bool Encode(const json& reference, SInt32& fileID, SInt32& pathID, std::string& error) override
    {
        // The described codec returns the instance ID in the file ID slot, so its path ID result
        // has no use here.
        SInt32 instanceID = 0, unused = 0;
        if (!m_Described.Encode(reference, instanceID, unused, error))
            return false;
        m_Mapping.InstanceIDToFileAndPathID(instanceID, fileID, pathID);
        return true;
    }

private:
    DescribedReferences& m_Described;
    BuildMapping& m_Mapping;
};

// Described values win; structs merge field by field.
void MergeFields(json& base, const json& over)
{
    // Unless both sides are objects the described value replaces the default whole. Arrays do not
    // merge: [9] over [1, 2, 3] gives [9].
    if (!base.is_object() || !over.is_object())
    {
        base = over;
        return;
    }
    for (auto it = over.begin(); it != over.end(); ++it)
    {
        // With a default of {"a": {"x": 0, "y": 0}}, the description {"a": {"x": 5}} changes x to
        // 5 and leaves y at 0.
        if (base.contains(it.key()))
            MergeFields(base[it.key()], it.value());
        else
            base[it.key()] = it.value(); // unknown: the encoder reports it
    }
}

// Keys the description does not know are mistakes (a misspelt "fields" would
// otherwise build an object of defaults without a word).
bool OnlyKnownKeys(const json& value, std::initializer_list<const char*> keys, const std::string& where,
                   std::string& error)
{
    // The value must be a JSON object, since asking for the key of an element of any other type
    // throws. Callers test the type first or get an object in some other way.
    for (auto it = value.begin(); it != value.end(); ++it)
    {
        bool known = false;
        for (const char* key : keys)
            known = known || it.key() == key;
        if (!known)
        {
            error = where + ": unknown key '" + it.key() + "'";
            return false;
        }
    }
    return true;
}

// "mainData" holds the global manager of slot s at path ID s + 1, where start-up
// looks for it; a global manager elsewhere would load as a stray second one
// beside the default made for its empty slot, so it is refused.
bool GlobalManagersInTheirSlots(const FileDescription& file, std::string& error)
{
    // Only this file has fixed slots, so global managers in other files pass unexamined here.
    if (file.name != "mainData")
        return true;
    for (const ObjectDescription& object : file.objects)
    {
        if (!IsDerivedFromClassID(object.classID, ClassID_GlobalGameManager))
            continue;
        // The class is matched by name against each slot. A manager whose class belongs to slot 3
        // has to sit at path ID 4; a manager class that no slot names is let through.
        for (int slot = 0; slot < kGlobalManagerCount; ++slot)
        {
            const char* slotClass = GetManagerSlotClassName(slot);
            if (slotClass == nullptr || object.className != slotClass || object.pathID == slot + 1)
                continue;
            error = "'mainData': the global manager '" + object.name + "' (" + object.className +
                    ") must have path ID " + std::to_string(slot + 1) + ", its slot's, not " +
                    std::to_string(object.pathID);
            return false;
        }
    }
    return true;
}

// A level's managers are taken from the head of its file, up to the first
// object that is no manager (the loader's rule): a level manager placed after
// such an object would load as a stray second manager, so it is refused.
bool LevelManagersLead(const FileDescription& file, std::string& error)
{
    // Remembers the first object that is neither kind of manager. The check reads the list as file
    // order, which holds because parsing sorted the objects by path ID.
    const ObjectDescription* firstOther = nullptr;
    for (const ObjectDescription& object : file.objects)
    {
        const bool levelManager = IsDerivedFromClassID(object.classID, ClassID_LevelGameManager);
        // For example, a level manager at path ID 5 is refused when a Transform sits at path ID 3,
        // and the message names both.
        if (levelManager && firstOther != nullptr)
        {
            error = "'" + file.name + "': the level manager '" + object.name + "' (" + object.className +
                    ", path ID " + std::to_string(object.pathID) + ") must come before '" + firstOther->name +
                    "' (path ID " + std::to_string(firstOther->pathID) +
                    "): a level's managers lead its file, after the global managers only";
            return false;
        }
        // Global managers do not end the leading run, so they are left out here; otherwise a level
        // manager placed after one would be refused.
        if (!levelManager && !IsDerivedFromClassID(object.classID, ClassID_GlobalGameManager) && firstOther == nullptr)
            firstOther = &object;
    }
    return true;
}

// Fills one object from its JSON. The highest path ID and the set of used ones are carried from
// object to object within a file, so the objects must be parsed in the order the description lists
// them.
bool ParseObject(const json& objectJson, const FileDescription& file, SInt32& highest, std::set<SInt32>& used,
                 ObjectDescription& object, std::string& error)
{
    // The place in the list, counted from 1, identifies an object whose name or path ID may not be
    // readable yet.
    const std::string where = "'" + file.name + "', object " + std::to_string(file.objects.size() + 1);
    if (!objectJson.is_object())
    {
        error = where + ": expects an object";
        return false;
    }
    if (!OnlyKnownKeys(objectJson, {"name", "class", "pathID", "fields"}, where, error))
        return false;
    // A class that is not a string is kept as its JSON text, so that the message below can show
    // what was written instead of an exception ending the parse.
    const json className = objectJson.value("class", json(""));
    object.className = className.is_string() ? className.get<std::string>() : className.dump();
    object.classID = ClassNameToID(object.className);
    const RTTI* record = FindClassRecord(object.classID);
    // An abstract class, or one without a factory, would leave nothing to create when the object
    // is built.
    if (record == nullptr || record->isAbstract || record->factory == nullptr)
    {
        error = "'" + file.name + "': class '" + object.className + "' is not a concrete class of this build";
        return false;
    }
    // An omitted path ID follows the highest one so far: objects given 10, nothing, 3 and nothing
    // get 10, 11, 3 and 12. The sum is made in 64 bits, so after 2147483647 the next default is
    // refused by the range check and does not wrap.
    const json pathID = objectJson.value("pathID", json(SInt64(highest) + 1));
    // The range tests stand before the insertion on purpose: the value is narrowed to 32 bits only
    // once it is known to fit, and a refused number never enters the set.
    if (!pathID.is_number_integer() || pathID.get<SInt64>() <= 0 || pathID.get<SInt64>() > INT32_MAX ||
        !used.insert(pathID.get<SInt32>()).second)
    {
        error = "'" + file.name + "': path ID " + pathID.dump() + " is invalid or used twice";
        return false;
    }
    object.pathID = pathID.get<SInt32>();
    highest = std::max(highest, object.pathID);
    // An object without a name is called by its path ID, the same spelling that references use.
    const json name = objectJson.value("name", json("#" + std::to_string(object.pathID)));
    object.fields = objectJson.value("fields", json::object());
    if (!name.is_string() || !object.fields.is_object())
    {
        error = where + ": \"name\" must be a string and \"fields\" an object";
        return false;
    }
    object.name = name.get<std::string>();
    return true;
}

// Parses and checks the whole description without creating an engine object or touching the disk.
// On failure the list may hold the files parsed so far, so callers drop it.
bool ParseDescription(const json& description, std::vector<FileDescription>& files, std::string& error)
{
    if (!description.is_object() || !description.contains("files") || !description["files"].is_array())
    {
        error = "the description needs a \"files\" array";
        return false;
    }
    if (!OnlyKnownKeys(description, {"files"}, "the description", error))
        return false;
    for (const json& fileJson : description["files"])
    {
        FileDescription file;
        // Asking a non-object for a member throws, so an entry of another type is given a null
        // name here and meets the name check instead.
        const json name = fileJson.is_object() ? fileJson.value("name", json("")) : json();
        file.name = name.is_string() ? name.get<std::string>() : std::string();
        if (!IsConfinedRelativePath(file.name))
        {
            error = "file name '" + file.name + "' must be a relative path inside the output folder";
            return false;
        }
        if (!OnlyKnownKeys(fileJson, {"name", "externals", "objects"}, "'" + file.name + "'", error))
            return false;
        // In place: a copy of the objects would copy every described field.
        static const json kNone = json::array();
        const auto externalsEntry = fileJson.find("externals");
        const auto objectsEntry = fileJson.find("objects");
        const json& externals = externalsEntry != fileJson.end() ? *externalsEntry : kNone;
        const json& objects = objectsEntry != fileJson.end() ? *objectsEntry : kNone;
        if (!externals.is_array() || !objects.is_array())
        {
            error = "'" + file.name + "': \"externals\" and \"objects\" must be arrays";
            return false;
        }
        // Listed externals keep their order and so take file IDs 1, 2, 3 and onwards; a file that
        // is only mentioned in a reference is appended after them during the build.
        for (const json& external : externals)
        {
            file.externals.emplace_back();
            if (!JsonToText(external, file.externals.back()))
            {
                error = "'" + file.name + "': an external must be a file name, not " + external.dump();
                return false;
            }
            if (!IsConfinedRelativePath(file.externals.back()))
            {
                error = "'" + file.name + "': the external '" + file.externals.back() +
                        "' must be a relative path inside the data folder";
                return false;
            }
        }
        // Both start afresh for each file, as path IDs need to be unique only within their own
        // file.
        SInt32 highest = 0;
        std::set<SInt32> used;
        for (const json& objectJson : objects)
        {
            ObjectDescription object;
            if (!ParseObject(objectJson, file, highest, used, object, error))
                return false;
            file.objects.push_back(std::move(object));
        }
        // Sorting waits until the list is complete, because default path IDs follow the order of
        // the description. The level manager check and the lookup by name rely on the sorted
        // order.
        std::sort(file.objects.begin(), file.objects.end(),
                  [](const ObjectDescription& a, const ObjectDescription& b) { return a.pathID < b.pathID; });
        files.push_back(std::move(file));
    }
    return true;
}

// A white dot whose opacity falls smoothly from the centre to nothing at the
// edge of a square of size texels (4 to 256, a power of two): particles drawn
// with it are soft round spots, full colour at their middle.
bool FillSoftDot(Texture2D& texture, const json& sizeValue, std::string& error)
{
    // As a long long: get<int> would wrap 4294967300 round to 4.
    const long long size = sizeValue.is_number_integer() ? sizeValue.get<long long>() : 0;
    // A power of two shares no bit with the number below it: 64 & 63 is 0 and passes, 48 & 47 is
    // 32 and fails. A value that is not a whole number arrives here as 0 and is refused by the
    // lower bound.
    if (size < 4 || size > 256 || (size & (size - 1)) != 0)
    {
        error = "\"image data\": {\"dot\": size} takes a power of two from 4 to 256, not " + sizeValue.dump();
        return false;
    }
    texture.InitTexture(static_cast<int>(size), static_cast<int>(size), kTexFormatARGB32, 0, 1);
    // Fetched only after the texture has its size and format. The index below counts on four bytes
    // per texel and on rows that follow each other without padding.
    UInt8* pixels = texture.GetRawImageData();
    // The centre lies between texels when the size is even: for size 4 it is 1.5, which keeps the
    // dot symmetric.
    const float middle = (size - 1) * 0.5f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // Distance is measured in half widths, so 1 is the middle of an edge. For size 4 the
            // corner texel lies at about 1.06, and the clamp below makes it fully transparent.
            const float distance = std::sqrt((x - middle) * (x - middle) + (y - middle) * (y - middle)) / (size * 0.5f);
            // Full over the inner third, then a smooth fall to the rim.
            float t = std::clamp((distance - 0.35f) / 0.65f, 0.0f, 1.0f);
            // This curve is flat at both ends, so no ring shows where the fall begins or stops. At
            // size 4 the texel (0, 1) has distance 0.79, which gives t 0.68, alpha 0.245 and a
            // stored byte of 62.
            const float alpha = 1.0f - t * t * (3.0f - 2.0f * t);
            UInt8* texel = pixels + (y * size + x) * 4;
            // Alpha is the first byte in ARGB32. The colour stays white even where the opacity is
            // 0, so filtering between neighbouring texels does not darken the rim.
            texel[0] = static_cast<UInt8>(std::lround(alpha * 255.0f));
            texel[1] = texel[2] = texel[3] = 255;
        }
    return true;
}

// Image sources: a Texture2D's "image data" given as {"png": "path"} is decoded
// into the texture (ARGB32, with mip maps when "m_MipMap" is true), and the
// generic path below then writes the texture's own fields. {"atlas": "table"}
// gives the atlas table's placeholder sheet (AtlasTables.h); {"glyphs": "table"}
// draws the font table's glyph sheet (FontTables.h).
bool ApplyImageSource(Object& object, json& fields, std::string& error)
{
    // Image data that is not an object is left for the ordinary field path. Where a source
    // applies, its entry is erased on success, because merging would otherwise lay the source
    // object over the pixels just made.
    if (!fields.is_object() || !fields.contains("image data") || !fields["image data"].is_object())
        return true;
    // This is a view into the fields and ends with the erase, so what is needed from it must be
    // read or copied before that. If several sources are given, the first one tested below wins.
    const json& source = fields["image data"];
    Texture2D* texture = dynamic_zorva_cast<Texture2D>(&object);
    if (texture != nullptr && source.contains("atlas") && source["atlas"].is_string())
    {
        AtlasTable table;
        if (!ReadAtlasTableFile(source["atlas"].get<std::string>(), table, error) ||
            !FillAtlasPlaceholder(table, *texture, error))
            return false;
        fields.erase("image data");
        return true;
    }
    if (texture != nullptr && source.contains("glyphs") && source["glyphs"].is_string())
    {
        FontTable table;
        if (!ReadFontTableFile(source["glyphs"].get<std::string>(), table, error) ||
            !FillGlyphSheet(table, *texture, error))
            return false;
        fields.erase("image data");
        return true;
    }
    if (texture != nullptr && source.contains("dot"))
    {
        if (!FillSoftDot(*texture, source["dot"], error))
            return false;
        fields.erase("image data");
        return true;
    }
    // What reaches this point must be a PNG source; an object of another class that has an image
    // source is refused here too.
    if (texture == nullptr || !source.contains("png") || !source["png"].is_string())
    {
        error = "\"image data\" as an object must be {\"png\": \"path\"} or {\"atlas\": \"table\"} or {\"glyphs\": \"table\"} or {\"dot\": size} of a Texture2D";
        return false;
    }
    const std::string path = source["png"].get<std::string>();
    std::string bytes, problem;
    if (!ReadWholeFile(bytes, path, problem))
    {
        error = "cannot read the PNG file '" + path + "': " + problem;
        return false;
    }
    // The flag may be a boolean or a number, and a number counts as true when its whole part is
    // not 0. It is only read, so it still reaches the texture's own field later.
    const json mipMap = fields.value("m_MipMap", json(false));
    const bool mipMaps =
        mipMap.is_boolean() ? mipMap.get<bool>() : (mipMap.is_number() && mipMap.get<int>() != 0);
    // The mip map choice is put on the texture before decoding. The 1 by 1 size is only a starting
    // point, as the image brings its own dimensions.
    if (mipMaps)
        texture->InitTexture(1, 1, kTexFormatARGB32, Texture2D::kMipmapMask, 1);
    std::string reason;
    if (!DecodePNGIntoTexture(*texture, reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(), &reason))
    {
        error = "'" + path + "' cannot be decoded as a PNG image: " + reason;
        return false;
    }
    // Has to follow the decoding, since the smaller levels are derived from the finished top
    // level.
    texture->RebuildMipMaps();
    fields.erase("image data");
    return true;
}

// A script behaviour's fields follow its script's class: it gets its script
// and instance before its type tree is made. Without "m_Script" it has its header only.
bool PrepareScriptBehaviour(Object& object, const json& fields, DescribedReferences& references,
                            ScriptBehaviourSupport* scripts, std::string& error)
{
    // Answers true when there is nothing to prepare, so it may be called for an object of any
    // class.
    MonoBehaviour* behaviour = dynamic_zorva_cast<MonoBehaviour>(&object);
    const json reference = fields.is_object() ? fields.value("m_Script", json()) : json();
    if (behaviour == nullptr || reference.is_null())
        return true;
    // The support exists in each build but runs only when assemblies were given, so a description
    // without scripted behaviours needs none.
    if (scripts == nullptr || !scripts->IsRunning())
    {
        error = "a script behaviour needs the game's assemblies (--managed <assembly>)";
        return false;
    }
    DescribedScript script;
    SInt32 pathID;
    // The instance ID comes back in the file ID slot, which is why it is read straight into the
    // script's ID and the path ID is ignored.
    if (!references.Encode(reference, script.instanceID, pathID, error))
    {
        error = "\"m_Script\" " + error;
        return false;
    }
    // Encoding alone would accept the bare path ID of an object nobody described. Here the class
    // name, namespace and assembly are needed too, and those can come only from the script's own
    // description.
    const ObjectDescription* described = references.Find(reference);
    if (described == nullptr || described->className != "MonoScript")
    {
        error = "\"m_Script\" must refer to a described MonoScript";
        return false;
    }
    // An entry left out becomes an empty text; one that is not a string throws, and the outermost
    // build function turns that into a message.
    script.className = described->fields.value("m_ClassName", "");
    script.nameSpace = described->fields.value("m_Namespace", "");
    script.assemblyName = described->fields.value("m_AssemblyName", "");
    return scripts->Prepare(*behaviour, script, error);
}

// Text sources: the "m_Script" of a text asset (shaders included) given as
// {"text": "path"} is the file's bytes, unchanged.
bool ApplyTextSource(Object& object, json& fields, std::string& error)
{
    // The class test matters because a script behaviour also has an "m_Script" object, which is a
    // reference and must stay one. A text asset whose script is a plain string is left as it is
    // too.
    if (!IsObjectDerivedFrom(&object, ClassID_TextAsset) || !fields.is_object() || !fields.contains("m_Script") ||
        !fields["m_Script"].is_object())
        return true;
    const json& source = fields["m_Script"];
    if (!source.contains("text") || !source["text"].is_string())
    {
        error = "\"m_Script\" as an object must be {\"text\": \"path\"} of a text asset";
        return false;
    }
    const std::string path = source["text"].get<std::string>();
    std::string text, problem;
    if (!ReadWholeFile(text, path, problem))
    {
        error = "cannot read the text file '" + path + "': " + problem;
        return false;
    }
    // Replacing the source with the text itself lets the merge treat it like any described string.
    fields["m_Script"] = text;
    return true;
}

// Reads a list of fixed-size number tuples ([[x, y, z], ...]) into value records.
template <class T, int N>
bool ReadTuples(const json& geometry, const char* key, std::vector<T>& out, std::string& error)
{
    // A missing list gives an empty result and success, so optional entries need no test by the
    // caller.
    out.clear();
    if (!geometry.contains(key))
        return true;
    const json& list = geometry[key];
    if (!list.is_array())
    {
        error = std::string("\"geometry\": \"") + key + "\" must be an array";
        return false;
    }
    // The values are copied into the record as raw memory, which is right only if the record
    // consists of exactly N floats.
    static_assert(sizeof(T) == N * sizeof(float), "a record of N floats");
    for (const json& item : list)
    {
        // The length is exact: neither a short tuple is padded nor a long one cut.
        if (!item.is_array() || item.size() != N)
        {
            error = std::string("\"geometry\": each entry of \"") + key + "\" must be " + std::to_string(N) +
                    " numbers";
            return false;
        }
        float values[N];
        for (int i = 0; i < N; ++i)
        {
            if (!item[i].is_number())
            {
                error = std::string("\"geometry\": \"") + key + "\" holds something that is not a number";
                return false;
            }
            // A number past a float's range would be stored as an infinity.
            if (!(std::fabs(item[i].get<double>()) <= FLT_MAX))
            {
                error = std::string("\"geometry\": \"") + key + "\" holds " + item[i].dump() +
                        ", which does not fit a float";
                return false;
            }
            values[i] = item[i].get<float>();
        }
        T value;
        // The numbers land in memory order, so [1, 2, 3] fills the record's first, second and
        // third float.
        std::memcpy(&value, values, sizeof(T));
        out.push_back(value);
    }
    return true;
}

bool ReadIndexList(const json& list, std::vector<UInt32>& out, std::string& error)
{
    out.clear();
    if (!list.is_array())
    {
        error = "\"geometry\": a sub-mesh's indices must be an array";
        return false;
    }
    for (const json& index : list)
    {
        // 4294967295 is the largest index that fits; 4294967296 would wrap to 0 and silently point
        // at the first vertex. How many vertices exist is not known here.
        if (!index.is_number_integer() || index.get<SInt64>() < 0 || index.get<SInt64>() > 0xFFFFFFFFll)
        {
            error = "\"geometry\": an index is not a non-negative whole number";
            return false;
        }
        out.push_back(index.get<UInt32>());
    }
    return true;
}

// A Mesh described by its "geometry": the arrays go through the mesh's own
// setters (which check them) and its bounds are computed; the fields written
// afterwards are the mesh's own, so described fields still win.
bool ApplyGeometrySource(Object& object, json& fields, std::string& error)
{
    if (!fields.is_object() || !fields.contains("geometry"))
        return true;
    Mesh* mesh = dynamic_zorva_cast<Mesh>(&object);
    const json& geometry = fields["geometry"];
    if (mesh == nullptr || !geometry.is_object())
    {
        error = "\"geometry\" must be an object and describes a Mesh";
        return false;
    }
    static const char* const kKnown[] = {"vertices", "subMeshes", "normals",     "uv",       "uv1",
                                         "colors",   "tangents",  "boneWeights", "bindPoses"};
    // Needed because the reader below takes a missing list for an empty one: a misspelt "normal"
    // would otherwise build a mesh without normals and say nothing.
    for (auto it = geometry.begin(); it != geometry.end(); ++it)
        if (std::find(std::begin(kKnown), std::end(kKnown), it.key()) == std::end(kKnown))
        {
            error = "\"geometry\": unknown entry \"" + it.key() + "\"";
            return false;
        }

    std::vector<Vector3f> vertices, normals;
    std::vector<Vector2f> uv, uv1;
    std::vector<ColorRGBAf> colors;
    std::vector<Vector4f> tangents;
    // Holds the sixteen numbers of each bind pose in the order they were written, so these are not
    // usable matrices until they are rearranged below.
    std::vector<Matrix4x4f> rows;
    // All lists are read before the mesh is touched, so a malformed one is reported before any
    // setter has run.
    if (!ReadTuples<Vector3f, 3>(geometry, "vertices", vertices, error) ||
        !ReadTuples<Vector3f, 3>(geometry, "normals", normals, error) ||
        !ReadTuples<Vector2f, 2>(geometry, "uv", uv, error) || !ReadTuples<Vector2f, 2>(geometry, "uv1", uv1, error) ||
        !ReadTuples<ColorRGBAf, 4>(geometry, "colors", colors, error) ||
        !ReadTuples<Vector4f, 4>(geometry, "tangents", tangents, error) ||
        !ReadTuples<Matrix4x4f, 16>(geometry, "bindPoses", rows, error))
        return false;
    // Bind poses are written row by row, as the stored form names their elements.
    std::vector<Matrix4x4f> bindPoses;
    for (const Matrix4x4f& byRows : rows)
    {
        Matrix4x4f pose;
        // Going through Get keeps this independent of how the matrix lays out its elements. The
        // eighth written number, index 7, is row 1, column 3.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                pose.Get(row, column) = byRows.m_Data[row * 4 + column];
        bindPoses.push_back(pose);
    }
    std::vector<BoneInfluence> skin;
    for (const json& entry : geometry.value("boneWeights", json::array()))
    {
        // An entry of the wrong shape becomes null here, so the single test below covers a missing
        // list, a wrong type and a wrong length.
        const json weights = entry.is_object() ? entry.value("weights", json()) : json();
        const json bones = entry.is_object() ? entry.value("bones", json()) : json();
        if (!weights.is_array() || !bones.is_array() || weights.size() != 4 || bones.size() != 4)
        {
            error = "\"geometry\": each bone weight must be {\"weights\": [4 numbers], \"bones\": [4 indices]}";
            return false;
        }
        BoneInfluence influence;
        for (int i = 0; i < 4; ++i)
        {
            if (!weights[i].is_number() || !bones[i].is_number_integer())
            {
                error = "\"geometry\": a bone weight holds something that is not a number";
                return false;
            }
            influence.weight[i] = weights[i].get<float>();
            influence.boneIndex[i] = bones[i].get<SInt32>();
        }
        skin.push_back(influence);
    }

    const int count = static_cast<int>(vertices.size());
    // Vertices go in first, because the indices and the per-vertex lists that follow are judged
    // against them.
    if (!mesh->SetVertices(vertices.data(), count))
    {
        error = "\"geometry\": the mesh refused its " + std::to_string(count) + " vertices";
        return false;
    }
    const json subMeshes = geometry.value("subMeshes", json::array());
    if (!subMeshes.is_array())
    {
        error = "\"geometry\": \"subMeshes\" must be an array";
        return false;
    }
    // The number of sub-meshes must be set before the loop fills them by position.
    mesh->SetSubMeshCount(static_cast<int>(subMeshes.size()));
    for (size_t s = 0; s < subMeshes.size(); ++s)
    {
        const json& subMesh = subMeshes[s];
        const bool strip = subMesh.is_object() && subMesh.contains("strip");
        // The two flags are equal when both entries are present or both are missing, and either is
        // refused. The size test then rules out any further key beside the one allowed.
        if (!subMesh.is_object() || strip == subMesh.contains("triangles") || subMesh.size() != 1)
        {
            error = "\"geometry\": sub-mesh " + std::to_string(s) + " must be {\"triangles\": [...]} or {\"strip\": [...]}";
            return false;
        }
        std::vector<UInt32> indices;
        if (!ReadIndexList(subMesh[strip ? "strip" : "triangles"], indices, error))
            return false;
        if (!mesh->SetTriangles(indices.data(), static_cast<int>(indices.size()), static_cast<int>(s), strip))
        {
            error = "\"geometry\": the mesh refused the indices of sub-mesh " + std::to_string(s);
            return false;
        }
    }
    struct Channel
    {
        const char* name;
        bool accepted;
    };
    // The setters run in the order listed while this table is filled, all of them before any
    // answer is looked at. A list that was not described goes in with a count of 0, and the first
    // refusal in table order is the one reported.
    const Channel channels[] = {
        {"normals", mesh->SetNormals(normals.data(), static_cast<int>(normals.size()))},
        {"uv", mesh->SetUV(uv.data(), static_cast<int>(uv.size()))},
        {"uv1", mesh->SetUV1(uv1.data(), static_cast<int>(uv1.size()))},
        {"colors", mesh->SetColors(colors.data(), static_cast<int>(colors.size()))},
        {"tangents", mesh->SetTangents(tangents.data(), static_cast<int>(tangents.size()))},
        {"boneWeights", mesh->SetBoneWeights(skin.data(), static_cast<int>(skin.size()))},
    };
    for (const Channel& channel : channels)
        if (!channel.accepted)
        {
            error = std::string("\"geometry\": \"") + channel.name + "\" needs one entry per vertex";
            return false;
        }
    mesh->SetBindposes(bindPoses.data(), static_cast<int>(bindPoses.size()));
    // Comes after the vertices are set, since the bounds are computed from them.
    mesh->RecalculateBounds();
    // The class has no field of this name, so leaving the entry in place would make the encoder
    // report it as unknown.
    fields.erase("geometry");
    return true;
}

// A mesh described with a compression level is described by its plain
// arrays: it is read with level 0 and gets its level afterwards, so that the
// final write packs it. Answers the level to set after the read (0: none).
// A description that gives the compressed record itself is left alone.
int TakeMeshCompressionDescription(Object& object, json& fields)
{
    if (dynamic_zorva_cast<Mesh>(&object) == nullptr || !fields.is_object() || fields.contains("m_CompressedMesh"))
        return 0;
    const json level = fields.value("m_MeshCompression", json(0));
    // A level outside 1 to 255, or one that is not a whole number, is left in the description for
    // the field encoder to deal with.
    if (!level.is_number_integer() || level.get<SInt64>() <= 0 || level.get<SInt64>() > 255)
        return 0;
    // Changes the working copy only. The level was copied out beforehand, so overwriting the entry
    // does not lose it: a described 2 is read in as 0 and returned as 2.
    fields["m_MeshCompression"] = 0;
    return level.get<int>();
}

// The object's bytes as the engine writes them into a file.
bool BuildObjectBytes(const ObjectDescription& description, DescribedReferences& references, BuildMapping& mapping,
                      ScriptBehaviourSupport* scripts, std::vector<UInt8>& out, std::vector<UInt8>& streamingImage,
                      std::string& error)
{
    // The object lives only for this call, so a path that returns a result must destroy it first.
    Object* object = CreateObjectFromClassID(description.classID, 0, nullptr, kCreateObjectDefault);
    // Gives the object its class's default state, which is what a field left out of the
    // description will have in the file.
    object->Reset();
    // A working copy, because the source steps erase and replace entries, while the description
    // itself is still consulted below and by references from other objects.
    json described = description.fields;
    // Each step answers true when it does not concern the object, so the chain suits every class
    // and stops at the first failure. It has to run before the type tree and the default bytes are
    // made, since both are taken from the state these steps leave in the object.
    if (!ApplyFontSource(*object, described, error) || !ApplyImageSource(*object, described, error) ||
        !PrepareScriptBehaviour(*object, described, references, scripts, error) ||
        !ApplyTextSource(*object, described, error) || !ApplyGeometrySource(*object, described, error) ||
        !ApplyAudioSource(*object, described, error))
    {
        DestroyObject(object);
        return false;
    }
    // Requests for packing are taken out of the fields here and applied after the read, so that
    // the object is read in from plain values.
    const bool compressClip = TakeCompressedClipDescription(*object, described);
    const int meshCompression = TakeMeshCompressionDescription(*object, described);
    // A mesh made from its geometry with nothing else described but its name
    // is complete as it stands: its arrays need no round through the fields
    // (which costs most of a build of many such meshes).
    const bool geometryMesh = described.is_object() && description.fields.is_object() &&
                              (description.fields.contains("geometry") || description.fields.contains("shape")) &&
                              dynamic_zorva_cast<Mesh>(object) != nullptr;
    // The test on the untouched description tells a geometry mesh, whose entry is already gone
    // from the working copy. With only {"m_Name": "Box"} left it is written at once; one more
    // field or a compression level sends it the long way.
    if (geometryMesh && meshCompression == 0 && described.size() <= 1 &&
        (described.empty() || (described.contains("m_Name") && described["m_Name"].is_string())))
    {
        if (!described.empty())
            object->SetName(described["m_Name"].get<std::string>().c_str());
        // The engine's writer asks one global mapping to translate references. It is set for this
        // write alone and then put back, so no other writer sees the build's mapping.
        PersistentIDMapping* previous = GetPersistentIDMapping();
        SetPersistentIDMapping(&mapping);
        WriteObjectToVector(*object, out, kReadWriteFromSerializedFile);
        SetPersistentIDMapping(previous);
        DestroyObject(object);
        return true;
    }
    TypeTree tree;
    // The tree describes the byte layout of this very object. Decoding and encoding both follow
    // it, so it must be made from the same state as the bytes below.
    GenerateTypeTree(*object, tree);

    std::vector<UInt8> bytes;
    // Without the serialized file flag, references are written as plain instance IDs, which is
    // what the default codec expects.
    WriteObjectToVector(*object, bytes, 0);
    DefaultReferences defaults;
    json fields;
    // The defaults go from bytes to JSON, the described fields are laid over them, and the result
    // goes back to bytes. This gives every field in the tree a value, however little was
    // described.
    bool ok = DecodeFields(tree, bytes, defaults, fields, error, true);
    if (ok)
    {
        MergeFields(fields, described);
        // Replaces the default bytes with the described ones; references are now the build's
        // instance IDs.
        ok = EncodeFields(tree, fields, references, bytes, error);
    }
    if (ok)
    {
        // The engine's reader takes the values in and must use every byte.
        MemoryCacher cache(bytes);
        BinaryReadTransfer reader;
        // Read with the same flags the bytes were made with, so the instance IDs reach the object
        // unchanged.
        reader.SetupRead(cache, 0, bytes.size(), 0);
        object->VirtualTransfer(reader);
        const size_t consumed = reader.EndReading();
        // A difference means that the class and its type tree disagree about the layout, so the
        // values after that point would have landed in the wrong fields.
        if (consumed != bytes.size())
        {
            error = "the class read " + std::to_string(consumed) + " of " + std::to_string(bytes.size()) + " bytes";
            ok = false;
        }
    }
    if (ok && compressClip)
        MarkClipCompressed(*object);
    // Must follow the read, which has just put level 0 into the mesh, and come before the write,
    // which does the packing.
    if (ok && meshCompression != 0)
        static_cast<Mesh*>(object)->SetMeshCompression(meshCompression);
    if (ok && object->GetClassID() == ClassID_MonoBehaviour)
    {
        // The engine read every byte above; the file gets the same fields with
        // their references in file form.
        FileReferences fileReferences(references, mapping);
        // Encodes the merged fields directly into the result and does not write the object, so the
        // bytes just read serve only as a check of the layout.
        ok = EncodeFields(tree, fields, fileReferences, out, error);
    }
    else if (ok)
    {
        PersistentIDMapping* previous = GetPersistentIDMapping();
        SetPersistentIDMapping(&mapping);
        WriteObjectToVector(*object, out, kReadWriteFromSerializedFile);
        SetPersistentIDMapping(previous);
        // Works on the finished bytes and may change both them and the streaming image, so it
        // comes after the write.
        ok = MoveClipDataToStreamingImage(*object, out, streamingImage, error);
    }
    DestroyObject(object);
    return ok;
}
} // namespace

// Parses the description and checks where its managers stand, creating and writing nothing. The
// build below does not run these two checks itself, so a caller that wants them must ask for them.
bool CheckManagerPlacement(const json& description, std::string& error)
{
    std::vector<FileDescription> files;
    if (!ParseDescription(description, files, error))
        return false;
    for (const FileDescription& file : files)
        if (!GlobalManagersInTheirSlots(file, error) || !LevelManagersLead(file, error))
            return false;
    return true;
}

// The file appears under its name only when complete: a reader finds either the previous content
// or the whole new one. On failure the message names the path as the caller gave it.
bool WriteDataFileAside(const std::string& path, const void* bytes, size_t count, std::string& error)
{
    AtomicWriteOptions options;
    // Octal: the owner may write the file and everybody may read it.
    options.mode = 0644;
    options.sync = false; // a killed process, not a lost machine, is what this guards against
    std::string problem;
    if (WriteFileAtomically(MakeAbsolutePath(path), bytes, count, options, &problem))
        return true;
    error = "cannot write '" + path + "': " + problem;
    return false;
}

// Builds without assemblies, so a behaviour that names a script is refused in this form.
bool BuildDataFiles(const json& description, const std::string& outFolder, std::string& error)
{
    return BuildDataFiles(description, outFolder, {}, error);
}

namespace
{
// A Transform that is its own ancestor sends every walk up its parents round
// for ever (the player's culling, the probe): refused before anything is written.
bool CheckTransformAncestry(std::vector<FileDescription>& files, const std::map<std::string, FileDescription*>& byName,
                            std::string& error)
{
    // The codec's constructor asks for a mapping, but looking an object up never uses it.
    BuildMapping unused;
    // An object not yet seen reads as 0, because indexing the map creates the entry with that
    // value.
    std::map<const ObjectDescription*, int> walked; // 1 on the walk under way, 2 done
    for (FileDescription& file : files)
    {
        for (const ObjectDescription& start : file.objects)
        {
            std::vector<const ObjectDescription*> walk;
            const ObjectDescription* at = &start;
            const FileDescription* atFile = &file;
            // A walk goes up from child to father and ends at a missing father, at an object that
            // is no Transform, or at one already marked. No object is walked twice, so long shared
            // chains cost little.
            while (at != nullptr && at->classID == ClassID_Transform && walked[at] == 0)
            {
                walked[at] = 1;
                walk.push_back(at);
                const json* father = at->fields.is_object() && at->fields.contains("m_Father") ? &at->fields["m_Father"]
                                                                                               : nullptr;
                // A father given without a file lies in the file of the child at hand, not in that
                // of the walk's start, so the codec is made anew for each step.
                DescribedReferences fromHere(unused, byName, atFile->name);
                at = father != nullptr ? fromHere.Find(*father) : nullptr;
                // Switched only after the lookup, as the old file was needed to resolve the
                // reference. The name is surely in the table, because the father was just found
                // through it.
                if (at != nullptr && father->contains("file"))
                    atFile = byName.at((*father)["file"].get<std::string>());
            }
            // Earlier walks have been set to 2, so a 1 can come only from this walk. With A under
            // B and B under A, the walk marks both and meets A again with 1; a C under a finished
            // A meets 2 and is accepted.
            if (at != nullptr && walked[at] == 1)
            {
                error = "'" + atFile->name + "', object '" + at->name +
                        "' (Transform): it is its own ancestor (its chain of m_Father comes back to it)";
                return false;
            }
            for (const ObjectDescription* done : walk)
                walked[done] = 2;
        }
    }
    return true;
}

// The order is what protects the output folder: parsing, skipped names, scripts, meshes and
// Transform chains are all dealt with before the first data file is written. JSON type errors
// leave as exceptions for the caller to turn into a message.
bool BuildDataFilesOrThrow(const json& description, const std::string& outFolder,
                           const std::vector<std::string>& assemblies, const std::vector<std::string>& skipped,
                           std::string& error)
{
    std::vector<FileDescription> files;
    if (!ParseDescription(description, files, error))
        return false;
    // A skipped name that matches no file is most likely misspelt, and ignoring it would build the
    // file that was meant to be left out.
    for (const std::string& name : skipped)
        if (std::none_of(files.begin(), files.end(), [&](const FileDescription& file) { return file.name == name; }))
        {
            error = "the skipped file '" + name + "' is not described";
            return false;
        }
    ScriptBehaviourSupport scripts;
    if (!assemblies.empty() && !scripts.Start(assemblies, outFolder, description, error))
        return false;
    // Shapes are checked and expanded, and every mesh's values checked,
    // before any file is written, so a bad one leaves the output folder as it was.
    for (FileDescription& file : files)
    {
        // The names are collected before any mesh is expanded, so a shape may be checked against a
        // Transform that comes later in the file.
        std::set<std::string> transforms;
        for (const ObjectDescription& object : file.objects)
            if (object.classID == ClassID_Transform)
                transforms.insert(object.name);
        for (ObjectDescription& object : file.objects)
        {
            std::string shapeError;
            // Expansion rewrites the fields and must come first, so that the value check sees the
            // geometry that will be built.
            if (object.classID == ClassID_Mesh && (!ExpandMeshShape(object.fields, transforms, shapeError) ||
                                                   !CheckMeshGeometryValues(object.fields, shapeError)))
            {
                error = "'" + file.name + "', object '" + object.name + "' (" + object.className + "): " + shapeError;
                return false;
            }
        }
    }
    // These are pointers into the list of files, so from here on it must not grow or be reordered.
    std::map<std::string, FileDescription*> byName;
    for (FileDescription& file : files)
        byName[file.name] = &file;
    if (!CheckTransformAncestry(files, byName, error))
        return false;

    // One mapping serves all the files, so an object has the same instance ID whichever file
    // refers to it.
    BuildMapping mapping;
    // Files go out one by one: an object that fails in the second file stops the build with the
    // first already written.
    for (FileDescription& file : files)
    {
        // A skipped file stays in the table by name, so other files can still refer to its objects
        // by their names.
        if (std::find(skipped.begin(), skipped.end(), file.name) != skipped.end())
            continue;
        mapping.BeginFile(file);
        DescribedReferences references(mapping, byName, file.name);
        SerializedFileWriter writer;
        // One image per data file, passed through the building of all its objects and written
        // beside the file at the end.
        std::vector<UInt8> streamingImage;
        for (const ObjectDescription& object : file.objects)
        {
            std::vector<UInt8> bytes;
            std::string objectError;
            const bool built =
                BuildObjectBytes(object, references, mapping, &scripts, bytes, streamingImage, objectError);
            // Runs for a failed object as well, which is why the result is tested only afterwards.
            scripts.AfterObject();
            if (!built)
            {
                error = "'" + file.name + "', object '" + object.name + "' (" + object.className + "): " + objectError;
                return false;
            }
            writer.AddObject({object.pathID, SInt16(object.classID), std::move(bytes)});
        }
        // Must wait until all objects are built, because their references may have appended names
        // to this list. The order is kept, since the file IDs already in the objects' bytes count
        // on it.
        for (const std::string& external : file.externals)
        {
            SerializedFile::FileIdentifier identifier;
            identifier.pathName = external;
            writer.AddExternal(identifier);
        }
        const std::vector<UInt8> bytes = writer.Write({});
        const std::string path = AppendPathName(outFolder, file.name);
        // A file name may contain folders, and these may not exist in the output folder yet.
        CreateDirectoryRecursive(DeleteLastPathNameComponent(path));
        if (!WriteDataFileAside(path, bytes.data(), bytes.size(), error))
            return false;
        // Written only when some object put data into it, and after the data file it belongs to.
        if (!streamingImage.empty() &&
            !WriteDataFileAside(path + ".streamingResourceImage", streamingImage.data(), streamingImage.size(), error))
            return false;
    }
    return true;
}

} // namespace

bool BuildDataFiles(const json& description, const std::string& outFolder,
                    const std::vector<std::string>& assemblies, std::string& error)
{
    return BuildDataFiles(description, outFolder, assemblies, {}, error);
}

// The other public forms end here, so each of them gets the same handling of JSON exceptions.
bool BuildDataFiles(const json& description, const std::string& outFolder,
                    const std::vector<std::string>& assemblies, const std::vector<std::string>& skipped,
                    std::string& error)
{
    // The description is outside data: a value of an unexpected JSON type that a
    // check above missed ends the build with a message, not an abort.
    try
    {
        return BuildDataFilesOrThrow(description, outFolder, assemblies, skipped, error);
    }
    catch (const nlohmann::json::exception& exception)
    {
        error = std::string("the description has a value of the wrong type: ") + exception.what();
        return false;
    }
}

namespace
{
// References of a stored file: same file by path ID, other files by name.
class StoredReferences : public ReferenceCodec
{
public:
    // Keeps a reference to the file's own table, so the serialized file must outlive this codec.
    explicit StoredReferences(const std::vector<SerializedFile::FileIdentifier>& externals) : m_Externals(externals) {}
    json Decode(SInt32 fileID, SInt32 pathID) override
    {
        // Path ID 0 is the null reference, whatever the file ID says.
        if (pathID == 0)
            return json();
        // Spelt the way the build reads path IDs, so a dumped reference can be used in a
        // description.
        json reference = {{"ref", "#" + std::to_string(pathID)}};
        // File IDs count from 1: file ID 2 is the second external, at index 1. An ID outside the
        // table gets a marker text in place of a name, and the dump goes on.
        if (fileID > 0 && size_t(fileID) <= m_Externals.size())
            reference["file"] = TextToJson(m_Externals[fileID - 1].pathName);
        else if (fileID != 0)
            reference["file"] = "<missing external " + std::to_string(fileID) + ">";
        return reference;
    }
    bool Encode(const json&, SInt32&, SInt32&, std::string& error) override
    {
        error = "cannot be written here";
        return false;
    }

private:
    const std::vector<SerializedFile::FileIdentifier>& m_Externals;
};
} // namespace

// Fails as a whole only when the file cannot be opened or its structure read. Trouble with a
// single object is stored in that object's "error" entry, and the remaining ones are still dumped.
bool DumpDataFile(const std::string& path, const std::string& name, json& out, std::string& error)
{
    // The engine's own reader: it refuses what is not a regular file, by its reason.
    auto opened = std::make_unique<FileCacherRead>(path, 16384, 2);
    if (!opened->GetOpenProblem().empty())
    {
        error = "cannot read '" + path + "': " + opened->GetOpenProblem();
        return false;
    }
    // Taken before the pointer is moved away on the next lines. The serialized file then owns the
    // reader, so this reference is good only as long as that file exists.
    FileCacherRead& cache = *opened;
    SerializedFile file;
    // Chosen by the name passed in, not by the path, so a copy of that file stored elsewhere needs
    // the right name to be read properly.
    const int options = name == "library/zorva default resources" ? SerializedFile::kBuiltinResourcesOption : 0;
    if (!file.InitializeFromCache(std::move(opened), 0, options))
    {
        error = "'" + path + "' is not a readable serialized file";
        return false;
    }
    out = json::object();
    out["name"] = TextToJson(name);
    out["externals"] = json::array();
    for (const SerializedFile::FileIdentifier& external : file.GetExternalRefs())
        out["externals"].push_back(TextToJson(external.pathName));
    out["objects"] = json::array();
    StoredReferences references(file.GetExternalRefs());
    for (const SerializedFile::ObjectInfo& info : file.GetObjects())
    {
        if (info.isDestroyed)
            continue;
        // The path ID serves as the name, matching what dumped references to this object say.
        json object = {{"name", "#" + std::to_string(info.pathID)},
                       {"pathID", info.pathID},
                       {"class", ClassIDToName(info.classID)}};
        // Created only to obtain the type tree of its class and destroyed right after. The layout
        // is therefore the one this build knows.
        Object* sample = CreateObjectFromClassID(info.classID, 0, nullptr, kCreateObjectDefault);
        if (sample == nullptr)
        {
            // Without a class there is no layout to decode by, so the numeric ID is all that can
            // be reported.
            object["class"] = info.classID;
            object["error"] = "class not in this build";
            out["objects"].push_back(std::move(object));
            continue;
        }
        TypeTree tree;
        GenerateTypeTree(*sample, tree);
        DestroyObject(sample);
        std::vector<UInt8> bytes;
        // Memory is set aside only for a range that lies inside the file, so a damaged size cannot
        // ask for a huge buffer. The end is summed in 64 bits to keep large values from wrapping.
        if (info.byteStart >= 0 && info.byteSize >= 0 &&
            SInt64(info.byteStart) + info.byteSize <= SInt64(cache.GetFileSize()))
            bytes.resize(size_t(info.byteSize));
        // A range refused above leaves the buffer empty, which no longer matches the stored size.
        // A size of -5 also ends here, because as an unsigned number it is far from 0.
        if (bytes.size() != size_t(info.byteSize) ||
            !ReadFromCache(cache, bytes.data(), size_t(info.byteStart), bytes.size()))
        {
            object["error"] = "the object's bytes lie outside the file";
            out["objects"].push_back(std::move(object));
            continue;
        }
        json fields;
        // Below, a script behaviour is recognised by the opening words of this message, so the
        // wording in the decoder and the text compared here must change together. Otherwise such
        // objects would turn from a note into an error.
        std::string fieldError;
        // The plain decoding comes first, then the expansion of compressed clips. If either fails,
        // the form for streamed clips is tried; it brings no message of its own, so a final
        // failure reports the earlier one.
        if ((DecodeFields(tree, bytes, references, fields, fieldError) &&
             ExpandCompressedClipDump(info.classID, tree, bytes, fields, fieldError)) ||
            DecodeStreamedClipDump(info.classID, tree, bytes, references, fields))
            object["fields"] = std::move(fields);
        else if (info.classID == ClassID_MonoBehaviour && fieldError.rfind("the type tree reads ", 0) == 0)
            // The header was read; the fields after it follow the script's class, which a dump does not load.
            object["note"] = "script fields are not decoded without the script's class (" + fieldError + ")";
        else
            object["error"] = fieldError;
        out["objects"].push_back(std::move(object));
    }
    return true;
}

// Returns 0 only if the file was read and no object carries an error. The JSON goes to the output
// even when some objects failed, and messages go to the error stream, so the two never mix.
int RunDumpCommand(const std::string& path, const std::string& name, std::ostream& out, std::ostream& err)
{
    json file;
    std::string error;
    if (!DumpDataFile(path, name, file, error))
    {
        err << "zorva-data: " << error << "\n";
        return 1;
    }
    // Stored strings are already escaped (TextToJson); replacing is only the last guard against an abort.
    out << json{{"files", json::array({file})}}.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
    int failed = 0;
    // Objects with only a "note" are not counted, so undecoded script fields do not make the
    // command fail.
    for (const json& object : file["objects"])
        failed += object.contains("error") ? 1 : 0;
    if (failed == 0)
        return 0;
    err << "zorva-data: " << failed << (failed == 1 ? " object" : " objects") << " of '" << path
        << "' could not be decoded (see \"error\")\n";
    return 1;
}
