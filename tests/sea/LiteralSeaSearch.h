// The sea search written as plainly as it is described: lists scanned for obstacles and found
// cells, the open table scanned for the lowest score. The fast search must give the same answers.
#pragma once

#include <climits>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <vector>

#include "platform/engine/math/Vector2Int.h"

namespace corvanta::test {

// Set the size and obstacles, run AStarSearchPath, then follow pathSave back from the end. The
// search tables stay filled until Clear, and tests compare them with those of the fast search.
struct LiteralSeaSearch {
    using Cell = platform::engine::Vector2Int;
    struct Slot {
        Cell cell;
        int score = 0;
        bool used = false;
    };

    int mapWidth = 0, mapHeight = 0;
    std::vector<Cell> obstacle;
    std::vector<Slot> search;  // the open table's slots
    std::vector<int> freed;    // last freed at the back
    std::map<std::uint64_t, int> cost;
    std::map<std::uint64_t, Cell> pathSave;
    std::vector<Cell> hadSearch;

    // Steps along both axes added up, so (0, 0) to (2, 2) gives 4 although two diagonal steps
    // suffice.
    static int H(Cell a, Cell b) { return std::abs(a.x - b.x) + std::abs(a.y - b.y); }
    bool Contains(const std::vector<Cell>& list, Cell c) const {
        for (Cell o : list)
            if (o == c) return true;
        return false;
    }
    // Puts a cell into the open table, taking the most recently freed slot before adding a new
    // one. Slot order therefore differs from insertion order, and it decides between equal scores.
    void Put(Cell c, int score) {
        for (const Slot& s : search)
            if (s.used && s.cell == c) throw std::runtime_error("duplicate key");
        int slot;
        if (!freed.empty()) {
            slot = freed.back();
            freed.pop_back();
        } else {
            slot = static_cast<int>(search.size());
            search.emplace_back();
        }
        search[slot] = Slot{c, score, true};
    }
    std::vector<Cell> GetNeighbors(Cell t) const {
        const Cell cand[8] = {{t.x, t.y + 1},     {t.x - 1, t.y + 1}, {t.x + 1, t.y + 1},
                              {t.x + 1, t.y},     {t.x - 1, t.y},     {t.x, t.y - 1},
                              {t.x - 1, t.y - 1}, {t.x + 1, t.y - 1}};
        // The bounds are strict on both sides: a mapWidth of 3 allows x from -2 to 2.
        const bool ok[8] = {t.y + 1 < mapHeight,
                            t.y + 1 < mapHeight && t.x - 1 > -mapWidth,
                            t.y + 1 < mapHeight && t.x + 1 < mapWidth,
                            t.x + 1 < mapWidth,
                            t.x - 1 > -mapWidth,
                            t.y - 1 > -mapHeight,
                            t.y - 1 > -mapHeight && t.x - 1 > -mapWidth,
                            t.y - 1 > -mapHeight && t.x + 1 < mapWidth};
        std::vector<Cell> out;
        for (int i = 0; i < 8; ++i)
            if (ok[i] && !Contains(obstacle, cand[i])) out.push_back(cand[i]);
        return out;
    }
    Cell GetShortestPos() {
        int best = INT_MAX, at = -1;
        // The strict comparison lets the lowest slot win among equal scores.
        for (int i = 0; i < static_cast<int>(search.size()); ++i)
            if (search[i].used && search[i].score < best) best = search[i].score, at = i;
        if (at < 0) return Cell{};
        search[at].used = false;
        freed.push_back(at);
        // Freeing only clears the used flag, so the cell can still be read.
        return search[at].cell;
    }
    bool AStarSearchPath(Cell start, Cell end) {
        Put(start, H(start, end));
        // A start known from an earlier search is refused. It may already sit in the open table by
        // then, so call Clear before going on.
        if (!cost.emplace(start.Key(), 0).second) throw std::runtime_error("duplicate key");
        hadSearch.push_back(start);
        pathSave[start.Key()] = start;
        for (;;) {
            bool any = false;
            for (const Slot& s : search) any = any || s.used;
            if (!any) break;
            Cell cur = GetShortestPos();
            if (cur == end) break;
            for (Cell n : GetNeighbors(cur)) {
                // A cell is settled when first discovered; its cost and parent are not improved
                // later.
                if (Contains(hadSearch, n)) continue;
                // Diagonal steps cost 1, like straight ones.
                cost[n.Key()] = cost[cur.Key()] + 1;
                Put(n, cost[n.Key()] + H(n, end));
                pathSave[n.Key()] = cur;
                hadSearch.push_back(n);
            }
        }
        // Without Clear, an end discovered by an earlier search counts as found too.
        return pathSave.count(end.Key()) != 0;
    }
    // Obstacles and size stay, so the same sea can be searched again.
    void Clear() {
        search.clear();
        freed.clear();
        cost.clear();
        pathSave.clear();
        hadSearch.clear();
    }
};

}  // namespace corvanta::test
