/*
 * Keeps the foot landmarks attached to the working mesh, each as a cell, a place within that cell
 * and a world position. When the surface is replaced, landmarks follow their cells if the cell and
 * point counts are unchanged; otherwise they are snapped to the nearest place on the new surface
 * or dropped. The landmarks of a few earlier surfaces are remembered under a fingerprint, so that
 * an undo can bring dropped ones back. Changes to landmarks, side or pose end in one change event,
 * and the recorded counts decide whether stored cell ids may still be used.
 */
#include "tools/insoles/FootLandmarkStore.h"

#include "core/events/EventBus.h"
#include "mesh/IMeshModule.h"
#include "mesh/MeasuredCrossings.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshHandler.h"
#include "tools/MeshEditEvents.h"

#include <vtkCell.h>
#include <vtkGenericCell.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace fendral::tools::insoles {

namespace insoles = geometry::insoles;

namespace {

// Evaluates p in the cell; false on an evaluation error.
bool evaluateLandmarkInCell(vtkPolyData* mesh, vtkIdType cellId, const core::Vec3& p, LandmarkSlot& out)
{
    // Reading into a separate generic cell leaves the mesh's internal shared cell alone. The
    // weights get at least one entry, so that a cell without points does not lead to an empty
    // buffer.
    auto cell = vtkSmartPointer<vtkGenericCell>::New();
    mesh->GetCell(cellId, cell);
    std::vector<double> weights(static_cast<std::size_t>(std::max<vtkIdType>(cell->GetNumberOfPoints(), 1)));
    double x[3] = {p[0], p[1], p[2]};
    double closest[3];
    double pcoords[3];
    double dist2 = 0.0;
    int subId = 0;
    // Only -1, an evaluation error, is refused. VTK returns 0 for a point outside the cell, and
    // that is accepted with the parametric coordinates it gave.
    if (cell->EvaluatePosition(x, closest, subId, pcoords, dist2, weights.data()) < 0) {
        return false;
    }
    // position is not filled in here; the callers set it from landmarkLocationInCell, so that it
    // matches the stored cell and coordinates.
    out.placed = true;
    out.cellId = cellId;
    out.subId = subId;
    out.pcoords = {pcoords[0], pcoords[1], pcoords[2]};
    return true;
}

core::Vec3 landmarkLocationInCell(vtkPolyData* mesh, const LandmarkSlot& slot)
{
    auto cell = vtkSmartPointer<vtkGenericCell>::New();
    mesh->GetCell(slot.cellId, cell);
    std::vector<double> weights(static_cast<std::size_t>(std::max<vtkIdType>(cell->GetNumberOfPoints(), 1)));
    int subId = slot.subId;
    double pcoords[3] = {slot.pcoords[0], slot.pcoords[1], slot.pcoords[2]};
    double x[3] = {0.0, 0.0, 0.0};
    cell->EvaluateLocation(subId, pcoords, x, weights.data());
    return {x[0], x[1], x[2]};
}

// How many earlier surfaces keep their landmarks: enough for the undo of a few cuts in a row.
constexpr std::size_t kEarlierSurfacesKept = 8;

double storeBoundsDiagonal(vtkPolyData* mesh)
{
    double b[6];
    mesh->GetBounds(b);
    return std::sqrt((b[1] - b[0]) * (b[1] - b[0]) + (b[3] - b[2]) * (b[3] - b[2]) + (b[5] - b[4]) * (b[5] - b[4]));
}

} // namespace

FootLandmarkStore::FootLandmarkStore(mesh::IMeshModule& meshModule, core::EventBus& bus)
    : meshModule_(meshModule)
    , bus_(bus)
{ }

void FootLandmarkStore::subscribeEvents()
{
    subscriptions_.clear();
    subscriptions_.add(
        &bus_, bus_.subscribe<DefaultMeshSurfaceReplacedEvent>(
                   [this](DefaultMeshSurfaceReplacedEvent&) { syncToMesh(); }, core::SubscriptionLifetime::Workspace));
    // The surfaces kept for an undo were the last scan's: the next scan never takes their landmarks,
    // even where it is the very same surface.
    subscriptions_.add(&bus_, bus_.subscribe<mesh::DefaultMeshLoadedEvent>(
                                  [this](mesh::DefaultMeshLoadedEvent&) {
                                      // The placed slots stay as they are. With the fingerprint at
                                      // 0, the next sync does not file them as landmarks of an
                                      // earlier surface.
                                      earlierSurfaces_.clear();
                                      recordedFingerprint_ = 0;
                                  },
                                  core::SubscriptionLifetime::Workspace));
}

