#pragma once
// The small views around the skinned view: the table row of a page (a cell
// holding one skinned view, tag 3001, that fills its content view), the plain
// loading cover of a page, and a text field that can pass its touches on.
// Main thread only.
#include <memory>

#include "AmbrelSDK/UI/QVSkinnedView.h"

class QVSkinnedTableViewCell : public PlatformTableViewCell
{
public:
    enum
    {
        kSkinnedViewTag = 3001,
    };
    QVSkinnedTableViewCell(std::shared_ptr<ServerDataTree> uiElement, std::shared_ptr<ServerDataTree> skin,
                           const std::string& reuseIdentifier, ServerDataTree* formModel, bool shouldCache,
                           QVSkinnedViewDelegate* delegate, const PlatformRect& frame = {0, 0, 320, 44});
    const char* GetClassName() const override { return "SkinnedTableViewCell"; }

    void updateWithUIElement(std::shared_ptr<ServerDataTree> uiElement, ServerDataTree* formModel, bool shouldCache);
    void SetSelected(bool selected, bool animated) override;
    QVSkinnedView* skinnedView();
    void setIndexPath(const QVIndexPath& path);
    std::optional<QVIndexPath> indexPath();
    float determineHeightForRow();

private:
    std::unique_ptr<QVSkinnedView> m_SkinnedView;
};

class QVTabLoadingView : public PlatformView
{
public:
    explicit QVTabLoadingView(const PlatformRect& frame);
    ~QVTabLoadingView() override;
    const char* GetClassName() const override { return "TabLoadingView"; }
    PlatformActivityIndicatorView* _spinner() const { return m_Spinner.get(); }

private:
    std::unique_ptr<PlatformActivityIndicatorView> m_Spinner;
};

class QVTextField : public PlatformTextField
{
public:
    using PlatformTextField::PlatformTextField;
    bool passThroughEvents() const { return m_PassThroughEvents; }
    void setPassThroughEvents(bool pass) { m_PassThroughEvents = pass; }
    void TouchesBegan(const std::vector<PlatformTouch*>& touches) override;
    void TouchesEnded(const std::vector<PlatformTouch*>& touches) override;

private:
    bool m_PassThroughEvents = false;
};
