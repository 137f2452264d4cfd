#include "Platform/URLConnection.h"

#include "Platform/AtomicFile.h"
#include "Platform/WholeFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <curl/curl.h>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <strings.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

const char* const URLConnection::kCredentialRefusedError = "The server did not accept the credential.";

namespace
{
const long kMaximumRedirects = 10;
const long kConnectTimeoutSeconds = 60;
const long kIdleTimeoutSeconds = 60; // the platform's request timeout: no byte for this long
const size_t kChallengeBodyLimit = 64 * 1024;
const char* const kHttpOnlyPrefix = "#HttpOnly_";

struct Connections
{
    CURLM* multi = nullptr;
    CURLSH* share = nullptr; // the cookie jar of every connection
    CURL* jarReader = nullptr; // an idle handle on the share, to read and load the jar
    std::string cookieFile;
    std::vector<std::shared_ptr<URLConnection>> running;
    bool held = false; // see HoldURLConnectionsForTests
};

Connections& GetConnections()
{
    static Connections connections;
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       curl_global_init(CURL_GLOBAL_DEFAULT);
                       connections.multi = curl_multi_init();
                       connections.share = curl_share_init();
                       curl_share_setopt(connections.share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
                       connections.jarReader = curl_easy_init();
                       curl_easy_setopt(connections.jarReader, CURLOPT_SHARE, connections.share);
                       curl_easy_setopt(connections.jarReader, CURLOPT_COOKIEFILE, "");
                   });
    return connections;
}

// Written to a temporary file of mode 0600 beside the jar, then renamed over it.
void SaveCookieJar()
{
    Connections& connections = GetConnections();
    if (connections.cookieFile.empty())
        return;
    const std::vector<std::string> lines = GetURLCookieLines();
    std::string text = "# Cookies\n";
    for (const std::string& line : lines)
        text += line + "\n";
    // Private, synced, and never in place of something that is not a cookie
    // file. A failed save leaves the file as it was.
    std::string problem;
    if (!WriteFileAtomically(connections.cookieFile, text.data(), text.size(), AtomicWriteOptions(),
                             &problem))
        fprintf(stderr, "The cookies could not be written to %s (%s).\n", connections.cookieFile.c_str(),
                problem.c_str());
}

