/*
 * Backs a test HTTP service: decodes request parameters, checks MD5 signatures on them, keeps
 * scripted answers and received requests, reads JSON fixtures, and writes a request log, a port
 * file and a CA file. Script, responder, limits, signing texts, fixture folder and kept requests
 * share one mutex; the log descriptor and the CA path have one each, so their file writes do not
 * hold up the rest. A signature check copies the signing texts out under the lock, finds
 * parameters through the URL decoder, and hashes unlocked. Until signing is set, it reports
 * "unchecked".
 */
#include "Tools/AmbrelServiceDouble/ServiceDouble.h"

#include "Platform/AtomicFile.h"
#include "Platform/WholeFile.h"

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <openssl/rand.h>
#include <sstream>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace
{
// Counted in bytes, so the cut can split a UTF-8 character; the log's writer replaces the broken
// piece instead of throwing.
const size_t kLoggedBodyBytes = 4096;

// Endpoint (the path's last part) -> the parameter whose value is signed ("" for none).
const std::pair<const char*, const char*> kSignedEndpoints[] = {
    {"challenge_result", "result"},
    {"leaderboard_score_obtained", "value"},
    {"achievement_obtained", "value"},
    {"post_app_install", "value"},
    {"leaderboard_data", "gameConfigID"},
    {"user_info", ""},
    {"achievement_data", ""},
};

// Value 0 to 15 for either letter case ('c' gives 12), or -1, which the decoder uses to tell a
// real escape from a stray percent sign.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Takes the first pair whose decoded name matches; a later duplicate is ignored. A name without
// "=" counts as found with an empty value, and value is left alone when nothing matches. With
// "a=1&b", the pairs are bytes 0 to 3 and 4 to 5, then at becomes 6 and the loop ends.
bool FindParameter(const std::string& pairs, const std::string& name, std::string& value, DoubleUrlPart part)
{
    size_t at = 0;
    while (at <= pairs.size())
    {
        size_t end = pairs.find('&', at);
        if (end == std::string::npos)
            end = pairs.size();
        // Split before decoding, so an escaped "&" or "=" stays part of its name or value.
        const std::string_view pair = std::string_view(pairs).substr(at, end - at);
        const size_t equals = pair.find('=');
        if (DoubleUrlDecode(pair.substr(0, equals), part) == name)
        {
            value = equals == std::string::npos ? std::string() : DoubleUrlDecode(pair.substr(equals + 1), part);
            return true;
        }
        at = end + 1;
    }
    return false;
}

// Written beside the target and renamed over it, so a reader never sees half a file.
bool WriteWhole(const std::string& path, const std::string& text, std::string* problem)
{
    AtomicWriteOptions options;
    options.mode = 0644;
    options.sync = false; // read at once by the process that started the double
    return WriteFileAtomically(path, text.data(), text.size(), options, problem);
}
} // namespace

// "%41+" becomes "A+" in a path or query but "A " in a form body, where a plus stands for a space.
// A malformed escape is kept as it came, and decoded bytes need not be valid UTF-8.
std::string DoubleUrlDecode(std::string_view text, DoubleUrlPart part)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        // Both digits must lie inside the text: "%4" at the end fails the bound and is copied
        // literally.
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0)
        {
            out += char(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        }
        else if (part == DoubleUrlPart::FormBody && text[i] == '+')
            out += ' ';
        else
            out += text[i];
    }
    return out;
}

// The query wins over the body when both carry the name. The content type is searched, not
// compared, so a charset after it does no harm.
bool DoubleParameter(const DoubleRequest& request, const std::string& name, std::string& value)
{
    const size_t question = request.target.find('?');
    if (question != std::string::npos &&
        FindParameter(request.target.substr(question + 1), name, value, DoubleUrlPart::PathOrQuery))
        return true;
    return request.Header("Content-Type").find("application/x-www-form-urlencoded") != std::string::npos &&
           FindParameter(request.body, name, value, DoubleUrlPart::FormBody);
}

// The order of the joined texts is part of the signature: the values first, then the four signing
// texts. Lower-casing covers the values too, so "Ab" and "ab" sign alike. The 16-byte MD5 digest
// comes back as 32 lower-case hex digits.
std::string DoubleSignature(const DoubleSigning& signing, const std::string& values)
{
    // The whole text lower-cased by Unicode's rules, whatever the language.
    std::string text;
    icu::UnicodeString::fromUTF8(values + signing.appId + signing.secretKey + signing.constant1 + signing.constant2)
        .toLower(icu::Locale::getRoot())
        .toUTF8String(text);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i)
    {
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 15];
    }
    return hex;
}

