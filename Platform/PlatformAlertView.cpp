/*
 * Builds a modal-style box from a title, a message and a list of buttons, and reports the pressed
 * button to a delegate. Layout works out the height and the button frames, and it runs again
 * whenever a button is added and once more when the alert is shown. DrawRect repeats the same
 * spacing to paint the text, then paints each button's face and title from the frame that Layout
 * gave it. A press removes the view first and queues DismissWithClickedButtonIndex, which makes
 * the delegate call.
 */
#include "Platform/PlatformAlertView.h"

#include <cairo.h>
#include <cmath>

#include "Platform/PlatformDrawing.h"
#include "Platform/RunLoop.h"

namespace
{
const float kAlertWidth = 284;
const float kMargin = 12;
const float kButtonHeight = 44;
const PlatformFont kTitleFont = PlatformFont::BoldSystem(17);
const PlatformFont kMessageFont = PlatformFont::System(15);
const PlatformFont kButtonFont = PlatformFont::BoldSystem(16);

// Layout and DrawRect both measure through here, so the space reserved and the space drawn into
// agree. The wrapping width is 284 - 2 * 12 = 260, and an empty message takes no height.
float MessageHeight(const std::string& message)
{
    if (message.empty())
        return 0;
    return MeasureString(message, kMessageFont, kAlertWidth - 2 * kMargin, kLineBreakWordWrap).height;
}

// Angles are in radians. Values other than 2, 3 and 4 leave the alert unturned.
double RotationForOrientation(int orientation)
{
    switch (orientation)
    {
    case 2:
        return M_PI;
    case 3:
        return M_PI / 2;
    case 4:
        return -M_PI / 2;
    default:
        return 0;
    }
}
} // namespace

PlatformAlertView::PlatformAlertView(const std::string& title, const std::string& message,
                                     PlatformAlertViewDelegate* delegate,
                                     const std::optional<std::string>& cancelButtonTitle,
                                     const std::vector<std::string>& otherButtonTitles)
    : m_Title(title), m_Message(message), m_Delegate(delegate)
{
    SetOpaque(false);
    SetBackgroundColor({0.05f, 0.1f, 0.25f, 0.9f});
    // The cancel button has to be added before the others to get index 0. Without one,
    // m_CancelButtonIndex keeps its -1.
    if (cancelButtonTitle)
        m_CancelButtonIndex = AddButtonWithTitle(*cancelButtonTitle);
    for (const std::string& other : otherButtonTitles)
        AddButtonWithTitle(other);
}

PlatformAlertView::~PlatformAlertView()
{
    // A press queues a call under this same pointer, and that call captures the alert, so it must
    // be withdrawn before the alert is gone.
    CancelPerforms(this);
    m_Buttons.clear();
}

int PlatformAlertView::AddButtonWithTitle(const std::string& title)
{
    // Taken before the push_back, so it is the position the new button is about to fill. The
    // handler captures it by value, which relies on buttons never being removed or reordered while
    // the alert lives.
    const int index = int(m_Buttons.size());
    auto button = std::make_unique<PlatformButton>(PlatformButton::kCustom, PlatformRect());
    button->SetTitle(title);
    // A press takes the alert away at once and tells the delegate at the next
    // turn of the run loop, so that the delegate may delete the alert.
    button->AddTarget(PlatformButton::kTouchUpInside, [this, index] {
        RemoveFromSuperview();
        PerformOnMainThreadWithoutWaiting(this, [this, index] { DismissWithClickedButtonIndex(index, true); });
    });
    // The view tree gets a reference while m_Buttons keeps ownership. Moving the unique_ptr does
    // not move the button itself, so that reference stays good.
    AddSubview(*button);
    m_Buttons.push_back(std::move(button));
    Layout();
    return index;
}

std::string PlatformAlertView::GetButtonTitleAtIndex(int index) const
{
    if (index < 0 || index >= int(m_Buttons.size()))
        return std::string();
    return m_Buttons[size_t(index)]->GetTitle();
}

PlatformButton* PlatformAlertView::GetButtonAtIndex(int index) const
{
    if (index < 0 || index >= int(m_Buttons.size()))
        return nullptr;
    return m_Buttons[size_t(index)].get();
}

