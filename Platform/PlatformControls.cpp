/*
 * Implements drawing, sizing and editing for the small views. Most setters here store a value and
 * ask for a redraw, and the drawing code reads that state when it next runs. Text fields take
 * input only between BecomeFirstResponder and ResignFirstResponder, which register and clear the
 * field as the text input handler. Edits that arrive that way are put to the delegate before they
 * reach SetText. The indicator keeps itself moving by requesting another redraw at the end of each
 * one.
 */
#include "Platform/PlatformControls.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

#include "Platform/Clock.h"

PlatformLabel::PlatformLabel(const PlatformRect& frame) : PlatformView(frame)
{
    SetBackgroundColor({1, 1, 1, 1});
}

void PlatformLabel::SetText(const std::string& text)
{
    m_Text = text;
    SetNeedsDisplay();
}

void PlatformLabel::SetFont(const PlatformFont& font)
{
    m_Font = font;
    SetNeedsDisplay();
}

void PlatformLabel::SetTextColor(const PlatformColor& color)
{
    m_TextColor = color;
    SetNeedsDisplay();
}

void PlatformLabel::SetTextAlignment(PlatformTextAlignment alignment)
{
    m_Alignment = alignment;
    SetNeedsDisplay();
}

void PlatformLabel::SetNumberOfLines(int lines)
{
    // Negative counts become 0, which means no limit.
    m_NumberOfLines = std::max(0, lines);
    SetNeedsDisplay();
}

PlatformSize PlatformLabel::SizeThatFits(PlatformSize) const
{
    if (m_Text.empty())
        return {0, 0};
    if (m_NumberOfLines == 1)
        return MeasureString(m_Text, m_Font);
    // Wrapping uses the label's present width and not the size passed in, so the width must be set
    // before asking for a multi-line height. With a limit of 3 lines of height 20, the result is
    // at most 60 high.
    const float width = GetBounds().width;
    PlatformSize size = MeasureString(m_Text, m_Font, width, kLineBreakWordWrap);
    if (m_NumberOfLines > 1)
        size.height = std::min(size.height, LineHeight(m_Text, m_Font) * m_NumberOfLines);
    return size;
}

void PlatformLabel::DrawTextInRect(cairo_t* context, const PlatformRect& rect) const
{
    if (m_Text.empty())
        return;
    PlatformFont font = m_Font;
    // Shrinks a local copy a point at a time, so m_Font keeps its set size. The test looks at the
    // next size down: from 17 with a minimum of 14.5 it can reach 16 and 15, but not 14. The size
    // never steps below 1.
    if (m_AdjustsFontSize && m_NumberOfLines == 1)
        while (font.size - 1.0f >= std::max(1.0f, m_MinimumFontSize) &&
               MeasureString(m_Text, font).width > rect.width)
            font.size -= 1.0f;
    const PlatformLineBreakMode mode = m_NumberOfLines == 1 ? kLineBreakTailTruncation : m_LineBreakMode;
    PlatformSize size = m_NumberOfLines == 1 ? MeasureString(m_Text, font)
                                             : MeasureString(m_Text, font, rect.width, kLineBreakWordWrap);
    // Capping the height at the rectangle's keeps the offset below from going negative, so
    // overlong text starts at the top edge.
    size.height = std::min(size.height, rect.height);
    const float y = rect.y + std::floor((rect.height - size.height) / 2);
    cairo_save(context);
    SetFillColor(context, m_TextColor);
    DrawStringInRect(context, m_Text, {rect.x, y, rect.width, size.height}, font, mode, m_Alignment);
    cairo_restore(context);
}

PlatformActivityIndicatorView::PlatformActivityIndicatorView(Style style) : PlatformActivityIndicatorView({}, style)
{
    // The other constructor has already set m_Style here, and SizeThatFits depends on it.
    SizeToFit();
}

PlatformActivityIndicatorView::PlatformActivityIndicatorView(const PlatformRect& frame, Style style)
    : PlatformView(frame), m_Style(style)
{
    SetOpaque(false);
    // Stays out of sight until StartAnimating shows it.
    SetHidden(true);
}

void PlatformActivityIndicatorView::StartAnimating()
{
    m_Animating = true;
    SetHidden(false);
}

void PlatformActivityIndicatorView::StopAnimating()
{
    m_Animating = false;
    SetHidden(true);
}

PlatformSize PlatformActivityIndicatorView::SizeThatFits(PlatformSize) const
{
    return m_Style == kWhiteLarge ? PlatformSize{37, 37} : PlatformSize{20, 20};
}

void PlatformActivityIndicatorView::DrawRect(cairo_t* context, const PlatformRect& rect)
{
    // Twelve spokes; the brightest one turns once a second while animating.
    ClockTimebase timebase;
    int phase = 0;
    // Ticks times numer over denom are nanoseconds; 1e-9 makes them seconds and 12 makes them
    // spoke steps. At 2.5 seconds that is step 30, so phase 6. If the timebase can't be read,
    // phase stays 0.
    if (m_Animating && GetClockTimebase(timebase))
        phase = int(double(GetClockTicks()) * timebase.numer / timebase.denom * 1e-9 * 12) % 12;
    const float radius = std::min(rect.width, rect.height) / 2;
    const float grey = m_Style == kGray ? 0.5f : 1.0f;
    cairo_translate(context, rect.x + rect.width / 2, rect.y + rect.height / 2);
    cairo_set_line_width(context, radius * 0.16);
    cairo_set_line_cap(context, CAIRO_LINE_CAP_ROUND);
    for (int spoke = 0; spoke < 12; ++spoke)
    {
        const double angle = spoke * M_PI / 6;
        // Steps since this spoke was the brightest. Adding 12 keeps the remainder from going
        // negative: phase 2 and spoke 5 give 9, an alpha of about 0.36. The oldest, 11, still
        // shows at about 0.21.
        const int age = (phase - spoke + 12) % 12;
        cairo_set_source_rgba(context, grey, grey, grey, 1.0 - age / 14.0);
        cairo_move_to(context, std::cos(angle) * radius * 0.5, std::sin(angle) * radius * 0.5);
        cairo_line_to(context, std::cos(angle) * radius * 0.92, std::sin(angle) * radius * 0.92);
        cairo_stroke(context);
    }
    // No timer drives the animation: each draw requests the next, and the chain ends once
    // StopAnimating clears the flag.
    if (m_Animating)
        SetNeedsDisplay();
}

