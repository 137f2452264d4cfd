/*
 * Turns lists of server data objects into a JSON archive on disk and back. A snapshot is taken
 * from the live objects first, so the write works on plain copies and can run on the writer's
 * background thread. Reading is all or nothing: objects gather in a local list and reach the
 * caller only once the whole file has passed. A file that opened but can't be used is moved aside
 * where possible, so that the next write doesn't destroy its bytes.
 */
#include "AmbrelSDK/ServerData/ServerDataArchive.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "AmbrelSDK/Core/QVBase64.h"
#include "Platform/AtomicFile.h"
#include "Platform/DeviceProfile.h"
#include "Platform/WholeFile.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each character adds six bits, and a byte is taken off the top once eight are waiting. For
// "QUI=", Q (16) and U (20) make 1044 with 12 bits; shifting right by 4 gives 65. I (8) makes
// 66824 with 10 bits; shifting by 2 and masking gives 66. Old bits pushed out of the buffer were
// already emitted. Decoding stops at the first '=', and whatever follows is ignored.
bool DecodeBase64(const std::string& text, std::vector<uint8_t>& out)
{
    out.clear();
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text)
    {
        if (c == '=')
            break;
        // The length of 64 leaves out the array's closing zero, so a zero byte in the text is
        // refused too.
        const char* at = std::char_traits<char>::find(kBase64, 64, c);
        if (at == nullptr)
            return false;
        buffer = (buffer << 6) | uint32_t(at - kBase64);
        bits += 6;
        if (bits >= 8)
        {
            bits -= 8;
            out.push_back(uint8_t((buffer >> bits) & 0xFF));
        }
    }
    return true;
}

// The JSON parser stores non-negative integers as unsigned, so these are tested first: read as
// int64_t, a huge one could wrap and pass the range check. 2147483648 is refused here, and so are
// fractions such as 1.0.
bool ReadClassType(const nlohmann::json& value, int& type)
{
    if (value.is_number_unsigned())
    {
        if (value.get<uint64_t>() > uint64_t(INT_MAX))
            return false;
        type = int(value.get<uint64_t>());
        return true;
    }
    if (!value.is_number_integer() || value.get<int64_t>() < INT_MIN || value.get<int64_t>() > INT_MAX)
        return false;
    type = int(value.get<int64_t>());
    return true;
}
} // namespace

std::vector<ArchivedServerData> SnapshotServerDataArray(const std::vector<ServerDataRef>& array)
{
    std::vector<ArchivedServerData> snapshot;
    snapshot.reserve(array.size());
    // An object that encodes to nothing is left out, so the snapshot may be shorter than the
    // array.
    for (const ServerDataRef& object : array)
        if (std::optional<ArchivedServerData> archived = object->encodeWithCoder())
            snapshot.push_back(std::move(*archived));
    return snapshot;
}

bool WriteServerDataArchive(const std::string& path, const std::vector<ArchivedServerData>& objects)
{
    if (path.empty())
        return false;
    // An empty list still writes an "objects" array, which reads back as a success with no
    // objects.
    nlohmann::json root = {{"objects", nlohmann::json::array()}};
    for (const ArchivedServerData& object : objects)
    {
        nlohmann::json entry = {{"class", object.archivedType}, {"QVAbstractServerData", object.envelope}};
        if (!object.image.empty())
            entry["QVAbstractServerData_image"] = QVBase64(object.image);
        root["objects"].push_back(std::move(entry));
    }
    std::string text;
    try
    {
        // dump() throws on text that isn't valid UTF-8; the old archive is then still untouched.
        text = root.dump();
    }
    catch (const std::exception&)
    {
        return false;
    }
    // Private and synced; a second player sharing the home folder writes its
    // own temporary file, never this one's. Its callers try again later.
    std::string problem;
    if (WriteFileAtomically(path, text.data(), text.size(), AtomicWriteOptions(), &problem))
        return true;
    ErrorString("Ambrel Error: the archive " + path + " could not be written (" + problem +
                "); it keeps what it held");
    return false;
}