// The absolute form of a Location value read against the URL that sent it.
std::string ResolveLocation(const std::string& base, const std::string& location)
{
    std::string resolved;
    CURLU* url = curl_url();
    if (url != nullptr && curl_url_set(url, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(url, CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK)
    {
        char* text = nullptr;
        if (curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK && text != nullptr)
            resolved = text;
        curl_free(text);
    }
    curl_url_cleanup(url);
    return resolved.empty() ? location : resolved;
}

bool HasLineBreak(const char* text)
{
    for (; *text != 0; ++text)
        if (*text == '\r' || *text == '\n')
            return true;
    return false;
}
// Why a file URL's path is not one to read, or "" (missing or not a file URL:
// libcurl says so itself). libcurl opens the path with a plain open, on the
// run loop's thread: a FIFO there would hold it until a writer came, and a
// device or a folder would be read as a file.
std::string FileURLRefusal(const std::string& url)
{
    CURLU* parts = curl_url();
    std::string refusal;
    char* scheme = nullptr;
    char* path = nullptr;
    if (parts != nullptr && curl_url_set(parts, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parts, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && strcasecmp(scheme, "file") == 0 &&
        curl_url_get(parts, CURLUPART_PATH, &path, CURLU_URLDECODE) == CURLUE_OK)
    {
        std::string problem;
        bool missing = false;
        const int fd = OpenRegularFile(path, O_RDONLY, problem, &missing);
        if (fd >= 0)
            close(fd);
        else if (!missing)
            refusal = std::string(path) + " " + problem;
    }
    curl_free(scheme);
    curl_free(path);
    curl_url_cleanup(parts);
    return refusal;
}
} // namespace

struct URLConnection::Transfer
{
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};
    bool done = false;
    bool held = false; // not handed to libcurl yet (HoldURLConnectionsForTests)
    CURLcode result = CURLE_OK;
    bool responseSeen = false;
    bool responsePending = false;
    long status = 0;
    int64_t expected = -1;
    std::vector<uint8_t> data;
    std::vector<uint8_t> challengeBody; // a 401's body, held until we know whether it is the answer
    int64_t limit = -1;
    int64_t received = 0;
    std::string finalURL;
    bool overLimit = false;
    struct Hop
    {
        std::string from;
        std::string to;
        int status;
        int index; // counted from the requested URL
    };
    std::vector<Hop> hops; // followed redirects not yet reported
    int hopCount = 0;
    long headStatus = 0; // of the head being read
    std::string location;
    bool headWasHop = false; // the last head read is a redirect being followed

    ~Transfer()
    {
        if (easy != nullptr)
        {
            curl_multi_remove_handle(GetConnections().multi, easy);
            curl_easy_cleanup(easy);
        }
        curl_slist_free_all(headers);
    }

    void NoteResponse()
    {
        responseSeen = true;
        responsePending = true;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        char* effective = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective != nullptr)
            finalURL = effective;
        curl_off_t length = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        expected = length;
    }

    // Watches each head for a redirect that libcurl is about to follow.
    static size_t Header(char* bytes, size_t size, size_t count, void* self)
    {
        Transfer& transfer = *static_cast<Transfer*>(self);
        const size_t length = size * count;
        std::string_view line(bytes, length);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        if (line.substr(0, 5) == "HTTP/")
        {
            const size_t space = line.find(' ');
            transfer.headStatus = space == std::string_view::npos ? 0 : atol(std::string(line.substr(space + 1, 3)).c_str());
            transfer.location.clear();
            transfer.headWasHop = false;
        }
        else if (line.size() > 9 && strncasecmp(line.data(), "Location:", 9) == 0)
        {
            std::string_view value = line.substr(9);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.remove_prefix(1);
            transfer.location = std::string(value);
        }
        else if (line.empty() && transfer.headStatus >= 300 && transfer.headStatus < 400 &&
                 transfer.headStatus != 304 && !transfer.location.empty() && transfer.hopCount < kMaximumRedirects)
        {
            char* current = nullptr;
            curl_easy_getinfo(transfer.easy, CURLINFO_EFFECTIVE_URL, &current);
            const std::string from = current != nullptr ? current : "";
            transfer.hops.push_back(
                {from, ResolveLocation(from, transfer.location), int(transfer.headStatus), transfer.hopCount});
            ++transfer.hopCount;
            transfer.headWasHop = true;
            transfer.location.clear();
        }
        return length;
    }

    static size_t Write(char* bytes, size_t size, size_t count, void* self)
    {
        Transfer& transfer = *static_cast<Transfer*>(self);
        const size_t length = size * count;
        // As bytes: a copy between char and uint8_t ranges would go element by element.
        const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes);
        long code = 0;
        curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &code);
        if (code == 401)
        {
            const size_t room =
                kChallengeBodyLimit - std::min(kChallengeBodyLimit, transfer.challengeBody.size());
            transfer.challengeBody.insert(transfer.challengeBody.end(), data, data + std::min(room, length));
            return length;
        }
        if (!transfer.responseSeen)
            transfer.NoteResponse();
        transfer.received += int64_t(length);
        if (transfer.limit >= 0 && transfer.received > transfer.limit)
        {
            transfer.overLimit = true;
            return 0; // ends the transfer with a write error
        }
        transfer.data.insert(transfer.data.end(), data, data + length);
        return length;
    }
};

URLConnection::URLConnection(const URLRequest& request, std::shared_ptr<URLConnectionDelegate> delegate)
    : m_Request(request), m_Delegate(std::move(delegate)), m_CredentialOffered(false), m_Running(false)
{
}

URLConnection::~URLConnection() = default;

std::shared_ptr<URLConnection> URLConnection::Start(const URLRequest& request,
                                                    std::shared_ptr<URLConnectionDelegate> delegate)
{
    std::shared_ptr<URLConnection> connection(new URLConnection(request, std::move(delegate)));
    if (!connection->Begin(false))
        return nullptr;
    connection->m_Running = true;
    GetConnections().running.push_back(connection);
    return connection;
}

