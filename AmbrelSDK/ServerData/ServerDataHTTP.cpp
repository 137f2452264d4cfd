// The one HTTP exchange of a server data object: a GET or a POST through the
// platform's URL connection, turned into a transport status for one delegate.
#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/ServerData/FetchManager.h"
#include "AmbrelSDK/ServerData/ServerData.h"
#include "AmbrelSDK/ServerData/ServerDataSessionHooks.h"
#include "Platform/URLConnection.h"

#include <algorithm>
#include <atomic>

// Holds the object weakly: the connection outlives nothing it should not.
struct ServerDataConnectionDelegate : URLConnectionDelegate
{
    // Once the object is gone, lock() yields null and the callbacks do nothing. While one runs,
    // the locked reference keeps the object alive.
    std::weak_ptr<QVAbstractServerData> target;

    void DidReceiveResponse(URLConnection& connection, int64_t expectedLength, int statusCode) override
    {
        if (ServerDataRef object = target.lock())
        {
            // Comes before the reservation, as it empties the buffer for the new body.
            object->connectionDidReceiveResponse(statusCode, connection.GetFinalURL());
            // Room for the announced body at once (never more than the limit allows).
            if (expectedLength > 0)
                object->_receivedData.reserve(size_t(std::min(expectedLength, GetServerDataMaxBodyBytes())));
        }
    }
    void DidReceiveData(URLConnection&, const uint8_t* bytes, size_t count) override
    {
        if (ServerDataRef object = target.lock())
            object->connectionDidReceiveData(bytes, count);
    }
    void DidFinishLoading(URLConnection&) override
    {
        if (ServerDataRef object = target.lock())
            object->connectionDidFinishLoading();
    }
    void DidFailWithError(URLConnection&, const std::string&) override
    {
        if (ServerDataRef object = target.lock())
            object->connectionDidFail();
    }
};

namespace
{
// 16777216 bytes by default. The limit is read when a request is built and again when a response
// announces its length, so a change in between affects only the reservation.
std::atomic<int64_t> g_MaxBodyBytes{16 * 1024 * 1024};
}

int64_t GetServerDataMaxBodyBytes()
{
    return g_MaxBodyBytes.load();
}

void SetServerDataMaxBodyBytes(int64_t bytes)
{
    g_MaxBodyBytes = bytes;
}

void QVAbstractServerData::initiateGetWithDelegate(QVServerDataHTTPDelegate* delegate)
{
    startExchange(false, delegate);
}

void QVAbstractServerData::initiatePostWithDelegate(QVServerDataHTTPDelegate* delegate)
{
    startExchange(true, delegate);
}

// Replaces any exchange this object still has running. The outcome arrives later through the
// connection callbacks, except when no connection can be started: then the delegate is told before
// this call returns. The delegate is a plain pointer, so it must outlive the exchange or be
// removed with clearDelegate.
void QVAbstractServerData::startExchange(bool post, QVServerDataHTTPDelegate* delegate)
{
    _httpDelegate = delegate;
    if (post && _dataType == kServerDataUIDescription)
        _doNotCacheOverride = true;
    // Counted before the connection is tried, so an attempt with an empty URL counts as well.
    ++_networkOpAttemptCount;

    URLRequest request;
    request.url = _url;
    request.method = post ? "POST" : "GET";
    if (post)
    {
        // A prepared body wins over the JSON envelope; with neither, the POST goes out with an
        // empty body.
        if (_postData)
            request.body = *_postData;
        else if (std::optional<std::string> envelope = JSONRepresentation())
            request.body.assign(envelope->begin(), envelope->end());
    }
    AddSessionHeaders(request);
    if (_dataType == kServerDataUIDescription && _uiViewType == 2)
        request.headers.emplace_back(*PlatformString::FromUTF8("x-ambrel-uiview"), *PlatformString::FromUTF8("ambrel-tab"));
    request.maxBodyBytes = GetServerDataMaxBodyBytes();

    if (_urlConnection != nullptr)
        _urlConnection->Cancel();
    // Each exchange gets its own connection delegate. weak_from_this() yields a usable target only
    // when the object is owned by a shared_ptr; otherwise every callback would be dropped.
    m_ConnectionDelegate = std::make_shared<ServerDataConnectionDelegate>();
    m_ConnectionDelegate->target = weak_from_this();
    _urlConnection = _url.empty() ? nullptr : URLConnection::Start(request, m_ConnectionDelegate);
    if (_urlConnection == nullptr)
    {
        m_ConnectionDelegate.reset();
        if (_httpDelegate != nullptr)
            _httpDelegate->serverDataFinishedNetworkOpWithStatus(*this, kNetworkOpNoConnection);
        return;
    }
    _networkOpInProgress = true;
    _receivedData.clear();
    _hasReceiveBuffer = true;
    // -1 means that no response has arrived yet.
    _urlResponseStatus = -1;
    _urlResponseURL.clear();
}

