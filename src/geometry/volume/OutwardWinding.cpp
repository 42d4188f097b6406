#include "geometry/volume/OutwardWinding.h"

#include "geometry/volume/TriangleArrays.h"
#include "geometry/volume/TrianglesAtPoints.h"
#include "geometry/volume/VtkFilterCancel.h"
#include "geometry/volume/WoundAlikeGroups.h"
#include "mesh/repair/ParallelPasses.h"

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkPolygon.h>
#include <vtkSMPThreadLocal.h>
#include <vtkSMPTools.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

namespace fendral::geometry::volume {

namespace winding {

using Triangle = std::array<vtkIdType, 3>;
// Filled side by side on the pool, which then also touches their pages first.
using Triangles = mesh::ParallelBuffer<Triangle>;

bool stopped(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load();
}

// VTK's normals filter with its traversal.
vtkSmartPointer<vtkPolyData> normalsByVtk(vtkPolyData* surface, const std::atomic<bool>* cancel,
                                          const std::function<void(double)>& progress)
{
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(surface);
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOff();
    normals->SplittingOff();
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    normals->NonManifoldTraversalOff();
    abortWhenCancelled(normals, cancel);
    reportFilterProgress(normals, progress);
    normals->Update();
    if (stopped(cancel)) {
        return nullptr;
    }
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->ShallowCopy(normals->GetOutput());
    return result;
}

// Each triangle's neighbour across the edge from its corner k to corner k + 1, or -1 (none, or
// more than one).
using Neighbours = mesh::ParallelBuffer<std::array<vtkIdType, 3>>;

// Whether neighbours t and u run the edge from corner k of t oppositely, as neighbours wound
// alike do.
bool woundAlike(const Triangle& t, std::size_t k, const Triangle& u)
{
    const vtkIdType a = t[k];
    const vtkIdType b = t[(k + 1) % 3];
    for (std::size_t l = 0; l < 3; ++l) {
        if (u[l] == b) {
            return u[(l + 1) % 3] == a;
        }
    }
    return false;
}

// How the turning of the pieces ended.
enum class Turning { done, seedUncertain, cancelled, notOrientable };

// The filter's seeds, piece by piece: the leftmost point left with a triangle not yet turned
// whose normal leans along x (the filter pops its points by x and seeds at the most x-aligned
// triangle there), reversed when that normal points along +x; spread(seed) turns the seed's
// piece and says whether its windings agreed. Once every triangle was reached (visitedCount),
// the points left hold no seed.
template <typename Visited, typename Spread>
Turning seedEachPiece(vtkPoints* points, const Triangles& original, const TrianglesAtPoints& at,
                      const std::vector<vtkIdType>& byX, const std::vector<double>& x, const std::atomic<bool>* cancel,
                      Visited&& visited, const std::size_t& visitedCount, Spread&& spread)
{
    const auto unvisitedAt = [&](vtkIdType p) {
        return std::any_of(at.begin(p), at.end(p), [&](vtkIdType cell) { return !visited(cell); });
    };
    for (std::size_t queued = 0; queued < byX.size() && visitedCount < original.size();) {
        if (stopped(cancel)) {
            return Turning::cancelled;
        }
        vtkIdType seed = -1;
        bool reverse = false;
        while (seed < 0 && queued < byX.size()) {
            const vtkIdType p = byX[queued++];
            double best = 0.0;
            for (const vtkIdType* c = at.begin(p); c != at.end(p); ++c) {
                const vtkIdType cell = *c;
                if (visited(cell)) {
                    continue;
                }
                double n[3];
                vtkPolygon::ComputeNormal(points, 3, original[static_cast<std::size_t>(cell)].data(), n);
                if (std::fabs(n[0]) > best) {
                    best = std::fabs(n[0]);
                    seed = cell;
                    reverse = n[0] > 0.0;
                }
            }
            if (seed >= 0) {
                // Another point at the same x with triangles left: the queue's order decides
                // (one popped before this one had none that leans along x, and has none now).
                for (std::size_t q = queued;
                     q < byX.size() && x[static_cast<std::size_t>(byX[q])] == x[static_cast<std::size_t>(p)]; ++q) {
                    if (unvisitedAt(byX[q])) {
                        return Turning::seedUncertain;
                    }
                }
            }
        }
        if (seed < 0) {
            break;
        }
        if (!spread(seed, reverse)) {
            return Turning::notOrientable;
        }
    }
    return Turning::done;
}

// The filter's own traversal: from the seed, wave by wave, each neighbour turned to run the
// shared edge against the triangle that reached it first.
template <typename NeighbourAcross>
Turning turnInWaves(vtkPoints* points, const Triangles& original, Triangles& turned, const TrianglesAtPoints& at,
                    const std::vector<vtkIdType>& byX, const std::vector<double>& x, const std::atomic<bool>* cancel,
                    NeighbourAcross&& neighbourAcross)
{
    std::vector<char> visited(original.size(), 0);
    std::size_t visitedCount = 0;
    std::vector<vtkIdType> wave;
    std::vector<vtkIdType> next;
    const auto spread = [&](vtkIdType seed, bool reverse) {
        Triangle& first = turned[static_cast<std::size_t>(seed)];
        if (reverse) {
            std::reverse(first.begin(), first.end());
        }
        visited[static_cast<std::size_t>(seed)] = 1;
        wave.assign(1, seed);
        ++visitedCount;
        while (!wave.empty()) {
            next.clear();
            for (const vtkIdType cell : wave) {
                const Triangle own = turned[static_cast<std::size_t>(cell)];
                for (int j = 0; j < 3; ++j) {
                    const vtkIdType a = own[static_cast<std::size_t>(j)];
                    const vtkIdType b = own[static_cast<std::size_t>((j + 1) % 3)];
                    const vtkIdType neighbour = neighbourAcross(cell, a, b);
                    if (neighbour < 0 || visited[static_cast<std::size_t>(neighbour)]) {
                        continue;
                    }
                    Triangle& other = turned[static_cast<std::size_t>(neighbour)];
                    int l = 0;
                    while (l < 3 && other[static_cast<std::size_t>(l)] != b) {
                        ++l;
                    }
                    // Run b to a, as the neighbour of a to b must.
                    if (other[static_cast<std::size_t>((l + 1) % 3)] != a) {
                        std::reverse(other.begin(), other.end());
                    }
                    visited[static_cast<std::size_t>(neighbour)] = 1;
                    ++visitedCount;
                    next.push_back(neighbour);
                }
            }
            wave.swap(next);
        }
        return true;
    };
    return seedEachPiece(
        points, original, at, byX, x, cancel,
        [&visited](vtkIdType cell) { return visited[static_cast<std::size_t>(cell)] != 0; }, visitedCount, spread);
}

// The same turning by groups of triangles wound alike. Where a piece can be wound one way at
// all, there is one such winding with the seed's direction, and the filter's waves find it
// whatever their order; so each group is turned or kept whole, groups side by side on the
// pool, and only the few links between groups are followed from the seed, one by one.
// notOrientable where a piece cannot be wound one way (the waves' order then decides).
Turning turnByGroups(vtkPoints* points, const Triangles& original, Triangles& turned, const TrianglesAtPoints& at,
                     const Neighbours& across, const std::vector<vtkIdType>& byX, const std::vector<double>& x,
                     const std::atomic<bool>* cancel)
{
    const WoundAlikeGroups groups(original.size(), [&](std::size_t t, const auto& unite) {
        for (std::size_t k = 0; k < 3; ++k) {
            const vtkIdType u = across[t][k];
            if (u > static_cast<vtkIdType>(t) && woundAlike(original[t], k, original[static_cast<std::size_t>(u)])) {
                unite(u);
            }
        }
    });
    // The links between groups wound against each other, both ways, in order.
    vtkSMPThreadLocal<std::vector<std::pair<vtkIdType, vtkIdType>>> found;
    std::atomic<bool> againstItself{false};
    mesh::forBlocks(original.size(), [&](std::size_t first, std::size_t last) {
        auto& own = found.Local();
        for (std::size_t t = first; t < last; ++t) {
            for (std::size_t k = 0; k < 3; ++k) {
                const vtkIdType u = across[t][k];
                if (u <= static_cast<vtkIdType>(t) ||
                    woundAlike(original[t], k, original[static_cast<std::size_t>(u)])) {
                    continue;
                }
                const vtkIdType g = groups.of(static_cast<vtkIdType>(t));
                const vtkIdType h = groups.of(u);
                if (g == h) {
                    againstItself.store(true, std::memory_order_relaxed);
                }
                own.emplace_back(g, h);
                own.emplace_back(h, g);
            }
        }
    });
    if (againstItself.load()) {
        return Turning::notOrientable;
    }
    std::vector<std::pair<vtkIdType, vtkIdType>> links;
    for (const auto& own : found) {
        links.insert(links.end(), own.begin(), own.end());
    }
    vtkSMPTools::Sort(links.begin(), links.end());
    links.erase(std::unique(links.begin(), links.end()), links.end());
    // Per group (by its lowest triangle): -1 not reached yet, 1 turned, 0 kept.
    std::vector<signed char> turn(original.size(), -1);
    const std::vector<std::size_t> sizes = groups.sizes();
    std::size_t reached = 0;
    std::vector<vtkIdType> queue;
    const auto spread = [&](vtkIdType seed, bool reverse) {
        turn[static_cast<std::size_t>(groups.of(seed))] = reverse ? 1 : 0;
        queue.assign(1, groups.of(seed));
        for (std::size_t q = 0; q < queue.size(); ++q) {
            const vtkIdType g = queue[q];
            reached += sizes[static_cast<std::size_t>(g)];
            const signed char other = turn[static_cast<std::size_t>(g)] == 1 ? 0 : 1;
            auto link = std::lower_bound(links.begin(), links.end(), std::make_pair(g, vtkIdType{-1}));
            for (; link != links.end() && link->first == g; ++link) {
                signed char& next = turn[static_cast<std::size_t>(link->second)];
                if (next < 0) {
                    next = other;
                    queue.push_back(link->second);
                } else if (next != other) {
                    return false;
                }
            }
        }
        return true;
    };
    const Turning turning = seedEachPiece(
        points, original, at, byX, x, cancel,
        [&](vtkIdType cell) { return turn[static_cast<std::size_t>(groups.of(cell))] >= 0; }, reached, spread);
    if (turning != Turning::done) {
        return turning;
    }
    mesh::forBlocks(original.size(), [&](std::size_t first, std::size_t last) {
        for (std::size_t t = first; t < last; ++t) {
            if (turn[static_cast<std::size_t>(groups.of(static_cast<vtkIdType>(t)))] == 1) {
                std::reverse(turned[t].begin(), turned[t].end());
            }
        }
    });
    return Turning::done;
}

// Turns the triangles as the filter's traversal does; false where its seed is not certain.
bool turnLikeTheFilter(vtkPoints* points, const Triangles& original, Triangles& turned, const TrianglesAtPoints& at,
                       const std::atomic<bool>* cancel)
{
    const vtkIdType pointCount = points->GetNumberOfPoints();
    // The only neighbour of cell across edge (a, b), or -1 (none, or more than one), found
    // among the triangles at a.
    const auto neighbourAmongThoseAt = [&](vtkIdType cell, vtkIdType a, vtkIdType b) {
        vtkIdType found = -1;
        int count = 0;
        for (const vtkIdType* c = at.begin(a); c != at.end(a); ++c) {
            const vtkIdType other = *c;
            const Triangle& t = original[static_cast<std::size_t>(other)];
            if (other != cell && (t[0] == b || t[1] == b || t[2] == b)) {
                found = other;
                ++count;
            }
        }
        return count == 1 ? found : vtkIdType{-1};
    };
    // Each triangle's neighbours across its edges, looked up side by side on the pool. Where no
    // triangle repeats a corner, the neighbour across (a, b) is the one across (b, a), so a
    // turned triangle reads its original's; otherwise a triangle listed twice at a point counts
    // twice there, and the traversal asks for each edge as it runs.
    const bool repeatedCorner = std::any_of(original.begin(), original.end(), [](const Triangle& t) {
        return t[0] == t[1] || t[1] == t[2] || t[0] == t[2];
    });
    Neighbours across(repeatedCorner ? 0 : original.size());
    mesh::forBlocks(0, static_cast<vtkIdType>(across.size()), [&](vtkIdType first, vtkIdType last) {
        for (vtkIdType cell = first; cell < last; ++cell) {
            const Triangle& own = original[static_cast<std::size_t>(cell)];
            for (std::size_t k = 0; k < 3; ++k) {
                across[static_cast<std::size_t>(cell)][k] = neighbourAmongThoseAt(cell, own[k], own[(k + 1) % 3]);
            }
        }
    });
    const auto neighbourAcross = [&](vtkIdType cell, vtkIdType a, vtkIdType b) {
        if (repeatedCorner) {
            return neighbourAmongThoseAt(cell, a, b);
        }
        const Triangle& own = original[static_cast<std::size_t>(cell)];
        for (std::size_t k = 0; k < 3; ++k) {
            if ((own[k] == a && own[(k + 1) % 3] == b) || (own[k] == b && own[(k + 1) % 3] == a)) {
                return across[static_cast<std::size_t>(cell)][k];
            }
        }
        return vtkIdType{-1};
    };
    std::vector<double> x(static_cast<std::size_t>(pointCount));
    mesh::forBlocks(0, pointCount, [&](vtkIdType first, vtkIdType last) {
        for (vtkIdType p = first; p < last; ++p) {
            double at[3];
            points->GetPoint(p, at);
            x[static_cast<std::size_t>(p)] = at[0];
        }
    });
    std::vector<vtkIdType> byX(static_cast<std::size_t>(pointCount));
    std::iota(byX.begin(), byX.end(), vtkIdType{0});
    // In order of x, points at one x in id order, as a stable sort leaves them; without a NaN
    // that is a strict order, so the parallel sort gives it too.
    if (std::any_of(x.begin(), x.end(), [](double value) { return std::isnan(value); })) {
        std::stable_sort(byX.begin(), byX.end(), [&x](vtkIdType a, vtkIdType b) {
            return x[static_cast<std::size_t>(a)] < x[static_cast<std::size_t>(b)];
        });
    } else {
        // Sorted as (x, id) pairs, each beside its key: the same order without a look-up per
        // comparison.
        std::vector<std::pair<double, vtkIdType>> keyed(byX.size());
        mesh::forBlocks(keyed.size(), [&](std::size_t first, std::size_t last) {
            for (std::size_t p = first; p < last; ++p) {
                keyed[p] = {x[p], static_cast<vtkIdType>(p)};
            }
        });
        vtkSMPTools::Sort(keyed.begin(), keyed.end());
        mesh::forBlocks(keyed.size(), [&](std::size_t first, std::size_t last) {
            for (std::size_t p = first; p < last; ++p) {
                byX[p] = keyed[p].second;
            }
        });
    }
    if (!repeatedCorner) {
        const Turning turning = turnByGroups(points, original, turned, at, across, byX, x, cancel);
        if (turning != Turning::notOrientable) {
            return turning == Turning::done;
        }
    }
    return turnInWaves(points, original, turned, at, byX, x, cancel, neighbourAcross) == Turning::done;
}

// The point normals of VTK's filter without its traversal and splitting: each triangle's unit
// normal (vtkPolygon::ComputeNormal) in single precision, summed at its corners in triangle
// order in single precision, and scaled to unit length. Each point sums its own triangles in
// that order side by side on the pool, so the normals are the filter's to the bit on any
// thread count.
vtkSmartPointer<vtkFloatArray> pointNormalsLikeTheFilter(vtkPoints* points, const Triangles& triangles,
                                                         const TrianglesAtPoints& at)
{
    mesh::ParallelBuffer<std::array<float, 3>> cellNormals(triangles.size());
    mesh::forBlocks(triangles.size(), [&](std::size_t first, std::size_t last) {
        for (std::size_t t = first; t < last; ++t) {
            double n[3];
            vtkPolygon::ComputeNormal(points, 3, triangles[t].data(), n);
            cellNormals[t] = {static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2])};
        }
    });
    const vtkIdType pointCount = points->GetNumberOfPoints();
    auto normals = vtkSmartPointer<vtkFloatArray>::New();
    normals->SetName("Normals");
    normals->SetNumberOfComponents(3);
    normals->SetNumberOfTuples(pointCount);
    float* out = normals->GetPointer(0);
    mesh::forBlocks(static_cast<std::size_t>(pointCount), [&](std::size_t first, std::size_t last) {
        for (std::size_t p = first; p < last; ++p) {
            float sum[3] = {0.0F, 0.0F, 0.0F};
            for (const vtkIdType* c = at.begin(static_cast<vtkIdType>(p)); c != at.end(static_cast<vtkIdType>(p));
                 ++c) {
                const std::array<float, 3>& n = cellNormals[static_cast<std::size_t>(*c)];
                sum[0] += n[0];
                sum[1] += n[1];
                sum[2] += n[2];
            }
            const float square = sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2];
            const double length = std::sqrt(static_cast<double>(square));
            for (int k = 0; k < 3; ++k) {
                out[3 * p + static_cast<std::size_t>(k)] = length != 0.0 ? static_cast<float>(sum[k] / length) : sum[k];
            }
        }
    });
    return normals;
}

} // namespace winding