bool URLConnection::Begin(bool withCredential)
{
    Connections& connections = GetConnections();
    m_Transfer = std::make_unique<Transfer>();
    Transfer& transfer = *m_Transfer;
    transfer.limit = m_Request.maxBodyBytes;
    if (m_FinalURL.empty())
        m_FinalURL = m_Request.url;
    transfer.easy = curl_easy_init();
    if (connections.multi == nullptr || transfer.easy == nullptr)
        return false;
    CURL* easy = transfer.easy;
    curl_easy_setopt(easy, CURLOPT_URL, m_Request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::Write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::Header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorText);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaximumRedirects);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // A secure request refused at once with the file's reason; a plain one
    // runs, and a redirect of it to TLS finds nothing trusted.
    std::string refusal;
    if (TrustConfiguredAuthorities(easy, refusal) || strncasecmp(m_Request.url.c_str(), "https:", 6) != 0)
        refusal.clear();
    curl_easy_setopt(easy, CURLOPT_SHARE, connections.share);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, ""); // cookies on, from the shared jar
    if (m_Request.maxBodyBytes >= 0)
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_Request.maxBodyBytes));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kIdleTimeoutSeconds);

    for (const auto& [name, value] : m_Request.headers)
    {
        if (name.IsEmpty() || HasLineBreak(name.UTF8String()) || HasLineBreak(value.UTF8String()))
            continue;
        // "Name;" is how libcurl sends a header with an empty value.
        const std::string line =
            std::string(name.UTF8String()) + (value.IsEmpty() ? ";" : ": ") + value.UTF8String();
        transfer.headers = curl_slist_append(transfer.headers, line.c_str());
    }
    if (m_Request.method == "POST")
    {
        transfer.headers = curl_slist_append(transfer.headers, "Expect:"); // no 100-continue round trip
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_Request.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, m_Request.body.data());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers);
    if (withCredential)
    {
        // Any scheme the server offers, answered to its challenge; never sent to another host.
        curl_easy_setopt(easy, CURLOPT_USERNAME, m_Credential.user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, m_Credential.password.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
        curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
    }
    if (refusal.empty())
        refusal = FileURLRefusal(m_Request.url);
    if (!refusal.empty())
    {
        // Running, and failed at the next poll as a failed read would be.
        transfer.done = true;
        transfer.result = CURLE_READ_ERROR;
        snprintf(transfer.errorText, sizeof(transfer.errorText), "%s", refusal.c_str());
        return true;
    }
    transfer.held = connections.held;
    if (transfer.held)
        return true; // running, but libcurl does not have it: nothing goes out, nothing comes back
    return curl_multi_add_handle(connections.multi, easy) == CURLM_OK;
}

void URLConnection::Stop()
{
    const bool hadTransfer = m_Transfer != nullptr;
    m_Running = false;
    m_Transfer.reset();
    if (hadTransfer)
        SaveCookieJar();
    m_Delegate.reset();
    std::vector<std::shared_ptr<URLConnection>>& running = GetConnections().running;
    running.erase(std::remove_if(running.begin(), running.end(),
                                 [this](const std::shared_ptr<URLConnection>& c) { return c.get() == this; }),
                  running.end());
}

void URLConnection::Cancel()
{
    if (m_Running)
        Stop();
}

void URLConnection::Dispatch()
{
    // Held here: a callback may cancel, which lets the delegate go.
    std::shared_ptr<URLConnectionDelegate> delegate = m_Delegate;
    if (!m_Running || delegate == nullptr)
        return;
    if (!m_Transfer->hops.empty())
    {
        std::vector<Transfer::Hop> hops;
        hops.swap(m_Transfer->hops);
        for (const Transfer::Hop& hop : hops)
        {
            // A request made again with a credential follows the same hops: each is told once.
            if (hop.index < m_ReportedHops)
                continue;
            m_ReportedHops = hop.index + 1;
            delegate->WillFollowRedirect(*this, hop.from, hop.to, hop.status);
            if (!m_Running)
                return;
        }
    }
    if (m_Transfer->responsePending)
    {
        m_Transfer->responsePending = false;
        if (!m_Transfer->finalURL.empty())
            m_FinalURL = m_Transfer->finalURL;
        delegate->DidReceiveResponse(*this, m_Transfer->expected, int(m_Transfer->status));
        if (!m_Running)
            return;
    }
    if (!m_Transfer->data.empty())
    {
        // Two buffers take turns, so that a steady stream allocates nothing; the
        // one being delivered belongs to the connection, which a cancel in the
        // callback does not free.
        m_Delivery.swap(m_Transfer->data);
        delegate->DidReceiveData(*this, m_Delivery.data(), m_Delivery.size());
        m_Delivery.clear();
        if (!m_Running)
            return;
    }
    if (m_Transfer->done)
        Complete();
}

