/*
 * Cuts a surface with a horizontal plane to find the outline a ring should follow, and renumbers
 * stored rings from top to bottom. For a new ring, closedCrossSections() gathers the closed
 * outlines and joins the open pieces, chooseLoop() picks one, and its points give the ring its
 * shape and circumference. Renumbering takes the heights from the tube actors instead. Both
 * operations work directly on the RingHandler passed in.
 */
#include "mesh/commands/RingSeating.h"

#include "mesh/Mesh.h"
#include "mesh/Ring.h"
#include "mesh/RingHandler.h"
#include "mesh/geom/ConvexEnvelope.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCutter.h>
#include <vtkPlane.h>
#include <vtkPolyData.h>
#include <vtkStripper.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace fendral::mesh {

namespace {

constexpr int kFallbackCirclePoints = 100;
constexpr double kHeightTolerance = 1e-6;

using Loop = std::vector<Ring::Point>;

// Leaves out z, which is the same for all points of a horizontal section.
double planarGap(const Ring::Point& a, const Ring::Point& b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

// Scans have holes: a plane through one cuts the section into open pieces. They are chained
// end to nearest end into loops, each gap bridged by a straight step; a chain closes when
// its own start is nearer than any piece left.
std::vector<Loop> chainOpenPieces(std::vector<Loop> pieces)
{
    std::vector<Loop> loops;
    while (!pieces.empty()) {
        Loop chain = std::move(pieces.back());
        pieces.pop_back();
        while (!pieces.empty()) {
            const double closing = planarGap(chain.back(), chain.front());
            std::size_t nearest = pieces.size();
            bool reversed = false;
            // Starting from the closing gap means a piece is joined only when it is strictly
            // nearer than the chain's own start. With a closing gap of 5, a piece 3 away is
            // joined, while one 5 away leaves the chain to close.
            double nearestGap = closing;
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                const double toStart = planarGap(chain.back(), pieces[i].front());
                const double toEnd = planarGap(chain.back(), pieces[i].back());
                if (std::min(toStart, toEnd) < nearestGap) {
                    nearestGap = std::min(toStart, toEnd);
                    nearest = i;
                    reversed = toEnd < toStart;
                }
            }
            if (nearest == pieces.size()) {
                break;
            }
            Loop& next = pieces[nearest];
            // The end nearest to the chain has to come first, or the bridge would run to the far
            // end of the piece.
            if (reversed) {
                std::reverse(next.begin(), next.end());
            }
            chain.insert(chain.end(), next.begin(), next.end());
            // next refers to an element of pieces, so its points are copied before the erase.
            pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(nearest));
        }
        // Fewer than three points enclose no area, so such a chain is dropped.
        if (chain.size() >= 3) {
            loops.push_back(std::move(chain));
        }
    }
    return loops;
}

std::vector<Loop> closedCrossSections(vtkPolyData* surface, const double centre[3])
{
    std::vector<Loop> loops;
    if (!surface || surface->GetNumberOfCells() == 0) {
        return loops;
    }
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(centre[0], centre[1], centre[2]);
    plane->SetNormal(0.0, 0.0, 1.0);
    auto cutter = vtkSmartPointer<vtkCutter>::New();
    cutter->SetInputData(surface);
    cutter->SetCutFunction(plane);
    auto stripper = vtkSmartPointer<vtkStripper>::New();
    stripper->SetInputConnection(cutter->GetOutputPort());
    // Joins the short segments from the cutter into long polylines, so an unbroken outline can be
    // recognised by its matching first and last ids.
    stripper->JoinContiguousSegmentsOn();
    stripper->Update();
    vtkPolyData* lines = stripper->GetOutput();
    std::vector<Loop> openPieces;
    auto iterator = vtk::TakeSmartPointer(lines->GetLines()->NewIterator());
    for (iterator->GoToFirstCell(); !iterator->IsDoneWithTraversal(); iterator->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        iterator->GetCurrentCell(size, ids);
        if (size < 2) {
            continue;
        }
        // A closed polyline repeats its first id at the end, so a triangle has 4 ids, such as 7 8
        // 9 7. The repeat is left out below, which gives 3 points.
        const bool closed = size >= 4 && ids[0] == ids[size - 1];
        Loop loop;
        for (vtkIdType i = 0; i < (closed ? size - 1 : size); ++i) {
            Ring::Point p;
            lines->GetPoint(ids[i], p.data());
            loop.push_back(p);
        }
        (closed ? loops : openPieces).push_back(std::move(loop));
    }
    for (Loop& chained : chainOpenPieces(std::move(openPieces))) {
        loops.push_back(std::move(chained));
    }
    return loops;
}

