#include "geometry/volume/VolumeSolid.h"

// Before the headers that bring in Qt, whose emit keyword breaks the TBB headers it includes.
// clang-format off
// clang-format on

#include "core/threading/StoppableRun.h"
#include "geometry/surface/IsotropicRemesher.h"
#include "geometry/surface/MeasurementPreservingSmoother.h"
#include "geometry/surface/SmoothingStrategies.h"
#include "geometry/volume/LocalCrossingRepair.h"
#include "geometry/volume/RimSolid.h"
#include "geometry/volume/VolumeRefinement.h"
#include "geometry/volume/VtkFilterCancel.h"
#include "mesh/ExportGate.h"
#include "mesh/geom/EdgeUses.h"
#include "mesh/geom/PointNormals.h"
#include "mesh/repair/ParallelPasses.h"
#include "mesh/repair/SelfIntersectionTest.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace fendral::geometry::volume {

using surface::GeometryJobControl;
using surface::isotropicRemesh;
using surface::makeSmoothingStrategy;
using surface::MeasurementPreservingSmoother;
using surface::RemeshOptions;
using surface::RemeshResult;

namespace {

// Share of the whole build each stage ends at, by their measured cost, without and with the
// finishing passes.
struct StageEnds {
    int refined;
    int offset;
    int rim;
    int remeshed;
    int smoothed;
    int mended; // the closing orientation pass from here on
};
constexpr StageEnds kWallStages{10, 40, 60, 60, 60, 100};
constexpr StageEnds kFinishedWallStages{1, 3, 4, 56, 82, 89};

void report(const VolumeProgress& progress, int percent)
{
    if (progress) {
        progress(percent);
    }
}

double thinnestWall(const VolumeSolidParams& params)
{
    if (!params.gradientEnabled) {
        return params.thickness;
    }
    return std::min(params.gradientMin, params.gradientMax);
}

// The share of a wall's area a mend of its folds may change.
constexpr double kMendAreaShare = 0.03;

// Triangles per chunk of the area's sum.
constexpr vtkIdType kAreaChunk = 1 << 16;

// The summed area of the surface's triangles (other cells add nothing): the chunks summed side
// by side, each in cell order, and their sums added in chunk order, so the area is the same on
// any thread count.
double wallArea(vtkPolyData* surface)
{
    vtkPoints* points = surface ? surface->GetPoints() : nullptr;
    if (!points) {
        return 0.0;
    }
    return surface->GetPolys()->Visit([points](auto& cells) {
        const vtkIdType count = cells.GetNumberOfCells();
        const vtkIdType chunks = (count + kAreaChunk - 1) / kAreaChunk;
        std::vector<double> sums(static_cast<std::size_t>(chunks), 0.0);
        mesh::forBlocks(0, chunks, 1, [&](vtkIdType first, vtkIdType last) {
            for (vtkIdType chunk = first; chunk < last; ++chunk) {
                double sum = 0.0;
                for (vtkIdType c = chunk * kAreaChunk; c < std::min(count, (chunk + 1) * kAreaChunk); ++c) {
                    if (cells.GetCellSize(c) != 3) {
                        continue;
                    }
                    const auto* ids = cells.GetConnectivity()->GetPointer(cells.GetBeginOffset(c));
                    double a[3], b[3], d[3];
                    points->GetPoint(ids[0], a);
                    points->GetPoint(ids[1], b);
                    points->GetPoint(ids[2], d);
                    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
                    const double v[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
                    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                         u[0] * v[1] - u[1] * v[0]};
                    sum += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                }
                sums[static_cast<std::size_t>(chunk)] = sum;
            }
        });
        double area = 0.0;
        for (const double sum : sums) {
            area += sum;
        }
        return area;
    });
}

// Over a rough scan, around finely cut openings and where rims meet across a narrow cut, the
// offset skin and the rims still fold through each other in a few places; an exact boolean
// (the lock parts, the pin tabs) refuses a wall that crosses itself, so those patches are
// replaced. Whatever was replaced is tested again, and mended again while that lessens its
// crossings (a few rounds at most); a mend that would open a closed solid, make an edge
// non-manifold or change the wall's area by more than kMendAreaShare is not taken. Reports from percent `from` to `to`;
// null once cancelled. counted hears the crossing pairs of the very solid returned: it is always counted.
vtkSmartPointer<vtkPolyData> withoutCrossings(vtkSmartPointer<vtkPolyData> solid, const std::atomic<bool>* cancel,
                                              const VolumeProgress& progress, int from, int to, std::int64_t* counted)
{
    constexpr int kMendRounds = 3;
    // The first repair takes most of the span, the checks and tests of what it replaced the rest.
    const int repairedAt = from + (to - from) * 5 / 8;
    LocalCrossingRepairResult repaired = repairCrossingsLocally(
        solid, cancel, [&](int percent) { report(progress, from + (repairedAt - from) * percent / 100); });
    if (!repaired.mesh || isSet(cancel)) {
        return nullptr;
    }
    // A mend refills folds: it keeps the wall's area within a few hundredths (a whole-wall
    // repair of two bodies through each other kept 66 triangles of a helmet, closed and sound).
    // Reports from percent at to until as it goes (each count takes a second on one thread on a
    // wall of millions of triangles).
    const auto sealedLike = [&progress](vtkPolyData* before, vtkPolyData* after, int at, int until) {
        const mesh::geom::EdgeUseCounts was = mesh::geom::countEdgeUses(before);
        report(progress, at + (until - at) / 3);
        const mesh::geom::EdgeUseCounts now = mesh::geom::countEdgeUses(after);
        report(progress, at + (until - at) * 2 / 3);
        if (now.openEdges > was.openEdges || now.nonManifoldEdges > was.nonManifoldEdges) {
            return false;
        }
        const double areaBefore = wallArea(before);
        const bool kept = std::abs(wallArea(after) - areaBefore) <= kMendAreaShare * areaBefore;
        report(progress, until);
        return kept;
    };
    // Where the mends were put into the wall, only their triangles changed: the repair counted
    // what they did to the edges and the area.
    const auto mendsSealedLike = [](vtkPolyData* before, const LocalCrossingRepairResult& mends) {
        if (mends.openEdgesGained > 0 || mends.nonManifoldEdgesGained > 0) {
            return false;
        }
        const double areaBefore = wallArea(before);
        return std::abs(mends.areaPutIn - mends.areaTakenOut) <= kMendAreaShare * areaBefore;
    };
    vtkSmartPointer<vtkPolyData> current = solid;
    std::int64_t crossings = repaired.tested ? repaired.crossingPairsBefore : -1;
    for (int round = 0; repaired.mesh != current && round < kMendRounds; ++round) {
        const int roundFrom = repairedAt + (to - repairedAt) * round / kMendRounds;
        const int testTo = repairedAt + (to - repairedAt) * (round + 1) / kMendRounds;
        const int testFrom = roundFrom + (testTo - roundFrom) * 2 / 5;
        if (repaired.putIn.empty() ? !sealedLike(current, repaired.mesh, roundFrom, testFrom)
                                   : !mendsSealedLike(current, repaired)) {
            break;
        }
        current = repaired.mesh;
        std::vector<std::int64_t> pairs;
        // The test reports from the pool's threads, at times two at once.
        std::mutex oneReport;
        const auto tested = [&](int percent) {
            const std::lock_guard<std::mutex> lock(oneReport);
            report(progress, testFrom + (testTo - testFrom) * percent / 100);
        };
        if (repaired.putIn.empty()) {
            mesh::detectSelfIntersections(current, tested, &pairs, cancel);
        } else {
            // Only the mends can cross anything new: the pairs they take part in, and those the
            // wall had between the triangles it kept.
            pairs = crossingPairsAfterMends(current, repaired.putIn, repaired.keptCrossingPairs, tested, cancel);
        }
        if (isSet(cancel)) {
            return nullptr;
        }
        crossings = static_cast<std::int64_t>(pairs.size() / 2);
        if (crossings == 0 || round + 1 == kMendRounds) {
            break;
        }
        repaired = repairKnownCrossingsLocally(current, pairs, cancel);
        if (!repaired.mesh || isSet(cancel)) {
            return nullptr;
        }
    }
    if (crossings < 0) {
        crossings = mesh::detectSelfIntersections(current, {}, nullptr, cancel).intersectingPairs;
        if (isSet(cancel)) {
            return nullptr;
        }
    }
    if (counted) {
        *counted = crossings;
    }
    return current;
}

// Whether every piece of the solid is closed, each edge run once each way, and faces
// outwards: then an orientation pass would turn nothing. Reports 0..80.
bool facesOutwardAlready(vtkPolyData* solid, const std::function<void(int)>& progress)
{
    if (!mesh::windingIsConsistent(solid, [&](double done) { progress(static_cast<int>(30.0 * done)); })) {
        return false;
    }
    progress(30);
    mesh::SolidMeasureOptions options;
    options.crossings = false;
    options.progress = [&](int percent) { progress(30 + percent / 2); };
    const mesh::SolidMeasure measure = mesh::measureSolid(solid, options);
    if (!measure.closed() || measure.wronglyWoundEdges > 0 || measure.pieces.empty()) {
        return false;
    }
    return std::all_of(measure.pieces.begin(), measure.pieces.end(),
                       [](const mesh::SolidPiece& piece) { return piece.volumeMm3 > 0.0; });
}

// The two skins: the scan side refined for the wall and its offset.
VolumeBuildOutput buildSkins(vtkPolyData* refined, const VolumeSolidParams& params, const BoundaryExclusion& exclusion,
                             const std::atomic<bool>* cancel, const VolumeProgress& progress, const StageEnds& stages)
{
    VolumeBuildInput input;
    input.surface = refined;
    input.thickness = params.thickness;
    input.cancel = cancel;
    input.progress = [&](int percent) {
        report(progress, stages.refined + (stages.offset - stages.refined) * percent / 100);
    };
    if (params.gradientEnabled) {
        input.thicknessField = VolumeBuilder::makeBoundaryGradientField(refined, params.gradientMin, params.gradientMax,
                                                                        params.gradientFalloff, exclusion, cancel);
    }
    return VolumeBuilder::build(input);
}

// The finishing passes' uniform remesh and measurement-preserving smoothing; null when
// cancelled or the smoothing failed.
vtkSmartPointer<vtkPolyData> remeshedAndSmoothed(vtkSmartPointer<vtkPolyData> solid, const std::atomic<bool>* cancel,
                                                 const VolumeProgress& progress, const StageEnds& stages)
{
    RemeshOptions remesh;
    remesh.iterations = 2;
    remesh.targetEdgeLength = 0.0;
    remesh.control.cancelled = [cancel] { return isSet(cancel); };
    remesh.control.progress = [&](int percent) {
        report(progress, stages.rim + (stages.remeshed - stages.rim) * percent / 100);
    };
    const RemeshResult uniform = isotropicRemesh(remesh, solid);
    if (uniform.ok() && uniform.value && uniform.value->GetNumberOfCells() > 0) {
        solid = uniform.value;
    }
    if (isSet(cancel)) {
        return nullptr;
    }
    report(progress, stages.remeshed);
    MeasurementPreservingSmoother smoother;
    smoother.setParameters(makeSmoothingStrategy(1)->defaultParameters());
    if (!smoother.smoothUnlessCancelled(solid, cancel,
                                        [&](int percent) {
                                            report(progress, stages.remeshed +
                                                                 (stages.smoothed - stages.remeshed) * percent / 100);
                                        }) ||
        isSet(cancel)) {
        return nullptr;
    }
    return solid;
}

// Null when cancelled.
vtkSmartPointer<vtkPolyData> orientedFinishedWall(vtkSmartPointer<vtkPolyData> solid, const std::atomic<bool>* cancel,
                                                  const VolumeProgress& progress, const StageEnds& stages)
{
    // The closing normals pass (one outward orientation for the whole shell) takes seconds on
    // a finished wall of millions of triangles, reports nothing and never looks at an abort
    // request: it runs on a thread of its own and is given up on Cancel. A wall whose every
    // piece is closed, wound one way and faces outwards already (as the wall build leaves it)
    // has nothing to turn, and gets only its point normals.
    auto oriented = std::make_shared<vtkSmartPointer<vtkPolyData>>();
    auto done = std::make_shared<std::atomic<int>>(0);
    int heard = 0;
    const auto passOn = [&] {
        const int now = done->load();
        if (now > heard && !isSet(cancel)) {
            heard = now;
            report(progress, stages.mended + (100 - stages.mended) * now / 100);
        }
    };
    // Without a stop flag too, so that the progress is passed on while it runs.
    static const std::atomic<bool> never{false};
    const bool finished = core::runUnlessCancelled(
        [solid, oriented, done] {
            const auto raise = [&done](int percent) {
                if (percent > done->load()) {
                    done->store(percent);
                }
            };
            const bool outwardAlready = facesOutwardAlready(solid, raise);
            raise(80);

            vtkNew<vtkPolyDataNormals> normals;
            normals->SetInputData(solid);
            normals->ComputePointNormalsOn();
            normals->SetConsistency(outwardAlready ? 0 : 1);
            normals->SetAutoOrientNormals(outwardAlready ? 0 : 1);
            normals->SplittingOff();
            normals->Update();
            raise(100);
            if (normals->GetOutput()->GetNumberOfCells() > 0) {
                auto copy = vtkSmartPointer<vtkPolyData>::New();
                copy->DeepCopy(normals->GetOutput());
                *oriented = copy;
            }
        },
        cancel ? cancel : &never, passOn);
    if (!finished || isSet(cancel)) {
        return nullptr;
    }
    if (*oriented) {
        solid = *oriented;
    }
    return solid;
}

} // namespace

