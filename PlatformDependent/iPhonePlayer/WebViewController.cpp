/*
 * Wires a web view and a Close button to one controller, which puts both on the window and takes
 * them off again. Load may follow Action, since Action only detaches the views and keeps them.
 */
#include "PlatformDependent/iPhonePlayer/WebViewController.h"

#include "PlatformDependent/iPhonePlayer/PlatformPlayerHooks.h"

const char* const WebViewController::kErrorPageFormat =
    "<html><center><font size=+5 color='red'>An error occurred:<br>%@</font></center></html>";

// The two views fill a height of 480 together: the page covers 16 to 448 and the button 448 to
// 480.
WebViewController::WebViewController()
    : m_WebView(PlatformRect{0, 16, 320, 432}),
      m_CloseButton(PlatformButton::kRoundedRect, PlatformRect{0, 448, 320, 32})
{
    m_WebView.SetBackgroundColor(PlatformColor{1, 1, 1, 1});
    m_WebView.SetScalesPageToFit(true);
    m_WebView.SetDelegate(this);
    m_CloseButton.SetTitle("Close");
    m_CloseButton.SetBackgroundColor(PlatformColor{0, 0, 0, 0});
    m_CloseButton.AddTarget(PlatformButton::kTouchUpInside, [this] { Action(); });
}

WebViewController::~WebViewController()
{
    // Cleared first, so that a late load failure is not reported to an object that is going away.
    m_WebView.SetDelegate(nullptr);
    m_WebView.RemoveFromSuperview();
    m_CloseButton.RemoveFromSuperview();
}

void WebViewController::Load(const std::string& url)
{
    PlatformWindow& window = GetApplicationWindow();
    window.AddSubview(m_WebView);
    window.AddSubview(m_CloseButton);
    SetStatusBarHidden(false);
    m_WebView.LoadRequest(url);
}

void WebViewController::Action()
{
    m_WebView.RemoveFromSuperview();
    m_CloseButton.RemoveFromSuperview();
    SetStatusBarHidden(true);
    RequestPlayerPause(0);
}

void WebViewController::WebViewDidFailLoadWithError(PlatformWebView& webView, const std::string& description)
{
    const std::string format = kErrorPageFormat;
    // The description goes between the two halves; at + 2 skips both characters of the
    // placeholder.
    const size_t at = format.find("%@");
    webView.LoadHTMLString(format.substr(0, at) + description + format.substr(at + 2), std::string());
}
