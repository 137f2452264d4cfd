/*
 * Shows one UI element by combining it with a skin: the skin lists the items to draw and where,
 * and the element supplies the value for each item id. Drawing walks the skin's items, hands texts
 * and pictures to the item renderer, and creates subviews for text input, spinners, stretchy text
 * and web content when they are first needed. The form model, owned elsewhere, holds switch and
 * text values; it is read again before each draw, so touches and typing must write to it. Touches
 * walk the same items and end in a notification, a delegate call or a form change.
 */
#include "AmbrelSDK/UI/QVSkinnedView.h"

#include <algorithm>
#include <cairo.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "AmbrelSDK/Core/QVDataStore.h"
#include "AmbrelSDK/Core/QVSessionServices.h"
#include "AmbrelSDK/ServerData/FetchManager.h"
#include "AmbrelSDK/ServerData/ServerDataSessionHooks.h"
#include "AmbrelSDK/ServerData/Theming.h"
#include "AmbrelSDK/UI/QVSessionUI.h"
#include "AmbrelSDK/UI/QVSkinnedItemRenderer.h"
#include "Platform/NotificationCenter.h"

const char* const kQVTableLinkNotification = "tablelink";
const char* const kQVKeyboardWillAppearNotification = "QV_KeyboardWillAppear";
const char* const kQVKeyboardWillDisappearNotification = "QV_KeyboardWillDisappear";

namespace
{
const char* const kSwitchTypes[] = {"form_switch", "form_switchwithimage", "form_switchpicturetwoline",
                                    "form_switchpicturetwoline_disc"};

// Splits at every occurrence of the separator; the parts may be empty.
std::vector<std::string> Split(const std::string& text, const std::string& separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // "a||b" split at "|" gives "a", "" and "b", and a text without the separator gives itself as
    // one part. Callers therefore check the number of parts.
    for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + separator.size())
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

std::shared_ptr<ServerImage> LoadThemeImage(const std::string& path)
{
    // An empty path means no picture; the null result makes the item renderer draw nothing.
    if (path.empty())
        return nullptr;
    return QVTheming::sharedInstance().getImageFromPath(path);
}

// The integer value of a form value: a number, or a text read as one.
int IntegerValue(const ServerDataTree* value)
{
    if (value == nullptr)
        return 0;
    if (value->is_number())
        return ServerDataTreeInt32(*value);
    // Reads the leading digits: "1" gives 1, "12abc" gives 12 and "on" gives 0. Other JSON kinds,
    // such as arrays and null, also end up as 0.
    if (value->is_string())
        return std::atoi(value->get<std::string>().c_str());
    if (value->is_boolean())
        return value->get<bool>() ? 1 : 0;
    return 0;
}

std::string EscapeAttribute(const std::string& text)
{
    std::string out;
    // One pass over the input, so the "&" of an inserted entity is not escaped again. The text
    // goes inside a double-quoted attribute, where a raw quote would end the value early: a"b
    // becomes a&quot;b.
    for (char c : text)
        switch (c)
        {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c; break;
        }
    return out;
}

bool ParseRecordId(const std::string& text, int& recordId)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The whole text has to be a number that fits an int: "42" passes, while "42x" and "x" do not.
    // The range test matters where long is wider than int. recordId is written only on success.
    if (end == text.c_str() || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
        return false;
    recordId = int(value);
    return true;
}
} // namespace

QVSkinnedView::QVSkinnedView(const PlatformRect& frame) : PlatformView(frame) {}

QVSkinnedView::QVSkinnedView(std::shared_ptr<ServerDataTree> uiElement, std::shared_ptr<ServerDataTree> skin,
                             const PlatformRect& frame, ServerDataTree* formModel, bool shouldCache)
    : PlatformView(frame), m_UIElement(std::move(uiElement)), m_SkinDescription(std::move(skin)),
      m_FormModel(formModel), m_ShouldCache(shouldCache)
{
    SetBackgroundColor({0, 0, 0, 0});
    SetOpaque(false);
    // The order matters. Defaults go into the model first, because the next step reads the model
    // to set the switch state and to fill the text field. An explicit "depressedbutton" comes
    // after that and so overrides the state taken from the model.
    syncFormModelAndDefaults();
    syncFormModelToUI();
    syncDepressedButtonFromUIElement();
    syncImageActivationFromUIElement();
}

QVSkinnedView::~QVSkinnedView()
{
    // The observers added while drawing capture this view, and the text field and web view have it
    // as their delegate. These ties are cut here so that none of them calls into a destroyed view.
    RemoveNotificationObserver(this, std::string(), nullptr);
    if (m_TextField)
        m_TextField->SetDelegate(nullptr);
    if (m_WebView)
        m_WebView->SetDelegate(nullptr);
}