FootLandmarkStore::~FootLandmarkStore() = default;

vtkPolyData* FootLandmarkStore::defaultMesh() const
{
    mesh::MeshHandler* handler = meshModule_.meshHandler();
    mesh::Mesh* working = handler ? handler->getMesh("default") : nullptr;
    vtkPolyData* poly = working ? working->polyData.Get() : nullptr;
    // A mesh without cells counts as no mesh, so callers can rely on at least one cell.
    return poly && poly->GetNumberOfCells() > 0 ? poly : nullptr;
}

// Tries the hinted cell first, which spares building a locator over the whole mesh. A negative
// hint, one past the last cell or one that fails to evaluate leads to the closest point search
// instead. The stored position is the place in the cell, which can differ from p.
bool FootLandmarkStore::snap(vtkPolyData* mesh, const core::Vec3& p, std::int64_t cellHint, LandmarkSlot& out) const
{
    const vtkIdType cells = mesh->GetNumberOfCells();
    if (cellHint >= 0 && cellHint < cells && evaluateLandmarkInCell(mesh, cellHint, p, out)) {
        out.position = landmarkLocationInCell(mesh, out);
        return true;
    }
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    double x[3] = {p[0], p[1], p[2]};
    double closest[3];
    vtkIdType cellId = -1;
    int subId = 0;
    double dist2 = 0.0;
    locator->FindClosestPoint(x, closest, cellId, subId, dist2);
    if (cellId < 0 || cellId >= cells ||
        !evaluateLandmarkInCell(mesh, cellId, {closest[0], closest[1], closest[2]}, out)) {
        return false;
    }
    out.position = landmarkLocationInCell(mesh, out);
    return true;
}

std::optional<core::Vec3> FootLandmarkStore::evaluate(const LandmarkSlot& slot) const
{
    if (!slot.placed) {
        return std::nullopt;
    }
    vtkPolyData* mesh = defaultMesh();
    // The cell id and coordinates mean something only on a surface with the recorded counts. On
    // such a surface the position is computed from the mesh's present points, so it follows a
    // moved mesh; otherwise the last stored position is the answer.
    if (mesh && mesh->GetNumberOfCells() == recordedCellCount_ && mesh->GetNumberOfPoints() == recordedPointCount_ &&
        slot.cellId >= 0 && slot.cellId < mesh->GetNumberOfCells()) {
        return landmarkLocationInCell(mesh, slot);
    }
    return slot.position;
}

bool FootLandmarkStore::placeLandmark(int landmark, const core::Vec3& worldPoint, std::int64_t cellHint)
{
    vtkPolyData* mesh = defaultMesh();
    if (landmark < 0 || landmark >= insoles::kLandmarkCount || !mesh) {
        return false;
    }
    // Brings the other landmarks onto the present surface first. Otherwise the new slot would
    // refer to this mesh while the recorded counts and the remaining slots still belonged to the
    // one before.
    if (mesh->GetNumberOfCells() != recordedCellCount_ || mesh->GetNumberOfPoints() != recordedPointCount_) {
        syncToMesh();
    }
    LandmarkSlot snapped;
    if (!snap(mesh, worldPoint, cellHint, snapped)) {
        return false;
    }
    slots_[static_cast<std::size_t>(landmark)] = snapped;
    // The first placement pays for hashing the surface; later ones on the same surface find the
    // value already set.
    if (recordedFingerprint_ == 0) {
        recordedFingerprint_ = mesh::surfaceFingerprint(mesh);
    }
    publishChanged();
    return true;
}

