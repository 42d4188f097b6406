#include "mesh/repair/PointWeld.h"

#include "mesh/repair/ParallelPasses.h"

#include <vtkSMPTools.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace fendral::mesh {

namespace {

bool finitePosition(const double* p)
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

bool samePosition(const double* a, const double* b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// The bits of a coordinate with -0 taken as +0, so that equal coordinates hash alike.
std::uint64_t coordinateBits(double value)
{
    const double normalised = value + 0.0;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &normalised, sizeof bits);
    return bits;
}

std::uint64_t positionHash(const double* p)
{
    std::uint64_t h = coordinateBits(p[0]) * 0x9E3779B97F4A7C15ull;
    h = (h ^ (h >> 31) ^ coordinateBits(p[1])) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 29) ^ coordinateBits(p[2])) * 0x94D049BB133111EBull;
    return h ^ (h >> 32);
}

} // namespace

std::vector<vtkIdType> weldPointsByPosition(const std::vector<double>& coordinates)
{
    return weldPointsByPosition(coordinates.data(), coordinates.size() / 3);
}

namespace {

// The weld with slots of type Slot, wide enough for every point id.
template <typename Slot>
void weldInto(const double* coordinates, std::size_t pointCount, std::vector<vtkIdType>& welded)
{
    // An open table of at least twice as many slots as points, so that a search meets an empty
    // slot within a few steps. A slot, once taken, stands for one position and holds the
    // smallest id filed at it so far; it is never emptied again, so a search that passed a slot
    // of another position need not look at it again.
    std::size_t slotCount = 2;
    while (slotCount < 2 * pointCount) {
        slotCount *= 2;
    }
    const std::size_t mask = slotCount - 1;
    constexpr Slot kEmpty = -1;
    ParallelBuffer<std::atomic<Slot>> table(slotCount);
    forBlocks(slotCount, [&table](std::size_t first, std::size_t last) {
        for (std::size_t s = first; s < last; ++s) {
            table[s].store(kEmpty, std::memory_order_relaxed);
        }
    });
    const auto position = [coordinates](vtkIdType id) { return coordinates + 3 * id; };
    // The slots of the points a few ahead are asked for while a point is filed or read back:
    // positions scatter over the whole table, so each first look would otherwise wait for memory.
    constexpr std::size_t kAhead = 8;
    const auto prefetchSlot = [&](std::size_t i, std::size_t last) {
        if (i + kAhead < last) {
            __builtin_prefetch(&table[positionHash(position(static_cast<vtkIdType>(i + kAhead))) & mask]);
        }
    };

    // Point i's weld: the id held by the slot of its position, or its own where it meets an
    // empty slot, and there it is filed when fileWhereEmpty is set. After the parallel filing,
    // every slot from the first one looked at up to the point's own was taken before it was
    // filed, so an empty one is never met.
    const auto weldOf = [&](std::size_t i, std::size_t last, bool fileWhereEmpty) {
        prefetchSlot(i, last);
        const auto id = static_cast<vtkIdType>(i);
        const double* p = position(id);
        welded[i] = id;
        if (!finitePosition(p)) {
            return;
        }
        for (std::size_t s = positionHash(p) & mask;; s = (s + 1) & mask) {
            const vtkIdType held = table[s].load(std::memory_order_relaxed);
            if (held == kEmpty) {
                if (fileWhereEmpty) {
                    table[s].store(static_cast<Slot>(id), std::memory_order_relaxed);
                }
                return;
            }
            if (samePosition(position(held), p)) {
                welded[i] = held;
                return;
            }
        }
    };

    // On one thread the points are filed in id order, so the first one filed at a position is
    // its smallest id and each point's weld is known as it is filed: one pass, and no atomic
    // read-modify-writes, which cost as much as the rest of a filing.
    if (vtkSMPTools::GetEstimatedNumberOfThreads() <= 1) {
        for (std::size_t i = 0; i < pointCount; ++i) {
            weldOf(i, pointCount, true);
        }
        return;
    }

    forBlocks(pointCount, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
            prefetchSlot(i, last);
            const auto id = static_cast<vtkIdType>(i);
            const double* p = position(id);
            if (!finitePosition(p)) {
                continue;
            }
            for (std::size_t s = positionHash(p) & mask;; s = (s + 1) & mask) {
                Slot held = table[s].load(std::memory_order_acquire);
                if (held == kEmpty &&
                    table[s].compare_exchange_strong(held, static_cast<Slot>(id), std::memory_order_acq_rel)) {
                    break;
                }
                // Taken, by this thread's rival a moment ago or long before: held is its id.
                if (samePosition(position(held), p)) {
                    while (id < held &&
                           !table[s].compare_exchange_weak(held, static_cast<Slot>(id), std::memory_order_acq_rel)) { }
                    break;
                }
            }
        }
    });

    forBlocks(pointCount, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
            weldOf(i, last, false);
        }
    });
}

} // namespace

std::vector<vtkIdType> weldPointsByPosition(const double* coordinates, std::size_t pointCount)
{
    std::vector<vtkIdType> welded(pointCount);
    if (pointCount == 0) {
        return welded;
    }
    // Slots half as wide where the ids allow: the table is read at random, and a smaller one
    // stays in the caches.
    if (pointCount < static_cast<std::size_t>(INT32_MAX)) {
        weldInto<std::int32_t>(coordinates, pointCount, welded);
    } else {
        weldInto<vtkIdType>(coordinates, pointCount, welded);
    }
    return welded;
}

} // namespace fendral::mesh
