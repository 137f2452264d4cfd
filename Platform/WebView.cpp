/*
 * Loads a page over a URL connection and answers simple questions about its text by scanning, with
 * no HTML parser or script engine. Load asks the delegate, drops the running load, then hands a
 * fresh Loader to the connection; the Loader gathers the bytes and puts them in the view's
 * m_Content when the load finishes. The script answers and GetLinks read m_Content, while
 * FollowLink resolves an address against m_URL and goes back through Load. View and Loader point
 * at each other, so each way a load ends has to cut both links.
 */
#include "Platform/WebView.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "Platform/URLConnection.h"

namespace
{
std::string Lower(std::string text)
{
    // Changed byte for byte, so the length stays the same and an offset found in the lowered copy
    // is valid in the original. The cast matters: tolower is undefined for negative char values.
    for (char& c : text)
        c = char(tolower((unsigned char)c));
    return text;
}

// The body's text: tags dropped (a line break for the block ones), the
// contents of scripts and styles left out, the common entities decoded.
std::string BodyText(const std::string& page)
{
    const std::string lower = Lower(page);
    size_t begin = 0;
    const size_t body = lower.find("<body");
    if (body != std::string::npos)
    {
        const size_t close = lower.find('>', body);
        // A body tag that is never closed leaves nothing to read, so the text is empty.
        begin = close == std::string::npos ? page.size() : close + 1;
    }
    size_t end = lower.find("</body", begin);
    if (end == std::string::npos)
        end = page.size();
    std::string text;
    for (size_t i = begin; i < end;)
    {
        if (page[i] == '<')
        {
            const size_t close = lower.find('>', i);
            if (close == std::string::npos)
                break;
            const std::string tag = lower.substr(i + 1, close - i - 1);
            i = close + 1;
            // Matched by prefix, so attributes after the name don't matter. Jumping to the closing
            // tag keeps a '<' inside a script from being taken for markup; without a closing tag,
            // the rest of the body is dropped.
            for (const char* skipped : {"script", "style"})
                if (tag.compare(0, strlen(skipped), skipped) == 0)
                {
                    const size_t after = lower.find(std::string("</") + skipped, i);
                    const size_t closing = after == std::string::npos ? after : lower.find('>', after);
                    i = closing == std::string::npos ? end : closing + 1;
                }
            // The name must be the whole tag or be followed by a space, so "p class=x" breaks the
            // line but "pre" does not.
            for (const char* block : {"br", "p", "/p", "div", "/div", "li", "tr", "h1", "h2", "h3"})
                if (tag == block || tag.compare(0, strlen(block) + 1, std::string(block) + " ") == 0)
                    text += '\n';
            continue;
        }
        if (page[i] == '&')
        {
            static const std::pair<const char*, char> kEntities[] = {
                {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&nbsp;", ' '}};
            bool decoded = false;
            for (const auto& [entity, character] : kEntities)
                if (lower.compare(i, strlen(entity), entity) == 0)
                {
                    text += character;
                    // Steps past the whole entity, so its result is not decoded again: "&amp;lt;"
                    // gives "&lt;", not "<".
                    i += strlen(entity);
                    decoded = true;
                    break;
                }
            if (decoded)
                continue;
        }
        text += page[i++];
    }
    return text;
}

int CountForms(const std::string& page)
{
    const std::string lower = Lower(page);
    int count = 0;
    for (size_t at = lower.find("<form"); at != std::string::npos; at = lower.find("<form", at + 5))
    {
        // The character after the name decides, so "<formula>" is not counted, nor is a "<form"
        // that ends the page.
        const char next = at + 5 < lower.size() ? lower[at + 5] : '\0';
        if (next == '>' || isspace((unsigned char)next))
            ++count;
    }
    return count;
}

// An href taken relative to the page's URL (scheme-relative, absolute path, or relative path).
std::string Resolve(const std::string& base, const std::string& href)
{
    if (href.find("://") != std::string::npos)
        return href;
    const size_t scheme = base.find("://");
    if (scheme == std::string::npos)
        return href;
    // Has to come before the single slash test, which would also match "//" and put the base's
    // host in front.
    if (href.compare(0, 2, "//") == 0)
        return base.substr(0, scheme + 1) + href;
    const size_t pathStart = base.find('/', scheme + 3);
    const std::string origin = pathStart == std::string::npos ? base : base.substr(0, pathStart);
    if (!href.empty() && href[0] == '/')
        return origin + href;
    std::string path = pathStart == std::string::npos ? "/" : base.substr(pathStart);
    // The query and fragment go first, since a slash in them would be taken for the last folder.
    // With the base path "/a/b?q=1/2", the href "c" gives "/a/c".
    path = path.substr(0, path.find_first_of("?#"));
    return origin + path.substr(0, path.rfind('/') + 1) + href;
}
} // namespace

// Shared by the view and the connection, so it may outlive the view; a null view means nobody is
// waiting for the result.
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
        // Detached before the delegate is told, so that IsLoading is already false and the
        // delegate may start another load from its callback.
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
    // Clears the Loader's pointer to this view, which the connection could otherwise still call
    // through.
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
    Load(url, PlatformWebViewDelegate::kNavigationOther);
}

void PlatformWebView::Load(const std::string& url, int navigationType)
{
    // A refusal returns before anything changes: a load already running goes on and m_URL keeps
    // its value.
    if (m_Delegate != nullptr && !m_Delegate->WebViewShouldStartLoadWithRequest(*this, url, navigationType))
        return;
    StopLoading();
    m_URL = url;
    m_Loader = std::make_shared<Loader>(this);
    URLRequest request;
    request.url = url;
    if (m_Delegate != nullptr)
        m_Delegate->WebViewDidStartLoad(*this);
    m_Connection = URLConnection::Start(request, m_Loader);
    // No connection means no later callback, so the failure is reported here, after the delegate
    // has heard of the start.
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

void PlatformWebView::FollowLink(const std::string& href)
{
    Load(Resolve(m_URL, href), PlatformWebViewDelegate::kNavigationLinkClicked);
}

std::vector<std::string> PlatformWebView::GetLinks() const
{
    std::vector<std::string> links;
    const std::string lower = Lower(m_Content);
    for (size_t at = lower.find("href="); at != std::string::npos; at = lower.find("href=", at + 5))
    {
        const size_t start = at + 5;
        if (start >= m_Content.size())
            break;
        // The search runs on the lowered copy but the value is cut from the original, which keeps
        // its case. Unquoted values and ones without a closing quote are skipped.
        const char quote = m_Content[start];
        if (quote == '"' || quote == '\'')
        {
            const size_t end = m_Content.find(quote, start + 1);
            if (end != std::string::npos)
                links.push_back(m_Content.substr(start + 1, end - start - 1));
        }
    }
    return links;
}

std::string PlatformWebView::StringByEvaluatingJavaScriptFromString(const std::string& script) const
{
    // Computed from m_Content on each call, so during a load the answer still describes the
    // previous page.
    if (script == "document.body.innerText")
        return BodyText(m_Content);
    if (script == "document.forms.length")
        return std::to_string(CountForms(m_Content));
    return std::string();
}
