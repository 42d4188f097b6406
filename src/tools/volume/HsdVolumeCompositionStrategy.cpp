#include "tools/volume/HsdVolumeCompositionStrategy.h"

#include "core/events/EventBus.h"
#include "core/threading/StoppableRun.h"
#include "geometry/measure/BoxVolume.h"
#include "geometry/volume/LocalCrossingRepair.h"
#include "geometry/volume/LockPartsSolid.h"
#include "mesh/ExportGate.h"
#include "mesh/boolean/LocalUnion.h"
#include "mesh/boolean/MeshBooleans.h"
#include "mesh/geom/CellPieces.h"
#include "mesh/geom/OneThreadScope.h"
#include "mesh/holes/CellPointIteration.h"
#include "mesh/repair/SinglePrecisionSnap.h"
#include "tools/volume/LidPinTabs.h"

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkFillHolesFilter.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkPolyDataNormals.h>
#include <vtkStaticCellLocator.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <memory>
#include <numeric>
#include <utility>

namespace fendral::tools {

namespace volume {

namespace volume = geometry::volume;

namespace {

constexpr double kSeatExclusionMargin = 1.5;
constexpr double kBooleanHoleSize = 2.0;
// A body enclosing less than this is no material: a flat sliver the union or the rounding left.
constexpr double kLeastPieceVolumeMm3 = 1e-3;

bool hasAnyCells(vtkPolyData* mesh)
{
    return mesh && mesh->GetNumberOfCells() > 0;
}

// All members with cells appended into one mesh, or null when none has cells.
vtkSmartPointer<vtkPolyData> appended(const std::vector<vtkSmartPointer<vtkPolyData>>& parts)
{
    vtkNew<vtkAppendPolyData> append;
    bool any = false;
    for (const auto& part : parts) {
        if (hasAnyCells(part)) {
            append->AddInputData(part);
            any = true;
        }
    }
    if (!any) {
        return nullptr;
    }
    append->Update();
    // The filter's output goes with the filter: its arrays are taken over, not copied.
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->ShallowCopy(append->GetOutput());
    return result;
}

vtkSmartPointer<vtkPolyData> ownCopy(vtkPolyData* mesh)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh);
    return copy;
}

// The local union never looks at a stop flag: with cancel it runs on a thread of its own, on
// copies of the wall and the parts that are its alone (VTK frees a polydata twice when its
// last two references are let go on two threads at once), and a stop is answered at once as
// a cancelled union.
mesh::BooleanResult uniteLocallyUnlessCancelled(vtkPolyData* solid, const std::vector<vtkPolyData*>& parts,
                                                const std::atomic<bool>* cancel)
{
    if (!cancel) {
        return mesh::uniteLocally(solid, parts);
    }
    struct Work {
        vtkSmartPointer<vtkPolyData> solid;
        std::vector<vtkSmartPointer<vtkPolyData>> parts;
        mesh::BooleanResult united;
    };
    auto work = std::make_shared<Work>();
    work->solid = ownCopy(solid);
    for (vtkPolyData* part : parts) {
        work->parts.push_back(ownCopy(part));
    }
    const bool finished = core::runUnlessCancelled(
        [work] {
            const std::vector<vtkPolyData*> tools(work->parts.begin(), work->parts.end());
            work->united = mesh::uniteLocally(work->solid, tools);
            work->solid = nullptr;
            work->parts.clear();
        },
        cancel);
    return finished ? std::move(work->united) : mesh::BooleanResult::failure(mesh::kBooleanCancelledKey);
}

// The rounding to the file's precision, with its patch repair, as above: on a thread of its
// own with cancel, the surface its alone; null once cancel was set first.
mesh::SinglePrecisionSnapResult snapUnlessCancelled(vtkSmartPointer<vtkPolyData> surface,
                                                    const std::atomic<bool>* cancel)
{
    struct Work {
        vtkSmartPointer<vtkPolyData> surface;
        mesh::SinglePrecisionSnapResult snapped;
    };
    auto work = std::make_shared<Work>();
    work->surface = std::move(surface);
    const bool finished = core::runUnlessCancelledTellingWork(
        [work](const std::atomic<bool>* givenUp) {
            // The folds lie beside the cuts: only their patches are refilled.
            work->snapped = mesh::snapToSinglePrecision(
                std::move(work->surface), [givenUp](vtkPolyData* rounded, const std::vector<std::int64_t>& pairs) {
                    return volume::repairKnownCrossingsLocally(rounded, pairs, givenUp).mesh;
                });
        },
        cancel);
    return finished ? std::move(work->snapped) : mesh::SinglePrecisionSnapResult{};
}

// True when the mesh, made of triangles alone, is one piece or every piece of it (triangles
// sharing a point id, as VTK's connectivity filter joins them) encloses at least the least
// piece volume, summed as geometry::measure::enclosedVolume sums the piece alone (triangles
// in cell order, those repeating a corner left out as the cleaning of the piece drops them).
// False for any other mesh: the caller then measures the pieces one by one.
bool allPiecesEncloseMaterial(vtkPolyData* mesh)
{
    vtkCellArray* polys = mesh->GetPolys();
    vtkPoints* points = mesh->GetPoints();
    if (!polys || !points || mesh->GetNumberOfVerts() != 0 || mesh->GetNumberOfLines() != 0 ||
        mesh->GetNumberOfStrips() != 0 || polys->IsHomogeneous() != 3) {
        return false;
    }
    const mesh::geom::CellPieces found = mesh::geom::cellPiecesThroughPoints(polys, points->GetNumberOfPoints());
    if (found.pieceCount < 2) {
        return true;
    }
    std::vector<double> sixTimes(static_cast<std::size_t>(found.pieceCount), 0.0);
    std::size_t cell = 0;
    mesh::forEachCell(polys, [&](vtkIdType, const vtkIdType* ids) {
        const auto piece = static_cast<std::size_t>(found.pieceOfCell[cell++]);
        if (ids[0] == ids[1] || ids[1] == ids[2] || ids[0] == ids[2]) {
            return;
        }
        double a[3];
        double b[3];
        double c[3];
        points->GetPoint(ids[0], a);
        points->GetPoint(ids[1], b);
        points->GetPoint(ids[2], c);
        sixTimes[piece] += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                           a[2] * (b[0] * c[1] - b[1] * c[0]);
    });
    return std::none_of(sixTimes.begin(), sixTimes.end(),
                        [](double six) { return std::abs(six / 6.0) < kLeastPieceVolumeMm3; });
}

struct SeatSlab {
    std::array<double, 3> point;
    std::array<double, 3> normal;
    double halfThickness;
};

// Whether a part mesh is in more than one plan: VTK builds a mesh's cell lookup and wires it
// into a pipeline on first use, so two threads must never read the same one.
bool plansSharePart(const std::vector<LidLockPlan>& plans)
{
    std::vector<vtkPolyData*> seen;
    for (const LidLockPlan& plan : plans) {
        for (const auto& part : plan.parts) {
            if (part) {
                seen.push_back(part);
            }
        }
    }
    std::sort(seen.begin(), seen.end());
    return std::adjacent_find(seen.begin(), seen.end()) != seen.end();
}

// The lock solid of each plan, in the plans' order. Each union takes over a second and the locks
// share no part, so each is united on a thread of its own; the plans hold every part until all
// are done, so no part's last reference is let go on a worker. One after the other, the unions
// end at the first that finds stopped set (the solids are then incomplete).
template <typename Stopped>
std::vector<vtkSmartPointer<vtkPolyData>> unitedLocks(const std::vector<LidLockPlan>& plans, const Stopped& stopped)
{
    std::vector<vtkSmartPointer<vtkPolyData>> solids;
    if (stopped()) {
        return solids;
    }
    if (plans.size() < 2 || plansSharePart(plans)) {
        for (const LidLockPlan& plan : plans) {
            if (stopped()) {
                break;
            }
            solids.push_back(lockPartsSolid(plan.parts));
        }
        return solids;
    }
    std::vector<std::future<vtkSmartPointer<vtkPolyData>>> unions;
    for (const LidLockPlan& plan : plans) {
        unions.push_back(std::async(std::launch::async, [&plan] { return lockPartsSolid(plan.parts); }));
    }
    for (auto& united : unions) {
        solids.push_back(united.get());
    }
    return solids;
}

} // namespace