const char* volumeStageKey(int percent, bool finish)
{
    const StageEnds& stages = finish ? kFinishedWallStages : kWallStages;
    if (percent < stages.refined) {
        return "volume_stage_refine";
    }
    if (percent < stages.offset) {
        return "volume_stage_offset";
    }
    if (percent < stages.rim) {
        return "volume_stage_rim";
    }
    if (percent < stages.remeshed) {
        return "volume_stage_remesh";
    }
    if (percent < stages.smoothed) {
        return "volume_stage_smooth";
    }
    // Only the finished wall has an orientation pass of its own.
    if (!finish || percent < stages.mended) {
        return "volume_stage_crossings";
    }
    return "volume_stage_orient";
}

vtkSmartPointer<vtkPolyData> refineForVolume(vtkPolyData* surface, const VolumeSolidParams& params,
                                             const std::atomic<bool>* cancel)
{
    if (!surface || surface->GetNumberOfPoints() == 0) {
        return surface;
    }
    const VolumeSampling sampling = measureVolumeSampling(surface, thinnestWall(params));
    if (isSet(cancel)) {
        return nullptr;
    }
    if (sampling.longestEdgeLength <= sampling.targetEdgeLength) {
        return surface;
    }
    GeometryJobControl control;
    control.cancelled = [cancel] { return isSet(cancel); };
    const std::int64_t cells = surface->GetNumberOfCells();
    return refineLongEdges(surface, sampling.targetEdgeLength, cells + cells / 4 + 20000, control);
}