void URLConnection::Complete()
{
    std::shared_ptr<URLConnectionDelegate> delegate = m_Delegate;
    Transfer& transfer = *m_Transfer;
    if (transfer.result != CURLE_OK)
    {
        const bool tooLarge = transfer.overLimit || transfer.result == CURLE_FILESIZE_EXCEEDED;
        const std::string text = tooLarge ? kURLBodyTooLargeError
                                 : transfer.errorText[0] != 0 ? transfer.errorText
                                                              : curl_easy_strerror(transfer.result);
        // A head that came without body bytes is still delivered before the failure.
        long headStatus = 0;
        curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &headStatus);
        // A redirect that could not be followed is not the response.
        const bool headPending =
            transfer.responsePending || (!transfer.responseSeen && headStatus != 0 && !transfer.headWasHop);
        if (!transfer.responseSeen && headStatus != 0)
            transfer.NoteResponse();
        const int64_t expected = transfer.expected;
        const int status = int(transfer.status);
        if (!transfer.finalURL.empty())
            m_FinalURL = transfer.finalURL;
        Stop();
        if (headPending)
        {
            delegate->DidReceiveResponse(*this, expected, status);
        }
        delegate->DidFailWithError(*this, text);
        return;
    }
    long code = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &code);
    std::vector<uint8_t> body;
    if (code == 401)
    {
        if (m_CredentialOffered)
        {
            Stop();
            delegate->DidFailWithError(*this, kCredentialRefusedError);
            return;
        }
        URLCredential credential;
        const bool answered = delegate->CredentialForChallenge(*this, credential);
        if (!m_Running)
            return;
        if (answered)
        {
            m_Credential = credential;
            m_CredentialOffered = true;
            if (Begin(true))
                return;
            Stop();
            delegate->DidFailWithError(*this, "The request could not be made again with the credential.");
            return;
        }
        // Without a credential the challenge is the answer.
        transfer.NoteResponse();
        body.swap(transfer.challengeBody);
    }
    else if (!transfer.responseSeen)
        transfer.NoteResponse();
    const int64_t expected = transfer.expected;
    const int status = int(transfer.status);
    const bool responsePending = transfer.responsePending;
    if (!transfer.finalURL.empty())
        m_FinalURL = transfer.finalURL;
    Stop();
    if (responsePending)
        delegate->DidReceiveResponse(*this, expected, status);
    if (!body.empty())
        delegate->DidReceiveData(*this, body.data(), body.size());
    delegate->DidFinishLoading(*this);
}

void PollURLConnections()
{
    Connections& connections = GetConnections();
    if (connections.running.empty())
        return;
    int active = 0;
    curl_multi_perform(connections.multi, &active);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(connections.multi, &left))
    {
        if (message->msg != CURLMSG_DONE)
            continue;
        URLConnection* connection = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &connection);
        for (const std::shared_ptr<URLConnection>& running : connections.running)
            if (running.get() == connection && running->m_Transfer != nullptr &&
                running->m_Transfer->easy == message->easy_handle)
            {
                running->m_Transfer->done = true;
                running->m_Transfer->result = message->data.result;
            }
    }
    // A copy: callbacks start, finish and cancel connections.
    const std::vector<std::shared_ptr<URLConnection>> snapshot = connections.running;
    for (const std::shared_ptr<URLConnection>& connection : snapshot)
        connection->Dispatch();
}