vtkSmartPointer<vtkPolyData> withoutEmptyPieces(vtkSmartPointer<vtkPolyData> mesh, bool& dropped)
{
    dropped = false;
    if (!hasAnyCells(mesh)) {
        return mesh;
    }
    // Nearly always every piece is material: one pass over the triangles tells, and only a mesh
    // with a sliver to drop is taken apart piece by piece (each piece a pass over the whole mesh).
    if (allPiecesEncloseMaterial(mesh)) {
        return mesh;
    }
    vtkNew<vtkPolyDataConnectivityFilter> regions;
    regions->SetInputData(mesh);
    regions->SetExtractionModeToAllRegions();
    regions->ColorRegionsOn();
    regions->Update();
    const int count = regions->GetNumberOfExtractedRegions();
    if (count < 2) {
        return mesh;
    }
    std::vector<vtkSmartPointer<vtkPolyData>> kept;
    for (int region = 0; region < count; ++region) {
        vtkNew<vtkPolyDataConnectivityFilter> one;
        one->SetInputData(mesh);
        one->SetExtractionModeToSpecifiedRegions();
        one->AddSpecifiedRegion(region);
        vtkNew<vtkCleanPolyData> own;
        own->SetInputConnection(one->GetOutputPort());
        own->PointMergingOff();
        own->Update();
        if (std::abs(geometry::measure::enclosedVolume(own->GetOutput())) < kLeastPieceVolumeMm3) {
            dropped = true;
            continue;
        }
        kept.push_back(ownCopy(own->GetOutput()));
    }
    return dropped ? appended(kept) : mesh;
}

