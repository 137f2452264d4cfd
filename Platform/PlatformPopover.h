#pragma once
// The platform's popover: a controller's view shown in a box that points at a
// rectangle of another view, above a transparent catcher that covers the rest
// of the screen. A tap on the catcher asks the delegate whether the popover
// may go and, when it may, dismisses it and tells the delegate; taps on the
// pass-through views go through the catcher to them. The box and the catcher
// live in the topmost view below the window that holds the anchor view, so
// they share its orientation. Main thread only.
#include <memory>
#include <vector>

#include "Platform/PlatformViews.h"

class PlatformPopoverController;

class PlatformPopoverControllerDelegate
{
public:
    virtual ~PlatformPopoverControllerDelegate() = default;
    virtual bool PopoverControllerShouldDismissPopover(PlatformPopoverController& popover) { return true; }
    // Only after a dismissal by a tap outside, not after Dismiss.
    virtual void PopoverControllerDidDismissPopover(PlatformPopoverController& popover) {}
};

class PlatformPopoverController
{
public:
    enum ArrowDirection
    {
        kArrowUp = 1,
        kArrowDown = 2,
        kArrowLeft = 4,
        kArrowRight = 8,
        kArrowAny = 15,
    };
    // The arrow's depth beside the content, in points.
    static constexpr float kArrowDepth = 13;

    explicit PlatformPopoverController(std::shared_ptr<PlatformViewController> content);
    ~PlatformPopoverController();
    PlatformPopoverController(const PlatformPopoverController&) = delete;
    PlatformPopoverController& operator=(const PlatformPopoverController&) = delete;

    const std::shared_ptr<PlatformViewController>& GetContentViewController() const { return m_Content; }
    // A shown popover shows the new content at once.
    void SetContentViewController(std::shared_ptr<PlatformViewController> content, bool animated);
    PlatformSize GetPopoverContentSize() const { return m_ContentSize; }
    void SetPopoverContentSize(PlatformSize size, bool animated);
    void SetPassthroughViews(const std::vector<PlatformView*>& views) { m_Passthrough = views; }
    const std::vector<PlatformView*>& GetPassthroughViews() const { return m_Passthrough; }
    void SetDelegate(PlatformPopoverControllerDelegate* delegate) { m_Delegate = delegate; }

    // The box points at the rectangle (in the view's bounds coordinates): to
    // its right for a left arrow, to its left for a right arrow, below it for
    // an up arrow, above it for a down arrow; it stays within its holder.
    void PresentFromRect(const PlatformRect& rect, PlatformView& view, int arrowDirections, bool animated);
    void Dismiss(bool animated);
    bool IsPopoverVisible() const;
    int GetArrowDirection() const { return m_ArrowDirection; }
    // The view that holds the popover on screen; null while it is not shown.
    PlatformView* GetPopoverView() const;

    class Catcher;
    class Box;

private:
    void PlaceBox(bool animated, bool keepX);
    void TappedOutside();

    std::shared_ptr<PlatformViewController> m_Content;
    PlatformSize m_ContentSize{320, 480};
    std::vector<PlatformView*> m_Passthrough;
    PlatformPopoverControllerDelegate* m_Delegate = nullptr;
    std::unique_ptr<Catcher> m_Catcher;
    std::unique_ptr<Box> m_Box;
    PlatformRect m_AnchorInHolder;
    int m_ArrowDirection = kArrowLeft;
};
