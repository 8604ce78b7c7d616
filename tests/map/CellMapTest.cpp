/*
 * Checks the cell grid through its public calls: how coordinates become positions, how a packed id
 * splits into parts, and how reads and writes behave outside the grid. Grid sets the size first
 * and then creates the cells, the order the grid needs; one test leaves the creation out and
 * expects writes to throw while reads answer nothing or zero. Size and Point are tested on their
 * own, without a grid.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "map/CellMap.h"

using namespace corvanta;

namespace {

CellMap Grid(unsigned w, unsigned h) {
    CellMap m;
    m.CellNum = Size{w, h};
    m.CreateCell();
    return m;
}

}  // namespace

TEST(CellMapTest, PositionsAreRowMajorAndMinusOneOutside) {
    const CellMap m = Grid(4, 3);
    struct Case {
        int x, y;
        // Position is y * width + x: (3, 2) in a grid 4 wide gives 2 * 4 + 3 = 11.
        long long pos;
    } cases[] = {{0, 0, 0},  {3, 2, 11},  {1, 1, 5},  {4, 0, -1},
                 {0, 3, -1}, {-1, 0, -1}, {0, -1, -1}};
    for (const Case& c : cases) EXPECT_EQ(m.GetPos(c.x, c.y), c.pos) << c.x << "," << c.y;
}

TEST(CellMapTest, PackedIdsRoundTripAndSplitIntoTheirParts) {
    CellMap m = Grid(4, 3);
    // Parts sit at steps of 256 and 65536: 5 + 10752 + 65536 = 76293.
    const int v = 5 + 42 * 256 + 1 * 65536;
    m.SetMaskID(1, 1, 77);
    m.SetCell(1, 1, v);
    auto cell = m.GetCell(1, 1);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->typeID, 5);
    EXPECT_EQ(cell->cityID, 42);
    EXPECT_EQ(cell->ExtendID, 1);
    EXPECT_EQ(cell->ID(), v);
    EXPECT_EQ(cell->GetCountry(), 4);
    EXPECT_EQ(cell->GetCityCountry(), 2);
    EXPECT_EQ(m.GetMaskID(1, 1), 77);  // the mask is independent of the id

    // These ids lie on both sides of the borders between the parts, up to the largest int.
    for (int id : {0, 1, 255, 256, 65535, 65536, 0x12345678, 0x7FFFFFFF}) {
        m.SetCell(2, 0, id);
        EXPECT_EQ(m.GetCell(2, 0)->ID(), id) << id;
    }
}

TEST(CellMapTest, FloatPointsAreCutTowardZeroAndBadPointsNameNoCell) {
    CellMap m = Grid(4, 3);
    m.SetCell(1, 0, 9);
    // Cutting (1.9, 0.2) gives cell (1, 0); rounding would give the empty (2, 0).
    EXPECT_EQ(m.GetCell(platform::engine::Vector2{1.9f, 0.2f})->typeID, 9);
    EXPECT_FALSE(m.GetCell(platform::engine::Vector2{NAN, 0}));
    EXPECT_FALSE(m.GetCell(platform::engine::Vector2{1e20f, 0}));
    EXPECT_FALSE(m.GetCell(4, 0));
}

TEST(CellMapTest, WritesOutsideTheGridOrBeforeCreationFailAndReadsAnswerNothing) {
    CellMap m = Grid(4, 3);
    EXPECT_THROW(m.SetCell(4, 0, 1), std::out_of_range);
    EXPECT_THROW(m.SetMaskID(0, -1, 1), std::out_of_range);
    EXPECT_EQ(m.GetMaskID(9, 9), 0);

    CellMap empty;
    empty.CellNum = Size{2, 2};  // sized but never created
    EXPECT_THROW(empty.SetCell(0, 0, 1), std::out_of_range);
    EXPECT_FALSE(empty.GetCell(0, 0));
    EXPECT_EQ(empty.GetMaskID(0, 0), 0);
}

TEST(CellMapTest, TextFormsAndPointArithmetic) {
    EXPECT_EQ((Size{4, 3}).ToString(), "4,3");
    const Point p = Point{1.5f, -2} + Point{1, 1} - Point{0.5f, 0};
    EXPECT_EQ(p.ToString(), "2,-1");
    EXPECT_EQ((3 * p).ToString(), "6,-3");
    EXPECT_EQ((p * 2).ToString(), "4,-2");
}
