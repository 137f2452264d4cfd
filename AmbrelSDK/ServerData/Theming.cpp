/*
 * Chooses the current theme and serves its skins, colours, images and ready-made dialog pages.
 * setCurrentTheme either marks the theme as remote or unpacks its package from the bundle; after
 * that, readThemeText and readThemeBytes fetch from the URL or from the unpacked folder, and the
 * skin, colour and image methods build on them. A package is unpacked into a staging folder that
 * then takes the place of the themes folder, while the old one is deleted on a background thread.
 * Skins, the theme path and the caps string are cached in the shared instance.
 */
#include "AmbrelSDK/ServerData/Theming.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cerrno>
#include <curl/curl.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unzip.h>

#include "AmbrelSDK/ServerData/ServerDataSessionHooks.h"
#include "AmbrelSDK/ServerData/UIDescription.h"
#include "Platform/AtomicFile.h"
#include "Platform/DeviceProfile.h"
#include "Platform/RunLoop.h"
#include "Platform/URLConnection.h"
#include "Platform/WholeFile.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace fs = std::filesystem;

namespace
{
// Guards the creation and deletion of the shared instance, not the caches inside it.
std::mutex g_ThemingMutex;
QVTheming* g_Theming = nullptr;

const char* const kThemesFolder = "ambrel_themes";
// Archives made on macOS can carry this extra top-level folder of metadata; currentThemePath
// passes over it when it looks for the theme's own folder.
const char* const kMacFolder = "__MACOSX";

std::string Documents()
{
    return GetDeviceProfile().GetDocumentsFolder();
}

bool BeginsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// A theme name names one file in the bundle and one folder below the themes folder.
bool IsSafeThemeName(const std::string& name)
{
    // The zero byte is refused because a C string ends there: the file opened would then not be
    // the one whose name was checked.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The whole file, or nothing when the path names no regular file (a package
// may hold a folder where a skin or picture is looked for) or a read fails.
std::optional<std::vector<uint8_t>> ReadRegularFile(const std::string& path)
{
    std::string bytes, problem;
    if (!ReadEntireFile(path, bytes, problem))
        return std::nullopt;
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

size_t CollectBytes(char* bytes, size_t size, size_t count, void* into)
{
    auto& buffer = *static_cast<std::vector<uint8_t>*>(into);
    const size_t length = size * count;
    // Taking fewer bytes than offered makes curl end the transfer with an error, so a body over
    // the limit gives no data at all rather than a cut-off theme file.
    if (buffer.size() + length > size_t(GetServerDataMaxBodyBytes()))
        return 0;
    buffer.insert(buffer.end(), bytes, bytes + length);
    return length;
}

// A blocking GET for remote themes (their readers expect an answer at once).
std::optional<std::vector<uint8_t>> FetchSynchronously(const std::string& url)
{
    CURL* easy = curl_easy_init();
    if (easy == nullptr)
        return std::nullopt;
    // Remote themes are plain HTTP: an authorities file that cannot be read
    // leaves nothing trusted for a redirect to TLS, and is said.
    std::string problem;
    if (!TrustConfiguredAuthorities(easy, problem))
        ErrorString("Ambrel Error:  [QVTheming] the certificate authorities file " + problem);
    std::vector<uint8_t> body;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CollectBytes);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    // Keeps curl from using signals for its timeouts, which matters in a process with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Keeps other schemes that curl may support, such as file, out of reach of a theme address.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    // Limits the whole transfer to a minute, as the calling thread is blocked until it ends.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, 60L);
    const CURLcode result = curl_easy_perform(easy);
    // Stays 0 when no response arrived, which the range test below refuses too.
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(easy);
    // curl reports success for an error page such as a 404, so the status is tested as well;
    // otherwise that page would be taken for theme data.
    if (result != CURLE_OK || status < 200 || status >= 300)
        return std::nullopt;
    return body;
}

QVError UnpackError(const char* message)
{
    return QVError{kQVErrorDomain, 1, message};
}

// minizip's own reading of a package that was opened here: its open would
// fopen the path, and a FIFO or a device put there since the look at it would
// be waited on or read. The opaque is the stream, handed over at the open
// (unzOpen2_64 opens once) and closed by minizip's close.
voidpf ZCALLBACK HandOverOpenedPackage(voidpf opaque, const void*, int)
{
    FILE** opened = static_cast<FILE**>(opaque);
    // Clearing the caller's pointer tells OpenPackage that the stream now belongs to minizip and
    // must not be closed twice.
    FILE* stream = *opened;
    *opened = nullptr;
    return stream;
}

// The package at path, opened only when it is a regular file; null when it
// is not one, or not a zip (opened says which).
unzFile OpenPackage(const std::string& path, bool& opened)
{
    std::string problem;
    const int fd = OpenRegularFile(path, O_RDONLY, problem);
    FILE* stream = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    opened = stream != nullptr;
    if (stream == nullptr)
    {
        // When fdopen fails, the descriptor still belongs to this function.
        if (fd >= 0)
            close(fd);
        return nullptr;
    }
    zlib_filefunc64_def functions;
    // Fills in the stdio callbacks first and then replaces just the open; reading, seeking and
    // closing keep working on the FILE handed over.
    fill_fopen64_filefunc(&functions);
    functions.zopen64_file = &HandOverOpenedPackage;
    functions.opaque = &stream;
    unzFile package = unzOpen2_64(path.c_str(), &functions);
    if (stream != nullptr) // never handed over
        fclose(stream);
    return package;
}

// Extracts every entry below the folder; false on the first refused or failed entry.
bool ExtractPackage(unzFile package, const fs::path& target)
{
    // Counts over all entries, so the size limit applies to the package as a whole and not to each
    // file.
    uint64_t unpacked = 0;
    int entries = 0;
    std::vector<char> buffer(64 * 1024);
    for (int step = unzGoToFirstFile(package); step == UNZ_OK; step = unzGoToNextFile(package))
    {
        if (++entries > kThemeMaxEntries)
            return false;
        unz_file_info64 info{};
        char rawName[1024];
        // A name that does not fit the buffer with its terminator is refused, as a cut-off name
        // would be checked and written as a different path.
        if (unzGetCurrentFileInfo64(package, &info, rawName, sizeof(rawName), nullptr, 0, nullptr, 0) != UNZ_OK ||
            info.size_filename >= sizeof(rawName))
            return false;
        std::string name(rawName, info.size_filename);
        // Has to happen before the path check, so that a name like "..\x" is judged as "../x".
        std::replace(name.begin(), name.end(), '\\', '/');
        const bool folder = !name.empty() && name.back() == '/';
        // "skins/icons/" is remembered as a folder and then checked as "skins/icons".
        while (!name.empty() && name.back() == '/')
            name.pop_back();
        // For entries made on Unix, marked by host number 3 in the high byte of the version, the
        // upper 16 bits of the attributes hold the file mode. Links are refused because a later
        // entry could be written through one to a place outside the target.
        const unsigned int mode = unsigned(info.external_fa >> 16);
        const bool madeOnUnix = (info.version >> 8) == 3;
        if (!IsConfinedRelativePath(name) || (madeOnUnix && S_ISLNK(mode)))
            return false;
        const fs::path path = target / name;
        std::error_code failed;
        if (folder)
        {
            fs::create_directories(path, failed);
            if (failed)
                return false;
            continue;
        }
        // A package need not list a folder before the files in it, so parents are made here as
        // well.
        fs::create_directories(path.parent_path(), failed);
        if (failed || unzOpenCurrentFile(package) != UNZ_OK)
            return false;
        // O_NOFOLLOW makes the open fail if the last part of the path is a link. A second entry
        // with the same name overwrites the first.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
        bool ok = fd >= 0;
        while (ok)
        {
            const int got = unzReadCurrentFile(package, buffer.data(), unsigned(buffer.size()));
            if (got == 0)
                break;
            // A negative result means a read error; it is counted as 0 because the cast to
            // unsigned would turn it into a huge total.
            unpacked += uint64_t(std::max(got, 0));
            // The limit is tested against bytes actually unpacked, whatever size the entry's
            // header claims. A short write, as on a full disk, counts as a failure.
            ok = got > 0 && unpacked <= kThemeMaxUnpackedBytes &&
                 write(fd, buffer.data(), size_t(got)) == ssize_t(got);
        }
        // A write the file system defers may fail only at the close.
        if (fd >= 0 && close(fd) != 0)
            ok = false;
        if (unzCloseCurrentFile(package) != UNZ_OK) // a damaged entry fails its CRC here
            ok = false;
        if (!ok)
            return false;
    }
    return true;
}
// Deletes retired theme folders on a thread of its own: a folder is renamed
// aside at once (one call), and the time its files take to delete is not
// spent at the session's start.
class FolderRemover
{
public:
    // Destroying a std::thread that is still joinable ends the program, so the destructor waits
    // for the last deletion.
    ~FolderRemover() { Wait(); }
    void Add(const fs::path& folder)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Queue.push_back(folder);
        // The running worker takes its next folder under the same lock, so one pushed here is sure
        // to be seen before it stops.
        if (m_Running)
            return;
        // Joining with the lock held cannot block for long: the worker clears m_Running as its
        // last act under this lock and does not take it again.
        if (m_Thread.joinable())
            m_Thread.join(); // its loop has ended
        m_Running = true;
        m_Thread = std::thread([this] { Run(); });
    }
    void Wait()
    {
        // The thread is taken out under the lock but joined without it, since the worker needs the
        // lock to empty the queue.
        std::thread finishing;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            finishing.swap(m_Thread);
        }
        if (finishing.joinable())
            finishing.join();
    }

private:
    void Run()
    {
        for (;;)
        {
            fs::path folder;
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                if (m_Queue.empty())
                {
                    // Cleared under the same lock that found the queue empty; otherwise Add could
                    // push a folder and rely on a worker that is about to return.
                    m_Running = false;
                    return;
                }
                folder = m_Queue.back();
                m_Queue.pop_back();
            }
            // Deleting happens outside the lock so that Add does not wait for it. A folder that
            // cannot be deleted keeps its retired name, and a later SweepRetired queues it again.
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    }