std::string QVSkinnedView::GetDescriptionDetail() const
{
    std::string detail = "type=\"" + elementType() + "\"";
    if (_currentDepressedButton)
        detail += " depressed=\"" + *_currentDepressedButton + "\"";
    // A row's one line of text, so that a view dump shows what a page says.
    if (m_UIElement != nullptr && m_UIElement->is_object())
    {
        const auto text = m_UIElement->find("text");
        if (text != m_UIElement->end() && text->is_string())
            detail += " text=\"" + text->get<std::string>() + "\"";
    }
    return detail;
}

void QVSkinnedView::updateWithUIElement(std::shared_ptr<ServerDataTree> uiElement, ServerDataTree* formModel,
                                        bool shouldCache)
{
    m_UIElement = std::move(uiElement);
    m_FormModel = formModel;
    m_ShouldCache = shouldCache;
    // Same order as in the constructor. A text field that already exists is kept and only gets the
    // new value's text, because syncFormModelToUI creates one only when there is none.
    syncFormModelAndDefaults();
    syncFormModelToUI();
    syncDepressedButtonFromUIElement();
    SetNeedsDisplay();
}

const ServerDataTree* QVSkinnedView::skinItemForId(const std::string& itemId, const ServerDataTree& skin)
{
    return QVTheming::itemForId(itemId, skin);
}

std::string QVSkinnedView::elementType() const
{
    return m_UIElement ? QVItemString(*m_UIElement, "type") : std::string();
}

std::string QVSkinnedView::formId() const
{
    return m_UIElement ? QVItemString(*m_UIElement, "formid") : std::string();
}

bool QVSkinnedView::isSwitchElement() const
{
    const std::string type = elementType();
    for (const char* name : kSwitchTypes)
        if (type == name)
            return true;
    return false;
}

bool QVSkinnedView::isTextElement() const
{
    const std::string type = elementType();
    return type == "form_textinput" || type == "form_passwordinput";
}

const ServerDataTree* QVSkinnedView::elementValue(const std::string& itemId) const
{
    if (!m_UIElement || !m_UIElement->is_object() || itemId.empty())
        return nullptr;
    auto it = m_UIElement->find(itemId);
    // The pointer leads into the element itself, so do not keep it across a change to the element
    // or a call to updateWithUIElement.
    return it != m_UIElement->end() ? &*it : nullptr;
}

std::optional<ServerDataTree> QVSkinnedView::modelData() const
{
    const std::string id = formId();
    if (id.empty() || m_FormModel == nullptr || !m_FormModel->is_object() || !m_FormModel->contains(id))
        return std::nullopt;
    // Returns a copy, so changing the result does not change the form; use setModelData for that.
    // An id that is present with a null value still gives a value, unlike a missing id.
    return (*m_FormModel)[id];
}

void QVSkinnedView::setModelData(const ServerDataTree& value)
{
    storeFormValue(value);
}

void QVSkinnedView::storeFormValue(const ServerDataTree& value)
{
    const std::string id = formId();
    if (id.empty() || m_FormModel == nullptr)
        return;
    // Indexing a JSON array, text or number by a key throws, so a model of another kind is
    // replaced by an empty object, and what it held is lost.
    if (!m_FormModel->is_object())
        *m_FormModel = ServerDataTree::object();
    (*m_FormModel)[id] = value;
}

void QVSkinnedView::syncFormModelAndDefaults()
{
    const std::string id = formId();
    if (id.empty() || m_FormModel == nullptr)
        return;
    // A value already in the model wins over the defaults, so showing an element again keeps what
    // the user entered.
    if (m_FormModel->is_object() && m_FormModel->contains(id))
        return;
    // m_UIElement cannot be null here: the form id came out of it and is not empty. "formdefault"
    // goes before the built-in starting values, 0 for a switch and empty text for an input; other
    // elements get no entry.
    if (m_UIElement->contains("formdefault"))
        storeFormValue((*m_UIElement)["formdefault"]);
    else if (isSwitchElement())
        storeFormValue(0);
    else if (isTextElement())
        storeFormValue("");
}

