/*
 * Receives the bytes of a URL into a growing buffer and answers the download's questions from it.
 * iPhoneWWW starts the connection and shares a ConnectionDelegate with it; the delegate's
 * callbacks fill the buffer and record the end or the error, and the getters read them. Arriving
 * bytes are also announced to FeedWebStream, and once the download has a web stream, that stream's
 * state takes part in IsDone and GetError. The delegate can outlive the download, so its www
 * pointer has to be checked before use.
 */
#include "PlatformDependent/iPhonePlayer/iPhoneWWW.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <strings.h>

#include "Platform/URLConnection.h"
#include "Runtime/Utilities/DeviceInfo.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Utf16Text.h"

const char* const iPhoneWWW::kOutOfMemoryError = "WWW: out of memory";

namespace
{
// 512 shifted left by 20 bits is 536870912 bytes.
std::atomic<size_t> gMaximumReceiveSize{size_t(512) << 20};

// Takes "user:password@" out of the URL's authority (up to its last "@", so
// that neither the path nor the query can move the request to another host).
std::string RemoveCredential(const std::string& url, char* user, char* password)
{
    const size_t scheme = url.find("://");
    const size_t authorityStart = scheme == std::string::npos ? 0 : scheme + 3;
    size_t authorityEnd = url.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string::npos)
        authorityEnd = url.size();
    // The search starts just before the authority's end, so a later "@" is not seen. In
    // "u:p@host/?c=@" the authority ends at 8, the "@" found is at 3, and the result is
    // "host/?c=@".
    const size_t at = url.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
    if (at == std::string::npos || at < authorityStart || at >= authorityEnd)
        return url;
    const std::string userInfo = url.substr(authorityStart, at - authorityStart);
    // Each field takes up to 255 characters and a terminator, which fits the delegate's 256-byte
    // arrays. Without a colon only user is written and password stays empty.
    sscanf(userInfo.c_str(), "%255[^:]:%255[^@]", user, password);
    return url.substr(0, authorityStart) + url.substr(at + 1);
}
} // namespace

class ConnectionDelegate : public URLConnectionDelegate
{
public:
    // data starts as two zeroed bytes, matching allocSize, so that there is a buffer before the
    // first arrival. eta is infinite until bytes have come.
    explicit ConnectionDelegate(iPhoneWWW* owner)
        : finished(false), uploadFinished(false), aborted(false), data(static_cast<UInt8*>(calloc(2, 1))),
          eta(std::numeric_limits<double>::infinity()), estimatedSize(0), allocSize(2), size(0),
          startTime(GetTimeSinceStartup()), www(owner)
    {
        user[0] = passwd[0] = 0;
    }
    ~ConnectionDelegate() override { free(data); }

    void DidReceiveResponse(URLConnection&, int64_t expectedLength, int) override
    {
        // A length of 0 or less leaves estimatedSize at 0, which means unknown; one beyond 32 bits
        // is held at the largest UInt32.
        if (expectedLength > 0)
            estimatedSize = UInt32(std::min<int64_t>(expectedLength, std::numeric_limits<UInt32>::max()));
        uploadFinished = true;
    }

    void DidReceiveData(URLConnection& connection, const UInt8* bytes, size_t count) override
    {
        if (www == nullptr)
        {
            connection.Cancel();
            return;
        }
        // The sum is made in 64 bits, so that it cannot wrap round before Reserve compares it with
        // the limit.
        if (!Reserve(UInt64(size) + count))
        {
            ErrorString("WWW: out of memory");
            connection.Cancel();
            // A waiting script must learn that the download ended.
            error = iPhoneWWW::kOutOfMemoryError;
            hasError = true;
            finished = true;
            FeedWebStream(*www, true);
            return;
        }
        memcpy(data + size, bytes, count);
        size += UInt32(count);
        // With 250 of 1000 bytes after 2 s, 750 remain at 125 a second, so eta is 6. The floor of
        // 0.1 s avoids dividing by a time near zero. When the size is unknown, remaining is 0 and
        // so is eta.
        const float remaining = estimatedSize > size ? float(estimatedSize - size) : 0.0f;
        const float rate = float(size) / std::max(float(GetTimeSinceStartup() - startTime), 0.1f);
        eta = remaining / rate;
        FeedWebStream(*www, false);
        // Cancel only sets the flag; the connection is told here, after the bytes have been stored
        // and fed.
        if (aborted)
            connection.Cancel();
    }

    void DidFinishLoading(URLConnection&) override
    {
        finished = true;
        if (www != nullptr)
            FeedWebStream(*www, true);
    }

    void DidFailWithError(URLConnection&, const std::string& description) override { Fail(description); }

    // Serves a connection that breaks off and one that never started. hasError is kept apart from
    // the text, so that an empty description still counts as an error.
    void Fail(const std::string& description)
    {
        error = description;
        hasError = true;
        finished = true;
        // The web stream learns the download is over; it fails for lack of bytes.
        if (www != nullptr && www->GetWebStream() != nullptr)
            FeedWebStream(*www, true);
    }

    bool CredentialForChallenge(URLConnection&, URLCredential& credential) override
    {
        // Without a user name from the URL there is nothing to answer the challenge with.
        if (user[0] == 0)
            return false;
        credential = {user, passwd};
        return true;
    }

