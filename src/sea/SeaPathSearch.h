// The sea's path search: a best-first search on an 8-connected grid where every step costs 1,
// the estimate is the Manhattan distance and a cell keeps the parent it was first found through.
// Which cell is expanded next — the lowest score, ties going to the earliest slot of the open
// table (a freed slot is reused last-freed-first) — decides the path the ship sails, so that
// order is kept exactly; the structures behind it are fast ones: a heap keyed by (score, slot)
// and flat per-cell arrays for discovery, cost, parent and obstacles, or hashed storage when the
// grid is too large to hold flat.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/engine/math/Vector2Int.h"

namespace corvanta {

class SeaPathSearch {
  public:
    using Cell = platform::engine::Vector2Int;

    // Grids of at most this many cells are held in flat arrays; larger ones in hash tables, so
    // a huge sea costs what the search reaches, not its whole area.
    static constexpr std::uint64_t kFlatCellLimit = std::uint64_t{1} << 20;

    // The searchable cells: -mapWidth < x < mapWidth, -mapHeight < y < mapHeight. Changing the
    // bounds keeps the state of the search so far.
    void SetBounds(std::int32_t mapWidth, std::int32_t mapHeight);
    // The blocked cells (duplicates allowed). Read again at the next search or neighbour query
    // after MarkObstaclesChanged.
    void SetObstacles(const std::vector<Cell>* obstacles) {
        if (obstacles == obstacles_) return;
        obstacles_ = obstacles;
        obstaclesChanged_ = true;
    }
    void MarkObstaclesChanged() { obstaclesChanged_ = true; }

    // Runs the search from `start` to `end`; true when `end` was reached. The state of an earlier
    // search must have been cleared: a start the state already holds throws a duplicate-key
    // error. An end that is blocked, out of bounds or enclosed visits every reachable cell.
    bool Search(Cell start, Cell end);
    // Forgets the open table, the costs, the parents and the discovered cells.
    void Clear();

    // The searchable, unblocked neighbours of `t`, in the fixed order up, up-left, up-right,
    // right, left, down, down-left, down-right.
    std::vector<Cell> Neighbors(Cell t);
    static std::int32_t Heuristic(Cell a, Cell b) {
        return std::abs(a.x - b.x) + std::abs(a.y - b.y);
    }
    // Takes the open entry with the lowest score (the earliest slot among equals) out of the
    // open table and answers its cell; (0, 0) when the table is empty.
    Cell TakeShortest();

    // --- the state the scripts can read ---
    bool IsDiscovered(Cell c) const;
    // g of a discovered cell; throws std::out_of_range ("missing key") for any other.
    std::int32_t CostOf(Cell c) const;
    // The parent of a discovered cell (the start is its own); throws std::out_of_range otherwise.
    Cell ParentOf(Cell c) const;
    // Every cell discovered, in the order found (the start first).
    const std::vector<Cell>& Discovered() const { return discovered_; }
    // The open table in its enumeration order: (cell, score).
    std::vector<std::pair<Cell, std::int32_t>> Open() const;
    std::size_t OpenCount() const { return openCount_; }
    // Cells the last searches expanded, for measuring.
    std::uint64_t Expanded() const { return expanded_; }

  private:
    struct Node {
        std::int32_t cost = -1;  // -1: not discovered
        Cell parent;
    };
    bool InBounds(Cell c) const {
        return c.x > -width_ && c.x < width_ && c.y > -height_ && c.y < height_;
    }
    // Flat cells are laid out row by row with a frame of one blocked cell around the sea, so a
    // cell inside the bounds finds its eight neighbours by index arithmetic alone.
    std::uint32_t FlatIndex(Cell c) const {
        return static_cast<std::uint32_t>(static_cast<std::int64_t>(c.y) + height_) * rowCells_ +
               static_cast<std::uint32_t>(static_cast<std::int64_t>(c.x) + width_);
    }
    Cell CellAt(std::uint32_t index) const {
        return Cell{static_cast<std::int32_t>(index % rowCells_) - width_,
                    static_cast<std::int32_t>(index / rowCells_) - height_};
    }
    static bool Bit(const std::vector<std::uint64_t>& bits, std::uint32_t index) {
        return (bits[index >> 6] >> (index & 63)) & 1u;
    }
    static void SetBit(std::vector<std::uint64_t>& bits, std::uint32_t index, bool on) {
        const std::uint64_t m = std::uint64_t{1} << (index & 63);
        bits[index >> 6] = on ? bits[index >> 6] | m : bits[index >> 6] & ~m;
    }
    bool BlockedFlat(std::uint32_t index) const { return Bit(blockedFlat_, index); }
    // The three bits of a row starting at `index` (index, index + 1, index + 2); `bits` has a
    // spare word at the end. Only whole aligned words are read: the search has just written
    // them word by word, and a load straddling such a store waits for it to leave the store
    // buffer instead of being forwarded from it.
    static std::uint32_t ClosedRun(const std::uint64_t* bits, std::uint32_t index) {
        const std::uint64_t* w = bits + (index >> 6);
        const unsigned b = index & 63;
        return static_cast<std::uint32_t>((w[0] >> b) | ((w[1] << 1) << (63 - b))) & 7u;
    }
    bool Blocked(Cell c) const;
    // The node of a discovered cell, or false.
    bool Lookup(Cell c, Node& out) const;
    void SetNode(Cell c, std::int32_t cost, Cell parent);
    void PrepareStorage();
    void RefreshObstacles();
    void PushOpen(Cell c, std::int32_t score);
    void QueuePush(std::int32_t score, std::uint32_t slot);
    std::uint32_t QueuePop();
    // The search from an in-bounds start of a flat sea with nothing else open: every cell it
    // reaches is inside the bounds (the frame closes them), so it runs on indices alone.
    void RunFlat(Cell end);
    void ExpandAnywhere(Cell cur, Cell end);

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    bool flat_ = true;
    bool boundsSet_ = false;
    std::uint32_t rowCells_ = 1;   // 2 * width - 1 cells and the frame
    std::uint64_t flatCells_ = 0;  // size the flat arrays were made for
    const std::vector<Cell>* obstacles_ = nullptr;
    bool obstaclesChanged_ = true;

