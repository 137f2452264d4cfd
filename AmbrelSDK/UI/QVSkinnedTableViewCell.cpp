/*
 * Wraps a skinned view in a table row and adds two small helpers, a loading cover and a text
 * field. The cell builds its skinned view once, and every later call looks it up again by tag
 * among the content view's subviews and passes the work on: new data, highlighting, index path and
 * height. Calls do nothing, or give an empty result, when the lookup finds no view.
 */
#include "AmbrelSDK/UI/QVSkinnedTableViewCell.h"

#include <nlohmann/json.hpp>

#include "AmbrelSDK/ServerData/Theming.h"
#include "AmbrelSDK/UI/QVSessionUI.h"
#include "AmbrelSDK/UI/QVSkinnedItemRenderer.h"

QVSkinnedTableViewCell::QVSkinnedTableViewCell(std::shared_ptr<ServerDataTree> uiElement,
                                               std::shared_ptr<ServerDataTree> skin,
                                               const std::string& reuseIdentifier, ServerDataTree* formModel,
                                               bool shouldCache, QVSkinnedViewDelegate* delegate,
                                               const PlatformRect& frame)
    : PlatformTableViewCell(reuseIdentifier, frame)
{
    const PlatformRect content = GetContentView().GetBounds();
    // Must be read before the next statement: uiElement is moved into the skinned view there and
    // is empty afterwards.
    const bool hasLink = uiElement && QVItemHas(*uiElement, "href");
    m_SkinnedView = std::make_unique<QVSkinnedView>(std::move(uiElement), std::move(skin),
                                                    PlatformRect{0, 0, content.width, content.height}, formModel,
                                                    shouldCache);
    m_SkinnedView->SetAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
    m_SkinnedView->SetTag(kSkinnedViewTag);
    m_SkinnedView->setDelegate(delegate);
    // Only a row with a link, and not on an iPad, lets its view show the highlight; the cell's own
    // selection style is off, so other rows give no sign when selected.
    if (hasLink && !QVIsRunningOniPad())
        m_SkinnedView->set_shouldHighlightOnTouch(true);
    SetSelectionStyle(kSelectionStyleNone);
    GetContentView().AddSubview(*m_SkinnedView);
}

void QVSkinnedTableViewCell::updateWithUIElement(std::shared_ptr<ServerDataTree> uiElement, ServerDataTree* formModel,
                                                 bool shouldCache)
{
    if (QVSkinnedView* view = skinnedView())
    {
        view->updateWithUIElement(std::move(uiElement), formModel, shouldCache);
        view->SetNeedsDisplay();
    }
}

void QVSkinnedTableViewCell::SetSelected(bool selected, bool animated)
{
    if (QVSkinnedView* view = skinnedView())
        view->setHighlighted(selected);
    PlatformTableViewCell::SetSelected(selected, animated);
}

QVSkinnedView* QVSkinnedTableViewCell::skinnedView()
{
    // The first subview with the tag decides. The cell's own view is returned directly; a foreign
    // view with the same tag is cast with a check and gives null if it is not a skinned view.
    for (PlatformView* view : GetContentView().GetSubviews())
        if (view->GetTag() == kSkinnedViewTag)
            return view == m_SkinnedView.get() ? m_SkinnedView.get() : dynamic_cast<QVSkinnedView*>(view);
    return nullptr;
}

void QVSkinnedTableViewCell::setIndexPath(const QVIndexPath& path)
{
    if (QVSkinnedView* view = skinnedView())
        view->set_tableIndexPath(path);
}

std::optional<QVIndexPath> QVSkinnedTableViewCell::indexPath()
{
    if (QVSkinnedView* view = skinnedView())
        return view->_tableIndexPath();
    return std::nullopt;
}

float QVSkinnedTableViewCell::determineHeightForRow()
{
    QVSkinnedView* view = skinnedView();
    if (view == nullptr)
        return 0;
    // The height is right only after the stretchy text has been laid out, so this comes before
    // reading the frame. Asking again is harmless, since the label is made only once.
    view->updateFrameForContent();
    return view->GetFrame().height;
}

QVTabLoadingView::QVTabLoadingView(const PlatformRect& frame) : PlatformView(frame)
{
    SetAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
    const ThemeColor colour = QVTheming::sharedInstance().getMasterConfigTableBackgroundColour();
    SetBackgroundColor({colour.r, colour.g, colour.b, colour.a});
    SetOpaque(true);
    SetAlpha(1.0f);
    m_Spinner = std::make_unique<PlatformActivityIndicatorView>(PlatformRect{0, 0, 320, 320},
                                                                PlatformActivityIndicatorView::kWhiteLarge);
    AddSubview(*m_Spinner);
    m_Spinner->SizeToFit();
    // The centre sits at (160, 160) whatever the view's size.
    const PlatformRect frameNow = m_Spinner->GetFrame();
    m_Spinner->SetFrame({160 - frameNow.width / 2, 160 - frameNow.height / 2, frameNow.width, frameNow.height});
    m_Spinner->StartAnimating();
}

QVTabLoadingView::~QVTabLoadingView()
{
    // The spinner member is destroyed after this body runs, so it leaves the view tree while both
    // views still exist.
    m_Spinner->RemoveFromSuperview();
}

void QVTextField::TouchesBegan(const std::vector<PlatformTouch*>& touches)
{
    // Passing on does not replace the field's own handling: the next responder gets the touch
    // first, then the field reacts as usual.
    if (m_PassThroughEvents)
        PassTouchesBeganToNextResponder(touches);
    PlatformTextField::TouchesBegan(touches);
}

void QVTextField::TouchesEnded(const std::vector<PlatformTouch*>& touches)
{
    if (m_PassThroughEvents)
        PassTouchesEndedToNextResponder(touches);
    PlatformTextField::TouchesEnded(touches);
}