void QVSkinnedView::syncFormModelToUI()
{
    if (!m_UIElement)
        return;
    std::optional<ServerDataTree> value = modelData();
    if (isSwitchElement())
    {
        // Only the value 1 counts as on; 0, 2 or a missing value switches it off. The state is
        // held as the id "switch", so it is the skin item with that id that shows its depressed
        // picture.
        if (value && IntegerValue(&*value) == 1)
            _currentDepressedButton = "switch";
        else
            _currentDepressedButton.reset();
    }
    else if (isTextElement())
    {
        // The field is made once, and only if the skin has a "textinput" item to take its position
        // and font from. Later passes reuse it and just refresh its text.
        if (!m_TextField && m_SkinDescription)
            if (const ServerDataTree* item = skinItemForId("textinput", *m_SkinDescription))
            {
                const bool password = elementType() == "form_passwordinput";
                // A password field always starts empty, whatever the model held.
                if (password)
                {
                    storeFormValue("");
                    value = ServerDataTree("");
                }
                std::optional<std::string> text;
                if (value && value->is_string())
                    text = value->get<std::string>();
                setupTextFieldWithItem(*item, text, password);
            }
        // This also runs before each draw and overwrites the field with the model's text. It
        // leaves the user's typing in place because TextFieldShouldChangeCharacters stores each
        // edit in the model.
        if (m_TextField && value && value->is_string())
            m_TextField->SetText(value->get<std::string>());
    }
}

void QVSkinnedView::syncDepressedButtonFromUIElement()
{
    if (!m_UIElement)
        return;
    // An element without this key leaves the state alone, so a switch state just taken from the
    // model survives.
    if (const ServerDataTree* depressed = elementValue("depressedbutton"); depressed && depressed->is_string())
        _currentDepressedButton = depressed->get<std::string>();
}

void QVSkinnedView::syncImageActivationFromUIElement()
{
    m_UIActivations.clear();
    m_UIDeactivations.clear();
    if (!m_UIElement)
        return;
    QVDataStore* store = QVDataStore::SharedInstance();
    auto activated = [&](const std::string& token) {
        return store != nullptr && store->IsImageActivationSetForToken(token);
    };
    const std::string activate = QVItemString(*m_UIElement, "activate");
    // Entries look like "token->picture@item", joined by "|". For "vip->gold.png@icon", if the
    // store has "vip" set, the item "icon" shows gold.png instead of its usual picture. Entries of
    // another shape are skipped, and a later entry for the same item replaces an earlier one.
    if (!activate.empty())
        for (const std::string& entry : Split(activate, "|"))
        {
            const std::vector<std::string> parts = Split(entry, "->");
            if (parts.size() != 2 || !activated(parts[0]))
                continue;
            const std::vector<std::string> target = Split(parts[1], "@");
            if (target.size() == 2)
                m_UIActivations[target[1]] = target[0];
        }
    const std::string deactivate = QVItemString(*m_UIElement, "deactivate");
    // These entries need no picture, just "token->item"; DrawRect leaves out the items collected
    // here.
    if (!deactivate.empty())
        for (const std::string& entry : Split(deactivate, "|"))
        {
            const std::vector<std::string> parts = Split(entry, "->");
            if (parts.size() == 2 && activated(parts[0]))
                m_UIDeactivations.insert(parts[1]);
        }
    // Deactivating the item "disc" also takes away the row's link and its confirmation. The erase
    // works on the shared element, not on a copy, so every holder of that element sees the keys
    // gone, and they do not return when the token changes later.
    if (m_UIDeactivations.count("disc") != 0 && m_UIElement->is_object())
    {
        m_UIElement->erase("href");
        m_UIElement->erase("yesnoconfirm");
    }
}

std::optional<std::map<std::string, std::string>> QVSkinnedView::replacementDictForUiElement() const
{
    if (!m_UIElement)
        return std::nullopt;
    const std::string replace = QVItemString(*m_UIElement, "replace");
    QVDataStore* store = QVDataStore::SharedInstance();
    if (replace.empty() || store == nullptr)
        return std::nullopt;
    std::map<std::string, std::string> texts;
    // Entries look like "token->item". For "nick->title", the store's text for "nick" is shown in
    // the item "title"; tokens without a text are left out, so those items keep the element's own
    // value.
    for (const std::string& entry : Split(replace, "|"))
    {
        const std::vector<std::string> parts = Split(entry, "->");
        if (parts.size() != 2)
            continue;
        const QVValue text = store->TextForToken(parts[0]);
        if (text.IsString())
            texts[parts[1]] = text.StringValue();
    }
    if (texts.empty())
        return std::nullopt;
    return texts;
}

