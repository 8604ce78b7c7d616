/*
 * Checks the sea's path search, its stop positions, the ship's heading and the event markers.
 * Small hand-worked cases fix the rules of the search, then random and larger grids run it side by
 * side with LiteralSeaSearch and compare discovered cells, parents and the open table, not just
 * whether a path was found. That strictness is needed because the order among equal scores decides
 * which path comes out. A search leaves its tables filled for GetPathData, so ClearSearchPath has
 * to run before the same start is used again. One test drives the same calls from Lua.
 */
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "boot/HostLuaClasses.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/lua/LuaException.h"
#include "platform/lua/LuaState.h"
#include "sea/LiteralSeaSearch.h"
#include "sea/SeaMapObj.h"
#include "support/EngineFixture.h"

namespace corvanta {
namespace {

using Cell = platform::engine::Vector2Int;
using platform::engine::SceneObject;

class SeaMapObjTest : public test::EngineTest {
  protected:
    // Each call creates a new sea of its own, so one test can hold several. Width and height are
    // half-extents with the edge excluded: Sea(3, 3) covers -2 to 2 on both axes.
    SeaMapObj* Sea(int width, int height) {
        auto* sea = SceneObject::Create("Sea")->AddComponent<SeaMapObj>();
        sea->mapWidth = width;
        sea->mapHeight = height;
        return sea;
    }
    // destination back to origin, as the sea camera reads it
    static std::vector<Cell> PathBack(const SeaMapObj& sea, Cell start, Cell end) {
        std::vector<Cell> path{end};
        // Follows the parents until the start is reached. Call it only after a successful search,
        // since GetPathData throws for a cell that was not discovered. With start equal to end the
        // loop does not run and the path is that one cell.
        for (Cell c = end; c != start;) {
            c = sea.GetPathData(c);
            path.push_back(c);
        }
        return path;
    }
};

TEST_F(SeaMapObjTest, SmallCasesFollowTheExpansionOrder) {
    SeaMapObj* sea = Sea(3, 3);
    ASSERT_TRUE(sea->AStarSearchPath({0, 0}, {2, 2}));
    EXPECT_EQ(PathBack(*sea, {0, 0}, {2, 2}), (std::vector<Cell>{{2, 2}, {1, 1}, {0, 0}}));
    // (0, 0) expanded, then (1, 1), then (2, 2) taken: three cells left the open table.
    EXPECT_EQ(sea->Search().Expanded(), 3u);

    // Start equal to end: found at once, its own parent.
    sea->ClearSearchPath();
    EXPECT_TRUE(sea->AStarSearchPath({1, -1}, {1, -1}));
    EXPECT_EQ(sea->GetPathData({1, -1}), (Cell{1, -1}));

    // y must stay below mapHeight: (0, 2) cannot be reached with mapHeight 2.
    SeaMapObj* narrow = Sea(3, 2);
    EXPECT_FALSE(narrow->AStarSearchPath({0, 0}, {0, 2}));
    EXPECT_THROW(narrow->GetPathData({0, 2}), std::out_of_range);

    // Straight cells blocked beside a diagonal do not stop the diagonal step.
    SeaMapObj* walled = Sea(3, 3);
    walled->AddObstacle(1, 0);
    walled->AddObstacle(0, 1);
    ASSERT_TRUE(walled->AStarSearchPath({0, 0}, {1, 1}));
    EXPECT_EQ(walled->GetPathData({1, 1}), (Cell{0, 0}));
    // All eight cells around the origin lie inside the sea, and two of them are blocked.
    EXPECT_EQ(walled->GetNeighbors({0, 0}).size(), 6u);
}

TEST_F(SeaMapObjTest, ASecondSearchNeedsTheStateCleared) {
    SeaMapObj* sea = Sea(4, 4);
    ASSERT_TRUE(sea->AStarSearchPath({0, 0}, {2, 1}));
    // The start still has its cost from the first search, so the new one is refused even though
    // its destination differs.
    EXPECT_THROW(sea->AStarSearchPath({0, 0}, {1, 2}), std::runtime_error);
    sea->ClearSearchPath();
    EXPECT_TRUE(sea->AStarSearchPath({0, 0}, {1, 2}));
}

TEST_F(SeaMapObjTest, EqualsTheLiteralSearchOnRandomGrids) {
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        // Half-extents run from 1 to 9; at 1 the sea is a single row, column or cell.
        const int w = 1 + static_cast<int>(rng() % 9), h = 1 + static_cast<int>(rng() % 9);
        SeaMapObj* sea = Sea(w, h);
        test::LiteralSeaSearch literal;
        literal.mapWidth = w;
        literal.mapHeight = h;
        // Up to 2 * w * h obstacles, so the grids range from empty to nearly full and unreachable
        // destinations occur as well.
        const int obstacles = static_cast<int>(rng() % (2 * w * h + 1));
        // Draws a cell from -(w + spread) to w + spread, and likewise for the height. Even a
        // spread of 0 can give the edge itself, which is already out of bounds, so starts outside
        // the sea are covered too.
        const auto cell = [&](int spread) {
            return Cell{static_cast<int>(rng() % (2 * (w + spread) + 1)) - (w + spread),
                        static_cast<int>(rng() % (2 * (h + spread) + 1)) - (h + spread)};
        };
        for (int i = 0; i < obstacles; ++i) {
            Cell c = cell(1);  // some outside the bounds, some twice
            sea->AddObstacle(c.x, c.y);
            literal.obstacle.push_back(c);
        }
        // Several searches in a row, sometimes without clearing in between (when the start is
        // new to the state both go on with the stale tables; when it is not both refuse).
        for (int query = 0; query < 4; ++query) {
            Cell start = cell(0), end = cell(1);
            // About two of three queries start from cleared tables.
            if (rng() % 3 != 0) {
                sea->ClearSearchPath();
                literal.Clear();
            }
            bool literalThrew = false, fastThrew = false;
            bool literalFound = false, fastFound = false;
            try {
                literalFound = literal.AStarSearchPath(start, end);
            } catch (const std::runtime_error&) {
                literalThrew = true;
            }
            try {
                fastFound = sea->AStarSearchPath(start, end);
            } catch (const std::runtime_error&) {
                fastThrew = true;
            }
            ASSERT_EQ(literalThrew, fastThrew) << "round " << round << " query " << query;
            // A refused search may have left its start in the open table, so both sides are
            // cleared before the next query.
            if (literalThrew) {
                sea->ClearSearchPath();
                literal.Clear();
                continue;
            }
            ASSERT_EQ(literalFound, fastFound) << "round " << round << " query " << query;
            // The lists are compared in order, so the cells must also be discovered in the same
            // sequence.
            ASSERT_EQ(literal.hadSearch, sea->Search().Discovered());
            for (Cell c : literal.hadSearch) {
                ASSERT_EQ(literal.pathSave[c.Key()], sea->GetPathData(c));
                ASSERT_EQ(literal.cost[c.Key()], sea->Search().CostOf(c));
            }
            // Collects the occupied slots in slot order. Open() has to list them the same way,
            // which shows that freed slots are reused alike on both sides.
            std::vector<std::pair<Cell, int>> open;
            for (const auto& s : literal.search)
                if (s.used) open.emplace_back(s.cell, s.score);
            ASSERT_EQ(open, sea->Search().Open());
        }
        // Neighbours are also compared for cells on or beyond the edge.
        for (int i = 0; i < 3; ++i) {
            Cell c = cell(1);
            ASSERT_EQ(literal.GetNeighbors(c), sea->GetNeighbors(c));
        }
    }
}

// Seas large enough for the open table to hold many cells of one score and to reuse freed slots
// among them, where the order inside a score decides the path.
TEST_F(SeaMapObjTest, EqualsTheLiteralSearchOnLargerSeas) {
    struct Case {
        int half;
        double share;  // of blocked cells
        unsigned seed;
    };
    for (const Case& k :
         {Case{24, 0.0, 1}, Case{24, 0.2, 2}, Case{28, 0.35, 3}, Case{18, 0.45, 4}}) {
        SeaMapObj* sea = Sea(k.half, k.half);
        test::LiteralSeaSearch literal;
        literal.mapWidth = literal.mapHeight = k.half;
        std::mt19937 rng(k.seed);
        std::uniform_real_distribution<double> coin(0.0, 1.0);
        // Covers exactly the cells within the bounds; with a half-extent of 24 that is 47 by 47,
        // or 2209 cells.
        for (int y = -k.half + 1; y < k.half; ++y) {
            for (int x = -k.half + 1; x < k.half; ++x) {
                if (coin(rng) < k.share) {
                    sea->AddObstacle(x, y);
                    literal.obstacle.push_back({x, y});
                }
            }
        }
        // Stays within the bounds but may hit a blocked cell, for the start as well as the end.
        const auto cell = [&] {
            return Cell{static_cast<int>(rng() % (2 * k.half - 1)) - (k.half - 1),
                        static_cast<int>(rng() % (2 * k.half - 1)) - (k.half - 1)};
        };
        for (int query = 0; query < 3; ++query) {
            const Cell start = cell(), end = cell();
            sea->ClearSearchPath();
            literal.Clear();
            const bool found = literal.AStarSearchPath(start, end);
            // Adds the case and query to the message of any check that fails below in this loop.
            SCOPED_TRACE(testing::Message()
                         << "half " << k.half << " share " << k.share << " query " << query);
            ASSERT_EQ(found, sea->AStarSearchPath(start, end));
            ASSERT_EQ(literal.hadSearch, sea->Search().Discovered());
            for (Cell c : literal.hadSearch)
                ASSERT_EQ(literal.pathSave[c.Key()], sea->GetPathData(c));
            std::vector<std::pair<Cell, int>> open;
            for (const auto& s : literal.search)
                if (s.used) open.emplace_back(s.cell, s.score);
            ASSERT_EQ(open, sea->Search().Open());
        }
    }
}

// With almost two million cells along each side, storage or clearing sized by the map would be far
// too costly; the work has to depend on the cells reached.
TEST_F(SeaMapObjTest, AHugeSeaCostsWhatTheSearchReaches) {
    SeaMapObj* sea = Sea(1000000, 1000000);
    // A small walled pocket: the search stays inside it.
    for (int x = -3; x <= 3; ++x) {
        // These rows include the corners at x = -3 and x = 3. They are needed: a diagonal step
        // passes between two blocked straight cells, so an open corner would let the search out.
        sea->AddObstacle(x, 3);
        sea->AddObstacle(x, -3);
    }
    for (int y = -2; y <= 2; ++y) {
        sea->AddObstacle(3, y);
        sea->AddObstacle(-3, y);
    }
    EXPECT_FALSE(sea->AStarSearchPath({0, 0}, {10, 10}));
    // The pocket runs from -2 to 2 on both axes, 5 by 5 cells, and each of them is discovered
    // before the search gives up.
    EXPECT_EQ(sea->Search().Discovered().size(), 25u);
    sea->ClearSearchPath();
    EXPECT_TRUE(sea->AStarSearchPath({0, 0}, {2, -2}));
}

// Stops are stored by name, so several names may share a cell, but a name is accepted once.
// CheckPos with true removes one match per call, so (1, 1) answers twice, for "a" and then for
// "b".
TEST_F(SeaMapObjTest, StopPositionsAreFoundInTableOrder) {
    SeaMapObj* sea = Sea(5, 5);
    EXPECT_FALSE(sea->RemoveStopMovePos("a"));  // no table yet
    EXPECT_FALSE(sea->CheckPos(1, 1, true));
    EXPECT_TRUE(sea->AddStopMovePos(1, 1, "a"));
    EXPECT_FALSE(sea->AddStopMovePos(2, 2, "a"));  // the old cell stays
    EXPECT_TRUE(sea->AddStopMovePos(1, 1, "b"));
    EXPECT_TRUE(sea->CheckPos(1, 1, false));
    EXPECT_TRUE(sea->CheckPos(1, 1, true));  // consumes "a"
    EXPECT_TRUE(sea->CheckPos(1, 1, true));  // then "b"
    EXPECT_FALSE(sea->CheckPos(1, 1, true));
    EXPECT_FALSE(sea->CheckPos(2, 2, true));
    // The table stays in place after its last entry is gone, so the answer differs from that of
    // the first call above.
    EXPECT_TRUE(sea->RemoveStopMovePos("missing"));  // true once the table exists
}

}  // namespace
}  // namespace corvanta

