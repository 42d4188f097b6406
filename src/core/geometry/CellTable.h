#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fendral::core {

// Values by the keys of grid cells (gridCellKey or any other 64-bit key): an open-addressing
// table with linear probing, at most half full, key and value side by side, so a cell is found
// in a probe or two without a node of its own (std::unordered_map's nodes cost a cache miss a
// look-up on tables of a million cells). Not thread-safe for writes; reads may run side by side.
// Kept tells which values survive the table's growth and are visited: a table whose owner
// empties values in place (an edge split away, say) leaves their slots taken until it grows.
struct KeepEveryCell {
    template <typename Value> bool operator()(const Value&) const { return true; }
};

template <typename Value, typename Kept = KeepEveryCell> class CellTable {
public:
    // Room for about this many cells before the table grows.
    void reserve(std::size_t cells)
    {
        std::size_t slotCount = 16;
        while (slotCount < 2 * cells) {
            slotCount *= 2;
        }
        if (slotCount <= slots_.size()) {
            return;
        }
        std::vector<Slot> filled(slotCount);
        filled.swap(slots_);
        shift_ = 64;
        for (std::size_t s = slotCount; s > 1; s /= 2) {
            --shift_;
        }
        size_ = 0;
        for (const Slot& slot : filled) {
            if (slot.key != kUnused && Kept{}(slot.value)) {
                (*this)[slot.key] = slot.value;
            }
        }
    }

    // The cell's value, a value-initialised one made for it where it had none.
    Value& operator[](std::uint64_t key)
    {
        if (key == kUnused) {
            hasUnusedKey_ = true;
            return unusedKeyValue_;
        }
        if (2 * (size_ + 1) > slots_.size()) {
            reserve(std::max<std::size_t>(8, slots_.size()));
        }
        std::size_t slot = slotOf(key);
        while (slots_[slot].key != kUnused) {
            if (slots_[slot].key == key) {
                return slots_[slot].value;
            }
            slot = (slot + 1) & (slots_.size() - 1);
        }
        slots_[slot] = {key, Value{}};
        ++size_;
        return slots_[slot].value;
    }

    // The cell's value, or null where the table has none for it.
    Value* find(std::uint64_t key) { return const_cast<Value*>(static_cast<const CellTable*>(this)->find(key)); }
    const Value* find(std::uint64_t key) const
    {
        if (key == kUnused) {
            return hasUnusedKey_ ? &unusedKeyValue_ : nullptr;
        }
        if (size_ == 0) {
            return nullptr;
        }
        for (std::size_t slot = slotOf(key); slots_[slot].key != kUnused; slot = (slot + 1) & (slots_.size() - 1)) {
            if (slots_[slot].key == key) {
                return &slots_[slot].value;
            }
        }
        return nullptr;
    }

    // Each kept cell's key and value, in the order of the slots (the same for the same inserts).
    template <typename Visit> void forEach(Visit&& visit) const
    {
        for (const Slot& slot : slots_) {
            if (slot.key != kUnused && Kept{}(slot.value)) {
                visit(slot.key, slot.value);
            }
        }
        if (hasUnusedKey_ && Kept{}(unusedKeyValue_)) {
            visit(kUnused, unusedKeyValue_);
        }
    }

private:
    // Marks a free slot; a cell with this very key keeps its value apart.
    static constexpr std::uint64_t kUnused = ~std::uint64_t{0};
    struct Slot {
        std::uint64_t key = kUnused;
        Value value{};
    };
    std::size_t slotOf(std::uint64_t key) const
    {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
    }

    std::vector<Slot> slots_;
    std::size_t size_ = 0;
    int shift_ = 64;
    bool hasUnusedKey_ = false;
    Value unusedKeyValue_{};
};

} // namespace fendral::core