void QVSkinnedView::setupTextFieldWithItem(const ServerDataTree& item, const std::optional<std::string>& defaultText,
                                           bool password)
{
    m_TextField = std::make_unique<PlatformTextField>(QVItemRect(item));
    m_TextField->SetAutocapitalization(false);
    // m_UIElement is used without a test: syncFormModelToUI, which calls this, has already
    // returned when there is no element.
    if (QVItemString(*m_UIElement, "flags").find("emailkeyboard") != std::string::npos)
        m_TextField->SetKeyboardType(PlatformTextField::kKeyboardEmailAddress);
    if (defaultText)
        m_TextField->SetText(*defaultText);
    m_TextField->SetFont(PlatformFont::System(QVItemFloat(item, "size", 17)));
    if (std::optional<PlatformColor> colour = QVSkinnedItemRenderer::getColourFromColourItem(item))
        m_TextField->SetTextColor(*colour);
    m_TextField->SetDelegate(this);
    m_TextField->SetReturnKeyType(PlatformTextField::kReturnKeyDone);
    m_TextField->SetAutocorrection(false);
    m_TextField->SetSecureTextEntry(password);
    AddSubview(*m_TextField);
}

void QVSkinnedView::setupStretchyTextWithItem(const ServerDataTree& item, const std::string& text)
{
    // Called for each draw and each height request, so an existing label ends it at once;
    // otherwise labels would pile up and the frame would be set again every time.
    if (m_StretchyLabel || !m_SkinDescription)
        return;
    const ServerDataTree* background = skinItemForId("background", *m_SkinDescription);
    const PlatformRect b = background ? QVItemRect(*background) : PlatformRect();
    const PlatformRect i = QVItemRect(item);
    m_StretchyLabel = QVSkinnedItemRenderer::createLabelForStretchyItem(item, text, i);
    // The view grows by as much as the text outgrew its item, which keeps the space above and
    // below it. With a background 60 high, an item 20 high and a label that came out 50 high, the
    // view becomes 50 + 60 - 20 = 90 high. The position and width come from the background item,
    // replacing the view's earlier frame.
    SetFrame({b.x, b.y, b.width, m_StretchyLabel->GetFrame().height + b.height - i.height});
    AddSubview(*m_StretchyLabel);
}

void QVSkinnedView::setupWebViewWithItem(const ServerDataTree& item, const std::string& url)
{
    // Drawing comes through here each time; only the first call builds and loads the web view, and
    // later references do not reload it.
    if (m_WebView)
        return;
    const std::string prefix = "ambrel-uiwebview://";
    const size_t at = url.find(prefix);
    const std::string address = at == std::string::npos ? std::string() : url.substr(at + prefix.size());
    const PlatformRect rect = QVItemRect(item);
    m_WebView = QVSkinnedItemRenderer::createYouTubeWebViewForFrame(rect);
    m_WebView->SetDelegate(this);
    AddSubview(*m_WebView);
    m_WebView->LoadHTMLString(videoPageForAddress(address, rect.width, rect.height), std::string());
}

std::string QVSkinnedView::videoPageForAddress(const std::string& address, float width, float height)
{
    char size[96];
    // "%0.0f" rounds to whole numbers, so a width of 320.4 is written as 320. snprintf cuts the
    // text at the buffer's end instead of writing past it.
    std::snprintf(size, sizeof size, "width=\"%0.0f\" height=\"%0.0f\"", width, height);
    return "<html><head><style type=\"text/css\">body {background-color: transparent;color: white;    }</style>"
           "</head><body style=\"margin:0\"><embed id=\"ytplayer\" src=\"" +
           EscapeAttribute("http://" + address) + "\" type=\"application/x-shockwave-flash\" " + size +
           "></embed></body></html>";
}

void QVSkinnedView::setupSpinnerWithItem(const ServerDataTree& item)
{
    // Reached on every draw of a spinner item; the first spinner stays and keeps turning.
    if (m_Spinner)
        return;
    m_Spinner = std::make_unique<PlatformActivityIndicatorView>(QVItemRect(item),
                                                                PlatformActivityIndicatorView::kWhiteLarge);
    m_Spinner->SizeToFit();
    m_Spinner->StartAnimating();
    AddSubview(*m_Spinner);
}

void QVSkinnedView::updateFrameForContent()
{
    if (!m_SkinDescription || !m_SkinDescription->contains("items") || !(*m_SkinDescription)["items"].is_array())
        return;
    for (const ServerDataTree& item : (*m_SkinDescription)["items"])
        if (QVItemString(item, "type") == "stretchytext")
        {
            // A missing or non-text value still lays out a label, with empty text, so the view's
            // height is set in that case too.
            const ServerDataTree* value = elementValue(QVItemString(item, "id"));
            setupStretchyTextWithItem(item, value && value->is_string() ? value->get<std::string>() : std::string());
        }
}