vtkSmartPointer<vtkPolyData> orientedOutwardWithNormals(vtkPolyData* surface, const std::atomic<bool>* cancel,
                                                        const std::function<void(double)>& progress)
{
    using namespace winding;
    if (!surface || !surface->GetPoints() || surface->GetNumberOfPolys() == 0 ||
        (surface->GetStrips() && surface->GetStrips()->GetNumberOfCells() > 0)) {
        return normalsByVtk(surface, cancel, progress);
    }
    Triangles original(static_cast<std::size_t>(surface->GetNumberOfPolys()));
    const bool triangles = copyTriangles(surface->GetPolys(), original.data());
    if (!triangles) {
        return normalsByVtk(surface, cancel, progress);
    }
    Triangles turned(original.size());
    mesh::forBlocks(0, static_cast<vtkIdType>(original.size()), [&](vtkIdType first, vtkIdType last) {
        std::copy(original.begin() + first, original.begin() + last, turned.begin() + first);
    });
    vtkPoints* points = surface->GetPoints();
    const TrianglesAtPoints at(points->GetNumberOfPoints(), original.data(), original.size());
    if (!turnLikeTheFilter(points, original, turned, at, cancel)) {
        return stopped(cancel) ? nullptr : normalsByVtk(surface, cancel, progress);
    }
    if (progress && !stopped(cancel)) {
        progress(0.5);
    }
    const auto count = static_cast<vtkIdType>(turned.size());
    auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
    offsets->SetNumberOfValues(count + 1);
    auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
    connectivity->SetNumberOfValues(3 * count);
    mesh::forBlocks(0, count, [&](vtkIdType first, vtkIdType last) {
        for (vtkIdType t = first; t < last; ++t) {
            offsets->SetValue(t, 3 * t);
            for (vtkIdType k = 0; k < 3; ++k) {
                connectivity->SetValue(3 * t + k, turned[static_cast<std::size_t>(t)][static_cast<std::size_t>(k)]);
            }
        }
    });
    offsets->SetValue(count, 3 * count);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->SetData(offsets, connectivity);
    // A turned triangle keeps its corners: the triangles at each point are the same.
    const vtkSmartPointer<vtkFloatArray> normals = pointNormalsLikeTheFilter(points, turned, at);
    if (stopped(cancel)) {
        return nullptr;
    }
    auto oriented = vtkSmartPointer<vtkPolyData>::New();
    oriented->ShallowCopy(surface);
    oriented->SetPolys(polys);
    // In place of any normals the surface had, as the filter passes its point data.
    oriented->GetPointData()->SetNormals(normals);
    if (progress) {
        progress(1.0);
    }
    return oriented;
}

} // namespace fendral::geometry::volume
