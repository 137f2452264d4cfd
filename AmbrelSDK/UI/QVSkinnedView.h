#pragma once
// A view that draws one element (a dictionary: a page's row, a dialog's
// content, a bar's state) with one skin (a theme's skin description): the
// skin's "items" say where each item goes and how it looks, the element gives
// each item its data under the item's "id". Pictures and texts are drawn by
// the view itself; live subviews are made for what must be live (a text field
// for form input, a label for text of unknown height, an activity indicator,
// a web view for a video). Form values live in a form model owned by the
// page; touches on buttons, tabs and switches become actions; tabs carry
// badges. Main thread only.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "AmbrelSDK/ServerData/ServerData.h"
#include "Platform/PlatformControls.h"
#include "Platform/WebView.h"

class QVSkinnedView;

class QVSkinnedViewDelegate
{
public:
    virtual ~QVSkinnedViewDelegate() = default;
    // The pressed item's "id", its "type" ("button" or "tab") and its "href" (may be absent).
    virtual void skinnedViewButtonPressedWithId(QVSkinnedView& view, const std::string& buttonId,
                                                const std::string& itemType,
                                                const std::optional<std::string>& themeUrl) = 0;
    // Only page renderers hear that a remote picture has been drawn.
    virtual bool isPageRenderer() const { return false; }
    virtual void dataForRowReady(QVSkinnedView& view) {}
    // Theme paths in place of the item's "depressedimage" and "image"; false
    // when the delegate does not answer (the item's own paths are used).
    virtual bool depressedImageForTabOrButton(const ServerDataTree& item, const std::string& itemId,
                                              std::optional<std::string>& path)
    {
        return false;
    }
    virtual bool normalImageForTabOrButton(const ServerDataTree& item, const std::string& itemId,
                                           std::optional<std::string>& path)
    {
        return false;
    }
};

struct QVIndexPath
{
    int row = 0;
    int section = 0;
    bool operator==(const QVIndexPath&) const = default;
};

// Notification names.
extern const char* const kQVTableLinkNotification;          // "tablelink"
extern const char* const kQVKeyboardWillAppearNotification;    // "QV_KeyboardWillAppear"
extern const char* const kQVKeyboardWillDisappearNotification; // "QV_KeyboardWillDisappear"

class QVSkinnedView : public PlatformView, public PlatformTextFieldDelegate, public PlatformWebViewDelegate
{
public:
    // The element is shared with its owner (a page keeps its rows), so that
    // changes the view makes to it (a deactivated "disc") reach the page. The
    // form model is the page's and must outlive the view (null: none).
    QVSkinnedView(std::shared_ptr<ServerDataTree> uiElement, std::shared_ptr<ServerDataTree> skinDescription,
                  const PlatformRect& frame, ServerDataTree* formModel, bool shouldCache);
    explicit QVSkinnedView(const PlatformRect& frame);
    ~QVSkinnedView() override;
    const char* GetClassName() const override { return "SkinnedView"; }
    std::string GetDescriptionDetail() const override;