PlatformSize QVSkinnedView::SizeThatFits(PlatformSize) const
{
    const ServerDataTree* background = m_SkinDescription ? skinItemForId("background", *m_SkinDescription) : nullptr;
    // The skin's background item stands for the whole view's size; a skin without one reports 0 by
    // 0. The proposed size is ignored.
    if (background == nullptr)
        return {0, 0};
    const PlatformRect r = QVItemRect(*background);
    return {r.width, r.height};
}

PlatformRect QVSkinnedView::popoverRectForSkinItem(const std::string& itemId, int, float shift) const
{
    const ServerDataTree* item = m_SkinDescription ? skinItemForId(itemId, *m_SkinDescription) : nullptr;
    if (item == nullptr)
        return {};
    PlatformRect r = QVItemRect(*item);
    // The left edge stays put and the right edge moves in by the shift: a width of 100 with a
    // shift of 20 gives 80.
    r.width -= shift;
    return r;
}

void QVSkinnedView::setHighlighted(bool highlighted)
{
    // The flag is stored even when the view shows no highlight, so it follows the selection for
    // rows without a link as well.
    m_Highlighted = highlighted;
    if (!m_ShouldHighlightOnTouch)
        return;
    // The highlight is a white sheet at 40 percent over the whole view. Testing m_HighlightView
    // keeps repeated calls from stacking sheets, and resetting the pointer destroys the sheet.
    if (highlighted && !m_HighlightView)
    {
        m_HighlightView = std::make_unique<PlatformView>(GetBounds());
        m_HighlightView->SetBackgroundColor({1, 1, 1, 1});
        m_HighlightView->SetOpaque(false);
        m_HighlightView->SetAlpha(0.4f);
        AddSubview(*m_HighlightView);
    }
    else if (!highlighted && m_HighlightView)
        m_HighlightView.reset();
}

bool QVSkinnedView::pathUrlContainsPrefix(const std::string& path, const std::string& prefix)
{
    // Despite the name, a match anywhere in the text counts, not just at the start. That is why
    // callers cut the text at the found position instead of at a fixed length.
    return path.find(prefix) != std::string::npos;
}

PlatformButton* QVSkinnedView::findButtonInView(PlatformView& view)
{
    // Searches depth first and returns the first match, or null. The unchecked cast relies on the
    // class name: a view that reports "Button" has to be a PlatformButton.
    if (std::string(view.GetClassName()) == "Button")
        return static_cast<PlatformButton*>(&view);
    for (PlatformView* subview : view.GetSubviews())
        if (PlatformButton* button = findButtonInView(*subview))
            return button;
    return nullptr;
}

// Drawing

void QVSkinnedView::DrawRect(cairo_t*, const PlatformRect&)
{
    // Both steps come before any item is drawn: the first can change the view's frame, on which
    // the bounds read below depend, and the second brings the switch state and text field in line
    // with the model.
    updateFrameForContent();
    syncFormModelToUI();
    // Summed in 64 bits and held to an int: the badges come from the service.
    int64_t badgeTotal = m_BadgesEnabled ? 0 : -1;
    if (m_SkinDescription && !m_Editing && m_SkinDescription->contains("items") &&
        (*m_SkinDescription)["items"].is_array())
    {
        const std::optional<std::map<std::string, std::string>> replacements = replacementDictForUiElement();
        const PlatformRect bounds = GetBounds();
        int index = 0;
        for (const ServerDataTree& item : (*m_SkinDescription)["items"])
        {
            // Counted before the skip below, so a hidden item still uses up its index and the
            // others keep their position in the skin. The index travels down to the fetch queue
            // with a remote picture.
            const int itemIndex = index++;
            const std::string id = QVItemString(item, "id");
            if ((_disabledItem && id == *_disabledItem) || m_UIDeactivations.count(id) != 0)
                continue;
            drawItem(item, itemIndex, bounds, replacements);
            if (!m_BadgesEnabled || QVItemString(item, "type") != "tab")
                continue;
            const ServerDataTree* value = elementValue(id);
            std::string badge;
            // A text badge is shown as it stands and adds its leading number: "3" on one tab and
            // the number 2 on another make 5, while "new" is shown but adds 0. A tab with neither
            // kind of value gets no badge.
            if (value && value->is_string())
            {
                badge = value->get<std::string>();
                badgeTotal += std::atoi(badge.c_str());
            }
            else if (value && value->is_number())
            {
                const int number = ServerDataTreeInt32(*value);
                badge = std::to_string(number);
                badgeTotal += number;
            }
            else
                continue;
            QVSkinnedItemRenderer::renderBadgeForButton(item, badge, bounds);
        }
    }
    // The icon shows the sum over this view's drawn tabs. A session that has workaround setting 7
    // at "YES" keeps its icon number untouched.
    if (badgeTotal != -1 && SessionWorkaroundSetting(7) != "YES")
        SetApplicationIconBadgeNumber(int(std::clamp<int64_t>(badgeTotal, INT32_MIN, INT32_MAX)));
}