PlatformTextField::PlatformTextField(const PlatformRect& frame) : PlatformView(frame)
{
    SetOpaque(false);
}

PlatformTextField::~PlatformTextField()
{
    // The input system holds a pointer to this field while editing, so it must be cleared here.
    // Unlike ResignFirstResponder, this doesn't notify the delegate.
    if (m_Editing)
    {
        SetTextInputHandler(nullptr);
        StopTextInput();
    }
}

std::string PlatformTextField::GetDescriptionDetail() const
{
    // Hides secure text from descriptions with one asterisk a byte, so a two-byte character shows
    // as two, unlike the bullets in DrawRect.
    return "text=\"" + (m_Secure ? std::string(m_Text.size(), '*') : m_Text) + "\"";
}

void PlatformTextField::SetText(const std::string& text)
{
    m_Text = text;
    SetNeedsDisplay();
}

void PlatformTextField::BecomeFirstResponder()
{
    if (m_Editing)
        return;
    // Set before the delegate is told, so a delegate that calls back into this method returns at
    // once.
    m_Editing = true;
    SetTextInputHandler(this);
    StartTextInput();
    if (m_Delegate != nullptr)
        m_Delegate->TextFieldDidBeginEditing(*this);
}

void PlatformTextField::ResignFirstResponder()
{
    if (!m_Editing)
        return;
    // Cleared first for the same reason: a nested call from the delegate finds nothing left to
    // end.
    m_Editing = false;
    SetTextInputHandler(nullptr);
    StopTextInput();
    if (m_Delegate != nullptr)
        m_Delegate->TextFieldDidEndEditing(*this);
}

void PlatformTextField::InsertText(const std::string& utf8)
{
    // Typing always appends, so the range reported is empty and sits at the end of the text.
    if (m_Delegate != nullptr && !m_Delegate->TextFieldShouldChangeCharacters(*this, m_Text.size(), 0, utf8))
        return;
    SetText(m_Text + utf8);
}

void PlatformTextField::DeleteBackward()
{
    if (m_Text.empty())
        return;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte, so a whole code point
    // goes at once. For "a" followed by a two-byte character, start moves from 2 to 1 and the
    // delegate sees location 1, length 2.
    size_t start = m_Text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(m_Text[start]) & 0xC0) == 0x80)
        --start;
    if (m_Delegate != nullptr &&
        !m_Delegate->TextFieldShouldChangeCharacters(*this, start, m_Text.size() - start, std::string()))
        return;
    SetText(m_Text.substr(0, start));
}

void PlatformTextField::ReplaceText(const std::string& utf8)
{
    if (m_Delegate != nullptr && !m_Delegate->TextFieldShouldChangeCharacters(*this, 0, m_Text.size(), utf8))
        return;
    SetText(utf8);
}

void PlatformTextField::InsertReturn()
{
    // Return adds nothing to the text. A delegate that wants to end editing can call
    // ResignFirstResponder from here.
    if (m_Delegate != nullptr)
        m_Delegate->TextFieldShouldReturn(*this);
}

void PlatformTextField::DrawRect(cairo_t* context, const PlatformRect& rect)
{
    std::string shown = m_Text;
    if (m_Secure)
    {
        shown.clear();
        // Continuation bytes are skipped, so a three-byte character yields one bullet.
        for (char c : m_Text)
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
                shown += "\xE2\x80\xA2"; // a bullet a character
    }
    const float height = LineHeight(shown, m_Font);
    SetFillColor(context, m_TextColor);
    DrawStringInRect(context, shown, {rect.x, rect.y + std::floor((rect.height - height) / 2), rect.width, height},
                     m_Font, kLineBreakClip, kTextAlignmentLeft);
}

void PlatformScrollView::SetContentOffset(PlatformPoint offset)
{
    const PlatformRect& b = GetBounds();
    // Only the origin moves; the size is kept. The offset is not limited to the content size.
    SetBounds({offset.x, offset.y, b.width, b.height});
}

PlatformTableViewCell::PlatformTableViewCell(const std::string& reuseIdentifier, const PlatformRect& frame)
    : PlatformView(frame), m_ReuseIdentifier(reuseIdentifier), m_ContentView({0, 0, frame.width, frame.height})
{
    // The content view starts at the cell's size, and the flexible mask lets it follow later
    // resizes. Its clear background lets the cell's own show through.
    m_ContentView.SetAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
    m_ContentView.SetBackgroundColor({0, 0, 0, 0});
    AddSubview(m_ContentView);
}

void PlatformTableViewCell::SetSelected(bool selected, bool)
{
    m_Selected = selected;
    SetNeedsDisplay();
}
