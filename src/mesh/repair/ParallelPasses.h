#pragma once

#include "mesh/repair/PassBuffers.h"

#include <vtkSMPTools.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numeric>
#include <type_traits>
#include <utility>
#include <vector>

// Small pieces shared by the passes over millions of points or triangles that run on VTK's
// SMP pool (the point weld, the self-intersection test and its grid).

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
    T* allocate(std::size_t n) { return static_cast<T*>(allocatePassBuffer(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { releasePassBuffer(p, n * sizeof(T)); }
    template <typename U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <typename U, typename... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
template <typename T> using ParallelBuffer = std::vector<T, UninitialisedAllocator<T>>;

// body(first, last) over blocks of [first, last) on the pool; grain 0 lets the pool choose the
// block size. The body is called through one pointer per block rather than handed to the pool
// as a template: VTK compiles its backends (sequential, std::thread, TBB) once for every loop
// of the program instead of once per loop body, which took half the compile of the files with
// many loops. The body is inlined into its own loop over the block as before.
void forBlocks(vtkIdType first, vtkIdType last, vtkIdType grain, void* body,
               void (*runBlock)(void* body, vtkIdType first, vtkIdType last));
template <typename Body> void forBlocks(vtkIdType first, vtkIdType last, vtkIdType grain, Body&& body)
{
    using Callable = std::remove_reference_t<Body>;
    forBlocks(first, last, grain, const_cast<void*>(static_cast<const void*>(std::addressof(body))),
              [](void* callable, vtkIdType blockFirst, vtkIdType blockLast) {
                  (*static_cast<Callable*>(callable))(blockFirst, blockLast);
              });
}
template <typename Body> void forBlocks(vtkIdType first, vtkIdType last, Body&& body)
{
    forBlocks(first, last, 0, std::forward<Body>(body));
}

// body(first, last) over blocks of [0, count) on the pool.
template <typename Body> void forBlocks(std::size_t count, Body&& body)
{
    forBlocks(0, static_cast<vtkIdType>(count), [&body](vtkIdType first, vtkIdType last) {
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

// Items filed under buckets: bucket b holds items[start[b]] up to items[start[b + 1]], in no
// particular order.
template <typename Item> struct FiledItems {
    ParallelBuffer<std::int64_t> start;
    ParallelBuffer<Item> items;

    const Item* begin(std::size_t bucket) const { return items.data() + start[bucket]; }
    const Item* end(std::size_t bucket) const { return items.data() + start[bucket + 1]; }
    Item* begin(std::size_t bucket) { return items.data() + start[bucket]; }
    Item* end(std::size_t bucket) { return items.data() + start[bucket + 1]; }
};

// Files each of itemCount items under every bucket bucketsOf(item, file) names by calling
// file(bucket) (none, one or several): two parallel passes over the items (count, then place)
// with a parallel running sum of the counts between them, all in the one array that ends up as
// the buckets' starts. bucketsOf must name the same buckets in both passes. Cost: linear in the
// items, the buckets and the filings; one 8-byte count per bucket. Where the pool has one thread
// the two passes run as plain loops on the calling thread, counting without atomic
// read-modify-writes: those cost as much as the rest of a filing.
template <typename Item, typename BucketsOf>
FiledItems<Item> fileByBucket(std::size_t itemCount, std::size_t bucketCount, BucketsOf&& bucketsOf)
{
    FiledItems<Item> filed;
    // Bucket b is counted at b + 2; after the running sum b + 1 holds its start, where the
    // placing takes slots from, so that afterwards b holds it.
    ParallelBuffer<std::int64_t>& counts = filed.start;
    counts.resize(bucketCount + 2);
    // Decided once: a loop of the calling thread is right whatever the pool does meanwhile.
    const bool oneThread = vtkSMPTools::GetEstimatedNumberOfThreads() <= 1;
    const auto takeSlot = [&counts, oneThread](std::size_t at) {
        if (oneThread) {
            return counts[at]++;
        }
        return __atomic_fetch_add(&counts[at], std::int64_t{1}, __ATOMIC_RELAXED);
    };
    const auto overItems = [itemCount, oneThread](auto&& visit) {
        if (oneThread) {
            for (std::size_t item = 0; item < itemCount; ++item) {
                visit(item);
            }
            return;
        }
        forBlocks(itemCount, [&visit](std::size_t first, std::size_t last) {
            for (std::size_t item = first; item < last; ++item) {
                visit(item);
            }
        });
    };
    forBlocks(bucketCount + 2, [&counts](std::size_t first, std::size_t last) {
        std::fill(counts.begin() + static_cast<std::ptrdiff_t>(first),
                  counts.begin() + static_cast<std::ptrdiff_t>(last), 0);
    });
    overItems([&](std::size_t item) { bucketsOf(item, [&takeSlot](std::size_t bucket) { takeSlot(bucket + 2); }); });
    // The running sum by blocks of buckets: each block's total, their running sum, then each
    // block's own from its start.
    const std::size_t blocks = std::max<std::size_t>(1, std::min<std::size_t>(bucketCount, 1024));
    const auto blockStart = [bucketCount, blocks](std::size_t block) { return bucketCount * block / blocks; };
    // A block's start of its first bucket goes where the block before counted its last one:
    // that count is kept aside first.
    std::vector<std::int64_t> blockFirst(blocks + 1, 0);
    std::vector<std::int64_t> lastCount(blocks, 0);
    forBlocks(blocks, [&](std::size_t first, std::size_t last) {
        for (std::size_t block = first; block < last; ++block) {
            std::int64_t sum = 0;
            for (std::size_t bucket = blockStart(block); bucket < blockStart(block + 1); ++bucket) {
                sum += counts[bucket + 2];
            }
            blockFirst[block + 1] = sum;
            lastCount[block] = blockStart(block + 1) > blockStart(block) ? counts[blockStart(block + 1) + 1] : 0;
        }
    });
    std::partial_sum(blockFirst.begin(), blockFirst.end(), blockFirst.begin());
    forBlocks(blocks, [&](std::size_t first, std::size_t last) {
        for (std::size_t block = first; block < last; ++block) {
            std::int64_t at = blockFirst[block];
            const std::size_t end = blockStart(block + 1);
            for (std::size_t bucket = blockStart(block); bucket < end; ++bucket) {
                const std::int64_t count = bucket + 1 == end ? lastCount[block] : counts[bucket + 2];
                counts[bucket + 1] = at;
                at += count;
            }
        }
    });
    filed.items.resize(static_cast<std::size_t>(blockFirst[blocks]));
    overItems([&](std::size_t item) {
        bucketsOf(item, [&](std::size_t bucket) {
            filed.items[static_cast<std::size_t>(takeSlot(bucket + 1))] = static_cast<Item>(item);
        });
    });
    counts.pop_back();
    return filed;
}

} // namespace fendral::mesh