void QVSkinnedView::drawItem(const ServerDataTree& item, int index, const PlatformRect& bounds,
                             const std::optional<std::map<std::string, std::string>>& replacements)
{
    const std::string type = QVItemString(item, "type");
    const std::string id = QVItemString(item, "id");
    // A replacement text from the data store goes before the element's own value. Anything that is
    // not text becomes empty and so draws nothing.
    auto text = [&]() -> std::string {
        if (replacements)
            if (auto it = replacements->find(id); it != replacements->end())
                return it->second;
        const ServerDataTree* value = elementValue(id);
        return value && value->is_string() ? value->get<std::string>() : std::string();
    };
    if (type == "image")
        drawImageItem(item, index, bounds);
    else if (type == "onlinestatus")
    {
        const bool online = SessionReachability() != 0;
        std::shared_ptr<ServerImage> image = LoadThemeImage(QVItemString(item, online ? "onlineimage" : "offlineimage"));
        QVSkinnedItemRenderer::renderImageItem(item, image.get(), bounds);
    }
    else if (type == "onelinetext")
        QVSkinnedItemRenderer::renderOneLineTextItem(item, text(), bounds);
    else if (type == "multilinetext")
        QVSkinnedItemRenderer::renderMultiLineTextItem(item, text(), bounds);
    else if (type == "spinner")
        setupSpinnerWithItem(item);
    else if (type == "button" || type == "tab")
        drawButtonItem(item);
    else if (type == "switch")
    {
        // Only the on state has a picture here. When off, nothing is drawn, so the items below the
        // switch must already show its off look.
        if (!id.empty() && _currentDepressedButton && id == *_currentDepressedButton)
            if (std::shared_ptr<ServerImage> image = LoadThemeImage(QVItemString(item, "depressedimage")))
                QVSkinnedItemRenderer::renderImageItem(item, image.get(), bounds);
    }
}

void QVSkinnedView::drawButtonItem(const ServerDataTree& item)
{
    const std::string id = QVItemString(item, "id");
    std::optional<std::string> depressed, normal;
    // The delegate is asked first. If it returns true its answer stands, even when it left the
    // path unset, and the skin's picture is not used; if it returns false, or there is no
    // delegate, the skin decides. The normal picture follows the same rule.
    if (!(_delegate && _delegate->depressedImageForTabOrButton(item, id, depressed)) &&
        QVItemHas(item, "depressedimage"))
        depressed = QVItemString(item, "depressedimage");
    if (!(_delegate && _delegate->normalImageForTabOrButton(item, id, normal)) && QVItemHas(item, "image"))
        normal = QVItemString(item, "image");
    std::shared_ptr<ServerImage> image;
    if (depressed && _currentDepressedButton && id == *_currentDepressedButton)
        image = LoadThemeImage(*depressed);
    // Also catches a depressed picture that could not be loaded: the button then shows its normal
    // look instead of vanishing.
    if (image == nullptr && normal)
        image = LoadThemeImage(*normal);
    QVSkinnedItemRenderer::renderImageItem(item, image.get(), GetBounds());
}

void QVSkinnedView::drawPlaceholder(const ServerDataTree& item, bool fillBounds, const PlatformRect& bounds)
{
    const std::string source = QVItemString(item, "themesrc");
    // A source shorter than two characters counts as none, so no placeholder is drawn.
    if (source.size() < 2)
        return;
    std::shared_ptr<ServerImage> image = LoadThemeImage(source);
    QVSkinnedItemRenderer::renderImageItem(item, image.get(), bounds, fillBounds);
}

