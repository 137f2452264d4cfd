#pragma once
// A web page over the game: a web view below the status bar and a "Close"
// button along the bottom edge, both put on the application's key window by
// Load. Closing (the button's action) takes both away, hides the status bar
// and resumes the player. A page that cannot be loaded is replaced by a small
// error page with the platform's description. Nothing in the engine opens one.
// Main thread only.
#include <string>

#include "Platform/WebView.h"

class WebViewController : public PlatformViewController, public PlatformWebViewDelegate
{
public:
    static const char* const kErrorPageFormat;

    WebViewController();
    // Both views leave the window.
    ~WebViewController() override;

    void Load(const std::string& url);
    void Action();

    void WebViewDidFailLoadWithError(PlatformWebView& webView, const std::string& description) override;

    PlatformWebView& GetWebView() { return m_WebView; }
    PlatformButton& GetCloseButton() { return m_CloseButton; }

private:
    PlatformWebView m_WebView;
    PlatformButton m_CloseButton;
};