vtkSmartPointer<vtkPolyData> buildVolumeSolid(vtkPolyData* surface, const VolumeSolidParams& params,
                                              const BoundaryExclusion& exclusion, const std::atomic<bool>* cancel,
                                              const VolumeProgress& reportTo, mesh::WallFigures* madeWall,
                                              std::int64_t* crossingPairs)
{
    // Nothing is reported once a stop was asked for: a pass may still finish its block.
    VolumeProgress progress;
    if (reportTo) {
        progress = [&reportTo, cancel](int percent) {
            if (!isSet(cancel)) {
                reportTo(percent);
            }
        };
    }
    if (madeWall) {
        *madeWall = mesh::WallFigures{};
    }
    if (crossingPairs) {
        *crossingPairs = -1;
    }
    if (!surface || surface->GetNumberOfPoints() == 0 || isSet(cancel)) {
        return nullptr;
    }
    vtkSmartPointer<vtkPolyData> refined = refineForVolume(surface, params, cancel);
    if (!refined || isSet(cancel)) {
        return nullptr;
    }
    const StageEnds& stages = params.finish ? kFinishedWallStages : kWallStages;
    report(progress, stages.refined);
    const VolumeBuildOutput built = buildSkins(refined, params, exclusion, cancel, progress, stages);
    if (!built.outer || !built.inner || built.outer->GetNumberOfPoints() == 0 ||
        built.inner->GetNumberOfPoints() == 0 || isSet(cancel)) {
        return nullptr;
    }
    report(progress, stages.offset);
    // The scan side is the base skin, the outer one its offset. Every wall but a helmet's ends
    // in a rounded rim. A helmet's closes with straight walls (tapered mode) and keeps its whole
    // thickness up to them: its validation and the export gate accept no less than 90 % of the
    // wall built over more than a twentieth of the shell, and the taper's band along the rims
    // and vents is wider than that at any depth that would show (at the stored depth factor the
    // wall read 1.4 mm at the rim of a 4 mm helmet). The skins stay where they were built: the
    // whole solid smoothed drew a 3 mm dome in by 0.13 mm and a noisy band's skin 0.5 mm under
    // the scan.
    const double rimBulge = params.helmetMode == 1 ? 0.0 : params.rimBulge;
    vtkSmartPointer<vtkPolyData> solid =
        buildRimSolid(built.inner, built.outer, rimBulge, params.rimResolution, params.helmetMode == 1, cancel,
                      RimSmoothing::skinsAsBuilt, [&](int percent) {
                          report(progress, stages.offset + (stages.rim - stages.offset) * percent / 100);
                      });
    if (!solid || isSet(cancel)) {
        return nullptr;
    }
    report(progress, stages.rim);
    if (!params.finish) {
        solid = withoutCrossings(solid, cancel, progress, stages.rim, 100, crossingPairs);
        if (!solid || isSet(cancel)) {
            return nullptr;
        }
        if (madeWall) {
            *madeWall = skinWall(built);
        }
        report(progress, 100);
        return isSet(cancel) ? nullptr : solid;
    }
    solid = remeshedAndSmoothed(solid, cancel, progress, stages);
    if (!solid) {
        return nullptr;
    }
    report(progress, stages.smoothed);
    std::int64_t counted = -1;
    solid = withoutCrossings(solid, cancel, progress, stages.smoothed, stages.mended, &counted);
    if (!solid || isSet(cancel)) {
        return nullptr;
    }
    report(progress, stages.mended);
    solid = orientedFinishedWall(solid, cancel, progress, stages);
    if (!solid) {
        return nullptr;
    }
    // The normals only turn triangles over, at the same points: the count still holds.
    if (crossingPairs) {
        *crossingPairs = counted;
    }
    // A stop asked for at the last report still ends without a result: the passes before it
    // report at moments that vary from run to run, so the last one may be the first a caller
    // can stop at.
    report(progress, 100);
    return isSet(cancel) ? nullptr : solid;
}

} // namespace fendral::geometry::volume
