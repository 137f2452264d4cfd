#pragma once
// The platform's alert: a titled box with a message and a row of buttons,
// shown centred over everything in the application window and turned to the
// status bar's orientation. A press (or DismissWithClickedButtonIndex) takes
// the alert away, then tells the delegate which button it was.
// Main thread only.
#include <optional>
#include <string>
#include <vector>

#include "Platform/PlatformViews.h"

class PlatformAlertView;

class PlatformAlertViewDelegate
{
public:
    virtual ~PlatformAlertViewDelegate() = default;
    virtual void AlertViewClickedButtonAtIndex(PlatformAlertView& alert, int buttonIndex) = 0;
};

class PlatformAlertView : public PlatformView
{
public:
    // The cancel button, when given, is button 0; the others follow in order.
    PlatformAlertView(const std::string& title, const std::string& message, PlatformAlertViewDelegate* delegate,
                      const std::optional<std::string>& cancelButtonTitle,
                      const std::vector<std::string>& otherButtonTitles);
    ~PlatformAlertView() override;
    const char* GetClassName() const override { return "AlertView"; }
    std::string GetDescriptionDetail() const override { return "title=\"" + m_Title + "\""; }

    const std::string& GetTitle() const { return m_Title; }
    const std::string& GetMessage() const { return m_Message; }
    void SetDelegate(PlatformAlertViewDelegate* delegate) { m_Delegate = delegate; }
    int AddButtonWithTitle(const std::string& title);
    int GetNumberOfButtons() const { return int(m_Buttons.size()); }
    // Empty outside the buttons.
    std::string GetButtonTitleAtIndex(int index) const;
    int GetCancelButtonIndex() const { return m_CancelButtonIndex; }
    PlatformButton* GetButtonAtIndex(int index) const;

    void Show();
    bool IsVisible() const { return GetSuperview() != nullptr; }
    // Takes the alert away and tells the delegate; an index outside the buttons only takes it away.
    void DismissWithClickedButtonIndex(int buttonIndex, bool animated);

    void DrawRect(cairo_t* context, const PlatformRect& rect) override;

private:
    void Layout();

    std::string m_Title;
    std::string m_Message;
    PlatformAlertViewDelegate* m_Delegate = nullptr;
    int m_CancelButtonIndex = -1;
    std::vector<std::unique_ptr<PlatformButton>> m_Buttons;
};