    void updateWithUIElement(std::shared_ptr<ServerDataTree> uiElement, ServerDataTree* formModel, bool shouldCache);
    static const ServerDataTree* skinItemForId(const std::string& itemId, const ServerDataTree& skin);
    void updateFrameForContent();
    // The size of the skin's "background" item.
    PlatformSize SizeThatFits(PlatformSize size) const override;
    PlatformRect popoverRectForSkinItem(const std::string& itemId, int direction, float shift) const;
    std::optional<ServerDataTree> modelData() const;
    void setModelData(const ServerDataTree& value);

    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_Highlighted; }
    bool isEditing() const { return m_Editing; }
    const std::optional<std::string>& depressedButton() const { return _currentDepressedButton; }
    void setDepressedButton(const std::optional<std::string>& itemId) { _currentDepressedButton = itemId; }
    const std::optional<std::string>& disabledItem() const { return _disabledItem; }
    void setDisabledItem(const std::optional<std::string>& itemId) { _disabledItem = itemId; }
    void setDelegate(QVSkinnedViewDelegate* delegate) { _delegate = delegate; }
    QVSkinnedViewDelegate* delegate() const { return _delegate; }
    const QVIndexPath& _tableIndexPath() const { return m_TableIndexPath; }
    void set_tableIndexPath(const QVIndexPath& path) { m_TableIndexPath = path; }
    bool _badgesEnabled() const { return m_BadgesEnabled; }
    void set_badgesEnabled(bool enabled) { m_BadgesEnabled = enabled; }
    bool _shouldCache() const { return m_ShouldCache; }
    void set_shouldCache(bool cache) { m_ShouldCache = cache; }
    bool _shouldHighlightOnTouch() const { return m_ShouldHighlightOnTouch; }
    void set_shouldHighlightOnTouch(bool highlight) { m_ShouldHighlightOnTouch = highlight; }
    const std::shared_ptr<ServerDataTree>& _uiElement() const { return m_UIElement; }
    void set_uiElement(std::shared_ptr<ServerDataTree> element) { m_UIElement = std::move(element); }
    const std::shared_ptr<ServerDataTree>& _skinDescription() const { return m_SkinDescription; }
    void set_skinDescription(std::shared_ptr<ServerDataTree> skin) { m_SkinDescription = std::move(skin); }
    ServerDataTree* _formModel() const { return m_FormModel; }
    const std::map<std::string, std::string>& _uiActivations() const { return m_UIActivations; }
    const std::set<std::string>& _uiDeactivations() const { return m_UIDeactivations; }
    PlatformTextField* _textField() const { return m_TextField.get(); }
    PlatformLabel* _stretchyLabel() const { return m_StretchyLabel.get(); }
    PlatformActivityIndicatorView* _spinner() const { return m_Spinner.get(); }
    PlatformWebView* _webView() const { return m_WebView.get(); }

    void fetchUpdateNotification() { SetNeedsDisplay(); }
    static bool pathUrlContainsPrefix(const std::string& path, const std::string& prefix);
    static PlatformButton* findButtonInView(PlatformView& view);

    void DrawRect(cairo_t* context, const PlatformRect& rect) override;
    void TouchesBegan(const std::vector<PlatformTouch*>& touches) override;
    void TouchesEnded(const std::vector<PlatformTouch*>& touches) override;

    bool TextFieldShouldReturn(PlatformTextField& field) override;
    void TextFieldDidBeginEditing(PlatformTextField& field) override;
    void TextFieldDidEndEditing(PlatformTextField& field) override;
    bool TextFieldShouldChangeCharacters(PlatformTextField& field, size_t location, size_t length,
                                         const std::string& replacement) override;
    void WebViewDidFinishLoad(PlatformWebView& webView) override;

    void syncFormModelAndDefaults();
    void syncFormModelToUI();
    void syncDepressedButtonFromUIElement();
    void syncImageActivationFromUIElement();
    std::optional<std::map<std::string, std::string>> replacementDictForUiElement() const;
    void setupTextFieldWithItem(const ServerDataTree& item, const std::optional<std::string>& defaultText,
                                bool password);
    void setupStretchyTextWithItem(const ServerDataTree& item, const std::string& text);
    void setupWebViewWithItem(const ServerDataTree& item, const std::string& url);
    void setupSpinnerWithItem(const ServerDataTree& item);

    // The HTML page of the video row, the address escaped as an attribute value.
    static std::string videoPageForAddress(const std::string& address, float width, float height);

private:
    std::string elementType() const;
    std::string formId() const;
    bool isSwitchElement() const;
    bool isTextElement() const;
    const ServerDataTree* elementValue(const std::string& itemId) const;
    void drawItem(const ServerDataTree& item, int index, const PlatformRect& bounds,
                  const std::optional<std::map<std::string, std::string>>& replacements);
    void drawImageItem(const ServerDataTree& item, int index, const PlatformRect& bounds);
    void drawRemotePicture(const ServerDataTree& item, int index, const std::string& reference);
    void drawPlaceholder(const ServerDataTree& item, bool fillBounds, const PlatformRect& bounds);
    void drawButtonItem(const ServerDataTree& item);
    void postKeyboardNotification(const char* name);
    void storeFormValue(const ServerDataTree& value);

    std::shared_ptr<ServerDataTree> m_UIElement;
    std::shared_ptr<ServerDataTree> m_SkinDescription;
    std::unique_ptr<PlatformTextField> m_TextField;
    std::unique_ptr<PlatformLabel> m_StretchyLabel;
    std::unique_ptr<PlatformView> m_HighlightView;
    std::unique_ptr<PlatformActivityIndicatorView> m_Spinner;
    std::unique_ptr<PlatformWebView> m_WebView;
    PlatformButton* m_YoutubeButton = nullptr;
    std::map<std::string, std::string> m_UIActivations;
    std::set<std::string> m_UIDeactivations;
    QVSkinnedViewDelegate* _delegate = nullptr;
    std::optional<std::string> _currentDepressedButton;
    std::optional<std::string> _disabledItem;
    QVIndexPath m_TableIndexPath;
    ServerDataTree* m_FormModel = nullptr;
    bool m_Highlighted = false;
    bool m_Editing = false;
    bool m_BadgesEnabled = false;
    bool m_ShouldCache = false;
    bool m_ShouldHighlightOnTouch = false;
};
