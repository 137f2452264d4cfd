#pragma once
// The SDK's transient skinned overlays. A modal dialog dims what lies behind
// it, pops in, waits for one button and pops out, then tells its delegate
// which button was pressed; its creator keeps it and lets it go after that.
// A popup notice pops in near the bottom of the screen, stays about two
// seconds, slides 60 points down and goes (or goes at once when touched),
// then tells its observer, which lets it go. Overlays attached straight to
// the window are made with workarounds: they take the rotation of the
// current orientation. Every step is a named platform animation of the
// default 0.2 seconds. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "AmbrelSDK/ServerData/UIDescription.h"
#include "AmbrelSDK/UI/QVSkinnedView.h"

class QVModalViewController;
class QVModalPopupController;

class QVModalViewDelegate
{
public:
    virtual ~QVModalViewDelegate() = default;
    virtual void modalViewControllerButtonPressedWithId(QVModalViewController& controller,
                                                        const std::string& buttonId) = 0;
};

class QVModalPopupObserver
{
public:
    virtual ~QVModalPopupObserver() = default;
    // The observer owns the finished popup controller from now on (it may delete it at once).
    virtual void modalPopupFinished(QVModalPopupController* controller) = 0;
};

class QVModalPopupViewDelegate
{
public:
    virtual ~QVModalPopupViewDelegate() = default;
    virtual void popupViewClose() = 0;
};

// The skinned view of an element of the description: shares its lifetime.
std::shared_ptr<ServerDataTree> QVFlatElementOf(const std::shared_ptr<QVUIDescription>& description);

class QVModalViewController : public PlatformViewController, public QVSkinnedViewDelegate
{
public:
    // Null (and nothing added) when the description has no data.
    static std::unique_ptr<QVModalViewController> create(std::shared_ptr<QVUIDescription> description,
                                                         PlatformView& parentView, bool workarounds, bool fullScreen,
                                                         bool inPopover);
    ~QVModalViewController() override;

    void setDelegate(QVModalViewDelegate* delegate) { _delegate = delegate; }
    QVModalViewDelegate* delegate() const { return _delegate; }
    void skinnedViewButtonPressedWithId(QVSkinnedView& view, const std::string& buttonId, const std::string& itemType,
                                        const std::optional<std::string>& themeUrl) override;
    static PlatformRect rectForDeviceOrientation(int orientation, bool isFullscreen, bool useWorkarounds);
    bool ShouldAutorotateToInterfaceOrientation(int) override { return false; }

    QVSkinnedView* _skinnedView() const { return m_SkinnedView.get(); }
    const std::shared_ptr<QVUIDescription>& _currentUIDescription() const { return m_Description; }
    const std::optional<std::string>& _pendingButtonId() const { return m_PendingButtonId; }
    PlatformView* _parentView() const { return m_ParentView; }
    bool _useWorkarounds() const { return m_UseWorkarounds; }
    bool _isFullScreen() const { return m_IsFullScreen; }
    bool _isInPopover() const { return m_IsInPopover; }
    bool _isAttachedToMainWindow() const { return m_IsAttachedToMainWindow; }

protected:
    void LoadView() override;

private:
    QVModalViewController() = default;
    void animationDidStop(const std::string& name);
    void startStep(const std::string& name);

    std::shared_ptr<QVUIDescription> m_Description;
    std::unique_ptr<QVSkinnedView> m_SkinnedView;
    std::optional<std::string> m_PendingButtonId;
    QVModalViewDelegate* _delegate = nullptr;
    PlatformView* m_ParentView = nullptr;
    bool m_UseWorkarounds = false;
    bool m_IsFullScreen = false;
    bool m_IsInPopover = false;
    bool m_IsAttachedToMainWindow = false;
};

class QVModalPopupView : public QVSkinnedView
{
public:
    using QVSkinnedView::QVSkinnedView;
    const char* GetClassName() const override { return "ModalPopupView"; }
    QVModalPopupViewDelegate* popupDelegate() const { return m_PopupDelegate; }
    void setPopupDelegate(QVModalPopupViewDelegate* delegate) { m_PopupDelegate = delegate; }
    // Closes the popup; the skinned view's own touch handling does not run.
    void TouchesBegan(const std::vector<PlatformTouch*>& touches) override;

private:
    QVModalPopupViewDelegate* m_PopupDelegate = nullptr;
};

class QVModalPopupController : public PlatformViewController, public QVModalPopupViewDelegate
{
public:
    // Null when the description has no data. The controller lives until it
    // has finished: then its observer owns it, or, without an observer, it
    // deletes itself.
    static QVModalPopupController* create(std::shared_ptr<QVUIDescription> description, PlatformView& parentView,
                                          bool workarounds, QVModalPopupObserver* observer);
    ~QVModalPopupController() override;

    void popupViewClose() override;
    static PlatformRect rectForOrientation(int orientation);
    void willRotate();
    void didRotate();
    bool ShouldAutorotateToInterfaceOrientation(int orientation) override;

    QVModalPopupObserver* _observer() const { return m_Observer; }
    void set_observer(QVModalPopupObserver* observer) { m_Observer = observer; }
    bool _dismissed() const { return m_Dismissed; }
    bool _useWorkarounds() const { return m_UseWorkarounds; }
    PlatformView* _parentView() const { return m_ParentView; }
    const std::shared_ptr<QVUIDescription>& _currentUIDescription() const { return m_Description; }

protected:
    void LoadView() override;

private:
    QVModalPopupController() = default;
    void animationDidStop(const std::string& name);
    void startStep(const std::string& name, bool fromCurrentState = false);
    void placeAt(const PlatformPoint& origin);

    std::shared_ptr<QVUIDescription> m_Description;
    PlatformView* m_ParentView = nullptr;
    bool m_UseWorkarounds = false;
    QVModalPopupObserver* m_Observer = nullptr;
    bool m_Dismissed = false;
};