vtkSmartPointer<vtkPolyData> makeWatertightForBoolean(vtkSmartPointer<vtkPolyData> mesh)
{
    if (mesh::isWatertight(mesh)) {
        return mesh;
    }
    if (!hasAnyCells(mesh)) {
        return nullptr;
    }
    vtkNew<vtkFillHolesFilter> fill;
    fill->SetInputData(mesh);
    fill->SetHoleSize(kBooleanHoleSize);
    vtkNew<vtkTriangleFilter> triangulate;
    triangulate->SetInputConnection(fill->GetOutputPort());
    vtkNew<vtkPolyDataNormals> orient;
    orient->SetInputConnection(triangulate->GetOutputPort());
    orient->ConsistencyOn();
    orient->AutoOrientNormalsOn();
    orient->SplittingOff();
    orient->ComputePointNormalsOff();
    orient->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(orient->GetOutput());
    return mesh::isWatertight(result) ? result : nullptr;
}

namespace {

// The lock parts of every seat by kind, and the tabs placed on the wall.
struct LockParts {
    // frame, key, keeper, first connecting, second connecting
    std::array<std::vector<vtkSmartPointer<vtkPolyData>>, 5> byKind;
    const std::vector<vtkSmartPointer<vtkPolyData>>* tabs = nullptr;

    // Every part but the keys, in the order they are united with the wall.
    std::array<const std::vector<vtkSmartPointer<vtkPolyData>>*, 5> unitedWithTheWall() const
    {
        return {&byKind[0], &byKind[3], &byKind[2], &byKind[4], tabs};
    }
    // Appended beside the united wall, not united with it.
    const std::vector<vtkSmartPointer<vtkPolyData>>& keys() const { return byKind[1]; }
};

// The wall united with the parts (their corners rounded to floats first when asked) and
// rounded to the floats the file keeps; no mesh where the union was refused or stopped. Each
// part is united where it meets the wall; only where that is not sound (a part lying flat on
// the wall, say) is the union done on the whole wall.
mesh::SinglePrecisionSnapResult unitedAtFilePrecision(vtkPolyData* watertight, const LockParts& lockParts,
                                                      bool floatParts, const std::atomic<bool>* cancel)
{
    const auto stopped = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    std::vector<vtkSmartPointer<vtkPolyData>> taken;
    std::vector<vtkPolyData*> parts;
    std::vector<vtkSmartPointer<vtkPolyData>> kinds;
    for (const auto* list : lockParts.unitedWithTheWall()) {
        std::vector<vtkSmartPointer<vtkPolyData>> kind;
        for (const auto& part : *list) {
            if (hasAnyCells(part)) {
                taken.push_back(floatParts ? mesh::withSinglePrecisionPoints(part) : part);
                parts.push_back(taken.back());
                kind.push_back(taken.back());
            }
        }
        if (auto tool = appended(kind)) {
            kinds.push_back(tool);
        }
    }
    mesh::BooleanResult united = uniteLocallyUnlessCancelled(watertight, parts, cancel);
    if (!united.ok() && !stopped()) {
        const std::vector<vtkPolyData*> tools(kinds.begin(), kinds.end());
        united = mesh::booleanMeshesCgal(watertight, nullptr, tools, cancel);
    }
    if (!united.ok() || stopped()) {
        return mesh::SinglePrecisionSnapResult{};
    }
    taken.clear();
    parts.clear();
    kinds.clear();
    std::vector<vtkSmartPointer<vtkPolyData>> withKeys{std::move(united.value)};
    withKeys.insert(withKeys.end(), lockParts.keys().begin(), lockParts.keys().end());
    vtkSmartPointer<vtkPolyData> whole = appended(withKeys);
    // Only the appended copy is held through the rounding, which lets it go once rounded.
    withKeys.clear();
    // The exact union's corners were rounded to doubles and the file keeps floats: the helmet
    // is made of what the file will hold, without the folds that rounding leaves beside the
    // cut corners.
    return snapUnlessCancelled(std::move(whole), cancel);
}

bool anyPartInDoubles(const LockParts& lockParts)
{
    for (const auto* list : lockParts.unitedWithTheWall()) {
        for (const auto& part : *list) {
            if (hasAnyCells(part) && part->GetPoints()->GetDataType() != VTK_FLOAT) {
                return true;
            }
        }
    }
    return false;
}

// The watertight wall with the parts united and rounded as the file keeps it, its empty pieces
// dropped; null where the union failed or was stopped. crossingPairs: the count the rounding
// took, or -1 where pieces were dropped after it.
vtkSmartPointer<vtkPolyData> wallUnitedWithParts(vtkPolyData* watertight, const LockParts& parts,
                                                 const std::atomic<bool>* cancel, std::int64_t* crossingPairs)
{
    const auto stopped = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    mesh::SinglePrecisionSnapResult snapped = unitedAtFilePrecision(watertight, parts, false, cancel);
    if (stopped()) {
        return nullptr;
    }
    if (snapped.mesh && snapped.crossingPairsAfter > 0 && anyPartInDoubles(parts)) {
        // Where the rounded union still crosses itself, the parts are united again from their
        // corners at the floats the file keeps: only the corners the union makes are rounded
        // then, and its slivers fall elsewhere. The one that crosses itself less is kept.
        mesh::SinglePrecisionSnapResult again = unitedAtFilePrecision(watertight, parts, true, cancel);
        if (stopped()) {
            return nullptr;
        }
        if (again.mesh && again.crossingPairsAfter < snapped.crossingPairsAfter) {
            snapped = std::move(again);
        }
    }
    if (!snapped.mesh) {
        return nullptr;
    }
    bool dropped = false;
    vtkSmartPointer<vtkPolyData> result = withoutEmptyPieces(snapped.mesh, dropped);
    // The count was taken with the slivers in: without them it is measured again.
    if (crossingPairs && result) {
        *crossingPairs = dropped ? -1 : snapped.crossingPairsAfter;
    }
    return result;
}

} // namespace

