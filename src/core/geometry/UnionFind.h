#pragma once

#include <cstddef>
#include <numeric>
#include <type_traits>
#include <utility>
#include <vector>

namespace fendral::core {

// Disjoint sets over the elements 0 .. size() - 1: find halves the path it walks, unite hangs
// the smaller set under the larger, so a run of operations costs about linear time (up to the
// inverse Ackermann factor). Index is the caller's own integer type (int, std::uint32_t,
// vtkIdType, std::size_t); two of them are kept per element, so Index must hold size().
// Which element is a set's root is unspecified and changes as sets grow: number the sets with
// setNumbers, or by an order of the caller's own, never by the root's value. Not thread-safe:
// even find writes.
template <typename Index = std::size_t> class UnionFind {
    static_assert(std::is_integral_v<Index>, "UnionFind indexes by an integer type");

public:
    UnionFind() = default;
    explicit UnionFind(std::size_t count) { reset(count); }

    // Back to count sets of one element each, keeping the storage.
    void reset(std::size_t count)
    {
        parent_.resize(count);
        std::iota(parent_.begin(), parent_.end(), Index{0});
        size_.assign(count, Index{1});
        sets_ = count;
    }

    std::size_t size() const { return parent_.size(); }
    std::size_t setCount() const { return sets_; }

    Index find(Index x)
    {
        while (parent_[at(x)] != x) {
            Index& up = parent_[at(x)];
            up = parent_[at(up)];
            x = up;
        }
        return x;
    }

    // Joins the sets of a and b; false when they were one set already.
    bool unite(Index a, Index b)
    {
        a = find(a);
        b = find(b);
        if (a == b) {
            return false;
        }
        if (size_[at(a)] < size_[at(b)]) {
            std::swap(a, b);
        }
        parent_[at(b)] = a;
        size_[at(a)] += size_[at(b)];
        --sets_;
        return true;
    }

    bool same(Index a, Index b) { return find(a) == find(b); }

    // The number of elements in x's set.
    Index setSize(Index x) { return size_[at(find(x))]; }

    // Per element, its set's number: 0 .. setCount() - 1 in the order of each set's lowest
    // element, so the numbering depends on the sets alone.
    std::vector<Index> setNumbers()
    {
        std::vector<Index> number(parent_.size());
        std::vector<Index> numberOfRoot(parent_.size(), kNone);
        Index next = 0;
        for (std::size_t i = 0; i < parent_.size(); ++i) {
            Index& ofRoot = numberOfRoot[at(find(static_cast<Index>(i)))];
            if (ofRoot == kNone) {
                ofRoot = next++;
            }
            number[i] = ofRoot;
        }
        return number;
    }

private:
    static constexpr Index kNone = static_cast<Index>(-1);

    static std::size_t at(Index x) { return static_cast<std::size_t>(x); }

    std::vector<Index> parent_;
    std::vector<Index> size_;
    std::size_t sets_ = 0;
};

} // namespace fendral::core