void QVSkinnedView::drawImageItem(const ServerDataTree& item, int index, const PlatformRect& bounds)
{
    const std::string id = QVItemString(item, "id");
    const ServerDataTree* value = elementValue(id);
    std::string reference = value && value->is_string() ? value->get<std::string>() : std::string();
    // An activated picture replaces the element's own reference and then runs through the same
    // scheme tests below. Values under two characters do not count as a picture.
    if (auto it = m_UIActivations.find(id); it != m_UIActivations.end() && it->second.size() >= 2)
        reference = it->second;
    if (reference.empty())
    {
        // Without a reference the skin's own picture is used. Only the item "background" fills the
        // view's bounds, so it covers the full height after a stretchy text has made the view
        // taller; the others keep their rectangle.
        const std::string source = QVItemString(item, "themesrc");
        std::shared_ptr<ServerImage> image = LoadThemeImage(source);
        QVSkinnedItemRenderer::renderImageItem(item, image.get(), bounds, id == "background");
        return;
    }
    if (pathUrlContainsPrefix(reference, "theme://"))
    {
        std::shared_ptr<ServerImage> image = LoadThemeImage(reference.substr(reference.find("theme://") + 8));
        QVSkinnedItemRenderer::renderImageItem(item, image.get(), bounds);
    }
    else if (pathUrlContainsPrefix(reference, "ambrel-uiwebview://"))
    {
        setupWebViewWithItem(item, reference);
        // The web view plays no plug-ins: the row shows its placeholder.
        drawPlaceholder(item, false, bounds);
    }
    else if (pathUrlContainsPrefix(reference, "ambrel-contactimage://"))
    {
        const std::string prefix = "ambrel-contactimage://";
        int recordId = 0;
        std::shared_ptr<ServerImage> picture;
        // A reference that does not end in a whole number leaves the picture null and shows the
        // placeholder, just like a person without a picture.
        if (ParseRecordId(reference.substr(reference.find(prefix) + prefix.size()), recordId))
            picture = QVContactImageForRecord(recordId);
        if (picture)
            QVSkinnedItemRenderer::renderImageItem(item, picture.get(), bounds);
        else
            drawPlaceholder(item, false, bounds);
    }
    else
        drawRemotePicture(item, index, reference);
}

void QVSkinnedView::drawRemotePicture(const ServerDataTree& item, int index, const std::string& reference)
{
    QVFetchManager& fetchManager = QVFetchManager::sharedInstance();
    ServerDataRef data = fetchManager.serverDataForURL(reference);
    const void* fetchObject = QVFetchManagerNotificationObject();
    // Each draw registers again, so the earlier registration for this reference is dropped first;
    // otherwise one arriving picture would call the view once for every draw so far. Registering
    // comes before the fetch is queued, so its notification finds a listener.
    RemoveNotificationObserver(this, reference, fetchObject);
    AddNotificationObserver(this, reference, fetchObject,
                            [this](const PlatformNotification&) { fetchUpdateNotification(); });
    if (data)
    {
        // Data that is present but does not yield a picture draws nothing: no placeholder appears
        // and no second fetch is queued, because the return below applies to both cases.
        if (auto* imageData = dynamic_cast<QVImageData*>(data.get()))
            if (std::shared_ptr<ServerImage> image = imageData->imageDataAsUIImage())
            {
                QVSkinnedItemRenderer::renderImageItem(item, image.get(), GetBounds());
                // A delegate that renders whole pages hears that this row has its picture, after
                // the picture has been drawn.
                if (_delegate && _delegate->isPageRenderer())
                    _delegate->dataForRowReady(*this);
            }
        return;
    }
    // With no data at hand, the reference "blank" ends here: it is neither fetched nor given a
    // placeholder.
    if (reference == "blank")
        return;
    auto fetch = std::make_shared<QVImageData>(reference);
    // Set before queueing, so the fetch already carries the flag when the manager receives it.
    if (m_ShouldCache)
        fetch->_placeInPermanentCache = true;
    fetchManager.queueServerData(fetch, 400, index);
    drawPlaceholder(item, false, GetBounds());
}

// Touches

