/*
 * Lays out, scrolls and selects the rows of a table, and recognises swipes over views. ReloadData
 * asks the data source and delegate for counts, titles and heights and stores them by section; the
 * rectangle methods work from that stored geometry. Each layout pass keeps views only for rows and
 * headers in sight, and cells pass through a reuse pool as rows come and go. Touches either drag
 * the content or, if they hardly move, select a row. Swipe recognisers are separate: they register
 * in one shared list, which is searched from the touched view upwards.
 */
#include "Platform/PlatformTableView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// A touch that ends farther than this from where it began scrolls instead of selecting.
constexpr float kTapSlop = 10.0f;
// Least distance along the recogniser's direction, in its view's points, that counts as a swipe.
constexpr float kSwipeMinimum = 30.0f;

std::vector<PlatformSwipeGestureRecognizer*>& Recognizers()
{
    // Never destroyed: views that outlive it at the exit (the application
    // window, made first) still forget their recognisers in their destructors.
    static auto* recognizers = new std::vector<PlatformSwipeGestureRecognizer*>();
    return *recognizers;
}
} // namespace

float PlatformTableViewDelegate::HeightForRowAtIndexPath(PlatformTableView& table, const PlatformIndexPath&)
{
    // ReloadData also gets this answer for a table without a delegate, through a plain fallback
    // object.
    return table.GetRowHeight();
}

PlatformTableView::PlatformTableView(const PlatformRect& frame, Style style) : PlatformScrollView(frame), m_Style(style)
{
}

PlatformTableView::~PlatformTableView()
{
    // The rows' views go before the table's own members are taken apart.
    m_Visible.clear();
    m_Headers.clear();
}

std::string PlatformTableView::GetDescriptionDetail() const
{
    char line[96];
    // Adding 0.0 makes a negative zero print as 0 instead of -0.
    std::snprintf(line, sizeof line, "sections=%d offset=%.0f", NumberOfSections(), GetContentOffset().y + 0.0);
    return line;
}

int PlatformTableView::NumberOfRowsInSection(int section) const
{
    // A section out of range has no rows, and callers rely on that to reject a path by its row
    // check alone.
    if (section < 0 || section >= NumberOfSections())
        return 0;
    return int(m_Sections[size_t(section)].rowHeights.size());
}

void PlatformTableView::ReloadData()
{
    // Cells go to the pool before anything is asked again, so the layout at the end can reuse them
    // for the new rows.
    for (auto& [path, row] : m_Visible)
    {
        row.cell->RemoveFromSuperview();
        Recycle(std::move(row.cell));
    }
    m_Visible.clear();
    m_Headers.clear();
    m_Sections.clear();
    // Selection and touched row are indexes into the old data and would point at other rows after
    // the reload.
    m_Selected.reset();
    m_TouchedRow.reset();
    if (m_DataSource != nullptr)
    {
        PlatformTableViewDelegate fallback;
        PlatformTableViewDelegate& delegate = m_Delegate != nullptr ? *m_Delegate : fallback;
        const int sections = std::max(0, m_DataSource->NumberOfSectionsInTableView(*this));
        float top = 0;
        for (int s = 0; s < sections; ++s)
        {
            Section section;
            section.title = m_DataSource->TitleForHeaderInSection(*this, s);
            // A section without a title gets no header height. LayoutVisibleRows depends on this:
            // a header of zero height is never in sight, so the missing title is never read.
            section.headerHeight = section.title ? m_SectionHeaderHeight : 0;
            section.top = top;
            const int rows = std::max(0, m_DataSource->NumberOfRowsInSection(*this, s));
            for (int r = 0; r < rows; ++r)
                section.rowHeights.push_back(std::max(0.0f, delegate.HeightForRowAtIndexPath(*this, {s, r})));
            // With a 20 point header and rows of 44 and 60, a section at 0 ends at 124, where the
            // next one starts.
            top += section.headerHeight;
            for (float h : section.rowHeights)
                top += h;
            m_Sections.push_back(std::move(section));
        }
    }
    // The content size is set before the layout, from the sections just measured.
    SetContentSize({GetBounds().width, ContentHeight()});
    LayoutVisibleRows();
    SetNeedsDisplay();
}

float PlatformTableView::ContentHeight() const
{
    if (m_Sections.empty())
        return 0;
    // Sections lie end to end from 0, so the bottom of the last one is the height of the whole
    // content.
    const PlatformRect last = RectForSection(NumberOfSections() - 1);
    return last.y + last.height;
}