    std::mutex m_Mutex;
    std::vector<fs::path> m_Queue;
    bool m_Running = false;
    std::thread m_Thread;
};

FolderRemover g_Remover;
const char* const kRetiredSuffix = ".retired-";

// A name beside the folder that no other retirement takes.
fs::path RetiredName(const fs::path& folder)
{
    static std::atomic<unsigned> counter{0};
    // The process number keeps processes apart and the counter keeps calls within one apart, as in
    // "ambrel_themes.retired-4321-1".
    return folder.string() + kRetiredSuffix + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

// Queues folders retired by an earlier process that ended before deleting them.
void SweepRetired(const fs::path& folder)
{
    std::error_code failed;
    const std::string prefix = folder.filename().string() + kRetiredSuffix;
    // May queue a folder that is already waiting; deleting one that is gone does no harm. If the
    // parent cannot be opened, the loop has nothing to visit.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.parent_path(), failed))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            g_Remover.Add(entry.path());
}

// Moves the folder aside under a new name and queues it for deletion; with it
// go folders retired by an earlier process that ended before deleting them.
// False when the folder exists and cannot be moved.
bool RetireFolder(const fs::path& folder)
{
    std::error_code failed;
    SweepRetired(folder);
    // symlink_status looks at the name itself, so a link that points nowhere still counts as
    // present and is moved aside.
    if (!fs::exists(fs::symlink_status(folder, failed)))
        return true;
    const fs::path retired = RetiredName(folder);
    fs::rename(folder, retired, failed);
    if (failed)
        return false;
    g_Remover.Add(retired);
    return true;
}

const char* const kUnpackingSuffix = ".unpacking-";

// A folder of its own beside the target for one unpack, named by the process
// so that what a process that was killed left can be told from what one still
// running unpacks; empty when it cannot be made.
fs::path MakeStagingFolder(const fs::path& target)
{
    std::error_code failed;
    fs::create_directories(target.parent_path(), failed);
    // mkdtemp creates the folder and replaces the six X characters in place, so pattern holds the
    // real name afterwards.
    std::string pattern = target.string() + kUnpackingSuffix + std::to_string(getpid()) + "-XXXXXX";
    if (failed || mkdtemp(pattern.data()) == nullptr)
        return fs::path();
    return pattern;
}

// Queues the staging folders of processes that no longer run.
void SweepAbandonedStaging(const fs::path& target)
{
    std::error_code failed;
    const std::string prefix = target.filename().string() + kUnpackingSuffix;
    for (const fs::directory_entry& entry : fs::directory_iterator(target.parent_path(), failed))
    {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0)
            continue;
        // The number ends at the next hyphen: "ambrel_themes.unpacking-4321-aB3xYz" gives 4321.
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        // Signal 0 delivers nothing and just tests whether the process exists. Only ESRCH proves
        // that it does not; a process of another user gives EPERM, and its folder is left alone.
        // This process's own folders are skipped because another thread may be filling one.
        if (pid > 0 && pid != long(getpid()) && kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            g_Remover.Add(entry.path());
    }
}

// Puts the staging folder in the target's place in one step: a reader sees
// the old folder or the new one, never none. The old one changes places with
// it and is retired; where the file system cannot exchange, it is moved aside
// first.
bool MoveIntoPlace(const fs::path& staging, const fs::path& target)
{
    SweepRetired(target);
    // Succeeds at once when there is no themes folder yet, as on a first unpack.
    if (renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST || errno == ENOTEMPTY)
    {
        if (renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0)
            return false;
        // The staging name now holds the old folder: retired under the name a later sweep knows.
        const fs::path retired = RetiredName(target);
        std::error_code failed;
        fs::rename(staging, retired, failed);
        // If the rename fails, the old folder still has the staging name and is queued under that.
        g_Remover.Add(failed ? staging : retired);
        return true;
    }
    // Still the error of the first rename. EINVAL and ENOSYS mean that the file system or the
    // kernel does not support these flags; other errors would stop a plain rename as well.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    std::error_code failed;
    // A folder that cannot be moved aside is deleted on the spot, because rename does not replace
    // a folder that still holds files.
    if (!RetireFolder(target))
        fs::remove_all(target, failed);
    fs::rename(staging, target, failed);
    return !failed;
}
} // namespace