void QVSkinnedView::TouchesBegan(const std::vector<PlatformTouch*>& touches)
{
    bool taken = false;
    const ServerDataTree* items = nullptr;
    if (m_SkinDescription && m_SkinDescription->contains("items") && (*m_SkinDescription)["items"].is_array())
        items = &(*m_SkinDescription)["items"];
    // Items are tried in skin order, and the first one that takes the touch ends the search for
    // all touches, so of two overlapping buttons the earlier in the list wins, although the later
    // is drawn on top.
    for (PlatformTouch* touch : touches)
    {
        if (items == nullptr)
            break;
        const PlatformPoint location = touch->LocationInView(this);
        for (const ServerDataTree& item : *items)
        {
            const std::string type = QVItemString(item, "type");
            if (type.empty())
                continue;
            const PlatformRect r = QVItemRect(item);
            if (type == "button" || type == "tab")
            {
                if (!r.Contains(location))
                    continue;
                taken = true;
                // A button without an id still takes the touch, so it is not passed on, but
                // nothing else happens.
                if (!QVItemHas(item, "id"))
                    break;
                const std::string id = QVItemString(item, "id");
                const ServerDataTree* value = elementValue(id);
                // A text value under the button's id is a link: it is posted with the view's
                // bounds for others to open, and for a tab "nostackpush" is added. Without a text
                // value the press goes to the delegate together with the skin item's own "href",
                // if it has one.
                if (value && value->is_string())
                {
                    PlatformNotification notification;
                    notification.name = kQVTableLinkNotification;
                    notification.object = this;
                    notification.userInfo["url"] = value->get<std::string>();
                    notification.userInfo["rect"] = PlatformStringFromRect(GetBounds());
                    if (type == "tab")
                        notification.userInfo["nostackpush"] = "1";
                    notification.values = static_cast<QVSkinnedView*>(this);
                    PostNotification(notification);
                }
                else
                {
                    // Only a tab stays depressed after the press; a plain button is redrawn
                    // without a change of state.
                    if (type == "tab")
                        _currentDepressedButton = id;
                    SetNeedsDisplay();
                    if (_delegate)
                    {
                        std::optional<std::string> href;
                        if (QVItemHas(item, "href"))
                            href = QVItemString(item, "href");
                        _delegate->skinnedViewButtonPressedWithId(*this, id, type, href);
                    }
                }
                break;
            }
            if (type == "switch")
            {
                // The touch area is 12 larger on each side, which makes small switches easier to
                // hit: a 40 by 20 switch at (100, 50) reacts from (88, 38) over 64 by 44.
                const PlatformRect grown = {r.x - 12, r.y - 12, r.width + 24, r.height + 24};
                if (!grown.Contains(location))
                    continue;
                taken = true;
                // The model has to change together with the state: the next draw runs
                // syncFormModelToUI, which sets a switch element's state from the model again and
                // would undo a toggle kept only here.
                if (_currentDepressedButton)
                {
                    _currentDepressedButton.reset();
                    storeFormValue(0);
                }
                else
                {
                    _currentDepressedButton = QVItemString(item, "id");
                    storeFormValue(1);
                }
                SetNeedsDisplay();
                break;
            }
            // No rectangle is tested here. Once a button has been found in the loaded web view, a
            // touch that gets as far as a multi-line text in the list presses that button.
            if (type == "multilinetext" && m_YoutubeButton != nullptr)
            {
                taken = true;
                m_YoutubeButton->SendActionsForControlEvents(PlatformButton::kTouchUpInside);
                break;
            }
        }
        if (taken)
            break;
    }
    // A touch no item wanted moves up the responder chain, so whatever contains this view can
    // still react to it.
    if (!taken)
        PassTouchesBeganToNextResponder(touches);
}

void QVSkinnedView::TouchesEnded(const std::vector<PlatformTouch*>& touches)
{
    // The end of a touch is passed on in every case, even if its beginning was taken by an item
    // here.
    PassTouchesEndedToNextResponder(touches);
}

// Text field and web view

bool QVSkinnedView::TextFieldShouldReturn(PlatformTextField& field)
{
    field.ResignFirstResponder();
    return true;
}

void QVSkinnedView::postKeyboardNotification(const char* name)
{
    PlatformNotification notification;
    notification.name = name;
    notification.object = this;
    // The row and section travel as text and come from the index path last given to the view, so a
    // cell must set it before editing starts for listeners to find the right row.
    notification.userInfo["row"] = std::to_string(m_TableIndexPath.row);
    notification.userInfo["section"] = std::to_string(m_TableIndexPath.section);
    PostNotification(notification);
}

void QVSkinnedView::TextFieldDidBeginEditing(PlatformTextField&)
{
    postKeyboardNotification(kQVKeyboardWillAppearNotification);
}

void QVSkinnedView::TextFieldDidEndEditing(PlatformTextField& field)
{
    postKeyboardNotification(kQVKeyboardWillDisappearNotification);
    // Stores the final text once more, so the form holds what the field shows even if a change did
    // not come through the character callback.
    storeFormValue(field.GetText());
}

bool QVSkinnedView::TextFieldShouldChangeCharacters(PlatformTextField& field, size_t location, size_t length,
                                                    const std::string& replacement)
{
    std::string text = field.GetText();
    // The field still has its old text at this point, so the new one is worked out here. The
    // length is cut to what is left: "cat" with location 1, length 5 and replacement "o" removes
    // min(5, 2) = 2 characters and gives "co". A location past the end leaves the text as it is;
    // without that test replace would throw.
    if (location <= text.size())
        text.replace(location, std::min(length, text.size() - location), replacement);
    storeFormValue(text);
    return true;
}

void QVSkinnedView::WebViewDidFinishLoad(PlatformWebView& webView)
{
    // Looked up again after each load. The pointer is not owned and belongs to the web view's
    // tree; null, when no button is found, keeps the multi-line text branch in TouchesBegan
    // switched off.
    m_YoutubeButton = findButtonInView(webView);
}