void ServiceDouble::Script(const std::string& path, const DoubleAnswer& answer)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Script[path] = answer;
}

void ServiceDouble::Respond(std::function<bool(const DoubleRequest&, DoubleAnswer&)> responder)
{
    // An empty function is stored as null. Allocating before the lock keeps the locked part down
    // to a pointer move.
    auto made = responder ? std::make_shared<const Responder>(std::move(responder)) : nullptr;
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Responder = std::move(made);
}

void ServiceDouble::Release()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Set under the mutex before notifying, so a waiter that tests the flag under the same mutex
    // cannot miss the wake-up.
    m_Released = true;
    m_Changed.notify_all();
}

std::vector<DoubleRequest> ServiceDouble::Requests() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<DoubleRequest> requests;
    requests.reserve(m_Requests.size());
    for (const auto& [request, bytes] : m_Requests)
        requests.push_back(request);
    return requests;
}

// A counter of its own, not the size of the kept list, which shrinks when limits drop old
// requests.
size_t ServiceDouble::RequestCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_RequestCount;
}

void ServiceDouble::SetLimits(const DoubleLimits& limits)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Limits = limits;
    // The largest body must fit in the room for all of them, or it would wait for ever.
    m_Limits.bodiesInFlight = std::max(m_Limits.bodiesInFlight, m_Limits.bodyBytes);
    // Drops from the front until both limits hold. With room for 100 bytes and entries of 60, 50
    // and 30, the total of 140 falls to 80 after one removal. Each entry carries the byte count it
    // was charged, which must be subtracted before it is popped.
    while (!m_Requests.empty() && (m_Requests.size() > m_Limits.keptRequests || m_KeptBytes > m_Limits.keptBytes))
    {
        m_KeptBytes -= m_Requests.front().second;
        m_Requests.pop_front();
    }
}

void ServiceDouble::SetRequestLimit(int requests)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_RequestLimit = requests;
}

// The file is made on the first call and its path reused afterwards. The path stays empty when
// there is no CA or writing fails, and after a failure the next call tries again.
const std::string& ServiceDouble::CAFile() const
{
    std::lock_guard<std::mutex> lock(m_CAFileMutex);
    if (!m_CAFile.empty() || m_CAText.empty())
        return m_CAFile;
    const char* base = getenv("TMPDIR");
    std::string path = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/service-double-ca-XXXXXX";
    // mkstemp puts the chosen name over the X's in place, so path names the real file from here
    // on.
    const int fd = mkstemp(path.data());
    if (fd < 0)
        return m_CAFile;
    size_t at = 0;
    while (at < m_CAText.size())
    {
        const ssize_t wrote = write(fd, m_CAText.data() + at, m_CAText.size() - at);
        if (wrote <= 0)
            break;
        at += size_t(wrote);
    }
    close(fd);
    // The path is published only once every byte is written; a partial file is removed.
    if (at == m_CAText.size())
        m_CAFile = path;
    else
        remove(path.c_str());
    return m_CAFile;
}

void ServiceDouble::SetSigning(const DoubleSigning& signing)
{
    // Texts and flag change together, so a check cannot see signing turned on with the old texts.
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_SigningTexts = signing;
    m_Signing = true;
}

bool ServiceDouble::SetRequestLog(const std::string& path, std::string* problem)
{
    // Opening a FIFO to write waits for a reader otherwise.
    std::string reason;
    // Opened before the old log is closed: on failure the earlier log stays in use. Append mode
    // keeps what the file already holds.
    const int fd = OpenRegularFile(path, O_WRONLY | O_CREAT | O_APPEND, reason);
    if (fd < 0)
    {
        if (problem != nullptr)
            *problem = reason;
        return false;
    }
    std::lock_guard<std::mutex> lock(m_LogMutex);
    if (m_LogFile >= 0)
        close(m_LogFile);
    m_LogFile = fd;
    return true;
}

void ServiceDouble::ServeFixtures(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Fixtures = folder;
}

bool ServiceDouble::SignedParameterForPath(const std::string& path, std::string& parameter)
{
    // Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole path is the
    // endpoint. The query must already be cut off, or the last part would not match.
    const std::string endpoint = path.substr(path.rfind('/') + 1);
    for (const auto& [name, signedParameter] : kSignedEndpoints)
        if (endpoint == name)
        {
            parameter = signedParameter;
            return true;
        }
    return false;
}

