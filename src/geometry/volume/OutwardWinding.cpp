#include "geometry/volume/OutwardWinding.h"

#include "geometry/volume/TriangleArrays.h"
#include "geometry/volume/VtkFilterCancel.h"
#include "mesh/repair/ParallelPasses.h"

#include <vtkCellArray.h>
#include <vtkIdTypeArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkPolygon.h>
#include <vtkSMPTools.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <numeric>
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

// VTK's normals filter, its traversal on or off.
vtkSmartPointer<vtkPolyData> normalsByVtk(vtkPolyData* surface, bool orient, const std::atomic<bool>* cancel,
                                          const std::function<void(double)>& progress)
{
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(surface);
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOff();
    normals->SplittingOff();
    normals->SetConsistency(orient ? 1 : 0);
    normals->SetAutoOrientNormals(orient ? 1 : 0);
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

// The triangles at each point, in ascending order (as VTK's cell links hold them).
struct TrianglesAtPoints {
    std::vector<vtkIdType> starts;
    std::vector<vtkIdType> triangles;
    TrianglesAtPoints(vtkIdType pointCount, const Triangles& all)
        : starts(static_cast<std::size_t>(pointCount) + 1, 0)
    {
        for (const Triangle& t : all) {
            for (vtkIdType p : t) {
                ++starts[static_cast<std::size_t>(p) + 1];
            }
        }
        std::partial_sum(starts.begin(), starts.end(), starts.begin());
        triangles.resize(static_cast<std::size_t>(starts.back()));
        std::vector<vtkIdType> next(starts.begin(), starts.end() - 1);
        for (std::size_t t = 0; t < all.size(); ++t) {
            for (vtkIdType p : all[t]) {
                triangles[static_cast<std::size_t>(next[static_cast<std::size_t>(p)]++)] = static_cast<vtkIdType>(t);
            }
        }
    }
};

// Turns the triangles as the filter's traversal does; false where its seed is not certain.
bool turnLikeTheFilter(vtkPoints* points, const Triangles& original, Triangles& turned, const std::atomic<bool>* cancel)
{
    const vtkIdType pointCount = points->GetNumberOfPoints();
    const TrianglesAtPoints at(pointCount, original);
    // The only neighbour of cell across edge (a, b), or -1 (none, or more than one), found
    // among the triangles at a.
    const auto neighbourAmongThoseAt = [&](vtkIdType cell, vtkIdType a, vtkIdType b) {
        vtkIdType found = -1;
        int count = 0;
        for (vtkIdType k = at.starts[static_cast<std::size_t>(a)]; k < at.starts[static_cast<std::size_t>(a) + 1];
             ++k) {
            const vtkIdType other = at.triangles[static_cast<std::size_t>(k)];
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
    mesh::ParallelBuffer<std::array<vtkIdType, 3>> across(repeatedCorner ? 0 : original.size());
    vtkSMPTools::For(0, static_cast<vtkIdType>(across.size()), [&](vtkIdType first, vtkIdType last) {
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
    for (vtkIdType p = 0; p < pointCount; ++p) {
        x[static_cast<std::size_t>(p)] = points->GetPoint(p)[0];
    }
    std::vector<vtkIdType> byX(static_cast<std::size_t>(pointCount));
    std::iota(byX.begin(), byX.end(), vtkIdType{0});
    // In order of x, points at one x in id order, as a stable sort leaves them; without a NaN
    // that is a strict order, so the parallel sort gives it too.
    if (std::any_of(x.begin(), x.end(), [](double value) { return std::isnan(value); })) {
        std::stable_sort(byX.begin(), byX.end(), [&x](vtkIdType a, vtkIdType b) {
            return x[static_cast<std::size_t>(a)] < x[static_cast<std::size_t>(b)];
        });
    } else {
        vtkSMPTools::Sort(byX.begin(), byX.end(), [&x](vtkIdType a, vtkIdType b) {
            const double xa = x[static_cast<std::size_t>(a)];
            const double xb = x[static_cast<std::size_t>(b)];
            return xa < xb || (xa == xb && a < b);
        });
    }
    std::vector<char> visited(original.size(), 0);
    const auto unvisitedAt = [&](vtkIdType p) {
        for (vtkIdType k = at.starts[static_cast<std::size_t>(p)]; k < at.starts[static_cast<std::size_t>(p) + 1];
             ++k) {
            if (!visited[static_cast<std::size_t>(at.triangles[static_cast<std::size_t>(k)])]) {
                return true;
            }
        }
        return false;
    };
    std::vector<vtkIdType> wave;
    std::vector<vtkIdType> next;
    for (std::size_t queued = 0; queued < byX.size();) {
        if (stopped(cancel)) {
            return false;
        }
        // The leftmost point left with an unvisited triangle whose normal leans along x: the
        // filter pops its points by x and seeds at the most x-aligned triangle there.
        vtkIdType seed = -1;
        bool reverse = false;
        while (seed < 0 && queued < byX.size()) {
            const vtkIdType p = byX[queued++];
            double best = 0.0;
            for (vtkIdType k = at.starts[static_cast<std::size_t>(p)]; k < at.starts[static_cast<std::size_t>(p) + 1];
                 ++k) {
                const vtkIdType cell = at.triangles[static_cast<std::size_t>(k)];
                if (visited[static_cast<std::size_t>(cell)]) {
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
                        return false;
                    }
                }
            }
        }
        if (seed < 0) {
            break;
        }
        Triangle& first = turned[static_cast<std::size_t>(seed)];
        if (reverse) {
            std::reverse(first.begin(), first.end());
        }
        visited[static_cast<std::size_t>(seed)] = 1;
        wave.assign(1, seed);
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
                    next.push_back(neighbour);
                }
            }
            wave.swap(next);
        }
    }
    return true;
}

} // namespace winding

