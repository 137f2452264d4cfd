#include <algorithm>
#include <gtest/gtest.h>

#include "Platform/PlatformTableView.h"

namespace
{
// Sections of rows with given heights; cells reused by identifier "row".
struct Rows : PlatformTableViewDataSource, PlatformTableViewDelegate
{
    std::vector<std::vector<float>> heights;
    std::vector<std::optional<std::string>> titles;
    std::vector<std::string> events;
    int made = 0;

    int NumberOfSectionsInTableView(PlatformTableView&) override { return int(heights.size()); }
    int NumberOfRowsInSection(PlatformTableView&, int section) override { return int(heights[size_t(section)].size()); }
    std::optional<std::string> TitleForHeaderInSection(PlatformTableView&, int section) override
    {
        return size_t(section) < titles.size() ? titles[size_t(section)] : std::nullopt;
    }
    std::unique_ptr<PlatformTableViewCell> CellForRowAtIndexPath(PlatformTableView& table,
                                                                 const PlatformIndexPath& path) override
    {
        std::unique_ptr<PlatformTableViewCell> cell = table.DequeueReusableCell("row");
        if (!cell)
        {
            cell = std::make_unique<PlatformTableViewCell>("row");
            ++made;
        }
        cell->SetTag(path.section * 100 + path.row);
        return cell;
    }
    float HeightForRowAtIndexPath(PlatformTableView&, const PlatformIndexPath& path) override
    {
        return heights[size_t(path.section)][size_t(path.row)];
    }
    std::optional<PlatformIndexPath> WillSelectRowAtIndexPath(PlatformTableView&, const PlatformIndexPath& path) override
    {
        events.push_back("will " + std::to_string(path.section) + "/" + std::to_string(path.row));
        return path;
    }
    void DidSelectRowAtIndexPath(PlatformTableView&, const PlatformIndexPath& path) override
    {
        events.push_back("did " + std::to_string(path.section) + "/" + std::to_string(path.row));
    }
};

class TableViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Window.AddSubview(m_Table);
        m_Table.SetDataSource(&m_Rows);
        m_Table.SetDelegate(&m_Rows);
    }
    void Tap(float x, float y, float toX, float toY)
    {
        m_Window.SendTouchBegan(1, {x, y});
        m_Window.SendTouchEnded(1, {toX, toY});
    }
    PlatformWindow m_Window{{0, 0, 320, 480}};
    PlatformTableView m_Table{{0, 0, 320, 200}, PlatformTableView::kStylePlain};
    Rows m_Rows;
};
} // namespace

TEST_F(TableViewTest, SectionsHeadersAndRowGeometry)
{
    m_Rows.heights = {{44, 60}, {}, {30}};
    m_Rows.titles = {"First", std::nullopt, "Third"};
    m_Table.SetSectionHeaderHeight(20);
    m_Table.ReloadData();

    struct Case
    {
        PlatformIndexPath path;
        PlatformRect rect;
    };
    const Case cases[] = {
        {{0, 0}, {0, 20, 320, 44}},  // below the first header
        {{0, 1}, {0, 64, 320, 60}},
        {{2, 0}, {0, 144, 320, 30}}, // the empty, untitled section takes no room
        {{1, 0}, {0, 0, 0, 0}},      // no such row
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_Table.RectForRowAtIndexPath(c.path), c.rect) << c.path.section << "/" << c.path.row;
    EXPECT_EQ(m_Table.GetContentSize().height, 174);
    EXPECT_EQ(m_Table.IndexPathForRowAtPoint({5, 100}), (PlatformIndexPath{0, 1}));
    EXPECT_EQ(m_Table.IndexPathForRowAtPoint({5, 10}), std::nullopt); // a header
    ASSERT_NE(m_Table.HeaderViewForSection(0), nullptr);
    EXPECT_EQ(m_Table.HeaderViewForSection(0)->GetText(), "First");
    EXPECT_EQ(m_Table.HeaderViewForSection(1), nullptr);
    // A separator under each row, in the separator colour.
    const PlatformTableViewCell* cell = m_Table.CellForRowAtIndexPath({0, 1});
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GetFrame(), (PlatformRect{0, 64, 320, 60}));
    int separators = 0;
    for (const PlatformView* view : m_Table.GetSubviews())
        if (view->GetFrame().height == 1 && view->GetBackgroundColor() == m_Table.GetSeparatorColor())
            ++separators;
    EXPECT_EQ(separators, 3);

    // Rows made again stay under the table's other views, each separator over its row.
    PlatformView cover({0, 0, 320, 200});
    m_Table.AddSubview(cover);
    m_Table.ReloadData();
    EXPECT_EQ(m_Table.GetSubviews().back(), &cover);
    const auto& subviews = m_Table.GetSubviews();
    const auto at = [&](const PlatformView* v) { return std::find(subviews.begin(), subviews.end(), v) - subviews.begin(); };
    const PlatformTableViewCell* row = m_Table.CellForRowAtIndexPath({0, 1});
    auto separator = std::find_if(subviews.begin(), subviews.end(),
                                  [](const PlatformView* v) { return v->GetFrame() == PlatformRect{0, 123, 320, 1}; });
    ASSERT_NE(separator, subviews.end());
    EXPECT_GT(at(*separator), at(row));

    // Narrowed (a popover's 320 points out of a screen-wide table): the rows in
    // sight, their separators and the headers take the new width.
    cover.RemoveFromSuperview();
    m_Table.SetFrame({0, 0, 200, 200});
    EXPECT_EQ(m_Table.CellForRowAtIndexPath({0, 1})->GetFrame(), (PlatformRect{0, 64, 200, 60}));
    EXPECT_EQ(m_Table.HeaderViewForSection(0)->GetFrame(), (PlatformRect{0, 0, 200, 20}));
    for (const PlatformView* view : m_Table.GetSubviews())
        EXPECT_LE(view->GetFrame().width, 200) << view->GetClassName();
}

