#pragma once

// Grouping a surface's triangles by their winding across shared edges, side by side on VTK's
// pool, for the passes that turn the triangles of a piece one way.

#include "mesh/repair/ParallelPasses.h"

#include <vtkType.h>

#include <atomic>
#include <cstddef>
#include <utility>
#include <vector>

namespace fendral::geometry::volume {

// Triangles joined across edges whose two triangles are wound alike (they run the edge in
// opposite directions), each group named by its lowest triangle. The links are united side by
// side on the pool by a lock-free union that hangs the higher root under the lower, so every
// group ends named by its lowest member whatever the order of the unions. linked(t, unite)
// calls unite(u) for the neighbours u > t wound alike with triangle t, from the pool's threads.
class WoundAlikeGroups {
public:
    template <typename Linked>
    WoundAlikeGroups(std::size_t count, Linked&& linked)
        : parent_(count)
        , group_(count)
    {
        mesh::forBlocks(parent_.size(), [this](std::size_t first, std::size_t last) {
            for (std::size_t t = first; t < last; ++t) {
                parent_[t].store(static_cast<vtkIdType>(t), std::memory_order_relaxed);
            }
        });
        mesh::forBlocks(count, [&](std::size_t first, std::size_t last) {
            for (std::size_t t = first; t < last; ++t) {
                linked(t, [this, t](vtkIdType u) { unite(static_cast<vtkIdType>(t), u); });
            }
        });
        mesh::forBlocks(group_.size(), [this](std::size_t first, std::size_t last) {
            for (std::size_t t = first; t < last; ++t) {
                group_[t] = root(static_cast<vtkIdType>(t));
            }
        });
    }
    vtkIdType of(vtkIdType t) const { return group_[static_cast<std::size_t>(t)]; }
    // The triangles of each group, by its lowest triangle (0 for the others).
    std::vector<std::size_t> sizes() const
    {
        std::vector<std::size_t> count(group_.size(), 0);
        for (const vtkIdType g : group_) {
            ++count[static_cast<std::size_t>(g)];
        }
        return count;
    }

private:
    vtkIdType root(vtkIdType t)
    {
        for (;;) {
            vtkIdType up = parent_[static_cast<std::size_t>(t)].load(std::memory_order_relaxed);
            if (up == t) {
                return t;
            }
            const vtkIdType above = parent_[static_cast<std::size_t>(up)].load(std::memory_order_relaxed);
            if (above != up) {
                // Halving the path: t skips to its grandparent, a root of its group as well.
                parent_[static_cast<std::size_t>(t)].compare_exchange_weak(up, above, std::memory_order_relaxed);
            }
            t = above;
        }
    }
    void unite(vtkIdType a, vtkIdType b)
    {
        for (;;) {
            a = root(a);
            b = root(b);
            if (a == b) {
                return;
            }
            if (a < b) {
                std::swap(a, b);
            }
            vtkIdType expected = a;
            if (parent_[static_cast<std::size_t>(a)].compare_exchange_strong(expected, b, std::memory_order_relaxed)) {
                return;
            }
        }
    }
    mesh::ParallelBuffer<std::atomic<vtkIdType>> parent_;
    mesh::ParallelBuffer<vtkIdType> group_;
};

} // namespace fendral::geometry::volume