vtkSmartPointer<vtkPolyData> composeHsdVolume(const std::vector<LidSeat>& seats,
                                              const std::vector<SeamPolyline>& seamPolylines,
                                              vtkSmartPointer<vtkPolyData> solid, const LidLockServices& locks,
                                              std::int64_t* crossingPairs, const std::atomic<bool>* cancel,
                                              std::string* failureKey)
{
    if (crossingPairs) {
        *crossingPairs = -1;
    }
    const auto stopped = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    if (!solid || stopped()) {
        return nullptr;
    }
    if (locks.clear) {
        locks.clear();
    }
    if (seats.empty()) {
        return solid;
    }
    // Built on one thread, so the locks' plans do not change with the number of cores.
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(solid);
    mesh::geom::runInOneThreadScope([&locator] { locator->BuildLocator(); });

    std::vector<LidLockPlan> plans;
    if (locks.build) {
        for (const LidSeat& seat : seats) {
            if (stopped()) {
                return nullptr;
            }
            LidLockPlan plan = locks.build(seat.placement, solid, locator);
            if (!plan.ok) {
                if (failureKey) {
                    *failureKey = plan.statusKey;
                }
                return nullptr;
            }
            plans.push_back(std::move(plan));
        }
    }
    std::vector<std::array<double, 3>> seatPoints;
    for (const LidSeat& seat : seats) {
        seatPoints.push_back(seat.point);
    }
    if (stopped()) {
        return nullptr;
    }
    VoxelTabSet placedTabs =
        composeVoxelVolume(solid, locator, seamPolylines, seats.front().normal, seats.front().width, seatPoints);
    // The locks and tabs are placed: the wall's locator is not held through the unions.
    locator = nullptr;

    LockParts parts;
    for (const LidLockPlan& plan : plans) {
        for (std::size_t kind = 0; kind < plan.parts.size(); ++kind) {
            parts.byKind[kind].push_back(plan.parts[kind]);
        }
    }
    parts.tabs = &placedTabs.tabs;

    vtkSmartPointer<vtkPolyData> result;
    vtkSmartPointer<vtkPolyData> watertight = stopped() ? nullptr : makeWatertightForBoolean(solid);
    if (stopped()) {
        return nullptr;
    }
    if (watertight) {
        result = wallUnitedWithParts(watertight, parts, cancel, crossingPairs);
        if (stopped()) {
            return nullptr;
        }
    }
    if (!result) {
        std::vector<vtkSmartPointer<vtkPolyData>> all{solid};
        // No union: the wall with every part beside it.
        const auto& kinds = parts.byKind;
        for (const auto* list : {&kinds[0], &kinds[3], &kinds[2], &kinds[4], &kinds[1], parts.tabs}) {
            all.insert(all.end(), list->begin(), list->end());
        }
        result = appended(all);
    }
    if (locks.store) {
        // Each lock file is a union of its own: all of them, or none once stopped.
        std::vector<vtkSmartPointer<vtkPolyData>> lockSolids = unitedLocks(plans, stopped);
        if (stopped() || lockSolids.size() != plans.size()) {
            return nullptr;
        }
        for (std::size_t i = 0; i < plans.size(); ++i) {
            locks.store(i, seats[i].sideFlag, std::move(lockSolids[i]));
        }
    }
    return result;
}