// Runs after a surface replacement, and before a placement when the counts no longer match. Equal
// counts are taken as the same cells with moved points, as after an alignment, so only the
// positions are refreshed. With other counts the old slots are filed away, each landmark is
// snapped or dropped, and those known from an identical earlier surface are restored.
void FootLandmarkStore::syncToMesh()
{
    vtkPolyData* mesh = defaultMesh();
    if (!mesh) {
        return;
    }
    // Hashing the whole surface costs about 20 ms on a million triangles: skipped while there
    // are no landmarks to keep or to bring back.
    const auto anyPlaced = [](const auto& landmarks) {
        return std::any_of(landmarks.begin(), landmarks.end(), [](const auto& s) { return s.placed; });
    };
    const bool remembers =
        anyPlaced(slots_) || std::any_of(earlierSurfaces_.begin(), earlierSurfaces_.end(),
                                         [&](const EarlierSurface& e) { return anyPlaced(e.landmarks); });
    const std::uint64_t fingerprint = remembers ? mesh::surfaceFingerprint(mesh) : 0;
    if (mesh->GetNumberOfCells() == recordedCellCount_ && mesh->GetNumberOfPoints() == recordedPointCount_) {
        for (LandmarkSlot& s : slots_) {
            if (s.placed) {
                // evaluate returns a value for any placed slot, so the dereference holds.
                s.position = *evaluate(s);
            }
        }
    } else {
        // This has to happen before the loop below rewrites slots_, because the cell ids being
        // filed belong to the old surface and its fingerprint. A ninth entry pushes out the
        // oldest.
        if (recordedFingerprint_ != 0) {
            earlierSurfaces_.push_back({recordedFingerprint_, slots_});
            if (earlierSurfaces_.size() > kEarlierSurfacesKept) {
                earlierSurfaces_.erase(earlierSurfaces_.begin());
            }
        }
        recordedCellCount_ = mesh->GetNumberOfCells();
        recordedPointCount_ = mesh->GetNumberOfPoints();
        // A landmark may shift by 2 percent of the box diagonal, but by at least 3 units: a
        // diagonal of 280 allows 5.6, while one of 100 would give 2 and so gets 3.
        const double limit = std::max(3.0, 0.02 * storeBoundsDiagonal(mesh));
        vtkSmartPointer<vtkStaticCellLocator> locator;
        for (int i = 0; i < insoles::kLandmarkCount; ++i) {
            LandmarkSlot& s = slots_[static_cast<std::size_t>(i)];
            if (!s.placed) {
                continue;
            }
            // Built for the first placed landmark and shared by the rest, so a store without
            // landmarks does not pay for it.
            if (!locator) {
                locator = vtkSmartPointer<vtkStaticCellLocator>::New();
                locator->SetDataSet(mesh);
                locator->BuildLocator();
            }
            double x[3] = {s.position[0], s.position[1], s.position[2]};
            double closest[3];
            vtkIdType cellId = -1;
            int subId = 0;
            double dist2 = 0.0;
            locator->FindClosestPoint(x, closest, cellId, subId, dist2);
            LandmarkSlot snapped;
            // The locator returns a squared distance, hence the root before comparing it with the
            // limit.
            const bool ok = cellId >= 0 && cellId < recordedCellCount_ && std::sqrt(dist2) <= limit &&
                            evaluateLandmarkInCell(mesh, cellId, {closest[0], closest[1], closest[2]}, snapped);
            if (ok) {
                snapped.position = landmarkLocationInCell(mesh, snapped);
                s = snapped;
            } else {
                // Only a landmark that lies too far from the new surface is listed as dropped. One
                // that found no cell or could not be evaluated is emptied without being listed.
                if (cellId >= 0 && std::sqrt(dist2) > limit) {
                    dropped_.push_back(i);
                }
                s = LandmarkSlot{};
            }
        }
        // Comes after the snapping, since it fills only the slots that are empty by then.
        restoreFromEarlierSurface(mesh, fingerprint);
    }
    // This is 0 when there was nothing to remember, which makes the next placement hash the
    // surface.
    recordedFingerprint_ = fingerprint;
    publishChanged();
}

// Brings landmarks back when a known surface returns. Say a cut takes away the heel area: the full
// scan is filed with its heel, and the heel is dropped. Undoing the cut gives a surface with the
// scan's fingerprint, so the heel slot is copied back. Its cell id is valid again because the
// surface is the same one.
void FootLandmarkStore::restoreFromEarlierSurface(vtkPolyData* mesh, std::uint64_t fingerprint)
{
    // Searched from the newest entry, so the latest landmarks win when a surface was filed more
    // than once. Entries are filed only with a nonzero fingerprint, so a value of 0 finds nothing.
    const auto earlier = std::find_if(earlierSurfaces_.rbegin(), earlierSurfaces_.rend(),
                                      [fingerprint](const EarlierSurface& e) { return e.fingerprint == fingerprint; });
    if (earlier == earlierSurfaces_.rend()) {
        return;
    }
    for (int i = 0; i < insoles::kLandmarkCount; ++i) {
        LandmarkSlot& now = slots_[static_cast<std::size_t>(i)];
        const LandmarkSlot& then = earlier->landmarks[static_cast<std::size_t>(i)];
        // A landmark that is placed on the present surface is kept, even if the earlier surface
        // had it elsewhere.
        if (!now.placed && then.placed) {
            now = then;
            now.position = landmarkLocationInCell(mesh, now);
            // A restored landmark is no longer lost, so it must not be reported as dropped.
            dropped_.erase(std::remove(dropped_.begin(), dropped_.end(), i), dropped_.end());
        }
    }
}