namespace corvanta {
namespace {

TEST_F(SeaMapObjTest, ScriptsSailByCells) {
    SeaMapObj* sea = Sea(3, 3);
    platform::lua::LuaState lua;
    RegisterHostLuaClasses(lua);
    lua.SetGlobal("sea", sea);
    // Fractions are cut off, so {2.7, 2.2} means the cell (2, 2). With (1, 1) blocked the way back
    // leads over (1, 2) and (0, 1). The origin keeps 7 of its 8 neighbours, and the heuristic
    // gives 2 + 1 = 3.
    EXPECT_EQ(lua.DoString(R"(
        sea:AddObstacle(1, 1)
        sea:ClearSearchPath()
        assert(sea:AStarSearchPath({x = 0, y = 0}, {x = 2.7, y = 2.2}))
        local steps, c = {}, {x = 2, y = 2}
        while not (c.x == 0 and c.y == 0) do
            steps[#steps + 1] = c.x .. "," .. c.y
            c = sea:GetPathData(c)
        end
        return table.concat(steps, " ") .. " | " .. #sea:GetNeighbors({x = 0, y = 0})
            .. " " .. sea:GetHeuristic({x = 0, y = 0}, {x = -2, y = 1})
    )")
                  .front()
                  .AsString(),
              "2,2 1,2 0,1 | 7 3");
    // An undiscovered cell is an error the script sees, not a crash.
    EXPECT_THROW(lua.DoString("sea:GetPathData({x = -2, y = -2})"), platform::lua::LuaException);
}

}  // namespace
}  // namespace corvanta

namespace corvanta {
namespace {

TEST_F(SeaMapObjTest, TheShipFacesItsStepAndMarkersFollowIt) {
    SceneObject* shipObject = SceneObject::Create("Ship");
    auto* dir = shipObject->AddComponent<ShipDir>();
    std::vector<SceneObject*> models;
    for (int i = 0; i < 8; ++i) {
        SceneObject* m = SceneObject::Create("Heading" + std::to_string(i));
        m->GetTransform()->SetParent(shipObject->GetTransform());
        dir->shipEffect.emplace_back(m->GetTransform());
        models.push_back(m);
    }
    SeaMapObj* sea = Sea(5, 5);
    sea->player = shipObject->GetTransform();
    // Returns the index of the one active model, -1 when none is active and -2 when several are,
    // so leaving an old heading visible also fails the check.
    const auto shown = [&] {
        int index = -1;
        for (int i = 0; i < 8; ++i)
            if (models[i]->ActiveSelf()) index = index == -1 ? i : -2;
        return index;
    };
    // The models go clockwise from the left: 0 is left, 2 is up, 4 is right and 6 is down, with
    // the diagonals between them. From (3, 3) to (2, 4) is up and left, hence model 1.
    const struct {
        int cx, cy, tx, ty, model;
    } steps[] = {{3, 3, 2, 4, 1}, {3, 3, 2, 3, 0}, {3, 3, 3, 4, 2}, {3, 3, 4, 4, 3},
                 {3, 3, 4, 3, 4}, {3, 3, 4, 2, 5}, {3, 3, 3, 2, 6}, {3, 3, 2, 2, 7},
                 {3, 3, 3, 3, 7}};  // a step to the same cell leaves the last heading
    for (const auto& s : steps) {
        sea->SetShipDir(s.cx, s.cy, s.tx, s.ty);
        EXPECT_EQ(shown(), s.model) << s.cx << "," << s.cy << " -> " << s.tx << "," << s.ty;
    }

    // Seven models: an error on every step and no turn.
    dir->shipEffect.pop_back();
    dir->SetShipDir(0, 0, 1, 0);
    EXPECT_TRUE(log->Contains(platform::engine::LogLevel::Error, "配置8个方向"));
    EXPECT_EQ(shown(), 7);

    SceneObject* markers = SceneObject::Create("Markers");
    for (int i = 0; i < 3; ++i)
        SceneObject::Create("Marker")->GetTransform()->SetParent(markers->GetTransform());
    sea->randomEvent = markers->GetTransform();
    shipObject->GetTransform()->SetLocalPosition({4, 5, 0});
    // Shows the marker with this index at the ship's local position and leaves the others hidden.
    sea->ShowRandomEvent(1);
    EXPECT_FALSE(markers->GetTransform()->GetChild(0)->Owner()->ActiveSelf());
    EXPECT_TRUE(markers->GetTransform()->GetChild(1)->Owner()->ActiveSelf());
    EXPECT_EQ(markers->GetTransform()->GetChild(1)->LocalPosition().x, 4);
    // An index of -1 hides all markers, including the one shown before.
    sea->ShowRandomEvent(-1);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(markers->GetTransform()->GetChild(i)->Owner()->ActiveSelf());
}

}  // namespace
}  // namespace corvanta
