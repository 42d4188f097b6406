#pragma once

#include <vtkSMPTools.h>

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

// Small pieces shared by the passes over millions of points or triangles that run on VTK's
// SMP pool (the point weld, the self-intersection test).

namespace fendral::mesh {

// Leaves trivially constructible elements uninitialised on resize: the passes that follow
// write every element from the pool's threads, where a serial zero-fill before them would
// cost about as much as the passes themselves.
template <typename T> struct UninitialisedAllocator : std::allocator<T> {
    template <typename U> struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U> UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept { }
    template <typename U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <typename U, typename... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
template <typename T> using ParallelBuffer = std::vector<T, UninitialisedAllocator<T>>;

// body(first, last) over blocks of [0, count) on the pool.
template <typename Body> void forBlocks(std::size_t count, Body&& body)
{
    vtkSMPTools::For(0, static_cast<vtkIdType>(count), [&body](vtkIdType first, vtkIdType last) {
        body(static_cast<std::size_t>(first), static_cast<std::size_t>(last));
    });
}

// Every run of neighbours that equal(a, b) holds for in sorted, handed to visit(first, end)
// once: a block of the pool's loop takes the runs that start in it, to their ends, so a run
// as long as the whole array costs its length once.
template <typename Sorted, typename Equal, typename Visit>
void forEachRun(const Sorted& sorted, Equal&& equal, Visit&& visit)
{
    forBlocks(sorted.size(), [&](std::size_t first, std::size_t last) {
        std::size_t at = first;
        while (at > 0 && at < last && equal(sorted[at - 1], sorted[at])) {
            ++at;
        }
        while (at < last) {
            std::size_t end = at + 1;
            while (end < sorted.size() && equal(sorted[at], sorted[end])) {
                ++end;
            }
            visit(at, end);
            at = end;
        }
    });
}

} // namespace fendral::mesh