std::unique_ptr<PlatformTableViewCell> PlatformTableView::DequeueReusableCell(const std::string& identifier)
{
    auto found = m_ReusePool.find(identifier);
    // Null tells the data source to make a cell itself. Otherwise the cell given back last is
    // handed over, and the caller owns it.
    if (found == m_ReusePool.end() || found->second.empty())
        return nullptr;
    std::unique_ptr<PlatformTableViewCell> cell = std::move(found->second.back());
    found->second.pop_back();
    // LayoutVisibleRows compares this count before and after asking for a cell, to tell a reused
    // one from a new one.
    ++m_Dequeued;
    return cell;
}

void PlatformTableView::Recycle(std::unique_ptr<PlatformTableViewCell> cell)
{
    if (!cell)
        return;
    // Cleared here so that a cell taken for another row doesn't bring the old highlight along.
    cell->SetSelected(false, false);
    m_ReusePool[cell->GetReuseIdentifier()].push_back(std::move(cell));
}

PlatformRect PlatformTableView::RectForSection(int section) const
{
    if (section < 0 || section >= NumberOfSections())
        return {};
    const Section& s = m_Sections[size_t(section)];
    float height = s.headerHeight;
    // Summed on each call from the stored heights; the delegate isn't asked again.
    for (float h : s.rowHeights)
        height += h;
    return {0, s.top, GetBounds().width, height};
}

PlatformRect PlatformTableView::RectForHeaderInSection(int section) const
{
    if (section < 0 || section >= NumberOfSections())
        return {};
    const Section& s = m_Sections[size_t(section)];
    return {0, s.top, GetBounds().width, s.headerHeight};
}

PlatformRect PlatformTableView::RectForRowAtIndexPath(const PlatformIndexPath& path) const
{
    if (path.row < 0 || path.row >= NumberOfRowsInSection(path.section))
        return {};
    const Section& s = m_Sections[size_t(path.section)];
    // Rows start below the header. In a section at 0 with a 20 point header and rows of 44 and 60,
    // row 1 lies at y 64.
    float y = s.top + s.headerHeight;
    for (int r = 0; r < path.row; ++r)
        y += s.rowHeights[size_t(r)];
    return {0, y, GetBounds().width, s.rowHeights[size_t(path.row)]};
}

std::optional<PlatformIndexPath> PlatformTableView::IndexPathForRowAtPoint(PlatformPoint point) const
{
    for (int s = 0; s < NumberOfSections(); ++s)
    {
        const PlatformRect section = RectForSection(s);
        if (point.y < section.y || point.y >= section.y + section.height)
            continue;
        float y = section.y + m_Sections[size_t(s)].headerHeight;
        for (int r = 0; r < NumberOfRowsInSection(s); ++r)
        {
            const float h = m_Sections[size_t(s)].rowHeights[size_t(r)];
            // The top edge belongs to a row and the bottom edge to the next, so a point on a
            // border matches one row only. A point on a header matches none, and x isn't looked
            // at.
            if (point.y >= y && point.y < y + h)
                return PlatformIndexPath{s, r};
            y += h;
        }
    }
    return std::nullopt;
}

PlatformTableViewCell* PlatformTableView::CellForRowAtIndexPath(const PlatformIndexPath& path) const
{
    // Only rows that are laid out have a cell here; for a row out of sight the answer is null even
    // though the path is valid.
    auto found = m_Visible.find(path);
    return found == m_Visible.end() ? nullptr : found->second.cell.get();
}

std::vector<PlatformTableViewCell*> PlatformTableView::VisibleCells() const
{
    std::vector<PlatformTableViewCell*> cells;
    for (const auto& [path, row] : m_Visible)
        if (row.cell)
            cells.push_back(row.cell.get());
    return cells;
}

PlatformLabel* PlatformTableView::HeaderViewForSection(int section) const
{
    auto found = m_Headers.find(section);
    return found == m_Headers.end() ? nullptr : found->second.get();
}

void PlatformTableView::LayoutSubviews()
{
    LayoutVisibleRows();
}