std::vector<int> FootLandmarkStore::takeDroppedLandmarks()
{
    std::vector<int> out;
    // The swap empties the list, so a drop is handed out once.
    out.swap(dropped_);
    return out;
}

// Empties the landmarks, the earlier surfaces and the pose. The recorded counts and fingerprint
// stay, since they describe the mesh, and the foot side stays too.
void FootLandmarkStore::clear()
{
    slots_.fill(LandmarkSlot{});
    earlierSurfaces_.clear();
    pose_ = FootPose{};
    publishChanged();
}

bool FootLandmarkStore::hasLandmark(int landmark) const
{
    return landmark >= 0 && landmark < insoles::kLandmarkCount && slots_[static_cast<std::size_t>(landmark)].placed;
}

// Counts just the three landmarks that footFrame needs, so the result runs from 0 to 3 whatever
// else is placed.
int FootLandmarkStore::requiredLandmarkCount() const
{
    return static_cast<int>(hasLandmark(insoles::LandmarkHeel)) +
           static_cast<int>(hasLandmark(insoles::LandmarkFirstMetatarsal)) +
           static_cast<int>(hasLandmark(insoles::LandmarkFifthMetatarsal));
}

const LandmarkSlot& FootLandmarkStore::slot(int landmark) const
{
    // An index out of range gets this shared unplaced slot, so the returned reference is valid for
    // any argument.
    static const LandmarkSlot empty;
    return landmark >= 0 && landmark < insoles::kLandmarkCount ? slots_[static_cast<std::size_t>(landmark)] : empty;
}

std::optional<core::Vec3> FootLandmarkStore::landmarkPosition(int landmark) const
{
    if (landmark < 0 || landmark >= insoles::kLandmarkCount) {
        return std::nullopt;
    }
    return evaluate(slots_[static_cast<std::size_t>(landmark)]);
}

insoles::FootLandmarkSet FootLandmarkStore::collectFootLandmarks() const
{
    insoles::FootLandmarkSet set{};
    for (int i = 0; i < insoles::kLandmarkCount; ++i) {
        // Landmarks that are not placed keep the default entry from the initialisation above.
        if (const std::optional<core::Vec3> p = landmarkPosition(i)) {
            set[static_cast<std::size_t>(i)] = insoles::FootLandmark{*p, true};
        }
    }
    return set;
}

std::optional<insoles::FootFrame> FootLandmarkStore::footFrame() const
{
    const std::optional<core::Vec3> heel = landmarkPosition(insoles::LandmarkHeel);
    const std::optional<core::Vec3> first = landmarkPosition(insoles::LandmarkFirstMetatarsal);
    const std::optional<core::Vec3> fifth = landmarkPosition(insoles::LandmarkFifthMetatarsal);
    if (!heel || !first || !fifth) {
        return std::nullopt;
    }
    // The reference direction is +Z for an aligned pose, otherwise the vector from the heel to the
    // average of the mesh points. With the heel at (0, 10, 0) and the average at (0, 90, 40) it is
    // (0, 80, 40). It stays empty when the pose is not aligned and there is no mesh.
    std::optional<core::Vec3> reference;
    if (pose_.aligned) {
        reference = core::Vec3{0.0, 0.0, 1.0};
    } else if (vtkPolyData* mesh = defaultMesh(); mesh && mesh->GetNumberOfPoints() > 0) {
        core::Vec3 sum{};
        // Visits all the points on each call for a pose that is not aligned, which counts on large
        // scans.
        for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
            const double* p = mesh->GetPoint(i);
            sum = sum + core::Vec3{p[0], p[1], p[2]};
        }
        reference = sum * (1.0 / static_cast<double>(mesh->GetNumberOfPoints())) - *heel;
    }
    return geometry::insoles::computeFootFrame(*heel, *first, *fifth, reference);
}

void FootLandmarkStore::setFootSide(insoles::InsolesFootSide side)
{
    // Setting the same side again publishes nothing, whereas setFootPose publishes on each call.
    if (side == footSide_) {
        return;
    }
    footSide_ = side;
    publishChanged();
}

void FootLandmarkStore::setFootPose(FootPose pose)
{
    pose_ = pose;
    publishChanged();
}

geometry::trimlines::FootPoint FootLandmarkStore::landmark(int index) const
{
    geometry::trimlines::FootPoint out;
    if (const std::optional<core::Vec3> p = landmarkPosition(index)) {
        out.position = *p;
        out.present = true;
    }
    return out;
}

void FootLandmarkStore::publishChanged()
{
    // The event is sent without any values, so callers finish changing the store before they get
    // here.
    bus_.publish(InsolesLandmarksChangedEvent{});
}

} // namespace fendral::tools::insoles