void PlatformAlertView::Layout()
{
    const float titleHeight = m_Title.empty() ? 0 : LineHeight(m_Title, kTitleFont);
    float height = kMargin + titleHeight + (m_Message.empty() ? 0 : 8 + MessageHeight(m_Message)) + kMargin;
    const float buttonsTop = height;
    // Two buttons share a row; other counts stack one a row.
    const size_t count = m_Buttons.size();
    if (count == 2)
    {
        // Three margins are taken out, leaving (284 - 36) / 2 = 124 a button. They start at x = 12
        // and x = 148, and the second ends at 272, one margin from the edge.
        const float width = (kAlertWidth - 3 * kMargin) / 2;
        m_Buttons[0]->SetFrame({kMargin, buttonsTop, width, kButtonHeight});
        m_Buttons[1]->SetFrame({2 * kMargin + width, buttonsTop, width, kButtonHeight});
        height += kButtonHeight + kMargin;
    }
    else
    {
        for (size_t i = 0; i < count; ++i)
        {
            m_Buttons[i]->SetFrame({kMargin, height, kAlertWidth - 2 * kMargin, kButtonHeight});
            height += kButtonHeight + 8;
        }
        // The loop leaves a gap of 8 under the last button, and this widens it to a full margin.
        // Three buttons add 3 * 52 + 4 = 160.
        height += count == 0 ? 0 : kMargin - 8;
    }
    // Read before the resize and put back after it, so a change of height keeps the alert centred
    // on the same point.
    const PlatformPoint center = GetCenter();
    SetBounds({0, 0, kAlertWidth, height});
    SetCenter(center);
}

void PlatformAlertView::Show()
{
    PlatformWindow& window = GetApplicationWindow();
    Layout();
    const PlatformRect& area = window.GetBounds();
    SetCenter({area.x + area.width / 2, area.y + area.height / 2});
    SetTransform(PlatformAffineTransform::MakeRotation(RotationForOrientation(GetStatusBarOrientation())));
    window.AddSubview(*this);
    SetNeedsDisplay();
}

void PlatformAlertView::DismissWithClickedButtonIndex(int buttonIndex, bool animated)
{
    RemoveFromSuperview();
    // The delegate may delete the alert during this call, so nothing may touch a member after it.
    // An index such as -1 fails the range check and closes the alert silently.
    if (m_Delegate != nullptr && buttonIndex >= 0 && buttonIndex < int(m_Buttons.size()))
        m_Delegate->AlertViewClickedButtonAtIndex(*this, buttonIndex);
}

void PlatformAlertView::DrawRect(cairo_t* context, const PlatformRect& rect)
{
    const PlatformRect& bounds = GetBounds();
    // This running position must advance by the same steps that Layout adds up, or the message
    // would run into the buttons.
    float y = kMargin;
    cairo_set_source_rgba(context, 1, 1, 1, 1);
    if (!m_Title.empty())
    {
        DrawStringInRect(context, m_Title, {kMargin, y, bounds.width - 2 * kMargin, LineHeight(m_Title, kTitleFont)},
                         kTitleFont, kLineBreakTailTruncation, kTextAlignmentCenter);
        y += LineHeight(m_Title, kTitleFont) + 8;
    }
    if (!m_Message.empty())
        DrawStringInRect(context, m_Message, {kMargin, y, bounds.width - 2 * kMargin, MessageHeight(m_Message)},
                         kMessageFont, kLineBreakWordWrap, kTextAlignmentCenter);
    for (const auto& button : m_Buttons)
    {
        const PlatformRect frame = button->GetFrame();
        cairo_set_source_rgba(context, 1, 1, 1, 0.25);
        cairo_rectangle(context, frame.x, frame.y, frame.width, frame.height);
        cairo_fill(context);
        cairo_set_source_rgba(context, 1, 1, 1, 1);
        // Centres the title in the button: a text height of 20 in a frame of 44 starts 12 below
        // the frame's top.
        const float textHeight = LineHeight(button->GetTitle(), kButtonFont);
        DrawStringInRect(context, button->GetTitle(),
                         {frame.x, frame.y + (frame.height - textHeight) / 2, frame.width, textHeight}, kButtonFont,
                         kLineBreakTailTruncation, kTextAlignmentCenter);
    }
}
