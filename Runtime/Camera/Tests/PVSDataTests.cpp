// Visibility data: decoding encoded streams (matrix, maps, k-d trees), the
// four questions culling asks, malformed streams, and the scene's culling
// with the decoded data.
#include <cmath>
#include <limits>
#include <random>

#include "Runtime/Camera/PVSData.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/PVSTestEncoder.h"

namespace
{
// Maps each index to itself, so an object number is also its column and a cell number its row. For
// n = 0 the map is empty.
std::vector<int> Identity(int n)
{
    std::vector<int> map(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i)
        map[size_t(i)] = i;
    return map;
}

// W x R matrix with objects and cells mapped one to one onto columns and rows.
PVSTestStream MatrixStream(const std::vector<std::vector<int>>& matrix)
{
    // The width is taken from the first row, so the rows must be equally long; a matrix without
    // rows gets width 0 instead of reading row 0. The single leaf puts each point of the volume in
    // cell 0, and no box tree is set.
    PVSTestStream s;
    s.R = int(matrix.size());
    s.W = s.R > 0 ? int(matrix[0].size()) : 0;
    s.matrix = matrix;
    s.objectToColumn = Identity(s.W);
    s.cellToRow = Identity(s.R);
    // Entries start at 100, so a table value can't be mistaken for the object's index or column.
    for (int i = 0; i < s.W; ++i)
        s.objectTable.push_back(UInt32(100 + i));
    s.cellTree = {PVSTestNode::Leaf(0)};
    return s;
}

// Encodes the description and decodes it again. The bytes are gone when this returns, so the
// result must hold its own tables. On failure the owner is empty and the reason goes to the caller
// if it asked for one.
PVSData::Owner Decode(const PVSTestStream& stream, const char** error = nullptr)
{
    const std::vector<UInt8> bytes = stream.Encode();
    const char* reason = nullptr;
    PVSData::Owner data = PVSData::Create(bytes.data(), bytes.size(), &reason);
    if (error != nullptr)
        *error = reason;
    return data;
}

// Passes columns as objects and rows as cells, which is right only for streams with identity maps,
// as MatrixStream builds them.
void ExpectMatrix(const PVSData& data, const std::vector<std::vector<int>>& matrix, const char* name)
{
    for (size_t y = 0; y < matrix.size(); ++y)
        for (size_t x = 0; x < matrix[y].size(); ++x)
            EXPECT_EQ(data.IsVisible(UInt32(x), UInt32(y)), matrix[y][x] != 0) << name << " (" << x << ", " << y << ")";
}

TEST(PVSData, OneByOneMatrixUsesOnlyTheTwoByTwoTreeAndIgnoresMarksOutside)
{
    PVSTestStream s = MatrixStream({{1}});
    s.treePresent[1] = s.treePresent[2] = false; // a side-2 square needs tree 0 only
    // The bits stand for x + 2 * y: 0xE sets bits 1, 2 and 3 and leaves bit 0 to the matrix
    // itself.
    s.extraMarks2x2 = 0xE;                       // (1, 0), (0, 1), (1, 1) lie outside
    s.objectToColumn = {0, 1};                   // object 1's column is outside the matrix
    s.cellToRow = {0, 1};
    s.volume[0] = -3.5f; // the volume follows the matrix: a misread shows here
    PVSData::Owner data = Decode(s);
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->IsVisible(0, 0));
    EXPECT_FALSE(data->IsVisible(1, 0));
    EXPECT_FALSE(data->IsVisible(0, 1));
    EXPECT_FALSE(data->IsVisible(1, 1));
    EXPECT_EQ(data->GetVolume()[0], -3.5f);
    // Object 1 maps to column 1, which the one-column matrix lacks, so its extra mark must not be
    // counted.
    EXPECT_EQ(data->CountVisible(0), 1);
}

