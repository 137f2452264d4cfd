#pragma once
// The SDK interface's navigation on the iPhone: one server-described page at
// a time in a 320 x 320 area beside a skinned bar (320 x 160 at the bottom in
// portrait, 160 x 320 at the left in landscape). The bar's tabs open their
// pages, its back button goes back through the URL history and its close
// button closes the interface. Two bar skins for each orientation: the full
// navigation ("globalnav_portrait", "globalnav_landscape") and the basic one
// before sign-in ("basicnav_portrait", "basicnav_landscape").
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "AmbrelSDK/UI/QVGlobalNavShared.h"
#include "AmbrelSDK/UI/QVSkinnedView.h"

// Installs the navigation controllers' factory for the session.
void InstallQVNavControllers();

class QVGlobalNavController : public QVSharedNavController, public QVSkinnedViewDelegate
{
public:
    QVGlobalNavController(const std::optional<std::string>& defaultTabId, const std::optional<std::string>& url,
                          bool loginRequired);
    ~QVGlobalNavController() override;

    // The view: made on first use (loadView), with the launch page pushed.
    PlatformView& rootView() override;
    Kind kind() const override { return kGlobalNavController; }

    // Bars.
    void useNavBarWithPortraitSkin(const std::string& portraitSkin, const std::string& landscapeSkin);
    const ServerDataTree* skinItemForId(const std::string& itemId, bool inPortrait) const;
    void setBackButtonDisabled(bool disabled, bool lazy);
    void skinnedViewButtonPressedWithId(QVSkinnedView& view, const std::string& buttonId, const std::string& itemType,
                                        const std::optional<std::string>& themeUrl) override;

    // Pages.
    void pushView(const std::shared_ptr<QVUIDescription>& page, const std::optional<std::string>& tabId,
                  int animation, bool noStackPush) override;
    void popViewWithAnimation(int animation) override;
    PlatformRect rectForBeforeAnimation(int animation) const;
    PlatformRect rectForAfterAnimation(int animation) const;
    void setPrimaryViewControllerNil();
    PlatformPoint getCurrentRowOffset();
    std::shared_ptr<QVUIDescription> currentDisplayedUiDescription() override;
    void clearTopTableSelection() override;
    void displayDialogWithUiDescription(const std::shared_ptr<QVUIDescription>& dialog) override;
    void genericTableViewControllerFailedToLoadPage(QVGenericTableViewController& page) override;

    // Switching navigation.
    void activateGlobalNavUi(bool asGuest, const std::string& tabId, const std::optional<std::string>& url) override;
    void activateBasicNavUi(bool withTab) override;

    // Keyboard and rotation.
    void keyboardWillAppear(const PlatformNotification& notification);
    void keyboardWillDisappear();
    void willRotateToInterfaceOrientation(int orientation, double duration) override {}
    void didRotateFromInterfaceOrientation(int orientation) override;

    void displayIncomingPushNotice(const std::string& message, const std::string& url,
                                   const std::string& tabId) override
    {
        displayIncomingNoticeDialog(message, url, tabId);
    }

    // State for tests and the session.
    QVSkinnedView* _portraitNavBarView() const { return m_PortraitBar.get(); }
    QVSkinnedView* _landscapeNavBarView() const { return m_LandscapeBar.get(); }
    QVNavPage* _primaryViewController() const { return m_Primary.get(); }
    QVNavPage* _incomingViewController() const { return m_Incoming.get(); }
    bool _keyboardIsOut() const { return m_KeyboardIsOut; }
    bool _uiHasBeenActivated() const { return m_UiHasBeenActivated; }
    bool _isFirstPageOfSession() const { return m_IsFirstPageOfSession; }
    const std::optional<std::string>& _selectedTabId() const { return m_SelectedTabId; }

protected:
    const ServerDataTree* tabItemForId(const std::string& tabId) override { return skinItemForId(tabId, true); }
    void navigationDescriptionUpdated() override;

private:
    void loadView();
    bool landscape() const;
    bool interfaceLandscape() const;
    std::optional<std::string> usableTabId(const std::string& tabId) const;
    void setDepressedTab(const std::string& tabId);
    void animationDidStop(const std::string& name);
    void layoutForOrientation(bool landscape);
    void moveRootFrameToOrigin();

    std::unique_ptr<PlatformView> m_Root;
    std::unique_ptr<QVSkinnedView> m_PortraitBar;
    std::unique_ptr<QVSkinnedView> m_LandscapeBar;
    std::shared_ptr<ServerDataTree> m_PortraitSkin;
    std::shared_ptr<ServerDataTree> m_LandscapeSkin;
    std::unique_ptr<QVNavPage> m_Primary;
    std::unique_ptr<QVNavPage> m_Incoming;
    std::optional<std::string> m_LaunchUrlStringMainNav;
    std::optional<std::string> m_LaunchUrlStringBasicNav;
    std::optional<std::string> m_SelectedTabId;
    bool m_KeyboardIsOut = false;
    bool m_UiHasBeenActivated = false;
    bool m_IsFirstPageOfSession = false;
};