QVTheming& QVTheming::sharedInstance()
{
    std::lock_guard<std::mutex> lock(g_ThemingMutex);
    if (g_Theming == nullptr)
        g_Theming = new QVTheming();
    return *g_Theming;
}

// Delayed image resizes hold a plain pointer to the instance, so they are cancelled before it is
// deleted. The wait at the end lets background deletions finish; the lock is held throughout, so a
// caller of sharedInstance waits as well.
void QVTheming::releaseSharedInstance()
{
    std::lock_guard<std::mutex> lock(g_ThemingMutex);
    if (g_Theming != nullptr)
        CancelPerforms(g_Theming);
    delete g_Theming;
    g_Theming = nullptr;
    g_Remover.Wait();
}

QVTheming::QVTheming() = default;

std::string QVTheming::themeRootPath() const
{
    return Documents() + "/" + kThemesFolder;
}

// Returns the theme in force after the call: when a package cannot be unpacked, that is the
// previous theme, or nothing if there was none. Callers can tell failure by comparing the result
// with the name they passed.
std::optional<std::string> QVTheming::setCurrentTheme(const std::string& name)
{
    if (BeginsWith(name, "http://"))
        m_CurrentThemeIsHttp = true;
    else if (!isThemeAvailableLocally(name))
    {
        QVError error;
        std::string packagePath;
        if (!unzipThemeToLocalStore(name, error, &packagePath))
        {
            ErrorString("Ambrel Error:  Unable to get data for theme '" + name + "' - " + error.localizedDescription +
                        " " + packagePath);
            return m_CurrentTheme;
        }
    }
    m_CurrentTheme = name;
    return m_CurrentTheme;
}

