#include "sea/SeaPathSearch.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

#if defined(__GNUC__)
#define CORVANTA_INLINE __attribute__((always_inline))
#else
#define CORVANTA_INLINE
#endif

namespace corvanta {

namespace {

constexpr auto kLowerSlotFirst = std::greater<std::uint32_t>();

[[noreturn]] void MissingKey() {
    throw std::out_of_range("missing key: the cell was not discovered by the search");
}

}  // namespace

void SeaPathSearch::SetBounds(std::int32_t mapWidth, std::int32_t mapHeight) {
    if (boundsSet_ && mapWidth == width_ && mapHeight == height_) return;
    boundsSet_ = true;
    // The nodes found so far move to the storage of the new bounds.
    std::vector<std::pair<Cell, Node>> kept;
    kept.reserve(discovered_.size());
    for (Cell c : discovered_) {
        Node n;
        Lookup(c, n);
        kept.emplace_back(c, n);
    }
    costFlat_.clear();
    parentFlat_.clear();
    nodesHashed_.clear();
    outside_.clear();
    flatCells_ = 0;
    width_ = mapWidth;
    height_ = mapHeight;
    obstaclesChanged_ = true;
    PrepareStorage();
    for (auto& [c, n] : kept) SetNode(c, n.cost, n.parent);
}

void SeaPathSearch::PrepareStorage() {
    const std::int64_t w = std::max<std::int64_t>(0, 2 * static_cast<std::int64_t>(width_) - 1);
    const std::int64_t h = std::max<std::int64_t>(0, 2 * static_cast<std::int64_t>(height_) - 1);
    const std::uint64_t cells = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
    flat_ = cells <= kFlatCellLimit;
    rowCells_ = flat_ ? static_cast<std::uint32_t>(std::max<std::int64_t>(1, w)) : 1;
    if (flat_ && (flatCells_ != cells || costFlat_.size() != cells)) {
        costFlat_.assign(cells, -1);
        parentFlat_.assign(cells, 0);
        blockedFlat_.assign((cells + 63) / 64, 0);
        flatCells_ = cells;
        obstaclesChanged_ = true;
    }
}

void SeaPathSearch::RefreshObstacles() {
    PrepareStorage();
    if (!obstaclesChanged_) return;
    obstaclesChanged_ = false;
    std::fill(blockedFlat_.begin(), blockedFlat_.end(), 0);
    blockedHashed_.clear();
    blockedOutside_.clear();
    if (!obstacles_) return;
    for (Cell c : *obstacles_) {
        if (!InBounds(c)) {
            blockedOutside_.insert(c.Key());
        } else if (flat_) {
            const std::uint32_t i = FlatIndex(c);
            blockedFlat_[i >> 6] |= std::uint64_t{1} << (i & 63);
        } else {
            blockedHashed_.insert(c.Key());
        }
    }
}

bool SeaPathSearch::Blocked(Cell c) const {
    if (!InBounds(c)) return blockedOutside_.count(c.Key()) != 0;
    if (flat_) return BlockedFlat(FlatIndex(c));
    return blockedHashed_.count(c.Key()) != 0;
}

bool SeaPathSearch::Lookup(Cell c, Node& out) const {
    if (!InBounds(c) || !flat_) {
        const auto& map = InBounds(c) ? nodesHashed_ : outside_;
        auto it = map.find(c.Key());
        if (it == map.end()) return false;
        out = it->second;
        return true;
    }
    if (costFlat_.empty()) return false;
    const std::uint32_t i = FlatIndex(c);
    if (costFlat_[i] < 0) return false;
    if (parentFlat_[i] == UINT32_MAX) {
        out = outside_.at(c.Key());
    } else {
        out = Node{costFlat_[i], CellAt(parentFlat_[i])};
    }
    return true;
}

void SeaPathSearch::SetNode(Cell c, std::int32_t cost, Cell parent) {
    if (!InBounds(c) || !flat_) {
        (InBounds(c) ? nodesHashed_ : outside_)[c.Key()] = Node{cost, parent};
        return;
    }
    const std::uint32_t i = FlatIndex(c);
    costFlat_[i] = cost;
    // A parent outside the bounds (the start of a search begun out there) cannot be indexed;
    // such a child keeps its parent in the outside table as well.
    if (InBounds(parent)) {
        parentFlat_[i] = FlatIndex(parent);
    } else {
        parentFlat_[i] = UINT32_MAX;
        outside_[c.Key()] = Node{cost, parent};
    }
}

bool SeaPathSearch::IsDiscovered(Cell c) const {
    Node n;
    return Lookup(c, n);
}

std::int32_t SeaPathSearch::CostOf(Cell c) const {
    Node n;
    if (!Lookup(c, n)) MissingKey();
    return n.cost;
}

SeaPathSearch::Cell SeaPathSearch::ParentOf(Cell c) const {
    if (InBounds(c) && flat_ && !costFlat_.empty()) {
        const std::uint32_t i = FlatIndex(c);
        if (costFlat_[i] < 0) MissingKey();
        if (parentFlat_[i] == UINT32_MAX) return outside_.at(c.Key()).parent;
        return CellAt(parentFlat_[i]);
    }
    Node n;
    if (!Lookup(c, n)) MissingKey();
    return n.parent;
}

void SeaPathSearch::PushOpen(Cell c, std::int32_t score) {
    std::uint32_t slot;
    if (!freedSlots_.empty()) {
        slot = freedSlots_.back();
        freedSlots_.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    // Field by field: a whole-struct copy through the stack stalls on store forwarding here.
    OpenSlot& s = slots_[slot];
    s.cell = c;
    s.score = score;
    s.used = true;
    QueuePush(score, slot);
}

void SeaPathSearch::QueuePush(std::int32_t score, std::uint32_t slot) {
    if (openCount_ == 0) {
        // An empty queue starts again below this score. A search's scores never fall under half
        // its first one (after g steps the estimate has dropped by at most 2g, so f >= g and
        // f >= h0 - g), so the buckets span only the scores in use.
        for (std::size_t i = lowest_; i < buckets_.size(); ++i) buckets_[i].Clear();
        if (buckets_.size() > 4096) buckets_.resize(4096);
        base_ = score / 2;
        lowest_ = static_cast<std::size_t>(score - base_);
    } else if (score < base_) {
        // Only a search that goes on from an earlier one's state gets here: make room in front.
        const auto more = static_cast<std::size_t>(base_ - score);
        buckets_.insert(buckets_.begin(), more, {});
        base_ = score;
        lowest_ += more;
    }
    const auto at = static_cast<std::size_t>(score - base_);
    if (at >= buckets_.size()) buckets_.resize(at + 1);
    Bucket& bucket = buckets_[at];
    if (slot == slots_.size() - 1 &&
        (bucket.head == bucket.fresh.size() || bucket.fresh.back() < slot)) {
        bucket.fresh.push_back(slot);
    } else {
        bucket.reused.push_back(slot);
        std::push_heap(bucket.reused.begin(), bucket.reused.end(), kLowerSlotFirst);
    }
    if (at < lowest_) lowest_ = at;
    ++openCount_;
}

std::uint32_t SeaPathSearch::QueuePop() {
    while (buckets_[lowest_].Empty()) ++lowest_;
    Bucket& bucket = buckets_[lowest_];
    std::uint32_t slot;
    const bool haveFresh = bucket.head != bucket.fresh.size();
    if (haveFresh && (bucket.reused.empty() || bucket.fresh[bucket.head] < bucket.reused.front())) {
        slot = bucket.fresh[bucket.head++];
        if (bucket.head == bucket.fresh.size()) {
            bucket.fresh.clear();
            bucket.head = 0;
        }
    } else {
        std::pop_heap(bucket.reused.begin(), bucket.reused.end(), kLowerSlotFirst);
        slot = bucket.reused.back();
        bucket.reused.pop_back();
    }
    --openCount_;
    return slot;
}

SeaPathSearch::Cell SeaPathSearch::TakeShortest() {
    if (openCount_ == 0) return Cell{};
    const std::uint32_t slot = QueuePop();
    OpenSlot& s = slots_[slot];
    Cell c = s.cell;
    s.used = false;
    freedSlots_.push_back(slot);
    return c;
}

std::vector<SeaPathSearch::Cell> SeaPathSearch::Neighbors(Cell t) {
    RefreshObstacles();
    std::vector<Cell> out;
    const bool up = t.y + 1 < height_, down = t.y - 1 > -height_;
    const bool left = t.x - 1 > -width_, right = t.x + 1 < width_;
    const auto add = [&](bool ok, Cell c) {
        if (ok && !Blocked(c)) out.push_back(c);
    };
    add(up, {t.x, t.y + 1});
    add(up && left, {t.x - 1, t.y + 1});
    add(up && right, {t.x + 1, t.y + 1});
    add(right, {t.x + 1, t.y});
    add(left, {t.x - 1, t.y});
    add(down, {t.x, t.y - 1});
    add(down && left, {t.x - 1, t.y - 1});
    add(down && right, {t.x + 1, t.y - 1});
    return out;
}

// The usual case: `cur` inside the bounds of a flat sea, so every neighbour is too and all of
// them are found by index arithmetic.
void SeaPathSearch::ExpandFlat(Cell cur, Cell end) {
    const std::uint32_t at = FlatIndex(cur);
    const std::int32_t next = costFlat_[at] + 1;
    const std::uint32_t row = rowCells_;
    const bool up = cur.y + 1 < height_, down = cur.y - 1 > -height_;
    const bool left = cur.x - 1 > -width_, right = cur.x + 1 < width_;
    const auto visit = [&](bool ok, std::uint32_t i, std::int32_t x,
                           std::int32_t y) CORVANTA_INLINE {
        if (!ok || BlockedFlat(i)) return;
        std::int32_t& cost = costFlat_[i];
        if (cost >= 0) return;  // found before: keeps its first parent
        cost = next;
        parentFlat_[i] = at;
        discovered_.push_back(Cell{x, y});
        PushOpen(Cell{x, y}, next + std::abs(x - end.x) + std::abs(y - end.y));
    };
    visit(up, at + row, cur.x, cur.y + 1);
    visit(up && left, at + row - 1, cur.x - 1, cur.y + 1);
    visit(up && right, at + row + 1, cur.x + 1, cur.y + 1);
    visit(right, at + 1, cur.x + 1, cur.y);
    visit(left, at - 1, cur.x - 1, cur.y);
    visit(down, at - row, cur.x, cur.y - 1);
    visit(down && left, at - row - 1, cur.x - 1, cur.y - 1);
    visit(down && right, at - row + 1, cur.x + 1, cur.y - 1);
}

// Any other cell: a hashed sea, or a cell outside the bounds.
void SeaPathSearch::ExpandAnywhere(Cell cur, Cell end) {
    Node node;
    Lookup(cur, node);
    const std::int32_t next = node.cost + 1;
    const bool up = cur.y + 1 < height_, down = cur.y - 1 > -height_;
    const bool left = cur.x - 1 > -width_, right = cur.x + 1 < width_;
    const auto visit = [&](bool ok, Cell n) {
        if (!ok || Blocked(n) || IsDiscovered(n)) return;
        SetNode(n, next, cur);
        discovered_.push_back(n);
        PushOpen(n, next + Heuristic(n, end));
    };
    visit(up, {cur.x, cur.y + 1});
    visit(up && left, {cur.x - 1, cur.y + 1});
    visit(up && right, {cur.x + 1, cur.y + 1});
    visit(right, {cur.x + 1, cur.y});
    visit(left, {cur.x - 1, cur.y});
    visit(down, {cur.x, cur.y - 1});
    visit(down && left, {cur.x - 1, cur.y - 1});
    visit(down && right, {cur.x + 1, cur.y - 1});
}

bool SeaPathSearch::Search(Cell start, Cell end) {
    RefreshObstacles();
    if (IsDiscovered(start))
        throw std::runtime_error(
            "duplicate key: the search state already holds the start cell (clear it first)");
    SetNode(start, 0, start);
    discovered_.push_back(start);
    PushOpen(start, Heuristic(start, end));
    while (openCount_ != 0) {
        const Cell cur = TakeShortest();
        ++expanded_;
        if (cur == end) break;
        if (flat_ && InBounds(cur)) {
            ExpandFlat(cur, end);
        } else {
            ExpandAnywhere(cur, end);
        }
    }
    return IsDiscovered(end);
}

void SeaPathSearch::Clear() {
    if (flat_) {
        for (Cell c : discovered_) {
            if (InBounds(c)) costFlat_[FlatIndex(c)] = -1;
        }
    }
    nodesHashed_.clear();
    outside_.clear();
    discovered_.clear();
    slots_.clear();
    freedSlots_.clear();
    for (std::size_t i = lowest_; i < buckets_.size(); ++i) buckets_[i].Clear();
    openCount_ = 0;
    lowest_ = 0;
}

std::vector<std::pair<SeaPathSearch::Cell, std::int32_t>> SeaPathSearch::Open() const {
    std::vector<std::pair<Cell, std::int32_t>> out;
    out.reserve(openCount_);
    for (const OpenSlot& s : slots_) {
        if (s.used) out.emplace_back(s.cell, s.score);
    }
    return out;
}

}  // namespace corvanta