// Gives "unchecked", "none" (nothing here needs signing), "missing" (no sig parameter), "bad" or
// "ok". A wrong identity secret is "bad" before the endpoint is looked at.
std::string ServiceDouble::CheckSignatures(const DoubleRequest& request) const
{
    DoubleSigning signing;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Signing)
            return "unchecked";
        signing = m_SigningTexts;
    }
    // The identity secret signs the device id it comes with.
    const std::string udid = request.Header("x-ambrel-udid");
    const std::string secret = request.Header("x-ambrel-secret");
    // Either header alone starts the check, so a device id without its secret is "bad".
    const bool identity = !udid.empty() || !secret.empty();
    if (identity && secret != DoubleSignature(signing, udid))
        return "bad";
    std::string parameter;
    if (!SignedParameterForPath(request.target.substr(0, request.target.find('?')), parameter))
        return identity ? "ok" : "none";
    std::string sig;
    if (!DoubleParameter(request, "sig", sig))
        return "missing";
    // Stays empty for endpoints such as user_info, whose signature then covers the signing texts
    // alone.
    std::string values;
    if (!parameter.empty() && !DoubleParameter(request, parameter, values))
        return "bad";
    return sig == DoubleSignature(signing, values) ? "ok" : "bad";
}

// Leaves answer untouched when no fixture fits, so the caller's own answer stands; the status is
// not changed even when one does.
void ServiceDouble::FixtureAnswer(const std::string& path, DoubleAnswer& answer) const
{
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        folder = m_Fixtures;
    }
    if (folder.empty() || path.size() < 2 || path[0] != '/')
        return;
    // Only names below the folder: no "..", no empty or hidden parts.
    std::stringstream parts(path.substr(1));
    // "/a//b" splits into "a", "" and "b", and the empty part ends the search.
    for (std::string part; std::getline(parts, part, '/');)
        if (part.empty() || part[0] == '.')
            return;
    std::string body, problem;
    if (!ReadEntireFile(folder + path, body, problem))
        return;
    answer.body = body;
    answer.headers.emplace_back("Content-Type", "application/json");
}

void ServiceDouble::LogRequest(const DoubleRequest& request, int status, const std::string& sig, bool cookieBack)
{
    // Held through the write, so lines of two requests cannot mix and SetRequestLog cannot close
    // the descriptor midway.
    std::lock_guard<std::mutex> lock(m_LogMutex);
    if (m_LogFile < 0)
        return;
    const size_t question = request.target.find('?');
    const nlohmann::json line = {
        {"method", request.method},
        {"path", request.target.substr(0, question)},
        {"query", question == std::string::npos ? std::string() : request.target.substr(question + 1)},
        {"status", status},
        {"sig", sig},
        {"cookie", cookieBack},
        {"uiview", request.Header("x-ambrel-uiview")},
        {"bodyBytes", request.body.size()},
        // Enough to tell one post from another; a body of megabytes would make the log as large.
        {"body", request.body.substr(0, kLoggedBodyBytes)},
    };
    // One write per line: the file holds whole lines, in the order answered.
    const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    size_t at = 0;
    while (at < text.size())
    {
        // A short write continues from where it stopped and an interrupted one is repeated; any
        // other failure gives up on the rest of the line without telling the caller.
        const ssize_t wrote = write(m_LogFile, text.data() + at, text.size() - at);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            break;
        at += size_t(wrote);
    }
}

bool ServiceDouble::WritePortFile(const std::string& path, std::string* problem) const
{
    // The port is written only while listening, so a process reading the file does not get a
    // number nobody answers on.
    if (!IsListening())
    {
        if (problem != nullptr)
            *problem = "not listening";
        return false;
    }
    return WriteWhole(path, std::to_string(m_Port) + "\n", problem);
}

bool ServiceDouble::WriteCAFile(const std::string& path, std::string* problem) const
{
    if (m_CAText.empty())
    {
        if (problem != nullptr)
            *problem = "no CA (a plain double)";
        return false;
    }
    return WriteWhole(path, m_CAText, problem);
}

// Sixteen random bytes become 32 hex digits, high half of each byte first; "0" comes back when the
// generator fails.
std::string ServiceDouble::MakeSessionValue()
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof(bytes)) != 1)
        return "0";
    static const char kDigits[] = "0123456789abcdef";
    std::string value;
    for (unsigned char byte : bytes)
    {
        value += kDigits[byte >> 4];
        value += kDigits[byte & 15];
    }
    return value;
}