// Gives code 2 when no theme was chosen and code 1 when its master skin is missing, unreadable or
// empty. The first call for a remote theme may block on the download.
bool QVTheming::validateTheme(QVError& error)
{
    if (!m_CurrentTheme)
    {
        error = QVError{kQVThemeErrorDomain, 2, "The theme is not setup"};
        return false;
    }
    std::shared_ptr<ServerDataTree> master = getMasterDictionary();
    if (master == nullptr || master->empty())
    {
        error = QVError{kQVThemeErrorDomain, 1, "The theme master dictionary data is missing"};
        return false;
    }
    return true;
}

// A failed load leaves the member null, so the next call tries again.
std::shared_ptr<ServerDataTree> QVTheming::getMasterDictionary()
{
    if (m_MasterDictionary == nullptr)
        m_MasterDictionary = getSkinDescription("master");
    return m_MasterDictionary;
}

// The relative part is checked before the root is looked up, so nothing outside the theme folder
// can be named through this method.
std::optional<std::string> QVTheming::confinedPath(const std::string& relative)
{
    if (!IsConfinedRelativePath(relative))
        return std::nullopt;
    std::optional<std::string> root = currentThemePath();
    if (!root)
        return std::nullopt;
    return *root + "/" + relative;
}

// Sets where, if given, to the URL or path that was tried even when the read fails, so
// getSkinDescription can name it in its error.
std::optional<std::string> QVTheming::readThemeText(const std::string& relative, std::string* where)
{
    std::optional<std::vector<uint8_t>> bytes;
    if (m_CurrentThemeIsHttp)
    {
        const std::string url = *m_CurrentTheme + "/" + relative;
        if (where)
            *where = url;
        if (IsConfinedRelativePath(relative))
            bytes = FetchSynchronously(url);
    }
    else
    {
        std::optional<std::string> path = confinedPath(relative);
        if (where)
            *where = path.value_or(relative);
        if (path)
            bytes = readThemeBytes(relative);
    }
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// Takes the same two routes as readThemeText but returns raw bytes, which is what the image
// decoder needs. For a remote theme each call is a new download.
std::optional<std::vector<uint8_t>> QVTheming::readThemeBytes(const std::string& relative)
{
    if (m_CurrentThemeIsHttp)
    {
        if (!IsConfinedRelativePath(relative))
            return std::nullopt;
        return FetchSynchronously(*m_CurrentTheme + "/" + relative);
    }
    std::optional<std::string> path = confinedPath(relative);
    if (!path)
        return std::nullopt;
    return ReadRegularFile(*path);
}

// Loads the file name + ".ctd" once and shares the parsed tree from then on, so a change made to a
// returned tree is seen by later callers. Failures are not cached. With reportErrors false a
// missing file passes silently, but a file that is there and is not a JSON object is still
// reported.
std::shared_ptr<ServerDataTree> QVTheming::getSkinDescription(const std::string& name, bool reportErrors)
{
    if (!m_CurrentTheme)
        return nullptr;
    auto cached = m_SkinDescriptionCache.find(name);
    if (cached != m_SkinDescriptionCache.end())
        return cached->second;
    std::string where;
    std::optional<std::string> text = readThemeText(name + ".ctd", &where);
    if (!text)
    {
        if (reportErrors)
            ErrorString("Ambrel Error:  [QVTheming] no theme data for path " + where);
        return nullptr;
    }
    std::shared_ptr<ServerDataTree> skin = ParseServerDataJSON(*text);
    if (skin == nullptr || !skin->is_object())
    {
        ErrorString("Ambrel Error:  [QVTheming] Unable to decode JSON data from " + name + "\n" +
                    (skin == nullptr ? "not JSON" : "not a JSON object"));
        return nullptr;
    }
    m_SkinDescriptionCache[name] = skin;
    return skin;
}

// The pointer refers into skin and is valid only while that tree lives unchanged. With duplicate
// ids the first item wins, and an id stored as a number does not match.
const ServerDataTree* QVTheming::itemForId(const std::string& id, const ServerDataTree& skin)
{
    if (!skin.is_object() || !skin.contains("items") || !skin["items"].is_array())
        return nullptr;
    for (const ServerDataTree& item : skin["items"])
        if (item.is_object() && item.contains("id") && item["id"] == id)
            return &item;
    return nullptr;
}

bool QVTheming::itemIsStretchy(const ServerDataTree& skin)
{
    if (!skin.is_object() || !skin.contains("items") || !skin["items"].is_array())
        return false;
    for (const ServerDataTree& item : skin["items"])
        if (item.is_object() && item.contains("type") && item["type"] == "stretchytext")
            return true;
    return false;
}

// Accepts numbers and numeric strings: 12.5 and "12.5" give the same, "12px" gives 12 and "wide"
// gives 0. A missing key, or a value of another kind, keeps ThemeRect's default.
ThemeRect QVTheming::dimensionsFromItem(const ServerDataTree& item)
{
    ThemeRect rect;
    auto read = [&](const char* key, float& into)
    {
        if (!item.is_object() || !item.contains(key))
            return;
        const ServerDataTree& value = item[key];
        if (value.is_number())
            into = value.get<float>();
        else if (value.is_string())
            into = std::strtof(value.get<std::string>().c_str(), nullptr);
    };
    read("x", rect.x);
    read("y", rect.y);
    read("w", rect.w);
    read("h", rect.h);
    return rect;
}

// Reads two hex digits per channel from the first character on. "ff8000" gives r = 255/256 =
// 0.996, g = 128/256 = 0.5, b = 0 and, as there is no fourth pair, a = 1.
ThemeColor QVTheming::uiColorFromString(const std::string& text)
{
    // A pair that cannot be read, or is missing in a short string, counts as 0.
    auto pair = [&](size_t at) -> float
    {
        if (text.size() < at + 2)
            return 0.0f;
        unsigned int value = 0;
        const std::string digits = text.substr(at, 2);
        if (std::sscanf(digits.c_str(), "%x", &value) != 1)
            return 0.0f;
        return float(value / 256.0);
    };
    ThemeColor color;
    color.r = pair(0);
    color.g = pair(2);
    color.b = pair(4);
    // Alpha is read only at exactly eight characters, so a stray seventh digit leaves the colour
    // opaque.
    color.a = text.size() == 8 ? pair(6) : 1.0f;
    return color;
}

// Returns nothing, rather than black, when the master skin has no such string, so
// colorForItemValue can go on to read the value as hex.
std::optional<ThemeColor> QVTheming::getMasterConfigShortcutColorFromId(const std::string& name)
{
    std::shared_ptr<ServerDataTree> master = getMasterDictionary();
    if (master == nullptr || !master->contains(name) || !(*master)[name].is_string())
        return std::nullopt;
    return uiColorFromString((*master)[name].get<std::string>());
}

// Names come first, so a master entry wins even if its name could be read as hex. The result is
// always set: an unknown name such as "red" has no readable pair and becomes opaque black.
std::optional<ThemeColor> QVTheming::colorForItemValue(const std::string& value)
{
    if (std::optional<ThemeColor> named = getMasterConfigShortcutColorFromId(value))
        return named;
    return uiColorFromString(value);
}

// A missing master skin or entry gives opaque black, so the table colour getters need no error
// path.
ThemeColor QVTheming::masterColor(const char* key)
{
    std::shared_ptr<ServerDataTree> master = getMasterDictionary();
    if (master == nullptr || !master->contains(key) || !(*master)[key].is_string())
        return uiColorFromString(std::string());
    return uiColorFromString((*master)[key].get<std::string>());
}

ThemeColor QVTheming::getMasterConfigTableBackgroundColour() { return masterColor("tablebackgroundcolor"); }
ThemeColor QVTheming::getMasterConfigTableHeaderColour() { return masterColor("tablegroupheadercolor"); }
ThemeColor QVTheming::getMasterConfigTableItemSeparatorColor() { return masterColor("tableitemseparatorcolor"); }

// The entry may be a number or a string; just 1 or "1" turns the separator on, and other values
// such as 2 give 0.
int QVTheming::getMasterConfigTableSeparatorStyle()
{
    std::shared_ptr<ServerDataTree> master = getMasterDictionary();
    if (master == nullptr || !master->contains("tableitemshaveseparator"))
        return 0;
    const ServerDataTree& value = (*master)["tableitemshaveseparator"];
    const int number = value.is_number() ? ServerDataTreeInt32(value)
                       : value.is_string() ? std::atoi(value.get<std::string>().c_str())
                                           : 0;
    return number == 1 ? 1 : 0;
}

int QVTheming::getMasterConfigTableHeaderHeight()
{
    std::shared_ptr<ServerDataTree> master = getMasterDictionary();
    if (master == nullptr || !master->contains("tablegroupheaderheight"))
        return 0;
    const ServerDataTree& value = (*master)["tablegroupheaderheight"];
    // Text is read up to the first character that is not a digit, so 24, "24" and "24px" all give
    // 24.
    return value.is_number() ? ServerDataTreeInt32(value)
           : value.is_string() ? std::atoi(value.get<std::string>().c_str())
                               : 0;
}

// Gives 2 for exactly "white" and 1 for anything else, including a missing skin or entry.
int QVTheming::getMasterConfigScrollIndicatorStyle()
{
    std::shared_ptr<ServerDataTree> master = getMasterDictionary();
    return master != nullptr && master->contains("tablescrollindicatorcolor") &&
                   (*master)["tablescrollindicatorcolor"] == "white"
               ? 2
               : 1;
}

std::string QVTheming::at2xStringFromPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + "@2x";
    return path.substr(0, dot) + "@2x" + path.substr(dot);
}

