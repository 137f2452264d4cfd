#pragma once
// The edge pull tab on screen: a transparent root view over the game holding
// a portrait and a landscape panel (skinned views of the theme), moved in from
// their edge by the state, with foreground decorations from the theme. Only
// the visible panel takes touches; every other touch reaches the game.
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "AmbrelSDK/UI/QVMainNavController.h"
#include "AmbrelSDK/UI/QVPullTabGeometry.h"
#include "AmbrelSDK/UI/QVSkinnedView.h"

struct PlatformNotification;

// The root view: touches only where a visible panel lies.
class QVPullTabView : public PlatformView
{
public:
    QVPullTabView() = default;
    const char* GetClassName() const override { return "PullTabView"; }
    bool PointInside(PlatformPoint point) const override;
};

class QVPullTabViewController : public QVPullTabControllerInterface, public QVSkinnedViewDelegate
{
public:
    explicit QVPullTabViewController(const QVPullTabRequest& request);
    ~QVPullTabViewController() override;

    // QVPullTabControllerInterface.
    void deactivateWithAnimation(bool animated) override;
    void resetAmbrelPullTabState() override;
    void setTwoStageMode(bool twoStage) override { m_Model.setTwoStageMode(twoStage); }
    void setLeaderboardId(const std::string& leaderboardId) override { _leaderboardId = leaderboardId; }

    void showPullTab();
    void changeState();
    void changeStateTo(int state, float duration, const std::string& animation);
    QVPullTabPoint offsetForState(int state) const;
    PlatformRect rectForOrientation(int orientation) const;
    PlatformAffineTransform transformForAnimation(bool shown) const;
    const ServerDataTree* skinItemForId(const std::string& itemId, bool portrait,
                                        const std::optional<std::string>& suffix) const;
    void setBackButtonDisabled(bool disabled, bool lazy);

    // QVSkinnedViewDelegate.
    void skinnedViewButtonPressedWithId(QVSkinnedView& view, const std::string& buttonId,
                                        const std::string& itemType,
                                        const std::optional<std::string>& themeUrl) override;
    bool depressedImageForTabOrButton(const ServerDataTree& item, const std::string& itemId,
                                      std::optional<std::string>& path) override;
    bool normalImageForTabOrButton(const ServerDataTree& item, const std::string& itemId,
                                   std::optional<std::string>& path) override;

    int state() const { return m_Model.state(); }
    bool twoStageMode() const { return m_Model.twoStageMode(); }
    const std::string& leaderboardId() const { return _leaderboardId; }
    const std::optional<std::string>& selectedTabId() const { return _selectedTabId; }
    QVPullTabView* rootView() const { return m_Root.get(); }
    QVSkinnedView* portraitPanel() const { return _portraitPullTabView.get(); }
    QVSkinnedView* landscapePanel() const { return _landscapePullTabView.get(); }
    QVSkinnedView* visiblePanel() const;

private:
    void loadView();
    void usePullTabWithSkins();
    void attachOverlay();
    void translatePanels(const QVPullTabPoint& by);
    void redrawPanels();
    void animationDidStop(const std::string& name);
    void keyboardWillAppear(const PlatformNotification& notification);
    void keyboardWillDisappear();
    void closeKeyboard();
    void willRotate();
    void didRotate();
    void doDeactivation();
    void cleanUp();
    int orientation() const;

    QVPullTabViewControllerDelegate* _delegate = nullptr;
    PlatformView* _parentView = nullptr;
    QVPullTabStateModel m_Model;
    std::string _portraitPullTabLaunchString;
    std::string _landscapePullTabLaunchString;
    std::shared_ptr<ServerDataTree> _frameData;
    std::shared_ptr<ServerDataTree> _portraitSkin;
    std::shared_ptr<ServerDataTree> _landscapeSkin;
    std::unique_ptr<QVPullTabView> m_Root;
    std::unique_ptr<QVSkinnedView> _portraitPullTabView;
    std::unique_ptr<QVSkinnedView> _landscapePullTabView;
    std::unique_ptr<PlatformView> _portraitOverlay;
    std::unique_ptr<PlatformView> _landscapeOverlay;
    std::optional<std::string> _selectedTabId;
    std::string _leaderboardId;
    QVSkinnedView* _currentEditingItem = nullptr; // a view inside a panel, not owned
    bool m_Deactivated = false;
};

// Installs the pull tab's factory for the session.
void InstallQVPullTab();
