/*
 * Declares views that each hold their own display state and paint it in DrawRect, apart from the
 * scroll view and the table cell, which add state to the plain view without drawing code of their
 * own. Text fields also act as the handler for text input, and pass proposed edits to a delegate
 * that can refuse them. The scroll view keeps its offset in the bounds it inherits. Delegates are
 * plain pointers that the views do not own.
 */
#pragma once
// The platform's small views beside the plain view: labels, activity
// indicators, text fields (typed into through the platform's text input) and
// scroll views. Main thread only.
#include <string>

#include "Platform/Application.h"
#include "Platform/PlatformDrawing.h"
#include "Platform/PlatformViews.h"

// Shows text in one font and colour. The line count decides the rest: with exactly one line the
// text is cut at the tail and may shrink to fit, while any other count wraps to the width and uses
// the set line break mode.
class PlatformLabel : public PlatformView
{
public:
    explicit PlatformLabel(const PlatformRect& frame = PlatformRect());
    const char* GetClassName() const override { return "Label"; }
    std::string GetDescriptionDetail() const override { return "text=\"" + m_Text + "\""; }

    const std::string& GetText() const { return m_Text; }
    void SetText(const std::string& text);
    const PlatformFont& GetFont() const { return m_Font; }
    void SetFont(const PlatformFont& font);
    const PlatformColor& GetTextColor() const { return m_TextColor; }
    void SetTextColor(const PlatformColor& color);
    PlatformTextAlignment GetTextAlignment() const { return m_Alignment; }
    void SetTextAlignment(PlatformTextAlignment alignment);
    // 0: any number of lines.
    int GetNumberOfLines() const { return m_NumberOfLines; }
    void SetNumberOfLines(int lines);
    // Has an effect only when the number of lines is not 1, since a single line is always
    // truncated at the tail.
    void SetLineBreakMode(PlatformLineBreakMode mode) { m_LineBreakMode = mode; }
    // Works only for a single line and only while drawing, so GetFont and SizeThatFits still go by
    // the full font size.
    void SetAdjustsFontSizeToFitWidth(bool adjusts) { m_AdjustsFontSize = adjusts; }
    bool GetAdjustsFontSizeToFitWidth() const { return m_AdjustsFontSize; }
    void SetMinimumFontSize(float size) { m_MinimumFontSize = size; }
    float GetMinimumFontSize() const { return m_MinimumFontSize; }

    // One line: the text's size; more: the height of the text wrapped in the label's width.
    PlatformSize SizeThatFits(PlatformSize size) const override;
    // The text centred vertically in the rectangle.
    void DrawTextInRect(cairo_t* context, const PlatformRect& rect) const;
    // Kept apart from DrawTextInRect so that other code can draw the label's text into a rectangle
    // of its choosing.
    void DrawRect(cairo_t* context, const PlatformRect& rect) override { DrawTextInRect(context, rect); }

private:
    std::string m_Text;
    PlatformFont m_Font = PlatformFont::System(17);
    PlatformColor m_TextColor = {0, 0, 0, 1};
    PlatformTextAlignment m_Alignment = kTextAlignmentLeft;
    int m_NumberOfLines = 1;
    PlatformLineBreakMode m_LineBreakMode = kLineBreakTailTruncation;
    bool m_AdjustsFontSize = false;
    // In points. At 0 the shrinking still stops at 1, the floor DrawTextInRect applies.
    float m_MinimumFontSize = 0;
};

// A spinning wheel whose visibility follows its state: starting shows it and stopping hides it. A
// new one is hidden and stopped.
class PlatformActivityIndicatorView : public PlatformView
{
public:
    // The style picks both size and colour. Only kWhiteLarge gives the larger size, and only kGray
    // draws in mid grey; the other two are white.
    enum Style
    {
        kWhiteLarge = 0,
        kWhite = 1,
        kGray = 2,
    };
    explicit PlatformActivityIndicatorView(Style style);
    // Takes the frame as given, while the constructor above sizes the view from its style.
    PlatformActivityIndicatorView(const PlatformRect& frame, Style style);
    const char* GetClassName() const override { return "ActivityIndicator"; }
    std::string GetDescriptionDetail() const override { return m_Animating ? "animating" : "stopped"; }