void WaitForURLConnections(double maxSeconds)
{
    Connections& connections = GetConnections();
    if (connections.running.empty() || maxSeconds <= 0)
        return;
    // One that ended without libcurl (a refused file) is told at the next poll, without a wait.
    for (const std::shared_ptr<URLConnection>& connection : connections.running)
        if (connection->m_Transfer != nullptr && connection->m_Transfer->done)
            return;
    int ready = 0;
    curl_multi_poll(connections.multi, nullptr, 0, int(maxSeconds * 1000 + 0.5), &ready);
}

int GetRunningURLConnectionCount()
{
    return int(GetConnections().running.size());
}

std::vector<std::shared_ptr<URLConnection>> GetRunningURLConnections()
{
    return GetConnections().running;
}

int64_t URLConnection::GetProgress() const
{
    if (m_Transfer == nullptr || m_Transfer->easy == nullptr || m_Transfer->held)
        return 0;
    CURL* easy = m_Transfer->easy;
    curl_off_t connected = 0, secured = 0, sent = 0, received = 0;
    long headBytes = 0;
    curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected);
    curl_easy_getinfo(easy, CURLINFO_APPCONNECT_TIME_T, &secured);
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent);
    curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
    curl_easy_getinfo(easy, CURLINFO_HEADER_SIZE, &headBytes);
    return (connected > 0) + (secured > 0) + sent + received + headBytes;
}

void HoldURLConnectionsForTests(bool hold)
{
    Connections& connections = GetConnections();
    connections.held = hold;
    if (hold)
        return;
    for (const std::shared_ptr<URLConnection>& connection : connections.running)
        if (URLConnection::Transfer* transfer = connection->m_Transfer.get(); transfer != nullptr && transfer->held)
        {
            transfer->held = false;
            curl_multi_add_handle(connections.multi, transfer->easy);
        }
}

bool TrustConfiguredAuthorities(void* easy, std::string& problem)
{
    const char* path = getenv("ZORVA_CA_FILE");
    if (path == nullptr || path[0] == 0)
        return true;
    // In place of the system's bundle, not beside it.
    curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    std::string bytes, reason;
    WholeFileRead read;
    read.maxBytes = kPersonalFileMaxBytes;
    if (!ReadEntireFile(path, bytes, reason, read))
    {
        problem = std::string(path) + " " + reason;
        return false;
    }
    curl_blob authorities = {bytes.data(), bytes.size(), CURL_BLOB_COPY};
    curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &authorities);
    return true;
}

void SetURLCookieFile(const std::string& path)
{
    Connections& connections = GetConnections();
    connections.cookieFile = path;
    if (path.empty())
        return;
    std::string text, problem;
    WholeFileRead read;
    read.maxBytes = kPersonalFileMaxBytes;
    if (!ReadEntireFile(path, text, problem, read))
    {
        // The jar starts empty; its next save is refused where something
        // else than a cookie file stands.
        if (!read.missing)
            fprintf(stderr, "The cookie file %s could not be read (%s).\n", path.c_str(), problem.c_str());
        return;
    }
    std::istringstream file(text);
    std::string line;
    while (std::getline(file, line))
    {
        // The file form marks an HttpOnly cookie by a "#HttpOnly_" before its
        // domain (as GetURLCookieLines writes it): a cookie, not a comment.
        // Only lines of tab-separated fields are cookies of the file form;
        // libcurl would take a bare word as a command ("ALL" empties the jar).
        if (line.find('\t') == std::string::npos)
            continue;
        if (line[0] == '#' && line.rfind(kHttpOnlyPrefix, 0) != 0)
            continue;
        curl_easy_setopt(connections.jarReader, CURLOPT_COOKIELIST, line.c_str());
    }
}

std::vector<std::string> GetURLCookieLines()
{
    std::vector<std::string> lines;
    curl_slist* cookies = nullptr;
    if (curl_easy_getinfo(GetConnections().jarReader, CURLINFO_COOKIELIST, &cookies) != CURLE_OK)
        return lines;
    for (curl_slist* at = cookies; at != nullptr; at = at->next)
        lines.emplace_back(at->data);
    curl_slist_free_all(cookies);
    return lines;
}

void ClearURLCookies()
{
    curl_easy_setopt(GetConnections().jarReader, CURLOPT_COOKIELIST, "ALL");
    SaveCookieJar();
}
