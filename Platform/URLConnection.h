#pragma once
// The platform's URL connection: one HTTP(S) request carried out over
// libcurl's multi interface and serviced on the main thread by the run loop
// (PollURLConnections), which delivers the delegate's callbacks in order:
// the response, its bytes, then finished or failed. Never blocks.
//
// Redirects are followed (http and https only, at most 10) and each one is
// reported to the delegate before the response; a credential goes
// only to the host, port and scheme of the requested URL. Server certificates
// are checked against the system's trust store and the requested host name;
// a failed check fails the request. When the server answers 401 the delegate
// is asked once for a credential: with one, the request is made again and
// answered to the server's challenge; a second 401 fails the request rather
// than offering the credential again. Without one, the 401 is the response.
//
// Header lines with a line break in their name or value are not sent.
// A body larger than the request's limit fails the request. Cookies live in one
// jar shared by every connection (see SetURLCookieFile). ZORVA_CA_FILE, when
// set, names a PEM file of certificate authorities trusted in place of the
// system's bundle (tests trust their own servers this way; checks stay on).
// A response head that came before a failure reaches the delegate first.
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/PlatformString.h"

struct URLRequest
{
    std::string url;
    std::string method = "GET"; // "GET", or "POST" with the body
    std::vector<uint8_t> body;
    std::vector<std::pair<PlatformString, PlatformString>> headers; // sent in this order
    int64_t maxBodyBytes = -1; // a larger response body fails the request; -1 no limit
};

struct URLCredential
{
    std::string user;
    std::string password;
};

class URLConnection;

class URLConnectionDelegate
{
public:
    virtual ~URLConnectionDelegate() = default;
    // expectedLength -1 when the server announced none.
    // One call for each redirect that is followed, before the next request goes
    // out: the URL that answered, the absolute URL it sent us to, and its status.
    virtual void WillFollowRedirect(URLConnection& connection, const std::string& fromURL,
                                    const std::string& toURL, int statusCode)
    {
    }
    virtual void DidReceiveResponse(URLConnection& connection, int64_t expectedLength, int statusCode) {}
    virtual void DidReceiveData(URLConnection& connection, const uint8_t* bytes, size_t count) {}
    virtual void DidFinishLoading(URLConnection& connection) {}
    virtual void DidFailWithError(URLConnection& connection, const std::string& description) {}
    // False to go on without a credential.
    virtual bool CredentialForChallenge(URLConnection& connection, URLCredential& credential)
    {
        return false;
    }
};

class URLConnection
{
public:
    static const char* const kCredentialRefusedError;

    // Starts at once. The run loop holds the connection and its delegate until
    // it has finished, failed or been cancelled. Null when the request cannot be made.
    static std::shared_ptr<URLConnection> Start(const URLRequest& request,
                                                std::shared_ptr<URLConnectionDelegate> delegate);
    ~URLConnection();
    URLConnection(const URLConnection&) = delete;
    URLConnection& operator=(const URLConnection&) = delete;

    // No callback comes after this; the delegate is let go.
    void Cancel();
    bool IsRunning() const { return m_Running; }
    const std::string& GetURL() const { return m_Request.url; }
    // The URL of the last response after redirects; the requested URL until a response came.
    const std::string& GetFinalURL() const { return m_FinalURL; }
    // A count that changes whenever the connection moves on: its connection
    // made, its TLS handshake done, a byte of its request body sent or of an
    // answer received (a credential's second request counts from 0 again).
    // Waits use it to tell a slow connection from a stuck one.
    int64_t GetProgress() const;

    struct Transfer; // the libcurl side

private:
    URLConnection(const URLRequest& request, std::shared_ptr<URLConnectionDelegate> delegate);
    bool Begin(bool withCredential);
    void Stop();
    void Dispatch();
    void Complete();
    friend void PollURLConnections();
    friend void WaitForURLConnections(double maxSeconds);
    friend void HoldURLConnectionsForTests(bool hold);

    URLRequest m_Request;
    std::shared_ptr<URLConnectionDelegate> m_Delegate;
    std::unique_ptr<Transfer> m_Transfer;
    URLCredential m_Credential;
    std::string m_FinalURL;
    std::vector<uint8_t> m_Delivery; // the bytes being handed to the delegate
    int m_ReportedHops = 0;
    bool m_CredentialOffered;
    bool m_Running;
};

static const char* const kURLBodyTooLargeError = "The response body is larger than allowed.";

// The shared cookie jar is read from this file now and written back (mode 0600)
// whenever a connection ends; empty keeps cookies in memory only.
void SetURLCookieFile(const std::string& path);
// On a libcurl easy handle: the authorities of ZORVA_CA_FILE, when it is set,
// trusted in place of the system's bundle. The file is read here through
// ReadEntireFile (regular files of at most kPersonalFileMaxBytes): the TLS
// library's own open of the path would wait on a FIFO, holding the thread of
// the transfer, and read a device as a file. False, with "<path> <reason>" in
// problem, when it cannot be read: then nothing is trusted (a TLS transfer
// fails its check; plain HTTP is not touched). True when unset.
bool TrustConfiguredAuthorities(void* easy, std::string& problem);
// The shared jar's cookies, one line each in the cookie-file form libcurl reads and writes
// (domain, subdomains flag, path, secure flag, expiry, name, value; tab-separated;
// an HttpOnly cookie's domain preceded by "#HttpOnly_").
std::vector<std::string> GetURLCookieLines();
void ClearURLCookies();

// Moves the bytes of every running connection and delivers their callbacks.
void PollURLConnections();
// Sleeps until a running connection has bytes to move or a timer of its own
// is due, at most the given time; at once without running connections. For
// loops that drive the run loop until an answer comes, instead of spinning.
void WaitForURLConnections(double maxSeconds);
int GetRunningURLConnectionCount();
// The running connections, in the order they started.
std::vector<std::shared_ptr<URLConnection>> GetRunningURLConnections();
// While held, a connection started runs without going out: it gets no answer
// and no failure until it is cancelled. For tests whose pages name hosts that
// do not exist, so that nothing they check depends on when a name lookup
// fails. Lifting the hold lets the held connections go out.
void HoldURLConnectionsForTests(bool hold);
