#pragma once
// What the navigation controllers (the iPhone tab bar, the iPad popovers)
// share: the history of page URLs with each page's scroll offset, the form
// models of the pages seen on the current tab, the link dispatcher's side
// effects over the fetch manager and the session, in-app purchases and their
// results, picture uploads and the splash banner. Main thread only.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AmbrelSDK/Core/QVValue.h"
#include "AmbrelSDK/GameServices/VirtualGoods.h"
#include "AmbrelSDK/ServerData/ServerImage.h"
#include "AmbrelSDK/UI/QVLinkDispatcher.h"

class QVUIDescription;

struct QVViewUrlHistory
{
    std::string url;
    // The content offset of the page's table when the user left the page.
    double rowOffsetX = 0;
    double rowOffsetY = 0;
};

// The body of a form post: the model plus the session's common fields, as
// JSON text or form-encoded pairs, in UTF-8.
std::string QVFormPostBody(const QVDictionary& model, bool urlEncoded);
// A centred square whose side is the shorter dimension (the image itself when square).
std::shared_ptr<ServerImage> QVMakeSquareImage(const std::shared_ptr<ServerImage>& image);
// The 114 x 114 JPEG (quality 0.8) uploaded for a picked picture; none when it does not encode.
std::optional<std::vector<uint8_t>> QVPictureUploadJPEG(const std::shared_ptr<ServerImage>& image);

class QVNavControllerBase : public QVLinkDispatchTarget, public QVSKTransactionObserver
{
public:
    static constexpr const char* kUnableToPurchaseTitle = "Unable to Purchase";
    static constexpr const char* kUnableToPurchaseBody =
        "Your device is not authorized for payments. Please check your device's Store and Parental Controls "
        "settings to ensure that payments are authorized for this application.";

    QVNavControllerBase();
    ~QVNavControllerBase() override;

    // The two affiliate-network hosts recognised after "ambrel-http://" (a setting).
    static std::vector<std::string>& affiliateHosts();

    // URL history, oldest first.
    void addUrlHistoryItemWithUrl(const std::string& url);
    void updatePreviousUrlHistoryItemWithOffset(double x, double y);
    void removeLastUrlHistoryItem();
    const QVViewUrlHistory* lastUrlHistoryItem() const;
    void emptyUrlHistory();
    size_t urlHistoryCount() const { return _viewUrlStack.size(); }

    // Form models by page URL: created empty the first time a page is shown,
    // forgotten when the tab changes or the page asks. The page's renderer and
    // its rows share the model (a JSON object of field name -> value), so it
    // lives on while they do after the controller forgets it.
    std::shared_ptr<ServerDataTree> formModelCreatingForUrl(const std::string& url);
    // The dispatcher's view of the model: a copy, valid until the next call.
    const QVDictionary* formModelForUrl(const std::string& url) override;
    void removeUrlStringFromFormModel(const std::string& url);
    void emptyFormModelHeap() { _formModelHeap.clear(); }

    // A link belongs to this controller unless its poster is a page (or a
    // page's skinned view) of another controller. `posterOwner` is the
    // controller of the poster's page, null when the poster is no page.
    bool isIntendedRecipient(const QVNavControllerBase* posterOwner) const;
    // The "tablelink" observer.
    void listItemSelected(const QVLinkUserInfo& info, const QVNavControllerBase* posterOwner);

    // Purchases.
    bool initiateInAppPurchase(const std::string& link) override;
    void transactionFinishedWithError(const std::optional<std::string>& error, bool wasCancelled,
                                      const std::string& productId,
                                      const std::optional<std::string>& base64Receipt) override;

    // Picture upload: the picker returned a picture for `_pendingUploadUrl`.
    void doImagePickerWithImage(const std::shared_ptr<ServerImage>& image);
    void requestSplashScreenBanner();

    // Parts of the dispatch target shared by every controller.
    void clearUrlFromCache(const std::string& url) override;
    void saveDataStore() override;
    void openSystemUrl(const std::string& url) override;
    std::optional<std::string> currentPageUrl() override;
    void postForm(const std::string& targetUrl, const QVDictionary& model, bool urlEncoded,
                  const std::optional<std::string>& sourceUrl, bool noStackPush) override;
    void postEarnVirtualCurrency(const std::string& url, const QVDictionary* model,
                                 const std::optional<std::string>& sourceUrl) override;
    void openPage(const std::string& url, bool noStackPush) override;
    void reportRefusedPost(const std::string& url, const std::string& reason) override;

    // What each controller provides.
    virtual std::shared_ptr<QVUIDescription> currentDisplayedUiDescription() = 0;
    virtual void pushView(const std::shared_ptr<QVUIDescription>& page, const std::optional<std::string>& tabId,
                          int animation, bool noStackPush) = 0;
    virtual void blockUserInput(bool block) = 0;
    virtual void displayDialogWithUiDescription(const std::shared_ptr<QVUIDescription>& dialog) = 0;

    std::optional<std::string> _startChallengeUrl;
    std::optional<std::string> _earnVCRedirectUrl;
    std::optional<std::string> _pendingUploadUrl;

protected:
    std::vector<QVViewUrlHistory> _viewUrlStack;
    std::map<std::string, std::shared_ptr<ServerDataTree>> _formModelHeap;
    QVDictionary m_FormModelCopy;
};
