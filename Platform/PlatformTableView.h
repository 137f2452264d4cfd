#pragma once
// The platform's table view and swipe recognisers. A table is a scroll view
// of sections of rows: its data source says how many of each there are, the
// header title of a section and the cell of a row; its delegate says a row's
// height and hears selections. Only the rows in sight have cells; a cell that
// leaves the sight goes to the reuse pool of its identifier, from which the
// data source takes it back (DequeueReusableCell). Separators are thin views
// under each row. The rows' views stay below the table's other subviews
// (covers and dialogs put over it). Without finger moves, a touch that ends on the row it began
// on selects it; one that ends more than 10 points away scrolls the table.
// Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/PlatformControls.h"

struct PlatformIndexPath
{
    int section = 0;
    int row = 0;
    bool operator==(const PlatformIndexPath&) const = default;
    auto operator<=>(const PlatformIndexPath&) const = default;
};

class PlatformTableView;

class PlatformTableViewDataSource
{
public:
    virtual ~PlatformTableViewDataSource() = default;
    virtual int NumberOfSectionsInTableView(PlatformTableView& table) { return 1; }
    virtual int NumberOfRowsInSection(PlatformTableView& table, int section) = 0;
    // No title: no header.
    virtual std::optional<std::string> TitleForHeaderInSection(PlatformTableView& table, int section)
    {
        return std::nullopt;
    }
    // The row's cell, new or taken back from DequeueReusableCell; null leaves the row empty.
    virtual std::unique_ptr<PlatformTableViewCell> CellForRowAtIndexPath(PlatformTableView& table,
                                                                         const PlatformIndexPath& path) = 0;
};

class PlatformTableViewDelegate
{
public:
    virtual ~PlatformTableViewDelegate() = default;
    // The default is the table's row height.
    virtual float HeightForRowAtIndexPath(PlatformTableView& table, const PlatformIndexPath& path);
    // The row to select instead (none: no selection).
    virtual std::optional<PlatformIndexPath> WillSelectRowAtIndexPath(PlatformTableView& table,
                                                                      const PlatformIndexPath& path)
    {
        return path;
    }
    virtual void DidSelectRowAtIndexPath(PlatformTableView& table, const PlatformIndexPath& path) {}
};

class PlatformTableView : public PlatformScrollView
{
public:
    enum Style
    {
        kStylePlain = 0,
        kStyleGrouped = 1,
    };
    enum SeparatorStyle
    {
        kSeparatorNone = 0,
        kSeparatorSingleLine = 1,
    };
    enum ScrollPosition
    {
        kScrollPositionNone = 0,
        kScrollPositionTop = 1,
        kScrollPositionMiddle = 2,
        kScrollPositionBottom = 3,
    };

    PlatformTableView(const PlatformRect& frame, Style style);
    ~PlatformTableView() override;
    const char* GetClassName() const override { return "TableView"; }
    std::string GetDescriptionDetail() const override;

    Style GetStyle() const { return m_Style; }
    void SetDataSource(PlatformTableViewDataSource* dataSource) { m_DataSource = dataSource; }
    PlatformTableViewDataSource* GetDataSource() const { return m_DataSource; }
    void SetDelegate(PlatformTableViewDelegate* delegate) { m_Delegate = delegate; }
    PlatformTableViewDelegate* GetDelegate() const { return m_Delegate; }

    float GetRowHeight() const { return m_RowHeight; }
    void SetRowHeight(float height) { m_RowHeight = height; }
    float GetSectionHeaderHeight() const { return m_SectionHeaderHeight; }
    void SetSectionHeaderHeight(float height) { m_SectionHeaderHeight = height; }
    int GetSeparatorStyle() const { return m_SeparatorStyle; }
    void SetSeparatorStyle(int style) { m_SeparatorStyle = style; }
    const PlatformColor& GetSeparatorColor() const { return m_SeparatorColor; }
    void SetSeparatorColor(const PlatformColor& color) { m_SeparatorColor = color; }
    int GetIndicatorStyle() const { return m_IndicatorStyle; }
    void SetIndicatorStyle(int style) { m_IndicatorStyle = style; }

    // Asks the data source and delegate again and lays the rows in sight out.
    void ReloadData();
    // A reusable cell of the identifier (owned by the caller), or null.
    std::unique_ptr<PlatformTableViewCell> DequeueReusableCell(const std::string& identifier);

    int NumberOfSections() const { return int(m_Sections.size()); }
    int NumberOfRowsInSection(int section) const;
    // In the table's content coordinates.
    PlatformRect RectForRowAtIndexPath(const PlatformIndexPath& path) const;
    PlatformRect RectForHeaderInSection(int section) const;
    PlatformRect RectForSection(int section) const;
    std::optional<PlatformIndexPath> IndexPathForRowAtPoint(PlatformPoint point) const;
    // The cell of a row in sight, or null.
    PlatformTableViewCell* CellForRowAtIndexPath(const PlatformIndexPath& path) const;
    std::vector<PlatformTableViewCell*> VisibleCells() const;
    // The header view of a section in sight (a label), or null.
    PlatformLabel* HeaderViewForSection(int section) const;