void PlatformTableView::LayoutVisibleRows()
{
    // Adding views or asking the data source can lead back here, and a nested pass would change
    // the maps while the loops below are using them.
    if (m_InLayout)
        return;
    m_InLayout = true;
    const PlatformRect sight = GetBounds();
    // Touching an edge isn't enough: with sight from 100 to 400, a row from 56 to 100 is out and
    // one from 57 to 101 is in. Rows of zero height never get views.
    auto inSight = [&](const PlatformRect& r) { return r.height > 0 && r.y < sight.y + sight.height && r.y + r.height > sight.y; };

    // Rows that left the sight give their cells back first, so that the rows
    // coming into sight can take them.
    for (auto it = m_Visible.begin(); it != m_Visible.end();)
    {
        if (it->first.section < NumberOfSections() && it->first.row < NumberOfRowsInSection(it->first.section) &&
            inSight(RectForRowAtIndexPath(it->first)))
        {
            // Rows in sight follow the table's width (a popover narrows the
            // table it was given at the screen's size).
            const PlatformRect rect = RectForRowAtIndexPath(it->first);
            if (it->second.cell)
                it->second.cell->SetFrame(rect);
            if (it->second.separator)
                it->second.separator->SetFrame({rect.x, rect.y + rect.height - 1, rect.width, 1});
            ++it;
            continue;
        }
        if (it->second.cell)
        {
            it->second.cell->RemoveFromSuperview();
            Recycle(std::move(it->second.cell));
        }
        // Erasing the entry also destroys the row's separator; the cell has already been moved to
        // the pool.
        it = m_Visible.erase(it);
    }
    for (auto it = m_Headers.begin(); it != m_Headers.end();)
    {
        const PlatformRect header = RectForHeaderInSection(it->first);
        if (!inSight(header))
        {
            // Headers aren't pooled; a new label is made when the section's header comes back into
            // sight.
            it = m_Headers.erase(it);
            continue;
        }
        it->second->SetFrame(header);
        ++it;
    }

    for (int s = 0; s < NumberOfSections(); ++s)
    {
        if (!inSight(RectForSection(s)))
            continue;
        const PlatformRect header = RectForHeaderInSection(s);
        if (inSight(header) && m_Headers.count(s) == 0)
        {
            auto label = std::make_unique<PlatformLabel>(header);
            label->SetText(*m_Sections[size_t(s)].title);
            label->SetFont(PlatformFont::BoldSystem(17));
            AddSubview(*label);
            SendSubviewToBack(*label);
            m_Headers[s] = std::move(label);
        }
        for (int r = 0; r < NumberOfRowsInSection(s); ++r)
        {
            const PlatformIndexPath path{s, r};
            const PlatformRect rect = RectForRowAtIndexPath(path);
            if (!inSight(rect) || m_Visible.count(path) != 0)
                continue;
            // The entry is made even if the data source returns no cell, so such a row isn't asked
            // for again until it leaves the sight or the table reloads.
            VisibleRow& row = m_Visible[path];
            if (m_DataSource != nullptr)
            {
                const int dequeued = m_Dequeued;
                row.cell = m_DataSource->CellForRowAtIndexPath(*this, path);
                // No dequeue happened during the call, so the data source supplied this cell from
                // elsewhere.
                if (row.cell && m_Dequeued == dequeued)
                    ++m_CellsHandedIn;
            }
            if (row.cell)
            {
                row.cell->SetFrame(rect);
                // The highlight was cleared when the cell went to the pool, so it is set again
                // from m_Selected; this is how a selected row keeps it after scrolling away and
                // back.
                row.cell->SetSelected(m_Selected == path, false);
                AddSubview(*row.cell);
                SendSubviewToBack(*row.cell);
            }
            if (m_SeparatorStyle == kSeparatorSingleLine)
            {
                // The line takes the lowest point of the row: for a row at 44 that is 44 high, it
                // lies at 87.
                row.separator = std::make_unique<PlatformView>(PlatformRect{rect.x, rect.y + rect.height - 1, rect.width, 1});
                row.separator->SetBackgroundColor(m_SeparatorColor);
                row.separator->SetUserInteractionEnabled(false);
                AddSubview(*row.separator);
                SendSubviewToBack(*row.separator);
            }
            if (row.cell)
                SendSubviewToBack(*row.cell); // under its separator
        }
    }
    m_InLayout = false;
}

void PlatformTableView::SetContentOffset(PlatformPoint offset)
{
    // The base class moves first, because the layout reads the bounds to find the rows in sight.
    PlatformScrollView::SetContentOffset(offset);
    LayoutVisibleRows();
    SetNeedsDisplay();
}

void PlatformTableView::SelectRowAtIndexPath(const PlatformIndexPath& path, bool animated, ScrollPosition position)
{
    if (path.row < 0 || path.row >= NumberOfRowsInSection(path.section))
        return;
    // One row at most is selected. The old row loses its highlight only if it has a cell;
    // otherwise Recycle has already cleared it.
    if (m_Selected)
        if (PlatformTableViewCell* old = CellForRowAtIndexPath(*m_Selected))
            old->SetSelected(false, animated);
    // Set before scrolling, because rows that come into sight during the scroll read it for their
    // highlight.
    m_Selected = path;
    if (position != kScrollPositionNone)
        ScrollToRowAtIndexPath(path, position, animated);
    // Looked up after the scroll, which may just have created this cell.
    if (PlatformTableViewCell* cell = CellForRowAtIndexPath(path))
        cell->SetSelected(true, animated);
}