HSDVolumeCompositionStrategy::HSDVolumeCompositionStrategy(core::EventBus* bus, LidLockServices locks)
    : bus_(bus)
    , locks_(std::move(locks))
    , state_(std::make_shared<LidSeatState>())
{
    if (!bus_) {
        return;
    }
    std::shared_ptr<LidSeatState> state = state_;
    subscription_ = bus_->subscribe<HsdLidSeatDefinedEvent>(
        [state](HsdLidSeatDefinedEvent& e) {
            state->defined = e.defined;
            state->seats = e.seats;
            state->seamPolylines = e.seamPolylines;
        },
        core::SubscriptionLifetime::Workspace);
}

HSDVolumeCompositionStrategy::~HSDVolumeCompositionStrategy()
{
    if (bus_ && subscription_ != 0) {
        bus_->unsubscribe(subscription_);
    }
}

std::pair<vtkSmartPointer<vtkPolyData>, vtkSmartPointer<vtkPolyData>>
HSDVolumeCompositionStrategy::partition(vtkPolyData* surface)
{
    return {surface, nullptr};
}

vtkSmartPointer<vtkPolyData> HSDVolumeCompositionStrategy::compose(vtkSmartPointer<vtkPolyData> solid,
                                                                   vtkSmartPointer<vtkPolyData>)
{
    if (state_->defined) {
        return composeHsdVolume(state_->seats, state_->seamPolylines, std::move(solid), locks_);
    }
    if (locks_.clear) {
        locks_.clear();
    }
    return solid;
}

geometry::volume::BoundaryExclusion HSDVolumeCompositionStrategy::gradientBoundaryExclusion() const
{
    if (!state_->defined || state_->seats.empty()) {
        return {};
    }
    std::vector<SeatSlab> slabs;
    for (const LidSeat& seat : state_->seats) {
        const double length = std::sqrt(seat.normal[0] * seat.normal[0] + seat.normal[1] * seat.normal[1] +
                                        seat.normal[2] * seat.normal[2]);
        if (length <= 1e-12) {
            continue;
        }
        slabs.push_back({seat.point,
                         {seat.normal[0] / length, seat.normal[1] / length, seat.normal[2] / length},
                         seat.width / 2.0 + kSeatExclusionMargin});
    }
    return [slabs](const double* p) {
        for (const SeatSlab& slab : slabs) {
            const double along = (p[0] - slab.point[0]) * slab.normal[0] + (p[1] - slab.point[1]) * slab.normal[1] +
                                 (p[2] - slab.point[2]) * slab.normal[2];
            if (std::abs(along) < slab.halfThickness) {
                return true;
            }
        }
        return false;
    };
}

VolumeComposer HSDVolumeCompositionStrategy::workerComposer() const
{
    if (!state_->defined || state_->seats.empty()) {
        return {};
    }
    std::vector<LidSeat> seats = state_->seats;
    for (LidSeat& seat : seats) {
        seat.preview = nullptr;
    }
    std::vector<SeamPolyline> polylines = state_->seamPolylines;
    LidLockServices locks = locks_;
    return [seats, polylines, locks](vtkSmartPointer<vtkPolyData> solid, vtkSmartPointer<vtkPolyData>,
                                     const std::atomic<bool>* cancel) {
        ComposedVolume composed;
        composed.solid = composeHsdVolume(seats, polylines, std::move(solid), locks, &composed.crossingPairs, cancel,
                                          &composed.failureKey);
        return composed;
    };
}

} // namespace volume

} // namespace fendral::tools