bool QVTheming::deviceIsDoubleResolution()
{
    // 0 means not asked yet, 1 no and 2 yes. The first answer is kept, so the screenScale hook has
    // to be in place before the first image is loaded. A missing hook, or a scale other than
    // exactly 2.0, counts as no.
    if (m_DeviceIsDoubleResolution == 0)
    {
        const auto& scale = GetServerDataSessionHooks().screenScale;
        m_DeviceIsDoubleResolution = scale && scale() == 2.0 ? 2 : 1;
    }
    return m_DeviceIsDoubleResolution == 2;
}

std::shared_ptr<ServerImage> QVTheming::doGetImageFromPath(const std::string& path)
{
    if (path.empty())
        return nullptr;
    std::optional<std::vector<uint8_t>> bytes = readThemeBytes(path);
    if (!bytes)
        return nullptr;
    return DecodeServerImage(bytes->data(), bytes->size());
}

// Tries the variant that suits the screen first and then the other one. When a single-resolution
// screen finds just the "@2x" file, that image is returned at its full size, and for a local PNG a
// half-size copy is scheduled for later calls.
std::shared_ptr<ServerImage> QVTheming::getImageFromPath(const std::string& themePath)
{
    if (themePath.empty())
        return nullptr;
    std::string plain = themePath;
    const size_t scheme = plain.find("theme://");
    if (scheme != std::string::npos)
        plain.erase(scheme, 8);
    const std::string doubled = at2xStringFromPath(plain);
    if (deviceIsDoubleResolution())
    {
        if (std::shared_ptr<ServerImage> image = doGetImageFromPath(doubled))
            return image;
        return doGetImageFromPath(plain);
    }
    if (std::shared_ptr<ServerImage> image = doGetImageFromPath(plain))
        return image;
    std::shared_ptr<ServerImage> image = doGetImageFromPath(doubled);
    if (image == nullptr)
        return nullptr;
    std::string lower = themePath;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // The paths are captured by copy because the locals are gone when the task runs. It is
    // registered under this, which lets releaseSharedInstance cancel it.
    if (!m_CurrentThemeIsHttp && lower.find("png") != std::string::npos)
        PerformAfterDelay(this, 0.0, [this, plain, doubled] { resizeThemeImage(plain, doubled); });
    return image;
}