TEST(PVSData, MatricesDecodeBitForBit)
{
    // The fixed seed gives the same matrices on each run. The raw generator output is specified by
    // the C++ standard, unlike that of the library distributions, so they also agree between
    // platforms.
    std::mt19937 random(7);
    auto randomMatrix = [&](int w, int r)
    {
        std::vector<std::vector<int>> m(static_cast<size_t>(r), std::vector<int>(static_cast<size_t>(w), 0));
        for (auto& row : m)
            for (int& bit : row)
                bit = int(random() & 1);
        return m;
    };
    struct Case
    {
        const char* name;
        std::vector<std::vector<int>> matrix;
    } cases[] = {
        // 3 x 5: a square of side 8 whose right-hand quadrants lie outside and read nothing.
        {"3x5 random", randomMatrix(3, 5)},
        {"3x5 all set", std::vector<std::vector<int>>(5, std::vector<int>(3, 1))},
        {"3x5 empty", std::vector<std::vector<int>>(5, std::vector<int>(3, 0))},
        {"3x5 one corner", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 1}}},
        {"2x2", {{1, 0}, {0, 1}}},
        {"4x4 random", randomMatrix(4, 4)},
        {"17x9 random", randomMatrix(17, 9)},
        {"64x64 random", randomMatrix(64, 64)},
    };
    for (const Case& c : cases)
    {
        PVSTestStream s = MatrixStream(c.matrix);
        // The volume is read after the matrix. If the decoder took one bit too many or too few,
        // this value would come out wrong even where the matrix happens to match.
        s.volume[5] = 42.0f;
        PVSData::Owner data = Decode(s);
        ASSERT_TRUE(data) << c.name;
        ExpectMatrix(*data, c.matrix, c.name);
        EXPECT_EQ(data->GetVolume()[5], 42.0f) << c.name;
    }
}