TEST_F(TableViewTest, OnlyRowsInSightHaveCellsAndScrolledOutCellsAreReused)
{
    m_Rows.heights = {std::vector<float>(20, 50)};
    m_Table.ReloadData();
    EXPECT_EQ(m_Table.VisibleCells().size(), 4u); // 200 points of 50-point rows
    EXPECT_EQ(m_Rows.made, 4);

    m_Table.ScrollToRowAtIndexPath({0, 10}, PlatformTableView::kScrollPositionTop, false);
    EXPECT_EQ(m_Table.GetContentOffset().y, 500);
    EXPECT_EQ(m_Rows.made, 4); // the rows coming into sight took the cells that left
    ASSERT_NE(m_Table.CellForRowAtIndexPath({0, 13}), nullptr);
    EXPECT_EQ(m_Table.CellForRowAtIndexPath({0, 13})->GetTag(), 13);
    EXPECT_EQ(m_Table.CellForRowAtIndexPath({0, 0}), nullptr);

    // Scrolling stops at the end of the content.
    struct Case
    {
        int row;
        PlatformTableView::ScrollPosition position;
        float offset;
    };
    const Case cases[] = {
        {19, PlatformTableView::kScrollPositionTop, 800},    // 1000 - 200
        {19, PlatformTableView::kScrollPositionBottom, 800},
        {0, PlatformTableView::kScrollPositionMiddle, 0},
        {6, PlatformTableView::kScrollPositionNone, 150},    // only as far as it must
        {5, PlatformTableView::kScrollPositionNone, 150},    // already in sight
    };
    for (const Case& c : cases)
    {
        m_Table.ScrollToRowAtIndexPath({0, c.row}, c.position, false);
        EXPECT_EQ(m_Table.GetContentOffset().y, c.offset) << c.row;
    }
}

TEST_F(TableViewTest, TapSelectsTheRowAndADragScrolls)
{
    m_Rows.heights = {std::vector<float>(10, 50)};
    m_Table.ReloadData();
    Tap(100, 75, 103, 78);
    EXPECT_EQ(m_Rows.events, (std::vector<std::string>{"will 0/1", "did 0/1"}));
    EXPECT_EQ(m_Table.IndexPathForSelectedRow(), (PlatformIndexPath{0, 1}));
    EXPECT_TRUE(m_Table.CellForRowAtIndexPath({0, 1})->IsSelected());

    m_Rows.events.clear();
    Tap(100, 150, 100, 90); // dragged 60 points up
    EXPECT_TRUE(m_Rows.events.empty());
    EXPECT_EQ(m_Table.GetContentOffset().y, 60);
    Tap(100, 20, 100, 400); // down past the top
    EXPECT_EQ(m_Table.GetContentOffset().y, 0);

    m_Table.DeselectRowAtIndexPath({0, 1}, false);
    EXPECT_EQ(m_Table.IndexPathForSelectedRow(), std::nullopt);
    EXPECT_FALSE(m_Table.CellForRowAtIndexPath({0, 1})->IsSelected());
}

