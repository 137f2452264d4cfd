#include "Platform/WebView.h"

#include "Platform/URLConnection.h"

struct PlatformWebView::Loader : URLConnectionDelegate
{
    PlatformWebView* view;
    std::string page;

    explicit Loader(PlatformWebView* owner) : view(owner) {}

    void DidReceiveData(URLConnection&, const uint8_t* bytes, size_t count) override
    {
        page.append(reinterpret_cast<const char*>(bytes), count);
    }
    void DidFinishLoading(URLConnection&) override
    {
        PlatformWebView* owner = Detach();
        if (owner == nullptr)
            return;
        owner->m_Content = page;
        if (owner->m_Delegate != nullptr)
            owner->m_Delegate->WebViewDidFinishLoad(*owner);
    }
    void DidFailWithError(URLConnection&, const std::string& description) override
    {
        PlatformWebView* owner = Detach();
        if (owner != nullptr && owner->m_Delegate != nullptr)
            owner->m_Delegate->WebViewDidFailLoadWithError(*owner, description);
    }
    // The load is over: the view no longer holds it.
    PlatformWebView* Detach()
    {
        PlatformWebView* owner = view;
        if (owner != nullptr)
        {
            owner->m_Connection.reset();
            owner->m_Loader.reset(); // the connection still holds this loader while it calls
        }
        view = nullptr;
        return owner;
    }
};

PlatformWebView::PlatformWebView(const PlatformRect& frame) : PlatformView(frame) {}

PlatformWebView::~PlatformWebView()
{
    StopLoading();
}

void PlatformWebView::StopLoading()
{
    if (m_Connection != nullptr)
        m_Connection->Cancel();
    if (m_Loader != nullptr)
        m_Loader->view = nullptr;
    m_Connection.reset();
    m_Loader.reset();
}

void PlatformWebView::LoadRequest(const std::string& url)
{
    StopLoading();
    m_URL = url;
    m_Loader = std::make_shared<Loader>(this);
    URLRequest request;
    request.url = url;
    if (m_Delegate != nullptr)
        m_Delegate->WebViewDidStartLoad(*this);
    m_Connection = URLConnection::Start(request, m_Loader);
    if (m_Connection == nullptr)
    {
        m_Loader.reset();
        if (m_Delegate != nullptr)
            m_Delegate->WebViewDidFailLoadWithError(*this, "The request could not be started.");
    }
}

void PlatformWebView::LoadHTMLString(const std::string& html, const std::string& baseURL)
{
    StopLoading();
    m_URL = baseURL;
    m_Content = html;
}