bool ReadServerDataArchive(const std::string& path, std::vector<ServerDataRef>& objects)
{
    // Cleared before anything can fail, so that every false return leaves the list empty.
    objects.clear();
    std::string contents, problem;
    WholeFileRead reading;
    reading.maxBytes = kPersonalFileMaxBytes;
    if (!ReadEntireFile(path, contents, problem, reading))
    {
        // A file that opened (one over the limit) is set aside as a damaged
        // one is; a folder, a device or a pipe is not the archive's to move,
        // and the writer refuses to replace it.
        std::string aside, why;
        if (reading.opened && SetDamagedFileAside(path, aside, why))
            ErrorString("Ambrel Error: the archive " + path + " could not be read (" + problem +
                        "); its bytes were moved to " + aside + " and the SDK starts without it");
        else if (!reading.missing)
            ErrorString("Ambrel Error: the archive " + path + " could not be read (" + problem +
                        "); starting without it");
        return false;
    }
    // With exceptions off, a syntax error comes back as a discarded value.
    const nlohmann::json root = nlohmann::json::parse(contents, nullptr, false);
    // The order matters: indexing a const object by a key it lacks is undefined in this library,
    // so contains() has to come first.
    bool damaged = root.is_discarded() || !root.is_object() || !root.contains("objects") ||
                   !root["objects"].is_array();
    std::vector<ServerDataRef> read;
    if (!damaged)
        for (const nlohmann::json& entry : root["objects"])
        {
            if (!entry.is_object() || !entry.contains("QVAbstractServerData") ||
                !entry["QVAbstractServerData"].is_string())
            {
                damaged = true;
                break;
            }
            // The class is one of ours or none; anything else (a text, a
            // number beyond an int) is no archive this code wrote.
            ArchivedServerData archived;
            // An entry without a class is accepted and keeps the default type.
            const auto type = entry.find("class");
            if (type != entry.end() && !ReadClassType(*type, archived.archivedType))
            {
                damaged = true;
                break;
            }
            archived.envelope = entry["QVAbstractServerData"].get<std::string>();
            // A picture is optional, but one with a character outside the alphabet condemns the
            // whole archive.
            if (entry.contains("QVAbstractServerData_image") && entry["QVAbstractServerData_image"].is_string() &&
                !DecodeBase64(entry["QVAbstractServerData_image"].get<std::string>(), archived.image))
            {
                damaged = true;
                break;
            }
            read.push_back(QVAbstractServerData::initWithCoder(archived));
        }
    if (damaged)
    {
        // Its writes would replace it: the posts it holds are kept beside it.
        std::string aside, why;
        if (SetDamagedFileAside(path, aside, why))
            ErrorString("Ambrel Error: the archive " + path + " is damaged; its bytes were moved to " + aside +
                        " and the SDK starts without it");
        else
            ErrorString("Ambrel Error: the archive " + path + " is damaged and could not be moved aside (" + why +
                        "); starting without it");
        return false;
    }
    objects.swap(read);
    return true;
}

std::string ServerDataArchivePath(const std::string& name)
{
    const std::string documents = GetDeviceProfile().GetDocumentsFolder();
    // WriteServerDataArchive refuses the empty path, so nothing is written without a Documents
    // folder.
    if (documents.empty())
        return std::string();
    return documents + "/" + name;
}

void ServerDataArchiveWriter::Start(std::function<void()> write)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Assigning to a thread that is still joinable ends the program, so the earlier one is joined
    // first. The caller of Start therefore blocks until the previous write is done. The write
    // itself must not call Start or Wait on this writer, as its thread would be joining itself.
    if (m_Thread.joinable())
        m_Thread.join();
    m_Thread = std::thread(
        [this, write = std::move(write)]
        {
            std::lock_guard<std::mutex> writing(m_WriteMutex);
            write();
            // Counts writes that have returned, whether or not they succeeded.
            ++m_Writes;
        });
}

void ServerDataArchiveWriter::Wait()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Thread.joinable())
        m_Thread.join();
}
