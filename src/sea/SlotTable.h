// A keyed table whose enumeration order is the order of its slots: a new entry takes the most
// recently freed slot if there is one, else a new slot at the end; removing an entry frees its
// slot. The sea's open table and its stop positions are enumerated in this order, and which
// entry is found first decides the ship's path and which NPC stops it.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvanta {

template <class Key, class Value, class Hash = std::hash<Key>>
class SlotTable {
  public:
    struct Slot {
        Key key{};
        Value value{};
        bool used = false;
    };

    std::size_t Count() const { return index_.size(); }
    bool Empty() const { return index_.empty(); }
    bool Contains(const Key& key) const { return index_.count(key) != 0; }

    // False (and nothing stored) when the key is present.
    bool Add(const Key& key, Value value) {
        if (index_.count(key)) return false;
        std::uint32_t slot;
        if (!freed_.empty()) {
            slot = freed_.back();
            freed_.pop_back();
        } else {
            slot = static_cast<std::uint32_t>(slots_.size());
            slots_.emplace_back();
        }
        slots_[slot] = Slot{key, std::move(value), true};
        index_.emplace(key, slot);
        return true;
    }

    bool Remove(const Key& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return false;
        RemoveSlot(it->second);
        return true;
    }

    void RemoveSlot(std::uint32_t slot) {
        Slot& s = slots_[slot];
        index_.erase(s.key);
        s = Slot{};
        freed_.push_back(slot);
    }

    const Value* Find(const Key& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &slots_[it->second].value;
    }
    std::optional<std::uint32_t> SlotOf(const Key& key) const {
        auto it = index_.find(key);
        if (it == index_.end()) return std::nullopt;
        return it->second;
    }

    void Clear() {
        slots_.clear();
        freed_.clear();
        index_.clear();
    }

    // Every slot in enumeration order, free ones included (skip those with !used).
    const std::vector<Slot>& Slots() const { return slots_; }

  private:
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> freed_;  // last freed at the back
    std::unordered_map<Key, std::uint32_t, Hash> index_;
};

}  // namespace corvanta