void PlatformTableView::DeselectRowAtIndexPath(const PlatformIndexPath& path, bool animated)
{
    // A path other than the selected one changes nothing.
    if (m_Selected != path)
        return;
    m_Selected.reset();
    if (PlatformTableViewCell* cell = CellForRowAtIndexPath(path))
        cell->SetSelected(false, animated);
}

void PlatformTableView::ScrollToRowAtIndexPath(const PlatformIndexPath& path, ScrollPosition position, bool)
{
    const PlatformRect row = RectForRowAtIndexPath(path);
    // A row past the section's end has an empty rectangle and is refused, while an existing row of
    // zero height can still be scrolled to.
    if (row.height <= 0 && path.row >= NumberOfRowsInSection(path.section))
        return;
    const float height = GetBounds().height;
    const float current = GetContentOffset().y;
    float y = current;
    switch (position)
    {
    case kScrollPositionTop:
        y = row.y;
        break;
    case kScrollPositionMiddle:
        y = row.y + row.height / 2 - height / 2;
        break;
    case kScrollPositionBottom:
        y = row.y + row.height - height;
        break;
    case kScrollPositionNone:
        // Here the content moves as little as needed, and not at all for a row in full view. With
        // offset 100 and height 300, a row from 390 to 434 gives offset 134.
        if (row.y < current)
            y = row.y;
        else if (row.y + row.height > current + height)
            y = row.y + row.height - height;
        break;
    }
    // Content shorter than the table has no room to scroll, so its offset stays 0.
    const float most = std::max(0.0f, GetContentSize().height - height);
    SetContentOffset({GetContentOffset().x, std::clamp(y, 0.0f, most)});
}

PlatformPoint PlatformTableView::UnscrolledLocation(const PlatformTouch& touch) const
{
    const PlatformPoint at = touch.LocationInView(this);
    // The touch's place in the table shifts with the offset. Taking the offset out gives a fixed
    // frame, so that the scrolling done by FollowFinger doesn't feed back into the measured
    // distance.
    return {at.x - GetContentOffset().x, at.y - GetContentOffset().y};
}

bool PlatformTableView::FollowFinger(const PlatformTouch& touch)
{
    const PlatformPoint at = UnscrolledLocation(touch);
    const float dx = at.x - m_TouchStart.x, dy = at.y - m_TouchStart.y;
    // Once past the slop the touch remains a drag, even if the finger returns to where it began.
    if (!m_Dragging && std::hypot(dx, dy) <= kTapSlop)
        return false;
    m_Dragging = true;
    // The content follows the finger.
    const float most = std::max(0.0f, GetContentSize().height - GetBounds().height);
    // Measured from the offset at the start, not step by step: from offset 50, a finger that moved
    // up 30 gives 80. With scrolling off nothing moves, but the touch still counts as a drag and
    // selects nothing.
    if (IsScrollEnabled())
        SetContentOffset({GetContentOffset().x, std::clamp(m_OffsetAtTouch - dy, 0.0f, most)});
    return true;
}

void PlatformTableView::TouchesBegan(const std::vector<PlatformTouch*>& touches)
{
    m_TouchedRow.reset();
    m_Touching = !touches.empty();
    m_Dragging = false;
    if (touches.empty())
        return;
    // Only the first touch is followed. Its unscrolled place serves the drag, while the row is
    // looked up with the scrolled one.
    m_TouchStart = UnscrolledLocation(*touches.front());
    m_OffsetAtTouch = GetContentOffset().y;
    m_TouchedRow = IndexPathForRowAtPoint(touches.front()->LocationInView(this));
}

void PlatformTableView::TouchesMoved(const std::vector<PlatformTouch*>& touches)
{
    if (m_Touching && !touches.empty())
        FollowFinger(*touches.front());
}