    Style GetStyle() const { return m_Style; }
    void StartAnimating();
    void StopAnimating();
    bool IsAnimating() const { return m_Animating; }
    // 37 x 37 points for the large style, 20 x 20 otherwise.
    PlatformSize SizeThatFits(PlatformSize size) const override;
    void DrawRect(cairo_t* context, const PlatformRect& rect) override;

private:
    // Fixed at construction; there is no setter, so the natural size never changes.
    Style m_Style;
    bool m_Animating = false;
};

class PlatformTextField;

// Receives a text field's editing events. Every method but the destructor has a default that does
// nothing or agrees, so a delegate overrides just what it needs.
class PlatformTextFieldDelegate
{
public:
    virtual ~PlatformTextFieldDelegate() = default;
    virtual bool TextFieldShouldReturn(PlatformTextField& field) { return true; }
    virtual void TextFieldDidBeginEditing(PlatformTextField& field) {}
    virtual void TextFieldDidEndEditing(PlatformTextField& field) {}
    // The text between byte offsets location and location + length is to be replaced.
    virtual bool TextFieldShouldChangeCharacters(PlatformTextField& field, size_t location, size_t length,
                                                 const std::string& replacement)
    {
        // Agreeing lets the edit go ahead; false leaves the text as it was. The question comes
        // before the change, so GetText still returns the old text. Typing "x" after three bytes
        // asks with location 3 and length 0, and a deletion comes with an empty replacement.
        return true;
    }
};

// An editable line of UTF-8 text. A touch starts editing, after which the input system calls
// InsertText, DeleteBackward, ReplaceText and InsertReturn on the field. The first three ask the
// delegate and then store the result through SetText. There is no caret: insertion and deletion
// both work at the end.
class PlatformTextField : public PlatformView, public TextInputHandler
{
public:
    // Holds values for two separate settings, the keyboard type and the return key type, which is
    // why 0 appears twice.
    enum
    {
        kKeyboardDefault = 0,
        kKeyboardEmailAddress = 7,
        kReturnKeyDefault = 0,
        kReturnKeyDone = 9,
    };
    explicit PlatformTextField(const PlatformRect& frame);
    ~PlatformTextField() override;
    const char* GetClassName() const override { return "TextField"; }
    std::string GetDescriptionDetail() const override;

    const std::string& GetText() const { return m_Text; }
    // Replaces the text directly, without asking the delegate, so a delegate may call it from
    // within its own callbacks without being asked again.
    void SetText(const std::string& text);
    void SetFont(const PlatformFont& font) { m_Font = font; }
    const PlatformFont& GetFont() const { return m_Font; }
    void SetTextColor(const PlatformColor& color) { m_TextColor = color; }
    const PlatformColor& GetTextColor() const { return m_TextColor; }
    void SetSecureTextEntry(bool secure) { m_Secure = secure; }
    bool IsSecureTextEntry() const { return m_Secure; }
    void SetKeyboardType(int type) { m_KeyboardType = type; }
    int GetKeyboardType() const { return m_KeyboardType; }
    void SetReturnKeyType(int type) { m_ReturnKeyType = type; }
    int GetReturnKeyType() const { return m_ReturnKeyType; }
    void SetAutocorrection(bool on) { m_Autocorrection = on; }
    bool GetAutocorrection() const { return m_Autocorrection; }
    void SetAutocapitalization(bool on) { m_Autocapitalization = on; }
    bool GetAutocapitalization() const { return m_Autocapitalization; }
    // The field does not own the delegate. It must outlive the field, or be cleared with null
    // before it goes.
    void SetDelegate(PlatformTextFieldDelegate* delegate) { m_Delegate = delegate; }