void QVAbstractServerData::clearDelegate()
{
    if (_urlConnection != nullptr)
        _urlConnection->Cancel();
    _urlConnection.reset();
    m_ConnectionDelegate.reset();
    _httpDelegate = nullptr;
}

void QVAbstractServerData::connectionDidReceiveResponse(int statusCode, const std::string& finalURL)
{
    _urlResponseStatus = statusCode;
    _urlResponseURL = finalURL;
    // Each response starts the body afresh, so bytes received before it don't mix with those that
    // follow.
    _receivedData.clear();
}

void QVAbstractServerData::connectionDidReceiveData(const uint8_t* bytes, size_t count)
{
    // The flag is down after a failure; bytes that still arrive then cancel the connection instead
    // of being stored.
    if (!_hasReceiveBuffer)
    {
        if (_urlConnection != nullptr)
            _urlConnection->Cancel();
        _urlConnection.reset();
        return;
    }
    _receivedData.insert(_receivedData.end(), bytes, bytes + count);
}

namespace
{
// The URL as the log shows it: without its query, which holds the signature.
std::string QVLoggedURL(const std::string& url)
{
    // Without a '?', find() returns npos and substr() keeps the whole text.
    return url.substr(0, url.find('?'));
}
} // namespace

void QVAbstractServerData::connectionDidFail()
{
    // Taken before the status is reset below. A connection that fails after a 404 response is
    // reported as not found, and other failures as no connection.
    const bool after404 = _urlResponseStatus == 404;
    QVLog("Ambrel Error: the service could not be reached for %s", QVLoggedURL(_url).c_str());
    _urlConnection.reset();
    m_ConnectionDelegate.reset();
    _urlResponseStatus = -1;
    _urlResponseURL.clear();
    _receivedData.clear();
    _hasReceiveBuffer = false;
    _networkOpInProgress = false;
    if (_httpDelegate != nullptr)
        _httpDelegate->serverDataFinishedNetworkOpWithStatus(*this,
                                                             after404 ? kNetworkOpNotFound : kNetworkOpNoConnection);
}

void QVAbstractServerData::connectionDidFinishLoading()
{
    ServerDataRef keep = shared_from_this(); // the delegate may let go of this object
    // Finishing without a status becomes 0, which counts as success below.
    const int code = _urlResponseStatus < 0 ? 0 : _urlResponseStatus;
    // Copied because the delegate may start another exchange, which clears the field, while the
    // URL is still needed after the callback.
    const std::string finalURL = _urlResponseURL;
    _networkOpInProgress = false;
    _urlConnection.reset();
    m_ConnectionDelegate.reset();
    const bool redirected = !finalURL.empty() && finalURL != _url;
    QVServerDataHTTPDelegate* delegate = _httpDelegate;

    int status;
    // Tested before the codes: a redirected null post that ends in 200 is reported as redirected,
    // not as a success.
    if (redirected && ServerDataClassType(*this) == kServerDataNullPost)
        status = kNetworkOpRedirectedNullPost;
    else if (code == 0 || code == 200 || code == 201 || code == 202)
        status = kNetworkOpSuccess;
    else if (code == 410)
        status = kNetworkOpGone;
    else if (code == 400)
        status = SessionIs2dotXOSVersion() ? kNetworkOpRejectedOnOldSystem : kNetworkOpServerError;
    else
        status = kNetworkOpServerError;
    // Only this outcome is logged; a 410, or a 400 that maps to the old-system status, goes to the
    // delegate without a log line.
    if (status == kNetworkOpServerError)
        QVLog("Ambrel Error: the service answered %d for %s%s", code, QVLoggedURL(_url).c_str(),
              code == 403 ? " (the request or its signature was refused)" : "");

    // The received body is still in place here, so the delegate can read it during the call.
    if (delegate != nullptr)
        delegate->serverDataFinishedNetworkOpWithStatus(*this, status);
    // Success ends the tie to the delegate; after other outcomes the pointer stays set.
    if (status == kNetworkOpSuccess)
    {
        _httpDelegate = nullptr;
        if (redirected && ServerDataClassType(*this) == kServerDataUIDescription)
        {
            if (QVFetchManager* manager = QVFetchManager::existingInstance())
                manager->clearUrlFromCache(finalURL);
            // Later exchanges go straight to the redirect's target. The delegate has already run,
            // with the requested URL still in place.
            _url = finalURL;
        }
    }
    _urlResponseStatus = -1;
    _urlResponseURL.clear();
}