// Even-odd test: a ray from the centre towards +x flips the result at each edge it crosses.
// Comparing with > on both ends counts a vertex lying on the ray consistently, and it also keeps
// the division from running on a horizontal edge, where yj - yi is 0.
bool surroundsInPlane(const Loop& loop, const double centre[3])
{
    bool inside = false;
    for (std::size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
        const double xi = loop[i][0];
        const double yi = loop[i][1];
        const double xj = loop[j][0];
        const double yj = loop[j][1];
        if ((yi > centre[1]) != (yj > centre[1]) && centre[0] < (xj - xi) * (centre[1] - yi) / (yj - yi) + xi) {
            inside = !inside;
        }
    }
    return inside;
}

// Distance in x and y to the closest vertex of the loop; the segments between vertices are not
// measured. An empty loop gives infinity.
double nearestDistance(const Loop& loop, const double centre[3])
{
    double nearest = std::numeric_limits<double>::infinity();
    for (const Ring::Point& p : loop) {
        nearest = std::min(nearest, std::hypot(p[0] - centre[0], p[1] - centre[1]));
    }
    return nearest;
}

Loop chooseLoop(const std::vector<Loop>& loops, const double centre[3], double radius)
{
    const Loop* best = nullptr;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const Loop& loop : loops) {
        // A surrounding loop scores -1, below any real distance, so it beats a loop that merely
        // passes close by. The strict comparison keeps the first of several surrounding loops.
        const double distance = surroundsInPlane(loop, centre) ? -1.0 : nearestDistance(loop, centre);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = &loop;
        }
    }
    if (best) {
        return *best;
    }
    // Reached when there was no loop to choose. The points are 3.6 degrees apart and the first is
    // not repeated at the end, as in the loops cut from a surface.
    Loop circle;
    for (int i = 0; i < kFallbackCirclePoints; ++i) {
        const double angle = 2.0 * M_PI * i / kFallbackCirclePoints;
        circle.push_back({centre[0] + radius * std::cos(angle), centre[1] + radius * std::sin(angle), centre[2]});
    }
    return circle;
}

// Minus infinity sorts a ring without a tube actor below the rings that have a finite height.
double tubeHeight(const Ring& ring)
{
    if (!ring.tube || !ring.tube->actor) {
        return -std::numeric_limits<double>::infinity();
    }
    return ring.tube->actor->GetCenter()[2];
}

} // namespace

Ring* addRingOnSurface(RingHandler& store, std::int32_t id, const double centre[3], double radius, vtkPolyData* surface)
{
    const std::vector<Loop> sections = closedCrossSections(surface, centre);
    const Loop loop = chooseLoop(sections, centre, radius);
    // The fallback circle measures nothing of the limb, so it has no circumference.
    auto ring = std::make_shared<Ring>(loop, radius, sections.empty() ? 0.0 : geom::tapeCircumference(loop));
    // Removed before the slot is filled, since the assignment alone would only replace the pointer
    // in the map.
    store.removeRing(id);
    store.rings[id] = ring;
    // The pointer does not own the ring; it stays valid while the store or another shared owner
    // holds it.
    return ring.get();
}

bool reorderRingsByHeight(RingHandler& store)
{
    struct Entry {
        std::int32_t id;
        std::shared_ptr<Ring> ring;
        double height;
    };
    std::vector<Entry> entries;
    for (const auto& [id, ring] : store.rings) {
        if (ring) {
            entries.push_back({id, ring, tubeHeight(*ring)});
        }
    }
    // Insertion sort: stable, and well defined with the height tolerance (a handful of rings).
    for (std::size_t i = 1; i < entries.size(); ++i) {
        // An entry moves up only when it is higher by more than the tolerance. Heights 5, 9, 9
        // under the ids 1, 2, 3 end in the order 2, 3, 1.
        for (std::size_t j = i; j > 0 && entries[j].height > entries[j - 1].height + kHeightTolerance; --j) {
            std::swap(entries[j], entries[j - 1]);
        }
    }
    // Null rings were skipped above, so a difference in size means entries are being dropped,
    // which counts as a change.
    bool changed = entries.size() != store.rings.size();
    std::int32_t currentRingId = -1;
    RingHandler::RingMap renumbered;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto newId = static_cast<std::int32_t>(i + 1);
        changed = changed || entries[i].id != newId;
        // Compares old ids with the old current id; the store is updated after the loop, so a new
        // number cannot be mistaken for an old one.
        if (entries[i].id == store.currentRingId) {
            currentRingId = newId;
        }
        renumbered[newId] = entries[i].ring;
    }
    // Also catches a current id that matched no ring and is now reset to -1.
    changed = changed || currentRingId != store.currentRingId;
    store.rings = std::move(renumbered);
    store.currentRingId = currentRingId;
    return changed;
}

} // namespace fendral::mesh