    bool finished;
    bool uploadFinished;
    bool aborted;
    UInt8* data;
    std::string error;
    bool hasError = false;
    char user[256];
    char passwd[256];
    double eta;
    UInt32 estimatedSize;
    UInt32 allocSize;
    UInt32 size;
    double startTime;
    iPhoneWWW* www;

private:
    // Makes room for needed bytes in total; when it returns false, the buffer and its contents are
    // unchanged.
    bool Reserve(UInt64 needed)
    {
        if (needed <= allocSize)
            return true;
        const UInt64 limit = iPhoneWWW::GetMaximumReceiveSize();
        if (needed > limit)
            return false;
        const UInt32 expected = www->GetEstimatedSize();
        // A known total that fits is allocated in one go. Otherwise, with 1000 bytes held in 1003
        // and 3000 needed, the result is 2000 + 1504.5, cut to 3504. size never exceeds allocSize,
        // so this is at least needed, also after the cap at the limit.
        double grown = expected >= needed && expected <= limit ? double(expected)
                                                               : double(needed - size) + 1.5 * allocSize;
        if (grown > double(limit))
            grown = double(limit);
        const UInt32 capacity = UInt32(grown);
        UInt8* larger = static_cast<UInt8*>(realloc(data, capacity));
        // After a failed realloc the old block is still valid; data keeps it and the destructor
        // frees it.
        if (larger == nullptr)
            return false;
        data = larger;
        allocSize = capacity;
        return true;
    }
};

iPhoneWWW::iPhoneWWW(const char* url, const UInt8* postData, int postLength,
                     const std::map<std::string, std::string>& headers, bool cached, int cacheVersion)
    : WWW(cached, cacheVersion), m_Count(0)
{
    m_Delegate = std::make_shared<ConnectionDelegate>(this);
    m_Url = url;
    if (m_Url.find('@') != std::string::npos)
        m_Url = RemoveCredential(m_Url, m_Delegate->user, m_Delegate->passwd);

    URLRequest request;
    request.url = m_Url;
    if (postData != nullptr && postLength > 0)
    {
        request.method = "POST";
        request.body.assign(postData, postData + postLength);
        // Goes in first, so that the loop below can replace entry 0 when the caller's headers
        // bring their own Content-Length, and no second one is added.
        request.headers.emplace_back(ToNSString("Content-Length"),
                                     ToNSString(FormatString("%d", postLength)));
        for (const auto& header : headers)
        {
            if (strcasecmp(header.first.c_str(), "Content-Length") == 0)
                request.headers[0].second = ToNSString(header.second);
            else
                request.headers.emplace_back(ToNSString(header), ToNSString(header.second));
        }
    }
    if (URLConnection::Start(request, m_Delegate) == nullptr)
        m_Delegate->Fail("The request could not be started.");
}

iPhoneWWW::~iPhoneWWW()
{
    // The connection keeps the delegate until its next arrival, which then cancels it.
    m_Delegate->www = nullptr;
    m_Delegate.reset();
}

void iPhoneWWW::Retain()
{
    Mutex::AutoLock lock(m_CountMutex);
    ++m_Count;
}

void iPhoneWWW::Release()
{
    bool destroy;
    {
        Mutex::AutoLock lock(m_CountMutex);
        // The count starts at 0, so a Release without a Retain before it destroys the download
        // too. The delete waits until the lock is gone, because the mutex is a member of the
        // object.
        destroy = --m_Count < 1;
    }
    if (destroy)
        delete this;
}

const UInt8* iPhoneWWW::GetData()
{
    // The pointer holds only until more bytes arrive, since growing may move the buffer.
    return m_Delegate->data;
}

size_t iPhoneWWW::GetSize()
{
    return m_Delegate->size;
}

double iPhoneWWW::GetETA()
{
    return m_Delegate->finished ? 0.0 : m_Delegate->eta;
}

void iPhoneWWW::Cancel()
{
    if (!m_Delegate->finished)
        m_Delegate->aborted = true;
}

bool iPhoneWWW::IsDone()
{
    // Once there is a stream, a finished connection alone is not enough, as the stream may still
    // be decompressing.
    if (m_WebStream == nullptr)
        return m_Delegate->finished;
    // A download whose connection failed is done even when its stream waits for bytes.
    return m_WebStream->IsReady() || m_WebStream->GetError() != nullptr ||
           (m_Delegate->finished && m_Delegate->hasError);
}

float iPhoneWWW::GetProgress()
{
    // Uses only the server's size: 250 of 1000 bytes gives 0.25, and an unannounced size gives 0
    // even at the end.
    return m_Delegate->estimatedSize > 0 ? float(m_Delegate->size) / float(m_Delegate->estimatedSize) : 0.0f;
}

float iPhoneWWW::GetUploadProgress()
{
    return m_Delegate->uploadFinished ? 1.0f : 0.0f;
}

const char* iPhoneWWW::GetError()
{
    // The connection's error goes before the stream's, which may only be a result of it.
    if (m_Delegate->hasError)
        return m_Delegate->error.c_str();
    // A stream that cannot be decompressed is no good download either.
    if (m_WebStream != nullptr)
        return m_WebStream->GetError();
    return nullptr;
}

bool iPhoneWWW::IsDownloadingDone()
{
    return m_Delegate->finished;
}

void iPhoneWWW::WaitForWebStream()
{
    if (m_WebStream != nullptr)
        m_WebStream->WaitAndUpdate();
}

UInt32 iPhoneWWW::GetEstimatedSize()
{
    // Reserve asks this as well, so a container's announced size can set the capacity when the
    // server gave none.
    if (m_Delegate->estimatedSize != 0)
        return m_Delegate->estimatedSize;
    return m_WebStream != nullptr ? m_WebStream->GetAnnouncedSize() : 0;
}

void iPhoneWWW::SetMaximumReceiveSize(size_t bytes)
{
    // Takes effect when a buffer next has to grow; one that is already larger is kept.
    gMaximumReceiveSize.store(bytes);
}

size_t iPhoneWWW::GetMaximumReceiveSize()
{
    return gMaximumReceiveSize.load();
}
