#include "Platform/PlatformViews.h"

#include <algorithm>

namespace
{
bool gStatusBarHidden = false;
} // namespace

PlatformView::PlatformView(const PlatformRect& frame) : m_Frame(frame) {}

PlatformView::~PlatformView()
{
    RemoveFromSuperview();
    for (PlatformView* view : m_Subviews)
        view->m_Superview = nullptr;
}

void PlatformView::AddSubview(PlatformView& view)
{
    view.RemoveFromSuperview();
    m_Subviews.push_back(&view);
    view.m_Superview = this;
}

void PlatformView::RemoveFromSuperview()
{
    if (m_Superview == nullptr)
        return;
    std::vector<PlatformView*>& siblings = m_Superview->m_Subviews;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    m_Superview = nullptr;
}

PlatformWindow& GetApplicationWindow()
{
    static PlatformWindow window(PlatformRect{0, 0, 320, 480});
    return window;
}

void SetStatusBarHidden(bool hidden)
{
    gStatusBarHidden = hidden;
}

bool IsStatusBarHidden()
{
    return gStatusBarHidden;
}

void PlatformButton::AddTarget(int controlEvents, std::function<void()> action)
{
    m_Actions.emplace_back(controlEvents, std::move(action));
}

void PlatformButton::SendActionsForControlEvents(int controlEvents)
{
    // A copy: an action may change the button's targets.
    const std::vector<std::pair<int, std::function<void()>>> actions = m_Actions;
    for (const auto& [events, action] : actions)
        if ((events & controlEvents) != 0)
            action();
}

PlatformViewController::PlatformViewController() : m_View(GetApplicationWindow().GetFrame()) {}

PlatformViewController::~PlatformViewController()
{
    if (m_Presenter != nullptr)
        m_Presenter->DismissPresentedViewController();
    DismissPresentedViewController();
}

void PlatformViewController::PresentViewController(PlatformViewController& controller)
{
    DismissPresentedViewController();
    m_Presented = &controller;
    controller.m_Presenter = this;
}

void PlatformViewController::DismissPresentedViewController()
{
    if (m_Presented == nullptr)
        return;
    m_Presented->m_Presenter = nullptr;
    m_Presented = nullptr;
}