// Writes a half-size copy under the plain name and removes the "@2x" file, so the next lookup on
// this screen finds a fitting image at once.
void QVTheming::resizeThemeImage(const std::string& plainPath, const std::string& path2x)
{
    // Checked again because the current theme may have changed since the task was scheduled.
    if (m_CurrentThemeIsHttp)
        return;
    std::optional<std::string> target = confinedPath(plainPath);
    std::optional<std::string> source = confinedPath(path2x);
    if (!target || !source)
        return;
    std::shared_ptr<ServerImage> image = doGetImageFromPath(path2x);
    if (image == nullptr)
        return;
    std::shared_ptr<ServerImage> half = resize2xImage(*image);
    std::vector<uint8_t> png;
    if (half == nullptr || !EncodeServerImageAsPNG(*half, png))
        return;
    // Synced before the double-resolution file it replaces goes; readable as
    // the package's other files.
    AtomicWriteOptions options;
    options.mode = 0644;
    // The source goes only after the copy is written, so a failed write leaves the theme with the
    // image it had.
    if (WriteFileAtomically(*target, png.data(), png.size(), options))
        unlink(source->c_str());
}

std::shared_ptr<ServerImage> QVTheming::resizeImage(const ServerImage& image, int width, int height)
{
    return ResizeServerImage(image, width, height);
}

