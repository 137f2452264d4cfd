#pragma once
// The download of this platform: an HTTP GET of a URL, or a POST when a body
// is given, over the platform's URL connection (Platform/URLConnection.h),
// whose callbacks the ConnectionDelegate turns into the received bytes, the
// progress, the time left and the error.
//
// A user name and password in the URL's authority are taken out of the
// request and answered, only to the requested host, when the server asks for
// a credential. Request headers are sent only with a body, after its
// "Content-Length" (a given "Content-Length" replaces the computed one).
//
// The receive buffer grows to the expected size in one step when one is known,
// else by half its capacity plus the arriving bytes, never beyond the maximum
// receive size: a download that does not fit is cancelled and ends with the
// error "WWW: out of memory". Destroying a running download leaves its
// connection to be cancelled at its next data arrival.
#include <map>
#include <memory>
#include <string>

#include "PlatformDependent/iPhonePlayer/WWW.h"
#include "Runtime/Threads/Mutex.h"

class ConnectionDelegate;

class iPhoneWWW : public WWW
{
public:
    static const char* const kOutOfMemoryError;

    // postLength -1 (or 0) without a body; headers ordered by name.
    iPhoneWWW(const char* url, const UInt8* postData, int postLength,
              const std::map<std::string, std::string>& headers, bool cached, int cacheVersion);

    void Retain() override;
    void Release() override;
    const UInt8* GetData() override;
    const UInt8* GetPartialData() override { return GetData(); }
    size_t GetSize() override;
    size_t GetPartialSize() override { return GetSize(); }
    double GetETA() override;
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    void Cancel() override;
    bool IsDone() override;
    float GetProgress() override;
    float GetUploadProgress() override;
    const char* GetError() override;
    const char* GetUrl() override { return m_Url.c_str(); }
    bool IsDownloadingDone() override;
    void WaitForWebStream() override;
    int GetType() override { return kPlainDownload; }
    UInt32 GetEstimatedSize() override;

    // The most bytes a download may hold (512 MB); tests lower it.
    static void SetMaximumReceiveSize(size_t bytes);
    static size_t GetMaximumReceiveSize();

private:
    ~iPhoneWWW() override;

    std::shared_ptr<ConnectionDelegate> m_Delegate;
    std::string m_Url; // without the credential
    int m_Count;
    Mutex m_CountMutex;
};