    // Editing through the platform's text input.
    void BecomeFirstResponder();
    // Does nothing unless the field is editing, so the delegate hears of the end once for each
    // start.
    void ResignFirstResponder();
    bool IsEditing() const { return m_Editing; }

    void TouchesBegan(const std::vector<PlatformTouch*>& touches) override {}
    // Editing starts when the touch ends, not when it begins. A further touch while editing has no
    // effect, because BecomeFirstResponder returns early.
    void TouchesEnded(const std::vector<PlatformTouch*>& touches) override { BecomeFirstResponder(); }
    void DrawRect(cairo_t* context, const PlatformRect& rect) override;

    void InsertText(const std::string& utf8) override;
    void DeleteBackward() override;
    void InsertReturn() override;
    void ReplaceText(const std::string& utf8) override;
    void KeyboardDidShow(float x, float y, float width, float height) override {}
    void KeyboardWillHide() override {}

private:
    std::string m_Text;
    PlatformFont m_Font = PlatformFont::System(17);
    PlatformColor m_TextColor = {0, 0, 0, 1};
    bool m_Secure = false;
    int m_KeyboardType = kKeyboardDefault;
    int m_ReturnKeyType = kReturnKeyDefault;
    bool m_Autocorrection = true;
    bool m_Autocapitalization = true;
    // True exactly while this field is meant to be the registered text input handler; the
    // destructor relies on it to know whether there is anything to undo.
    bool m_Editing = false;
    PlatformTextFieldDelegate* m_Delegate = nullptr;
};

// Scrolling here means moving the bounds' origin, so there is no second copy of the offset to keep
// in step with the view's geometry.
class PlatformScrollView : public PlatformView
{
public:
    explicit PlatformScrollView(const PlatformRect& frame) : PlatformView(frame) {}
    const char* GetClassName() const override { return "ScrollView"; }
    bool IsScrollEnabled() const { return m_ScrollEnabled; }
    void SetScrollEnabled(bool enabled) { m_ScrollEnabled = enabled; }
    // The content offset is the bounds' origin.
    PlatformPoint GetContentOffset() const { return {GetBounds().x, GetBounds().y}; }
    void SetContentOffset(PlatformPoint offset);
    PlatformSize GetContentSize() const { return m_ContentSize; }
    // Only recorded: neither the bounds nor the current offset change with it.
    void SetContentSize(PlatformSize size) { m_ContentSize = size; }

private:
    bool m_ScrollEnabled = true;
    PlatformSize m_ContentSize;
};

// A table row: a content view filling the cell, a reuse identifier, a
// selection style and the selected state.
class PlatformTableViewCell : public PlatformView
{
public:
    enum
    {
        kSelectionStyleNone = 0,
        kSelectionStyleBlue = 1,
    };
    // The content view is created at this frame's size, 320 by 44 by default, with its origin at
    // the cell's own corner.
    PlatformTableViewCell(const std::string& reuseIdentifier, const PlatformRect& frame = {0, 0, 320, 44});
    const char* GetClassName() const override { return "TableViewCell"; }
    const std::string& GetReuseIdentifier() const { return m_ReuseIdentifier; }
    // Refers to a member of the cell, so it must not be used once the cell is gone. Views added
    // here sit inside an area that follows the cell's size.
    PlatformView& GetContentView() { return m_ContentView; }
    int GetSelectionStyle() const { return m_SelectionStyle; }
    void SetSelectionStyle(int style) { m_SelectionStyle = style; }
    bool IsSelected() const { return m_Selected; }
    // Virtual so that a subclass can change its look with the state. An override should call this
    // version, or IsSelected will not follow.
    virtual void SetSelected(bool selected, bool animated);

private:
    std::string m_ReuseIdentifier;
    // Held by value, so it lives exactly as long as the cell and needs no separate cleanup.
    PlatformView m_ContentView;
    int m_SelectionStyle = kSelectionStyleBlue;
    bool m_Selected = false;
};