    std::optional<PlatformIndexPath> IndexPathForSelectedRow() const { return m_Selected; }
    void SelectRowAtIndexPath(const PlatformIndexPath& path, bool animated, ScrollPosition position);
    void DeselectRowAtIndexPath(const PlatformIndexPath& path, bool animated);
    // Moves the content so that the row stands at the position (kScrollPositionNone: only as far as it must).
    void ScrollToRowAtIndexPath(const PlatformIndexPath& path, ScrollPosition position, bool animated);
    void SetContentOffset(PlatformPoint offset);
    void FlashScrollIndicators() { ++m_ScrollIndicatorFlashes; }
    int ScrollIndicatorFlashCount() const { return m_ScrollIndicatorFlashes; }
    // Cells made by the data source since the table was made (not taken from the pool).
    int CellsHandedIn() const { return m_CellsHandedIn; }

    // Gesture recognisers of the table's cells see the touch first.
    void TouchesBegan(const std::vector<PlatformTouch*>& touches) override;
    void TouchesMoved(const std::vector<PlatformTouch*>& touches) override;
    void TouchesEnded(const std::vector<PlatformTouch*>& touches) override;
    void TouchesCancelled(const std::vector<PlatformTouch*>& touches) override;

protected:
    void LayoutSubviews() override;

private:
    PlatformPoint UnscrolledLocation(const PlatformTouch& touch) const;
    // Past the tap slop, scrolls with the finger; true once the touch is a drag.
    bool FollowFinger(const PlatformTouch& touch);
    struct Section
    {
        std::optional<std::string> title;
        float headerHeight = 0;
        std::vector<float> rowHeights;
        float top = 0;
    };
    struct VisibleRow
    {
        std::unique_ptr<PlatformTableViewCell> cell;
        std::unique_ptr<PlatformView> separator;
    };
    void LayoutVisibleRows();
    void Recycle(std::unique_ptr<PlatformTableViewCell> cell);
    float ContentHeight() const;

    Style m_Style;
    PlatformTableViewDataSource* m_DataSource = nullptr;
    PlatformTableViewDelegate* m_Delegate = nullptr;
    float m_RowHeight = 44;
    float m_SectionHeaderHeight = 22;
    int m_SeparatorStyle = kSeparatorSingleLine;
    PlatformColor m_SeparatorColor = {0.88f, 0.88f, 0.88f, 1};
    int m_IndicatorStyle = 0;
    std::vector<Section> m_Sections;
    std::map<PlatformIndexPath, VisibleRow> m_Visible;
    std::map<int, std::unique_ptr<PlatformLabel>> m_Headers;
    std::map<std::string, std::vector<std::unique_ptr<PlatformTableViewCell>>> m_ReusePool;
    std::optional<PlatformIndexPath> m_Selected;
    std::optional<PlatformIndexPath> m_TouchedRow;
    // Where the finger went down, in the table's own coordinates as they were
    // before any scrolling (so under a turned interface the drag is measured
    // along the table's rows, not the window's axes), and the offset then.
    PlatformPoint m_TouchStart;
    float m_OffsetAtTouch = 0;
    bool m_Touching = false;
    bool m_Dragging = false;
    int m_ScrollIndicatorFlashes = 0;
    int m_CellsHandedIn = 0;
    int m_Dequeued = 0;
    bool m_InLayout = false;
};

// Swipes: a touch that ends at least 30 points from where it began along the
// recogniser's direction, and less than half as far across it, is a swipe of
// the first recogniser found on its view or the view's superviews; the
// recogniser's action runs and the view's touch is cancelled instead of ended.
class PlatformSwipeGestureRecognizer
{
public:
    enum Direction
    {
        kRight = 1,
        kLeft = 2,
        kUp = 4,
        kDown = 8,
    };
    PlatformSwipeGestureRecognizer(int direction, std::function<void(PlatformSwipeGestureRecognizer&)> action);
    ~PlatformSwipeGestureRecognizer();
    PlatformSwipeGestureRecognizer(const PlatformSwipeGestureRecognizer&) = delete;
    PlatformSwipeGestureRecognizer& operator=(const PlatformSwipeGestureRecognizer&) = delete;

    int GetDirection() const { return m_Direction; }
    PlatformView* GetView() const { return m_View; }
    bool IsEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    // Where the swipe began, in the view's coordinates.
    PlatformPoint LocationInView() const { return m_Location; }
    // A recogniser serves one view; attaching moves it from its old view.
    void AttachToView(PlatformView& view);
    void DetachFromView();
    // Whether the touch from `from` to `to` (window points) is this recogniser's swipe.
    bool Matches(PlatformPoint from, PlatformPoint to) const;
    void Fire(PlatformPoint beganInWindow);

private:
    int m_Direction;
    std::function<void(PlatformSwipeGestureRecognizer&)> m_Action;
    PlatformView* m_View = nullptr;
    bool m_Enabled = true;
    PlatformPoint m_Location;
};

// The window's test at a touch's end: whether a recogniser took the touch
// (its action has run).
bool RecognizeSwipe(PlatformView* view, PlatformPoint from, PlatformPoint to);
// Drops every recogniser of a view that goes.
void ForgetSwipeRecognizersOfView(PlatformView* view);
