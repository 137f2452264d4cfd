#pragma once
// The platform's web view, as a stand-in that renders nothing: a view that
// loads a URL through the URL connection (Platform/URLConnection.h) and keeps
// the page's text, or is given HTML directly, and tells its delegate when a
// load starts, finishes or fails (with the platform's description). A new
// load cancels the one running. Main thread only.
//
// Before every load it starts (a request, a followed link) the delegate is
// asked whether to start it. Scripts are not run; the view answers the two
// it knows: "document.body.innerText" (the page's body text, tags stripped)
// and "document.forms.length"; any other script answers the empty string.
#include <memory>
#include <string>
#include <vector>

#include "Platform/PlatformViews.h"

class PlatformWebView;
class URLConnection;

class PlatformWebViewDelegate
{
public:
    virtual ~PlatformWebViewDelegate() = default;
    enum NavigationType
    {
        kNavigationLinkClicked = 0,
        kNavigationOther = 5,
    };
    // False keeps the view where it is.
    virtual bool WebViewShouldStartLoadWithRequest(PlatformWebView& webView, const std::string& url,
                                                   int navigationType)
    {
        return true;
    }
    virtual void WebViewDidStartLoad(PlatformWebView& webView) {}
    virtual void WebViewDidFinishLoad(PlatformWebView& webView) {}
    virtual void WebViewDidFailLoadWithError(PlatformWebView& webView, const std::string& description) {}
};

class PlatformWebView : public PlatformView
{
public:
    explicit PlatformWebView(const PlatformRect& frame);
    ~PlatformWebView() override;

    void SetDelegate(PlatformWebViewDelegate* delegate) { m_Delegate = delegate; }
    PlatformWebViewDelegate* GetDelegate() const { return m_Delegate; }
    void SetScalesPageToFit(bool scales) { m_ScalesPageToFit = scales; }
    bool GetScalesPageToFit() const { return m_ScalesPageToFit; }

    void LoadRequest(const std::string& url);
    // Shown at once; the delegate hears nothing.
    void LoadHTMLString(const std::string& html, const std::string& baseURL);
    void StopLoading();
    // A tap on a link of the page: the address is taken relative to the page's.
    void FollowLink(const std::string& href);
    // The links' addresses on the page, as written.
    std::vector<std::string> GetLinks() const;
    std::string StringByEvaluatingJavaScriptFromString(const std::string& script) const;

    bool IsLoading() const { return m_Connection != nullptr; }
    const std::string& GetContent() const { return m_Content; }
    const std::string& GetURL() const { return m_URL; }

    struct Loader; // the connection's delegate

private:
    friend struct Loader;
    void Load(const std::string& url, int navigationType);

    PlatformWebViewDelegate* m_Delegate = nullptr;
    bool m_ScalesPageToFit = false;
    std::string m_URL;
    std::string m_Content;
    std::shared_ptr<Loader> m_Loader;
    std::shared_ptr<URLConnection> m_Connection;
};
