#pragma once
// The engine's download: what every platform's download offers scripts and
// asset bundles (the bytes so far, size, progress, error, done), with a
// reference count; the script's managed object holds one reference. While
// bytes arrive (FeedWebStream) the download checks whether they start a
// web-stream container; if so a web stream decompresses them as they come,
// and the download counts as done when the stream is ready or has failed.
// The web streams sit above this layer and install themselves through
// SetWebStreamHooks; without them every download stays plain.
//
// A download ends with an error when its connection fails, when its web
// stream cannot be decompressed, or when its bytes cannot be held.
// Main thread, except Retain and Release.
#include <string>

#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/Utilities/BaseTypes.h"

// What a download needs of the web stream that decompresses its bytes.
class WebStreamReceiver
{
public:
    virtual void Retain() = 0;
    // The release that brings the count to 0 or below destroys the stream.
    virtual void Release() = 0;
    // last marks the end of the download.
    virtual void FeedData(const UInt8* bytes, size_t count, bool last) = 0;
    // Waits until the decompression has ended, then publishes what it made.
    virtual void WaitAndUpdate() = 0;
    virtual void SetThreadPriority(int priority) = 0;
    virtual bool IsReady() const = 0;
    // Null while there is none.
    virtual const char* GetError() const = 0;
    // The container's announced complete size; 0 until its header is read.
    virtual UInt32 GetAnnouncedSize() const = 0;

protected:
    ~WebStreamReceiver() = default;
};

struct WebStreamHooks
{
    enum
    {
        kContainer = 0,
        kNeedsMoreBytes = 1,
        kNotContainer = 2,
    };
    // Whether the first bytes of a download start a web-stream container.
    int (*detectContainer)(const UInt8* begin, const UInt8* end) = nullptr;
    // A new stream with a reference count of 0; cacheName null keeps the payload in memory.
    WebStreamReceiver* (*createStream)(const char* cacheName, int cacheVersion) = nullptr;
};
// Installed once at start-up, before the first download; main thread.
void SetWebStreamHooks(const WebStreamHooks& hooks);

class Object;

class WWW
{
public:
    enum
    {
        kSecurityPolicyAllowed = 1,
        kPlainDownload = 1,
        kCachedDownload = 2,
    };

    WWW(bool cached, int cacheVersion);
    virtual ~WWW();
    WWW(const WWW&) = delete;
    WWW& operator=(const WWW&) = delete;

    virtual void Retain() = 0;
    // Destroys the download when the count falls below 1.
    virtual void Release() = 0;
    virtual const UInt8* GetData() = 0;
    virtual const UInt8* GetPartialData() = 0;
    virtual size_t GetSize() = 0;
    virtual size_t GetPartialSize() = 0;
    // Seconds until complete; 0 once finished.
    virtual double GetETA() = 0;
    virtual void LockPartialData() = 0;
    virtual void UnlockPartialData() = 0;
    virtual void Cancel() = 0;
    virtual bool IsDone() = 0;
    virtual float GetProgress() = 0;
    virtual float GetUploadProgress() = 0;
    // Null when there is none.
    virtual const char* GetError() = 0;
    virtual const char* GetUrl() = 0;
    virtual const char* GetResponseHeaders() { return m_ResponseHeaders.c_str(); }
    // The connection has finished or failed.
    virtual bool IsDownloadingDone() = 0;
    virtual void WaitForWebStream() = 0;
    virtual int GetSecurityPolicy() { return kSecurityPolicyAllowed; }
    virtual int GetType() = 0;
    virtual WebStreamReceiver* GetWebStream() { return m_WebStream; }
    // Passed on to the web stream's decompression thread, now and when one is made.
    virtual void SetThreadPriority(int priority);
    // The server's announced size, else the container's complete size, else 0.
    virtual UInt32 GetEstimatedSize() = 0;

    bool IsCached() const { return m_Cached; }
    int GetCacheVersion() const { return m_CacheVersion; }
    int GetThreadPriority() const { return m_ThreadPriority; }

    // The delayed call through which CallWhenDone polls a download; keyed by
    // the waiting object, so that its owner can cancel the wait.
    static void PollCoroutineCallback(Object* object, void* userData);

protected:
    friend void FeedWebStream(WWW& download, bool last);

    WebStreamReceiver* m_WebStream;
    bool m_ContainerDecided;
    size_t m_BytesFed;
    bool m_Cached;
    int m_CacheVersion;
    int m_ThreadPriority;
    std::string m_ResponseHeaders; // this platform never fills it
};

// After bytes arrived (last: the download has ended): decides whether they
// start a container, and feeds the stream the bytes it has not had yet.
void FeedWebStream(WWW& download, bool last);

// Waiting for a download from a coroutine: from the next frame on, after each
// Update pass, checks IsDone; once done calls the continuation with the object
// and the user data and stops. The cleanup (also when the object goes first)
// releases the download and calls cleanup with the user data. The download is
// retained here. False, with the cleanup run, when no delayed-call manager exists.
bool CallWhenDone(WWW& download, DelayedCall* continuation, Object* object, void* userData,
                  CleanupUserData* cleanup);