vtkSmartPointer<vtkPolyData> orientedOutwardWithNormals(vtkPolyData* surface, const std::atomic<bool>* cancel,
                                                        const std::function<void(double)>& progress)
{
    using namespace winding;
    if (!surface || !surface->GetPoints() || surface->GetNumberOfPolys() == 0 ||
        (surface->GetStrips() && surface->GetStrips()->GetNumberOfCells() > 0)) {
        return normalsByVtk(surface, true, cancel, progress);
    }
    Triangles original(static_cast<std::size_t>(surface->GetNumberOfPolys()));
    const bool triangles = copyTriangles(surface->GetPolys(), original.data());
    if (!triangles) {
        return normalsByVtk(surface, true, cancel, progress);
    }
    Triangles turned(original.size());
    vtkSMPTools::For(0, static_cast<vtkIdType>(original.size()), [&](vtkIdType first, vtkIdType last) {
        std::copy(original.begin() + first, original.begin() + last, turned.begin() + first);
    });
    if (!turnLikeTheFilter(surface->GetPoints(), original, turned, cancel)) {
        return stopped(cancel) ? nullptr : normalsByVtk(surface, true, cancel, progress);
    }
    if (progress && !stopped(cancel)) {
        progress(0.5);
    }
    const auto count = static_cast<vtkIdType>(turned.size());
    auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
    offsets->SetNumberOfValues(count + 1);
    auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
    connectivity->SetNumberOfValues(3 * count);
    vtkSMPTools::For(0, count, [&](vtkIdType first, vtkIdType last) {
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
    auto oriented = vtkSmartPointer<vtkPolyData>::New();
    oriented->ShallowCopy(surface);
    oriented->SetPolys(polys);
    return normalsByVtk(oriented, false, cancel, [&progress](double share) {
        if (progress) {
            progress(0.5 + 0.5 * share);
        }
    });
}

} // namespace fendral::geometry::volume