TEST(PVSData, FindCellWalksTheCellTree)
{
    PVSTestStream s = MatrixStream({{1}});
    // x + (-2) <= 0 goes to node 1 (cell 7), else node 2 (cell 9).
    s.cellTree = {PVSTestNode::Inner(0, -2.0f, 1, 2), PVSTestNode::Leaf(7), PVSTestNode::Leaf(9)};
    PVSData::Owner data = Decode(s);
    ASSERT_TRUE(data);
    // Comparisons with NaN are false, so a range check that only looks for "outside" would let the
    // point through and walk the tree. It has to end as -1.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        // The volume spans -10 to 10 on each axis, both ends included. Inside it the tree adds the
        // split to the axis value: 2 - 2 = 0 gives cell 7, 2.001 - 2 = 0.001 gives cell 9. Outside
        // it the answer is -1 without a walk.
        Vector3f point;
        int cell;
    } cases[] = {
        {{2, 0, 0}, 7},       // axis value + split = 0: child A
        {{2.001f, 0, 0}, 9},  // above: child B
        {{-10, -10, -10}, 7}, // on the minimum: inside
        {{10, 10, 10}, 9},    // on the maximum: inside
        {{10.001f, 0, 0}, -1},
        {{0, -10.5f, 0}, -1},
        {{0, 0, nan}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(data->FindCell(c.point), c.cell) << c.point.x << " " << c.point.y << " " << c.point.z;
}

// A query goes from the cell to its row, from each object to its column, and from a visible object
// to its table entry. Cell 0 uses row 1, {0, 1}; objects 0 and 3 sit on column 1, so the result is
// 40 and 43.
TEST(PVSData, ObjectQueriesFollowTheMapsAndTheTable)
{
    // Objects 0..3 on columns 1, 0, absent, 1; cells 0..2 on rows 1, 0, absent.
    PVSTestStream s = MatrixStream({{1, 0}, {0, 1}});
    s.objectToColumn = {1, 0, -1, 1};
    s.cellToRow = {1, 0, -1};
    s.objectTable = {40, 41, 42, 43};
    PVSData::Owner data = Decode(s);
    ASSERT_TRUE(data);
    struct Case
    {
        int cell;
        std::vector<int> objects;
    } cases[] = {
        {0, {40, 43}},         // row 1 sees column 1
        {1, {41}},             // row 0 sees column 0
        {2, {}},               // no row: nothing
        {3, {40, 41, 42, 43}}, // out of range: everything
        {-1, {40, 41, 42, 43}},
    };
    for (const Case& c : cases)
    {
        const int count = data->CountVisible(c.cell);
        ASSERT_EQ(count, int(c.objects.size())) << c.cell;
        // The spare element keeps the buffer valid when the count is 0 and is dropped before the
        // comparison. A remaining -7 would show a slot that was counted but not filled.
        std::vector<int> out(size_t(count) + 1, -7);
        data->GetVisibleObjects(c.cell, out.data());
        out.pop_back();
        EXPECT_EQ(out, c.objects) << c.cell;
    }
    // A single object or cell beyond its map is answered with not visible, whereas the list
    // queries above return the whole table for an unknown cell.
    EXPECT_FALSE(data->IsVisible(4, 0)) << "object beyond the map";
    EXPECT_FALSE(data->IsVisible(0, 3)) << "cell beyond the map";
}

// A box is tested by its centre and half size. The left box has centre -4.5 and half 0.5: -4.5 <
// 0.5 leads to region 0, and -4.5 > -0.5 fails. The straddling box, centre 0 and half 1, reaches
// both regions, and one visible region is enough. A box that leaves the volume, or a cell out of
// range, counts as visible, so culling errs towards drawing.
TEST(PVSData, BoxVisibility)
{
    // Regions 0 and 1 are visible from cell 0 and 1 respectively.
    PVSTestStream s = MatrixStream({{1, 0}, {0, 1}});
    // Box tree: x + 0 < half goes to region 0 (x below 0), x + 0 > -half to region 1.
    s.boxTree = {PVSTestNode::Inner(0, 0.0f, 1, 2), PVSTestNode::Leaf(0), PVSTestNode::Leaf(1)};
    PVSData::Owner data = Decode(s);
    ASSERT_TRUE(data);
    struct Case
    {
        const char* name;
        int cell;
        Vector3f minimum, maximum;
        bool visible;
    } cases[] = {
        {"left box from cell 0", 0, {-5, 0, 0}, {-4, 1, 1}, true},
        {"left box from cell 1", 1, {-5, 0, 0}, {-4, 1, 1}, false},
        {"right box from cell 0", 0, {4, 0, 0}, {5, 1, 1}, false},
        {"right box from cell 1", 1, {4, 0, 0}, {5, 1, 1}, true},
        {"straddling from cell 0", 0, {-1, 0, 0}, {1, 1, 1}, true},
        {"straddling from cell 1", 1, {-1, 0, 0}, {1, 1, 1}, true},
        {"sticking out by a little", 1, {-5, 0, 0}, {-4, 1, 10.001f}, true},
        {"sticking out below", 0, {4, -10.001f, 0}, {5, 1, 1}, true},
        {"cell out of range", 5, {-5, 0, 0}, {-4, 1, 1}, true},
        {"negative cell", -1, {4, 0, 0}, {5, 1, 1}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(data->IsBoxVisible(c.cell, c.minimum, c.maximum), c.visible) << c.name;

    // The same box and cell gave false with the tree, so the answer below comes from its absence.
    s.boxTree.clear();
    PVSData::Owner noBoxes = Decode(s);
    ASSERT_TRUE(noBoxes);
    EXPECT_TRUE(noBoxes->IsBoxVisible(1, {-5, 0, 0}, {-4, 1, 1})) << "no box tree: everything may be visible";
}

// With width 0 no matrix data is stored, and the volume comes right after the object table; a
// decoder that still expected trees would misread it. A known cell then sees nothing, while cell
// -1 still yields all 3 table entries.
TEST(PVSData, EmptyMatrixHasNoTreesAndTheVolumeFollowsTheObjectTable)
{
    PVSTestStream s;
    s.W = 0;
    s.R = 4;
    s.cellToRow = {0, 1};
    s.objectToColumn = {0};
    s.objectTable = {5, 6, 7};
    s.volume[2] = -1.25f;
    s.cellTree = {PVSTestNode::Leaf(1)};
    PVSData::Owner data = Decode(s);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->GetVolume()[2], -1.25f);
    EXPECT_EQ(data->FindCell(Vector3f(0, 0, 0)), 1);
    EXPECT_EQ(data->CountVisible(1), 0);
    EXPECT_EQ(data->CountVisible(-1), 3);
}

TEST(PVSData, MalformedStreamsAreRefused)
{
    const PVSTestStream good = [] {
        PVSTestStream s = MatrixStream({{1, 0, 1}, {0, 1, 0}, {1, 1, 1}});
        s.cellTree = {PVSTestNode::Inner(0, 0.0f, 1, 2), PVSTestNode::Leaf(0), PVSTestNode::Leaf(1)};
        s.boxTree = {PVSTestNode::Inner(1, 0.0f, 1, 2), PVSTestNode::Leaf(0), PVSTestNode::Leaf(1)};
        return s;
    }();
    // The untouched stream must decode, or the refusals below would prove nothing about the single
    // change each case makes.
    ASSERT_TRUE(Decode(good));
    struct Case
    {
        const char* name;
        // Each function breaks one thing. 257 leaves make a code tree of 2 * 257 - 1 = 513 nodes.
        // The cell tree has nodes 0 to 2, so child 3 is past its end, and child 0 leads back to
        // the root, which would keep a walk from ending. In the shared case both children are node
        // 1: no loop, but no longer a tree.
        std::function<void(PVSTestStream&)> spoil;
    } cases[] = {
        {"version 4", [](PVSTestStream& s) { s.version = 4; }},
        {"cut by a byte", [](PVSTestStream& s) { s.truncateBytes = 1; }},
        {"cut inside the header", [](PVSTestStream& s) { s.truncateBytes = int(s.Encode().size()) - 9; }},
        {"cut inside the volume", [](PVSTestStream& s) { s.truncateBytes = 60; }},
        {"empty", [](PVSTestStream& s) { s.truncateBytes = 100000; }},
        {"a 513-node code tree", [](PVSTestStream& s) { s.treeLeaves[2] = 257; }},
        {"a tree marked absent in use", [](PVSTestStream& s) { s.treePresent[1] = false; }},
        {"a cell-tree child past its tree", [](PVSTestStream& s) { s.cellTree[0].b = 3; }},
        {"a box-tree child past its tree", [](PVSTestStream& s) { s.boxTree[0].a = 7; }},
        {"a looping cell-tree child", [](PVSTestStream& s) { s.cellTree[0].a = 0; }},
        {"a box-tree loop", [](PVSTestStream& s) { s.boxTree = {PVSTestNode::Inner(0, 0, 1, 0), PVSTestNode::Inner(0, 0, 0, 1)}; }},
        {"a shared box subtree", [](PVSTestStream& s) { s.boxTree[0].b = 1; }},
        {"object index wider than 32 bits", [](PVSTestStream& s) { s.g = 40; }},
        {"counts larger than the stream", [](PVSTestStream& s) { s.objectTable.resize(5000, 1); s.truncateBytes = 4800; }},
    };
    for (const Case& c : cases)
    {
        // A fresh copy keeps the changes of one case out of the next.
        PVSTestStream s = good;
        c.spoil(s);
        const char* error = nullptr;
        EXPECT_FALSE(Decode(s, &error)) << c.name;
        // A refusal has to come with a reason, which the caller can log.
        EXPECT_NE(error, nullptr) << c.name;
    }
}

TEST(PVSData, ComputeSizeCountsTheTables)
{
    PVSTestStream s = MatrixStream({{1, 0, 1}, {0, 1, 0}});
    s.cellTree = {PVSTestNode::Inner(0, 0.0f, 1, 2), PVSTestNode::Leaf(0), PVSTestNode::Leaf(1)};
    const std::vector<UInt8> bytes = s.Encode();
    // Decoding refuses this version, and its size contains no tables. That gives the fixed part as
    // a base, so the test need not know the size of the class.
    s.version = 4;
    const std::vector<UInt8> old = s.Encode();
    // On top of the base come 8 bytes for two cells, 12 for three objects, 36 for three tree nodes
    // of 12 bytes, 12 for the object table, and one byte that holds the 3 x 2 = 6 matrix bits.
    const size_t header = PVSData::ComputeSize(old.data(), old.size());
    EXPECT_GT(header, 0u);
    // D = 2, C = 3, F = 3, H = 0, E = 3 and one matrix byte.
    EXPECT_EQ(PVSData::ComputeSize(bytes.data(), bytes.size()), header + 8 + 12 + 36 + 12 + 1);
}

// The scene's culling with a decoded set: cells split at x = 0, objects 0 and 1 are
// PVS renderers, the box tree splits the volume at x = 0 into regions 2 and 3.
class PVSCullingTest : public CameraTest
{
protected:
    // Both renderers must exist before this call. Their order in the list is their object number,
    // so the first is object 0 and the second object 1.
    void Load(TestRenderer& seen, TestRenderer& hidden)
    {
        // Columns: object 0 (seen), object 1 (hidden), region 2 (left), region 3 (right).
        // Rows: cell 0 (x <= 0) sees object 0 and the left region only.
        PVSTestStream s = MatrixStream({{1, 0, 1, 0}, {1, 1, 1, 1}});
        // Replaces the entries from 100 on: here they index the two-element renderer list. Columns
        // 2 and 3 belong to regions and have no entry.
        s.objectTable = {0, 1};
        // The volume is widened to 100 on each side, since the test's camera at z = -20 would lie
        // outside the usual 10.
        s.volume[0] = s.volume[1] = s.volume[2] = -100;
        s.volume[3] = s.volume[4] = s.volume[5] = 100;
        s.cellTree = {PVSTestNode::Inner(0, 0.0f, 1, 2), PVSTestNode::Leaf(0), PVSTestNode::Leaf(1)};
        s.boxTree = {PVSTestNode::Inner(0, 0.0f, 1, 2), PVSTestNode::Leaf(2), PVSTestNode::Leaf(3)};
        m_Scene->SetPVSData(s.Encode(), {PPtr<Renderer>(&seen), PPtr<Renderer>(&hidden)});
        // The scene decodes the stored bytes on awaking, so this has to follow SetPVSData.
        m_Scene->AwakeAfterLoad(0);
    }
};

// The camera's x of -1 selects cell 0 and with it row {1, 0, 1, 0}. Listed renderers are looked up
// by object number, the other three by the regions their boxes touch. The straddling box reaches
// the left region too, and that is enough to show it.
TEST_F(PVSCullingTest, ACameraInACellCullsByTheSet)
{
    Camera& camera = NewCamera("camera", 0, Vector3f(-1, 0, -20)); // cell 0, looking along +z
    TestRenderer& seen = NewRenderer("seen", Vector3f(-3, 0, 0));
    TestRenderer& hidden = NewRenderer("hidden", Vector3f(-2, 0, 0)); // in the frustum, not in the set
    TestRenderer& dynamicLeft = NewRenderer("dynamicLeft", Vector3f(-5, 0, 0));
    TestRenderer& dynamicRight = NewRenderer("dynamicRight", Vector3f(5, 0, 0)); // only in the hidden region
    TestRenderer& straddling = NewRenderer("straddling", Vector3f(0, 0, 0));
    Load(seen, hidden);
    ASSERT_NE(m_Scene->GetPVSData(), nullptr);
    EXPECT_EQ(m_Scene->GetPVSCell(camera.GetPosition()), 0);
    RenderFrame();
    EXPECT_TRUE(seen.IsVisibleInScene());
    EXPECT_FALSE(hidden.IsVisibleInScene());
    EXPECT_TRUE(dynamicLeft.IsVisibleInScene());
    EXPECT_FALSE(dynamicRight.IsVisibleInScene());
    EXPECT_TRUE(straddling.IsVisibleInScene());

    // From cell 1 everything is visible.
    camera.GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f(1, 0, -20));
    RenderFrame();
    EXPECT_TRUE(hidden.IsVisibleInScene());
    EXPECT_TRUE(dynamicRight.IsVisibleInScene());

    // Outside the volume: frustum only.
    camera.GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f(-1, 0, -200));
    // z = -200 is below the volume's -100, so no cell is found although x would still choose cell
    // 0.
    EXPECT_EQ(m_Scene->GetPVSCell(camera.GetPosition()), -1);
}