std::shared_ptr<ServerImage> QVTheming::resize2xImage(const ServerImage& image)
{
    // Odd sizes round down and no side drops below one pixel: 5 by 1 becomes 2 by 1.
    return ResizeServerImage(image, std::max(1, image.width / 2), std::max(1, image.height / 2));
}

// Builds a comma-separated list of the optional features the local theme supports, such as
// "giftingtab,findfriendsimages". An empty list is cached as well, so a theme without them is
// examined once; a remote theme gives nothing.
std::optional<std::string> QVTheming::themeCapsString()
{
    if (m_ThemeCapsCache)
        return m_ThemeCapsCache;
    if (m_CurrentThemeIsHttp || !currentThemePath())
        return std::nullopt;
    std::string caps;
    // The one lookup here that reports a missing skin; the others stay silent.
    if (getSkinDescription("form_switchpicturetwoline", true) != nullptr)
        caps += "form_switchpicturetwoline,";
    std::shared_ptr<ServerDataTree> landscape = getSkinDescription("globalnav_landscape", false);
    std::shared_ptr<ServerDataTree> portrait = getSkinDescription("globalnav_portrait", false);
    // A tab counts when either orientation of the navigation bar has it.
    auto either = [&](const char* id)
    {
        return (landscape && itemForId(id, *landscape)) || (portrait && itemForId(id, *portrait));
    };
    if (either("giftingtab"))
        caps += "giftingtab,";
    if (either("challengestab"))
        caps += "challengestab,";
    std::shared_ptr<ServerDataTree> friends = getSkinDescription("find_friends_images", false);
    if (friends && itemForId("contacts_find_friend", *friends))
        caps += "findfriendsimages,";
    // Drops the comma left after the last entry.
    if (!caps.empty())
        caps.pop_back();
    m_ThemeCapsCache = caps;
    return m_ThemeCapsCache;
}

// A theme's files sit one level down, in a single folder inside the one named after the theme. The
// path found is kept; a failed search is not, so it can succeed later once the package has been
// unpacked.
std::optional<std::string> QVTheming::currentThemePath()
{
    if (m_CurrentThemePath)
        return m_CurrentThemePath;
    if (!m_CurrentTheme || !IsSafeThemeName(*m_CurrentTheme))
        return std::nullopt;
    const fs::path folder = fs::path(themeRootPath()) / *m_CurrentTheme;
    std::error_code failed;
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, failed))
        names.push_back(entry.path().filename().string());
    // Allows the theme's folder and, at most, the macOS one beside it; with more entries it would
    // be unclear which to use.
    if (failed || names.empty() || names.size() > 2)
        return std::nullopt;
    // Directory order is not defined, so sorting makes the choice repeatable. The skip works on
    // either side: "__MACOSX" sorts before "blue" but after "Blue", and both names are still
    // found. If it is the only entry, there is no path.
    std::sort(names.begin(), names.end());
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        if (*name != kMacFolder)
        {
            m_CurrentThemePath = (folder / *name).string();
            break;
        }
    return m_CurrentThemePath;
}

bool QVTheming::isThemeAvailableLocally(const std::string&)
{
    std::optional<std::string> root = currentThemePath();
    std::error_code failed;
    // The entry found may be a plain file, which does not count as a theme folder.
    return root && fs::is_directory(*root, failed);
}

bool QVTheming::unzipThemeToLocalStore(const std::string& name, QVError& error, std::string* filePath)
{
    const std::string package = GetDeviceProfile().GetBundlePath() + "/" + name + ".ambreltheme";
    if (filePath)
        *filePath = package;
    bool opened = false;
    // A refused name is never opened and is reported as a theme file that cannot be found.
    unzFile zip = IsSafeThemeName(name) ? OpenPackage(package, opened) : nullptr;
    if (zip == nullptr)
    {
        error = UnpackError(opened ? "Unable to open theme file" : "Unable to find theme file");
        return false;
    }
    std::error_code failed;
    // Unpacked beside the themes folder, in a folder of this unpack's own (an
    // unpack in another process, or one killed, has its own), which replaces
    // the themes folder only once complete.
    const fs::path themes = themeRootPath();
    SweepAbandonedStaging(themes);
    const fs::path staging = MakeStagingFolder(themes);
    // The extra level named after the theme gives themes/name once staging takes the place of the
    // themes folder. That folder is replaced as a whole, so themes unpacked earlier go with the
    // old one.
    if (!staging.empty())
        fs::create_directories(staging / name, failed);
    const bool extracted = !staging.empty() && !failed && ExtractPackage(zip, staging / name);
    unzClose(zip);
    // The old themes are out of the way in the same step; their files go in the background.
    if (!extracted || !MoveIntoPlace(staging, themes))
    {
        // Removes what was unpacked so far, so that a failed attempt leaves no staging folder
        // behind.
        if (!staging.empty())
            deleteFilesInFolder(staging.string());
        error = UnpackError("Unable to unzip theme file");
        return false;
    }
    return true;
}