    // Flat storage: per cell a found bit, its cost and the direction its parent lies in
    // (kParent*; both valid once found), a blocked bit and a closed bit (blocked or found), the
    // frame included.
    // A direction of its own type rather than a byte: stores through it cannot alias the
    // search's other state, which keeps that state in registers in the hot loop.
    enum class Dir : std::uint8_t {};
    static constexpr Dir kParentSelf = Dir{8};       // the start of a search
    static constexpr Dir kParentOutside = Dir{255};  // the parent lies outside the bounds
    std::vector<std::int32_t> costFlat_;
    std::vector<Dir> parentFlat_;
    std::vector<std::uint64_t> blockedFlat_;
    std::vector<std::uint64_t> closedFlat_;  // one spare word at the end for ClosedRun
    std::vector<std::uint64_t> foundFlat_;   // found by the search (cost and parent are valid)
    // The words of foundFlat_ and closedFlat_ the search may have set since the last Clear.
    std::uint32_t touchedLo_ = UINT32_MAX;
    std::uint32_t touchedHi_ = 0;
    void Touch(std::uint32_t index) {
        touchedLo_ = std::min(touchedLo_, index >> 6);
        touchedHi_ = std::max(touchedHi_, index >> 6);
    }
    // Hashed storage, for seas too large to hold flat.
    std::unordered_map<std::uint64_t, Node> nodesHashed_;
    std::unordered_set<std::uint64_t> blockedHashed_;
    // Cells outside the bounds: a start out there, and the cells its straight steps reach along
    // its row or column (a vertical step tests only y, a horizontal one only x).
    std::unordered_map<std::uint64_t, Node> outside_;
    std::unordered_set<std::uint64_t> blockedOutside_;

    // The open table: the cell each slot holds (a slot is in use while a bucket lists it; its
    // score is that bucket's).
    std::vector<Cell> slots_;
    std::vector<std::uint32_t> freedSlots_;  // last freed at the back
    // The open slots by score: bucket i holds the slots of score base_ + i in increasing order
    // (waiting from `head` on), and the next cell is the first slot of the lowest non-empty
    // bucket. New slots are the highest yet and go to the back; a reused slot usually goes to
    // an empty bucket or in front of the rest (it was the lowest slot of the lowest bucket), and
    // otherwise is inserted in order. Scores of one search span what it reaches, so the buckets
    // cost that, not the sea's size.
    struct Bucket {
        std::vector<std::uint32_t> slots;
        std::size_t head = 0;
        // An emptied bucket is cleared at once (QueuePop), so waiting slots exist exactly when
        // any are stored.
        bool Empty() const { return slots.empty(); }
        void Clear() {
            slots.clear();
            head = 0;
        }
    };
    std::vector<Bucket> buckets_;
    std::int64_t base_ = 0;
    std::size_t lowest_ = 0;  // no non-empty bucket below this one
    std::size_t top_ = 0;     // nor from this one on
    void ClearBuckets() {
        for (std::size_t i = lowest_; i < top_; ++i) buckets_[i].Clear();
        top_ = 0;
    }
    std::size_t openCount_ = 0;
    std::vector<Cell> discovered_;
    std::uint64_t expanded_ = 0;
};

}  // namespace corvanta