TEST_F(TableViewTest, SwipeRecognisersTakeTheTouchFromTheViews)
{
    m_Rows.heights = {std::vector<float>(4, 50)};
    m_Table.ReloadData();
    std::vector<int> swipes;
    PlatformSwipeGestureRecognizer left(PlatformSwipeGestureRecognizer::kLeft,
                                        [&](PlatformSwipeGestureRecognizer& r) { swipes.push_back(r.GetDirection()); });
    PlatformSwipeGestureRecognizer right(PlatformSwipeGestureRecognizer::kRight,
                                         [&](PlatformSwipeGestureRecognizer& r) { swipes.push_back(r.GetDirection()); });
    left.AttachToView(m_Table);
    right.AttachToView(m_Table);

    struct Case
    {
        PlatformPoint from, to;
        std::vector<int> swipes;
    };
    const Case cases[] = {
        {{200, 60}, {120, 70}, {PlatformSwipeGestureRecognizer::kLeft}},
        {{100, 60}, {180, 60}, {PlatformSwipeGestureRecognizer::kRight}},
        {{100, 60}, {120, 60}, {}}, // too short
        {{100, 60}, {140, 100}, {}}, // as far across as along
    };
    for (const Case& c : cases)
    {
        swipes.clear();
        m_Rows.events.clear();
        Tap(c.from.x, c.from.y, c.to.x, c.to.y);
        EXPECT_EQ(swipes, c.swipes) << c.from.x << "->" << c.to.x;
        if (!c.swipes.empty())
            EXPECT_TRUE(m_Rows.events.empty()); // the table's touch was cancelled, not ended
    }
    // A recogniser that goes, or a view that goes, leaves nothing behind.
    {
        PlatformView gone({0, 300, 100, 100});
        m_Window.AddSubview(gone);
        PlatformSwipeGestureRecognizer down(PlatformSwipeGestureRecognizer::kDown, [&](auto&) { swipes.push_back(8); });
        down.AttachToView(gone);
    }
    swipes.clear();
    Tap(50, 310, 50, 390);
    EXPECT_TRUE(swipes.empty());
}

// The interface may stand turned in the window (a landscape interface in a
// portrait window): a drag scrolls along the table's own rows, and the
// content follows the finger while it moves, not only when it lifts.
TEST_F(TableViewTest, ADragScrollsAlongTheTablesOwnRowsAsTheFingerMoves)
{
    PlatformView turned({0, 0, 480, 320});
    turned.SetCenter({160, 240});
    turned.SetTransform(PlatformAffineTransform::MakeRotation(M_PI / 2));
    m_Table.RemoveFromSuperview();
    m_Window.AddSubview(turned);
    turned.AddSubview(m_Table);
    m_Rows.heights = {std::vector<float>(10, 50)};
    m_Table.ReloadData();
    // Window points of table points, at the table's offset now.
    const auto inWindow = [&](float x, float y) { return m_Table.ConvertPointToView({x, y}, nullptr); };

    m_Window.SendTouchBegan(1, inWindow(100, 150));
    m_Window.SendTouchMoved(1, inWindow(100, 145)); // within the tap slop: nothing moves
    EXPECT_EQ(m_Table.GetContentOffset().y, 0);
    m_Window.SendTouchMoved(1, inWindow(100, 110)); // 40 up the rows
    EXPECT_EQ(m_Table.GetContentOffset().y, 40);
    // The finger goes on: 60 up from where it went down (20 more; the
    // table's own points moved with its content).
    m_Window.SendTouchMoved(1, inWindow(100, 110 + 40 - 20));
    EXPECT_EQ(m_Table.GetContentOffset().y, 60);
    m_Window.SendTouchEnded(1, inWindow(100, 90 + 60));
    EXPECT_EQ(m_Table.GetContentOffset().y, 60);
    EXPECT_TRUE(m_Rows.events.empty()); // a drag selects nothing

    // A drag with no moves heard, ended past the bottom.
    m_Window.SendTouchBegan(1, inWindow(100, 190));
    m_Window.SendTouchEnded(1, inWindow(100, -400));
    EXPECT_EQ(m_Table.GetContentOffset().y, 300); // ten rows of 50 in 200 points
    EXPECT_TRUE(m_Rows.events.empty());

    // A tap on a turned table still selects its row.
    m_Window.SendTouchBegan(1, inWindow(100, 310));
    m_Window.SendTouchEnded(1, inWindow(102, 312));
    EXPECT_EQ(m_Rows.events, (std::vector<std::string>{"will 0/6", "did 0/6"}));
    m_Table.RemoveFromSuperview();
}