// Deletes at once on the calling thread, unlike g_Remover, and ignores errors.
void QVTheming::deleteFilesInFolder(const std::string& path)
{
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// Wraps a single element as a page of its own, with the type in "uitype" and the element in
// "uidata", so dialogs built here can be handled like pages that were fetched. The URL is empty
// because there is nothing to load.
std::shared_ptr<QVUIDescription> QVTheming::uiDescriptionForElement(const ServerDataTree& element,
                                                                    const std::string& type)
{
    auto description = std::make_shared<QVUIDescription>(std::string(), 10000, 0);
    description->_mainDataDictionary =
        std::make_shared<ServerDataTree>(ServerDataTree{{"uitype", type}, {"uidata", element}});
    return description;
}

std::shared_ptr<QVUIDescription> QVTheming::uiDescriptionForTwoButtonDialog(const std::string& title,
                                                                            const std::string& body,
                                                                            const std::string& button1,
                                                                            const std::string& button2)
{
    return uiDescriptionForElement({{"type", "dialog_twobutton"},
                                    {"title", title},
                                    {"body", body},
                                    {"buttontext1", button1},
                                    {"buttontext2", button2}},
                                   "dialog_twobutton");
}

std::shared_ptr<QVUIDescription> QVTheming::uiDescriptionForOneButtonDialog(const std::string& title,
                                                                            const std::string& body,
                                                                            const std::string& button1)
{
    return uiDescriptionForElement(
        {{"type", "dialog_onebutton"}, {"title", title}, {"body", body}, {"buttontext1", button1}},
        "dialog_onebutton");
}

std::shared_ptr<QVUIDescription> QVTheming::uiDescriptionForSplashDialog()
{
    return uiDescriptionForElement({{"type", "dialog_splash"}}, "dialog_splash");
}

std::shared_ptr<QVUIDescription> QVTheming::uiDescriptionForPopup(const std::string& title, const std::string& body)
{
    return uiDescriptionForElement({{"type", "popup"}, {"title", title}, {"body", body}}, "popup");
}

std::shared_ptr<QVUIDescription> QVTheming::uiDescriptionForFullScreenSplashAsLandscape(bool landscape)
{
    const auto& pad = GetServerDataSessionHooks().isRunningOniPad;
    // On an iPad the type gets a prefix, as in "ipad_splash_landscape"; without the hook the plain
    // name is used.
    std::string type = landscape ? "splash_landscape" : "splash_portrait";
    if (pad && pad())
        type = "ipad_" + type;
    return uiDescriptionForElement({{"type", type}}, type);
}

std::shared_ptr<QVUIDescription> QVTheming::uiDescriptionForNoConnection()
{
    return uiDescriptionForOneButtonDialog(
        "Internet Unavailable", "\nYou are not currently connected to the Internet.\n\nPlease try again later.", "OK");
}

// Can be called repeatedly: if the first item is already a back bar, nothing is added. A page
// without groups is left as it is, because there is no group to insert into.
void QVTheming::addBackButttonBarToUiDescription(QVUIDescription* description)
{
    if (description == nullptr || description->numberOfGroups() == 0)
        return;
    // An empty first group has no item to look at and goes straight to the insert.
    if (description->itemsInGroup(0) > 0)
    {
        const ServerDataTree* first = description->elementForItem(0, 0);
        if (first->is_object() && first->contains("type") && (*first)["type"] == "back_bar")
            return;
    }
    description->insertElement({{"type", "back_bar"}, {"backtext", "Back"}}, 0, 0);
}

// A lock list that is not empty decides alone. Without one, just the current orientation is
// accepted, which means no rotation, and if that hook is missing too the answer is false.
bool QVTheming::shouldAutorotateToInterfaceOrientationStockAnswer(int orientation)
{
    const ServerDataSessionHooks& hooks = GetServerDataSessionHooks();
    const std::vector<int> locks = hooks.orientationLockList ? hooks.orientationLockList() : std::vector<int>();
    if (!locks.empty())
        return std::find(locks.begin(), locks.end(), orientation) != locks.end();
    return hooks.currentInterfaceOrientation && orientation == hooks.currentInterfaceOrientation();
}
