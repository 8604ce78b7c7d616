#include "sea/SeaPathSearch.h"

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <stdexcept>

namespace corvanta {

namespace {

// The neighbour directions in the order the search visits them: up, up-left, up-right, right,
// left, down, down-left, down-right.
constexpr std::array<int, 8> kDx = {0, -1, 1, 1, -1, 0, -1, 1};
constexpr std::array<int, 8> kDy = {1, 1, 1, 0, 0, -1, -1, -1};

int DirectionOf(int dx, int dy) {
    for (int d = 0; d < 8; ++d)
        if (kDx[d] == dx && kDy[d] == dy) return d;
    return -1;
}

// For the closed bits of a 3x3 neighbourhood (bits 0-2 the row above, 3-5 the cell's own row,
// 6-8 the row below, each from left to right), the open neighbours as a mask of directions.
constexpr std::array<std::uint8_t, 512> kOpenDirections = [] {
    // The neighbourhood bit of each direction.
    constexpr int kBitOf[8] = {1, 0, 2, 5, 3, 7, 6, 8};
    std::array<std::uint8_t, 512> table{};
    for (int n = 0; n < 512; ++n) {
        int open = 0;
        for (int d = 0; d < 8; ++d)
            if (!((n >> kBitOf[d]) & 1)) open |= 1 << d;
        table[n] = static_cast<std::uint8_t>(open);
    }
    return table;
}();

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
    rowCells_ = flat_ ? static_cast<std::uint32_t>(w + 2) : 1;
    const std::uint64_t framed = flat_ ? static_cast<std::uint64_t>(w + 2) * (h + 2) : 0;
    if (flat_ && (flatCells_ != framed || costFlat_.size() != framed)) {
        costFlat_.assign(framed, -1);
        parentFlat_.assign(framed, Dir{0});
        blockedFlat_.assign((framed + 63) / 64, 0);
        closedFlat_.assign((framed + 63) / 64 + 1, 0);
        foundFlat_.assign((framed + 63) / 64, 0);
        touchedLo_ = UINT32_MAX;
        touchedHi_ = 0;
        flatCells_ = framed;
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
    if (flat_) {
        // The frame around the sea.
        const std::uint32_t rows = static_cast<std::uint32_t>(flatCells_ / rowCells_);
        for (std::uint32_t x = 0; x < rowCells_; ++x) {
            SetBit(blockedFlat_, x, true);
            SetBit(blockedFlat_, (rows - 1) * rowCells_ + x, true);
        }
        for (std::uint32_t y = 0; y < rows; ++y) {
            SetBit(blockedFlat_, y * rowCells_, true);
            SetBit(blockedFlat_, y * rowCells_ + rowCells_ - 1, true);
        }
    }
    if (obstacles_) {
        for (Cell c : *obstacles_) {
            if (!InBounds(c)) {
                blockedOutside_.insert(c.Key());
            } else if (flat_) {
                SetBit(blockedFlat_, FlatIndex(c), true);
            } else {
                blockedHashed_.insert(c.Key());
            }
        }
    }
    if (flat_) {
        std::copy(blockedFlat_.begin(), blockedFlat_.end(), closedFlat_.begin());
        for (Cell c : discovered_)
            if (InBounds(c)) SetBit(closedFlat_, FlatIndex(c), true);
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
    if (!Bit(foundFlat_, i)) return false;
    const Dir dir = parentFlat_[i];
    if (dir == kParentOutside) {
        out = outside_.at(c.Key());
    } else if (dir == kParentSelf) {
        out = Node{costFlat_[i], c};
    } else {
        const auto d = static_cast<std::size_t>(dir);
        out = Node{costFlat_[i], Cell{c.x - kDx[d], c.y - kDy[d]}};
    }
    return true;
}

void SeaPathSearch::SetNode(Cell c, std::int32_t cost, Cell parent) {
    if (!InBounds(c) || !flat_) {
        (InBounds(c) ? nodesHashed_ : outside_)[c.Key()] = Node{cost, parent};
        return;
    }
    const std::uint32_t i = FlatIndex(c);
    Touch(i);
    costFlat_[i] = cost;
    SetBit(closedFlat_, i, true);
    SetBit(foundFlat_, i, true);
    // The parent is kept as the direction it lies in; one that cannot be (outside the bounds,
    // the start of a search begun out there) is kept in the outside table as well.
    const int d = DirectionOf(c.x - parent.x, c.y - parent.y);
    if (parent == c) {
        parentFlat_[i] = kParentSelf;
    } else if (d >= 0 && InBounds(parent)) {
        parentFlat_[i] = static_cast<Dir>(d);
    } else {
        parentFlat_[i] = kParentOutside;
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
    Node n;
    if (!Lookup(c, n)) MissingKey();
    return n.parent;
}

[[gnu::always_inline]] inline void SeaPathSearch::PushOpen(Cell c, std::int32_t score) {
    std::uint32_t slot;
    if (!freedSlots_.empty()) {
        slot = freedSlots_.back();
        freedSlots_.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    slots_[slot] = c;
    QueuePush(score, slot);
}

[[gnu::always_inline]] inline void SeaPathSearch::QueuePush(std::int32_t score,
                                                            std::uint32_t slot) {
    if (openCount_ == 0) {
        // An empty queue starts again below this score. The descendants of this cell never
        // score under half of it (after g more steps the estimate has dropped by at most 2g), so
        // the buckets span only the scores in use. Its siblings can (a queue that emptied in the
        // middle of an expansion): they take the branch below.
        ClearBuckets();
        if (buckets_.size() > 4096) buckets_.resize(4096);
        base_ = score / 2;
        lowest_ = static_cast<std::size_t>(score - base_);
    } else if (score < base_) {
        // Only a search that goes on from an earlier one's state gets here: make room in front.
        const auto more = static_cast<std::size_t>(base_ - score);
        buckets_.insert(buckets_.begin(), more, {});
        base_ = score;
        lowest_ += more;
        top_ += more;
    }
    const auto at = static_cast<std::size_t>(score - base_);
    if (at >= buckets_.size()) buckets_.resize(at + 1);
    Bucket& bucket = buckets_[at];
    if (bucket.Empty() || slot > bucket.slots.back()) {
        bucket.slots.push_back(slot);
    } else if (bucket.head > 0 && slot < bucket.slots[bucket.head]) {
        bucket.slots[--bucket.head] = slot;
    } else {
        // In order. The slots above it are few (it was the lowest slot of the lowest bucket a
        // moment ago), so it walks down from the back.
        bucket.slots.push_back(slot);
        std::uint32_t* const first = bucket.slots.data() + bucket.head;
        std::uint32_t* p = bucket.slots.data() + bucket.slots.size() - 1;
        while (p != first && p[-1] > slot) {
            p[0] = p[-1];
            --p;
        }
        p[0] = slot;
    }
    if (at < lowest_) lowest_ = at;
    if (at >= top_) top_ = at + 1;
    ++openCount_;
}

std::uint32_t SeaPathSearch::QueuePop() {
    while (buckets_[lowest_].Empty()) ++lowest_;
    Bucket& bucket = buckets_[lowest_];
    const std::uint32_t slot = bucket.slots[bucket.head++];
    if (bucket.head == bucket.slots.size()) bucket.Clear();
    --openCount_;
    return slot;
}

SeaPathSearch::Cell SeaPathSearch::TakeShortest() {
    if (openCount_ == 0) return Cell{};
    const std::uint32_t slot = QueuePop();
    freedSlots_.push_back(slot);
    return slots_[slot];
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

// The usual case. A cell's open neighbours come from the closed bits of its 3x3 neighbourhood
// (the frame closes the edges) and are visited in direction order. The slot taken last is the
// one the first new cell reuses, so it is held here rather than on the freed stack.
void SeaPathSearch::RunFlat(Cell end) {
    std::uint64_t* const closed = closedFlat_.data();
    std::uint64_t* const found = foundFlat_.data();
    std::int32_t* const cost = costFlat_.data();
    Dir* const parent = parentFlat_.data();
    const auto row = static_cast<std::int32_t>(rowCells_);
    const std::int32_t offset[8] = {row, row - 1, row + 1, 1, -1, -row, -row - 1, -row + 1};
    std::uint64_t expanded = 0;
    std::uint32_t lowestAt = UINT32_MAX, highestAt = 0;  // of the cells expanded
    while (openCount_ != 0) {
        const std::uint32_t taken = QueuePop();
        const Cell cur = slots_[taken];
        ++expanded;
        if (cur == end) {
            freedSlots_.push_back(taken);
            break;
        }
        const std::uint32_t at = FlatIndex(cur);
        lowestAt = std::min(lowestAt, at);
        highestAt = std::max(highestAt, at);
        const std::int32_t next = cost[at] + 1;
        const std::uint32_t around = ClosedRun(closed, at + rowCells_ - 1) |
                                     ClosedRun(closed, at - 1) << 3 |
                                     ClosedRun(closed, at - rowCells_ - 1) << 6;
        std::uint32_t open = kOpenDirections[around];
        if (open == 0) {
            freedSlots_.push_back(taken);
            continue;
        }
        // The first new cell takes the slot just freed.
        std::uint32_t slot = taken;
        for (;;) {
            const int d = std::countr_zero(open);
            const std::uint32_t i = at + static_cast<std::uint32_t>(offset[d]);
            const std::uint64_t bit = std::uint64_t{1} << (i & 63);
            closed[i >> 6] |= bit;
            found[i >> 6] |= bit;
            cost[i] = next;
            parent[i] = static_cast<Dir>(d);
            const Cell n{cur.x + kDx[d], cur.y + kDy[d]};
            discovered_.push_back(n);
            slots_[slot] = n;
            QueuePush(next + std::abs(n.x - end.x) + std::abs(n.y - end.y), slot);
            open &= open - 1;
            if (open == 0) break;
            if (!freedSlots_.empty()) {
                slot = freedSlots_.back();
                freedSlots_.pop_back();
            } else {
                slot = static_cast<std::uint32_t>(slots_.size());
                slots_.emplace_back();
            }
        }
    }
    expanded_ += expanded;
    // What it found lies within a row and a cell of what it expanded.
    if (lowestAt <= highestAt) {
        Touch(lowestAt - rowCells_ - 1);
        Touch(highestAt + rowCells_ + 1);
    }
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
    if (flat_ && openCount_ == 1 && InBounds(start)) {
        RunFlat(end);
        return IsDiscovered(end);
    }
    while (openCount_ != 0) {
        const Cell cur = TakeShortest();
        ++expanded_;
        if (cur == end) break;
        ExpandAnywhere(cur, end);
    }
    return IsDiscovered(end);
}

void SeaPathSearch::Clear() {
    if (flat_ && !foundFlat_.empty() && touchedLo_ <= touchedHi_) {
        // Word by word for the cells found, or the words between the first and the last one
        // found when that is less work.
        const std::size_t hi = std::min<std::size_t>(touchedHi_, foundFlat_.size() - 1);
        if (discovered_.size() * 4 < hi - touchedLo_ + 1) {
            for (Cell c : discovered_) {
                if (!InBounds(c)) continue;
                const std::uint32_t w = FlatIndex(c) >> 6;
                foundFlat_[w] = 0;
                closedFlat_[w] = blockedFlat_[w];
            }
        } else {
            for (std::size_t w = touchedLo_; w <= hi; ++w) {
                foundFlat_[w] = 0;
                closedFlat_[w] = blockedFlat_[w];
            }
        }
    }
    touchedLo_ = UINT32_MAX;
    touchedHi_ = 0;
    nodesHashed_.clear();
    outside_.clear();
    discovered_.clear();
    slots_.clear();
    freedSlots_.clear();
    ClearBuckets();
    openCount_ = 0;
    lowest_ = 0;
}

std::vector<std::pair<SeaPathSearch::Cell, std::int32_t>> SeaPathSearch::Open() const {
    // The buckets hold every open slot with its score; the table's order is the slots' order.
    std::vector<std::pair<std::uint32_t, std::int32_t>> open;
    open.reserve(openCount_);
    for (std::size_t b = lowest_; b < top_; ++b) {
        const Bucket& bucket = buckets_[b];
        for (std::size_t k = bucket.head; k < bucket.slots.size(); ++k)
            open.emplace_back(bucket.slots[k], static_cast<std::int32_t>(base_ + b));
    }
    std::sort(open.begin(), open.end());
    std::vector<std::pair<Cell, std::int32_t>> out;
    out.reserve(open.size());
    for (const auto& [slot, score] : open) out.emplace_back(slots_[slot], score);
    return out;
}

}  // namespace corvanta