void PlatformTableView::TouchesEnded(const std::vector<PlatformTouch*>& touches)
{
    const std::optional<PlatformIndexPath> began = m_TouchedRow;
    const bool touching = m_Touching;
    // The touch state is cleared before the delegate is called, so whatever it does to the table
    // meets no half-finished touch.
    m_TouchedRow.reset();
    if (touches.empty() || !touching)
    {
        m_Touching = m_Dragging = false;
        return;
    }
    // The last position is applied too, so a finger that lifts far away without a move in between
    // still scrolls instead of selecting.
    const bool dragged = FollowFinger(*touches.front());
    m_Touching = m_Dragging = false;
    if (dragged)
        return;
    // Within the slop a finger can still cross into the next row; then neither row is selected.
    if (!began || IndexPathForRowAtPoint(touches.front()->LocationInView(this)) != began)
        return;
    std::optional<PlatformIndexPath> chosen = *began;
    // The delegate may name another row, or none to refuse the selection.
    if (m_Delegate != nullptr)
        chosen = m_Delegate->WillSelectRowAtIndexPath(*this, *began);
    if (!chosen)
        return;
    SelectRowAtIndexPath(*chosen, false, kScrollPositionNone);
    if (m_Delegate != nullptr)
        m_Delegate->DidSelectRowAtIndexPath(*this, *chosen);
}

void PlatformTableView::TouchesCancelled(const std::vector<PlatformTouch*>&)
{
    // The row is forgotten without being selected, and an offset already scrolled to stays.
    m_TouchedRow.reset();
    m_Touching = m_Dragging = false;
}

// Swipes

PlatformSwipeGestureRecognizer::PlatformSwipeGestureRecognizer(
    int direction, std::function<void(PlatformSwipeGestureRecognizer&)> action)
    : m_Direction(direction), m_Action(std::move(action))
{
}

PlatformSwipeGestureRecognizer::~PlatformSwipeGestureRecognizer()
{
    DetachFromView();
}

void PlatformSwipeGestureRecognizer::AttachToView(PlatformView& view)
{
    // Detaching first keeps the recogniser in the shared list once, however often it is attached.
    DetachFromView();
    m_View = &view;
    Recognizers().push_back(this);
}

void PlatformSwipeGestureRecognizer::DetachFromView()
{
    // A null view means the recogniser isn't in the list, so detaching twice or destroying an
    // unattached one does nothing.
    if (m_View == nullptr)
        return;
    m_View = nullptr;
    auto& all = Recognizers();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

bool PlatformSwipeGestureRecognizer::Matches(PlatformPoint from, PlatformPoint to) const
{
    if (!m_Enabled || m_View == nullptr)
        return false;
    // Along and across the direction, in the view's own coordinates.
    const PlatformPoint a = m_View->ConvertPointFromView(from, nullptr);
    const PlatformPoint b = m_View->ConvertPointFromView(to, nullptr);
    const float dx = b.x - a.x, dy = b.y - a.y;
    float along = 0, across = 0;
    if (m_Direction & kRight && dx > 0)
        along = dx, across = std::fabs(dy);
    else if (m_Direction & kLeft && dx < 0)
        along = -dx, across = std::fabs(dy);
    else if (m_Direction & kDown && dy > 0)
        along = dy, across = std::fabs(dx);
    else if (m_Direction & kUp && dy < 0)
        along = -dy, across = std::fabs(dx);
    // The swipe must be long enough and more than twice as long as it is wide: 40 along with 15
    // across matches, 40 with 20 doesn't. If no direction fits, along stays 0 and fails.
    return along >= kSwipeMinimum && across < along / 2;
}

void PlatformSwipeGestureRecognizer::Fire(PlatformPoint beganInWindow)
{
    if (m_View != nullptr)
        m_Location = m_View->ConvertPointFromView(beganInWindow, nullptr);
    // A copy: the action may destroy the recogniser.
    std::function<void(PlatformSwipeGestureRecognizer&)> action = m_Action;
    if (action)
        action(*this);
}

bool RecognizeSwipe(PlatformView* view, PlatformPoint from, PlatformPoint to)
{
    // The view closest to the touch wins over those around it; within one view, the recogniser
    // attached first wins.
    for (PlatformView* v = view; v != nullptr; v = v->GetSuperview())
        for (PlatformSwipeGestureRecognizer* recognizer : Recognizers())
            if (recognizer->GetView() == v && recognizer->Matches(from, to))
            {
                // The search stops right after firing, since the action may attach or destroy
                // recognisers and so change the list being walked.
                recognizer->Fire(from);
                return true;
            }
    return false;
}

void ForgetSwipeRecognizersOfView(PlatformView* view)
{
    // Works on a copy, because DetachFromView erases from the shared list during the loop.
    const std::vector<PlatformSwipeGestureRecognizer*> all = Recognizers();
    for (PlatformSwipeGestureRecognizer* recognizer : all)
        if (recognizer->GetView() == view)
            recognizer->DetachFromView();
}