TEST_F(PVSCullingTest, WithoutDataOrWithMalformedDataTheSceneCullsByFrustum)
{
    NewCamera("camera", 0, Vector3f(-1, 0, -20));
    TestRenderer& right = NewRenderer("right", Vector3f(5, 0, 0));
    {
        // The inner scope ends this capture before the second one starts. Having no data is a
        // normal state and logs nothing.
        LogCapture log;
        m_Scene->AwakeAfterLoad(0); // no "m_PVSData"
        EXPECT_EQ(log.Count(), 0u);
        EXPECT_EQ(m_Scene->GetPVSData(), nullptr);
        EXPECT_EQ(m_Scene->GetPVSCell(Vector3f(0, 0, 0)), -1);
    }
    PVSTestStream s = MatrixStream({{1}});
    s.cellTree = {PVSTestNode::Inner(0, 0.0f, 0, 0)}; // loops on itself
    LogCapture log;
    m_Scene->SetPVSData(s.Encode(), {});
    m_Scene->AwakeAfterLoad(0);
    // Malformed data is reported once and dropped, which leaves the scene as if it had none: no
    // cell for the point, and the frame below culls by the frustum.
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("visibility data"));
    EXPECT_EQ(m_Scene->GetPVSData(), nullptr);
    EXPECT_EQ(m_Scene->GetPVSCell(Vector3f(0, 0, 0)), -1);
    RenderFrame();
    EXPECT_TRUE(right.IsVisibleInScene());
}
} // namespace
