// The leg edge curl tool on a noisy open tube of about a million triangles with a 40 mm
// strip: entering the step (the open-edge analysis, the frame field and the first curl)
// beside VTK's boundary extraction (vtkFeatureEdges and vtkStripper), and one step of an
// arrow drag (re-solve from the cached frame field, roll, write and normals of the strip)
// beside vtkPolyDataNormals over the strip's triangles alone, the floor of any preview that
// recomputes normals. Everything runs on the GUI thread: one thread on both sides.

#include "BenchStatistics.h"
#include "ScanCorpus.h"
#include "core/events/EventBus.h"
#include "geometry/limb/legedge/CurlField.h"
#include "geometry/limb/legedge/CurlQuality.h"
#include "geometry/limb/legedge/LegEdgeAdjacency.h"
#include "geometry/limb/legedge/OpenEdgeLoops.h"
#include "geometry/limb/legedge/TouchingPairs.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "tools/limb/legedge/LegEdgeCurlHandler.h"
#include "viewport/InputEvents.h"
#include "workspace/LegEdgeRequestEvents.h"
#include "workspace/WorkspaceEvents.h"

#include <benchmark/benchmark.h>

#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkFeatureEdges.h>
#include <vtkIdList.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkStripper.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <set>

using namespace fendral;
using namespace fendral::tools::legedge;
using namespace fendral::geometry::legedge;

namespace {

// Benchmarks of two kinds share the tube built here, and kBand sets the strip wherever one is
// used. Those on CurlSession drive the whole tool by publishing step, setting and pointer events
// on its bus; the others unpack the tube into flat arrays and call the geometry functions
// themselves, in the order adjacency, loops, frame, field, roll, quality. Two plain VTK filter
// runs serve as the reference. Each function builds its own tube from the same arguments, so their
// times can be set side by side.
constexpr double kBand = 40.0;

vtkSmartPointer<vtkPolyData> openTube()
{
    // 1000 rings of 500 sides: 1,000,000 triangles, edges of about 0.4 x 0.57 mm.
    vtkSmartPointer<vtkPolyData> tube = corpus::openCylinder(45.0, 400.0, 1000, 500);
    corpus::addScanNoise(tube, 0.2, 0.05, 17);
    return tube;
}

// A working mesh "default", a view looking at the tube from the side and the tool on them.
struct CurlSession {
    // The order of these members matters: module takes the raw bus pointer while it is being
    // initialised, and the handler is given raw pointers to both. Destruction runs in reverse, so
    // the handler goes first and the bus member last.
    std::shared_ptr<core::EventBus> bus = std::make_shared<core::EventBus>();
    mesh::MeshModule module{bus.get()};
    vtkSmartPointer<vtkRenderWindow> window = vtkSmartPointer<vtkRenderWindow>::New();
    vtkSmartPointer<vtkRenderer> renderer = vtkSmartPointer<vtkRenderer>::New();
    std::unique_ptr<LegEdgeCurlHandler> handler;

    explicit CurlSession(vtkPolyData* surface)
    {
        // The tool works on its own copy, so the caller's surface keeps its shape and can still be
        // read, with the same point ids, after the tool has curled the strip.
        auto copy = vtkSmartPointer<vtkPolyData>::New();
        copy->DeepCopy(surface);
        module.meshHandler()->setMesh("default", mesh::Mesh(copy));
        // Size, window and camera have to be set before screenOf is used, since the projection to
        // pixels depends on all three. The camera looks along +y at z = 200, half of the tube's
        // length of 400, with the tube's axis upright.
        window->SetSize(1200, 900);
        window->SetOffScreenRendering(1);
        window->AddRenderer(renderer);
        renderer->GetActiveCamera()->SetPosition(0.0, -900.0, 200.0);
        renderer->GetActiveCamera()->SetFocalPoint(0.0, 0.0, 200.0);
        renderer->GetActiveCamera()->SetViewUp(0.0, 0.0, 1.0);
        // The renderer callback captures this, so a session has to stay at the address where it
        // was built.
        handler = std::make_unique<LegEdgeCurlHandler>(
            LegEdgeCurlDeps{bus.get(), &module, nullptr, nullptr, [this]() -> vtkRenderer* { return renderer; }, {}});
        // Has to come before enter(), or the step event would find no tool listening.
        handler->subscribeToEvents();
    }
    // Callers read the handler's state, or stop the clock, straight after a publish, so they rely
    // on the bus having run its subscribers by the time publish returns.
    void enter() { bus->publish(workspace::StepActiveChangedEvent{"leg_edge_curl", true}); }
    void leave() { bus->publish(workspace::StepActiveChangedEvent{"leg_edge_curl", false}); }
    // Goes through the renderer's own world and display point, which each call overwrites; the
    // result is therefore copied out at once. Depth is dropped, leaving pixels as the pointer
    // events carry them.
    std::array<double, 2> screenOf(const Vec3& world)
    {
        renderer->SetWorldPoint(world[0], world[1], world[2], 1.0);
        renderer->WorldToDisplay();
        return {renderer->GetDisplayPoint()[0], renderer->GetDisplayPoint()[1]};
    }
};

// The triangles of the surface that touch the tool's strip.
vtkSmartPointer<vtkPolyData> stripSubMesh(vtkPolyData* surface, const std::vector<int>& strip)
{
    // A set, because the lookup below runs up to three times for each of a million triangles.
    const std::set<int> inStrip(strip.begin(), strip.end());
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < surface->GetNumberOfCells(); ++c) {
        surface->GetCellPoints(c, ids);
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            if (inStrip.count(static_cast<int>(ids->GetId(k)))) {
                polys->InsertNextCell(ids);
                // One corner in the strip is enough, and stopping there keeps the triangle from
                // being added again: with corners 4, 9, 12 and both 9 and 12 in the strip, it goes
                // in once, at 9.
                break;
            }
        }
    }
    auto sub = vtkSmartPointer<vtkPolyData>::New();
    // The whole point set is shared, not cut down, so the cell ids stay valid without renumbering.
    sub->SetPoints(surface->GetPoints());
    sub->SetPolys(polys);
    return sub;
}

void BM_LegEdgeCurlActivation(benchmark::State& state)
{
    vtkSmartPointer<vtkPolyData> tube = openTube();
    CurlSession session(tube);
    // The strip width of new segments follows the last one set.
    session.enter();
    // The segment exists only while the step is active, hence one untimed round of enter, set and
    // leave before the loop. Each timed entry then starts with the 40 mm width.
    session.bus->publish(workspace::LegEdgeSegmentBandChangedEvent{0, 0, kBand});
    session.leave();
    for (auto _ : state) {
        session.enter();
        // The width check and leaving the step run with the clock stopped, so only enter() is
        // measured. Leaving is needed for the next pass to be a fresh entry.
        state.PauseTiming();
        if (session.handler->edgeStates().empty() || session.handler->edgeStates()[0].segments[0].band != kBand)
            state.SkipWithError("the strip is not 40 mm");
        session.leave();
        state.ResumeTiming();
    }
    state.counters["threads"] = 1;
    state.counters["triangles"] = double(tube->GetNumberOfCells());
}

// The parts of the open-edge analysis, each alone.
void BM_LegEdgeAnalysisParts(benchmark::State& state)
{
    vtkSmartPointer<vtkPolyData> tube = openTube();
    // Three doubles per point and, below, three ids per triangle: point 7 fills positions 21 to
    // 23. Both vectors are declared before the view made of them and so outlive it.
    std::vector<double> positions(3 * tube->GetNumberOfPoints());
    for (vtkIdType i = 0; i < tube->GetNumberOfPoints(); ++i)
        tube->GetPoint(i, &positions[3 * i]);
    std::vector<int> triangles;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < tube->GetNumberOfCells(); ++c) {
        tube->GetCellPoints(c, ids);
        for (vtkIdType k = 0; k < 3; ++k)
            triangles.push_back(int(ids->GetId(k)));
    }
    const LegEdgeMeshView mesh = meshViewOf(positions, triangles);
    LegEdgeAdjacency adjacency;
    // Filled once before the loop because parts 2 and 3 only read it. Part 1 builds again into
    // this same object, so its time is that of a rebuild, not of a first build.
    buildAdjacency(adjacency, mesh);
    for (auto _ : state) {
        if (state.range(0) == 0)
            benchmark::DoNotOptimize(findOpenEdgeLoops(mesh).size());
        else if (state.range(0) == 3)
            benchmark::DoNotOptimize(findOpenEdgeLoops(mesh, adjacency).size());
        else if (state.range(0) == 1)
            benchmark::DoNotOptimize(buildAdjacency(adjacency, mesh));
        else
            benchmark::DoNotOptimize(
                findTouchingPairs(mesh, adjacency, std::max(4.0 * adjacency.meanEdgeLength, 1.0)).size());
    }
    // Indexed by the benchmark's argument, in the order 0 to 3 and not in the order of the tests
    // above. A new part needs a label at its own index and a wider DenseRange at the registration.
    const char* labels[] = {"loops (edge table)", "adjacency", "touching pairs (whole mesh)", "loops (adjacency)"};
    state.SetLabel(labels[state.range(0)]);
    state.counters["threads"] = 1;
}

// One re-solve of the rim's strip from the cached frame field (what a drag step computes
// before it rolls), and the roll itself.
void BM_LegEdgeCurlFieldFromCache(benchmark::State& state)
{
    vtkSmartPointer<vtkPolyData> tube = openTube();
    std::vector<double> positions(3 * tube->GetNumberOfPoints());
    for (vtkIdType i = 0; i < tube->GetNumberOfPoints(); ++i)
        tube->GetPoint(i, &positions[3 * i]);
    std::vector<int> triangles;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < tube->GetNumberOfCells(); ++c) {
        tube->GetCellPoints(c, ids);
        for (vtkIdType k = 0; k < 3; ++k)
            triangles.push_back(int(ids->GetId(k)));
    }
    const LegEdgeMeshView mesh = meshViewOf(positions, triangles);
    LegEdgeAdjacency adjacency;
    buildAdjacency(adjacency, mesh);
    const std::vector<LegEdgeLoop> loops = findOpenEdgeLoops(mesh);
    // The tube is open at its ends, so there is a first loop to take; a closed surface would leave
    // loops empty and this index invalid.
    const LegFrame frame = computeLegFrame(mesh, loops[0].vertices);
    // Declared outside the loop so that what one solve stores can serve the next. The frame_builds
    // counter shows how often the frames were built over the whole run.
    BandFrameField cache;
    CurlField field;
    CurlVertexParams params;
    // The roll writes here while the view stays on positions, so each pass starts from the flat
    // strip and the angles don't add up. The copy also gives the buffer its full size.
    std::vector<double> rolled = positions;
    double angle = 10.0;
    for (auto _ : state) {
        // A new angle for each solve, 10.1, then 10.2 and so on, as a drag would bring, so no two
        // passes ask for the same curl.
        angle += 0.1;
        buildCurlField(mesh, adjacency, loops[0], {}, frame, {{}, {{angle, kBand}}}, 12.0, {}, field, params, cache);
        // The roll has no time of its own: it is the difference between the runs with argument 1
        // and 0.
        if (state.range(0) == 1)
            applyCurl(mesh, field, params, params.maxAbsAngle, rolled.data());
    }
    state.SetLabel(state.range(0) == 1 ? "field and roll" : "field");
    state.counters["threads"] = 1;
    state.counters["frame_builds"] = cache.buildCount();
}

// The quality analysis of a 30° curl of the strip (what a drag evaluates at most every
// 100 ms), with the touching pairs around the strip (range 0) or without them (range 1).
void BM_LegEdgeCurlQuality(benchmark::State& state)
{
    vtkSmartPointer<vtkPolyData> tube = openTube();
    std::vector<double> positions(3 * tube->GetNumberOfPoints());
    for (vtkIdType i = 0; i < tube->GetNumberOfPoints(); ++i)
        tube->GetPoint(i, &positions[3 * i]);
    std::vector<int> triangles;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < tube->GetNumberOfCells(); ++c) {
        tube->GetCellPoints(c, ids);
        for (vtkIdType k = 0; k < 3; ++k)
            triangles.push_back(int(ids->GetId(k)));
    }
    const LegEdgeMeshView mesh = meshViewOf(positions, triangles);
    LegEdgeAdjacency adjacency;
    buildAdjacency(adjacency, mesh);
    const std::vector<LegEdgeLoop> loops = findOpenEdgeLoops(mesh);
    const LegFrame frame = computeLegFrame(mesh, loops[0].vertices);
    BandFrameField cache;
    CurlField field;
    CurlVertexParams params;
    // The field is solved and rolled once, outside the timing. The 30 here and the 30 handed to
    // the analysis in the loop describe the same curl and have to change together.
    buildCurlField(mesh, adjacency, loops[0], {}, frame, {{}, {{30.0, kBand}}}, 12.0, {}, field, params, cache);
    std::vector<double> rolled = positions;
    applyCurl(mesh, field, params, params.maxAbsAngle, rolled.data());
    // Holds pointers into field, so field must stay alive and must not be solved again while
    // influence is in use.
    const CurlInfluence influence{&field.weights, &field.vertices, kBand};
    const CurlReferenceAnalysis reference = analyseCurlReference(mesh, adjacency, influence, 0.0);
    // The limit follows the mesh: edges of 0.4 mm and more give at least 4 x 0.4 = 1.6, so on this
    // tube the floor of 1.0 doesn't apply.
    const std::vector<TouchingPair> pairs =
        findTouchingPairsAround(mesh, adjacency, std::max(4.0 * adjacency.meanEdgeLength, 1.0), field.weights);
    // A named empty vector, so that both branches of the conditional below are lvalues of one
    // type. With a temporary there, the conditional would copy the pair list inside the timed
    // loop.
    const std::vector<TouchingPair> noPairs;
    for (auto _ : state) {
        const CurlQualityReport report = analyseCurlDeformation(mesh, rolled.data(), reference, influence, 30.0,
                                                                state.range(0) == 0 ? pairs : noPairs);
        benchmark::DoNotOptimize(report.maxSeparationMm);
    }
    state.SetLabel(state.range(0) == 0 ? "with touching pairs" : "without touching pairs");
    state.counters["threads"] = 1;
    state.counters["triangles"] = double(reference.triangles.size());
    // The number found, reported for both arguments, although the run without pairs doesn't use
    // them.
    state.counters["touching_pairs"] = double(pairs.size());
}

void BM_VtkBoundaryEdgesAndStripper(benchmark::State& state)
{
    vtkSmartPointer<vtkPolyData> tube = openTube();
    for (auto _ : state) {
        // New filters for each pass: a kept one would see an unchanged input and its Update would
        // do no work.
        auto edges = vtkSmartPointer<vtkFeatureEdges>::New();
        edges->SetInputData(tube);
        edges->BoundaryEdgesOn();
        // vtkFeatureEdges also extracts sharp and non-manifold edges by default; with these off,
        // only the open rims reach the stripper.
        edges->FeatureEdgesOff();
        edges->ManifoldEdgesOff();
        edges->NonManifoldEdgesOff();
        auto stripper = vtkSmartPointer<vtkStripper>::New();
        stripper->SetInputConnection(edges->GetOutputPort());
        stripper->JoinContiguousSegmentsOn();
        stripper->Update();
        benchmark::DoNotOptimize(stripper->GetOutput()->GetNumberOfLines());
    }
    state.counters["threads"] = 1;
}

// Drag steps of one pixel along the arrow of the rim's single segment; each iteration is one
// step, timed alone (p50, p95 and the slowest step as counters).
void BM_LegEdgeCurlDragStep(benchmark::State& state)
{
    vtkSmartPointer<vtkPolyData> tube = openTube();
    CurlSession session(tube);
    session.enter();
    // Both settings address edge 0, segment 0, which exist only after enter(). Width and angle
    // have to be set before the arrow is asked for, as the press must hit it where it then stands.
    session.bus->publish(workspace::LegEdgeSegmentBandChangedEvent{0, 0, kBand});
    session.bus->publish(workspace::LegEdgeSegmentAngleChangedEvent{0, 0, 5.0});
    Vec3 base, direction;
    // base and direction may be used only when this returns true.
    if (!session.handler->handleGeometry(0, 0, base, direction)) {
        state.SkipWithError("no arrow");
        return;
    }
    // The press lands 7.2 x 1.6 = 11.52 along the arrow from its base, projected to pixels.
    const auto pick = session.screenOf(base + direction * (7.2 * 1.6));
    const auto from = session.screenOf(base), to = session.screenOf(base + direction * 10.0);
    // Turns the arrow into a unit step on the screen: from (600, 450) to (630, 490) gives l = 50
    // and (0.6, 0.8), so 10 pixels along it move the pointer by (6, 8). The arrow must not point
    // straight into the view, where l would be 0.
    const double l = std::hypot(to[0] - from[0], to[1] - from[1]);
    const double ux = (to[0] - from[0]) / l, uy = (to[1] - from[1]) / l;
    session.bus->publish(viewport::LegEdgePressEvent{{pick[0], pick[1], session.renderer}});
    // Without a grab the drag events below would move nothing and the times would mean nothing.
    if (!session.handler->handleGrabbed()) {
        state.SkipWithError("the press missed the arrow");
        return;
    }
    std::vector<double> steps;
    int pixel = 0;
    for (auto _ : state) {
        ++pixel;
        // The offset counts from the press point, not from the last step. It runs 2, 3, up to 100,
        // then falls back to 1 at pixel 100, so one step in a hundred jumps 99 pixels back.
        const double along = (pixel % 100) + 1.0;
        const auto start = std::chrono::steady_clock::now();
        session.bus->publish(
            viewport::LegEdgeDragEvent{{pick[0] + ux * along, pick[1] + uy * along, session.renderer}});
        // The clock is read before push_back runs, so growth of the vector stays out of the
        // sample. These single times feed the percentiles, which the framework's mean can't give.
        steps.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    session.bus->publish(viewport::LegEdgeReleaseEvent{});
    state.counters["threads"] = 1;
    state.counters["strip_points"] = double(session.handler->influencedVertices().size());
    state.counters["p50_ms"] = bench::percentile(steps, 0.5);
    state.counters["p95_ms"] = bench::percentile(steps, 0.95);
    state.counters["max_ms"] = bench::percentile(steps, 1.0);
}

void BM_VtkNormalsOverTheStrip(benchmark::State& state)
{
    vtkSmartPointer<vtkPolyData> tube = openTube();
    CurlSession session(tube);
    session.enter();
    session.bus->publish(workspace::LegEdgeSegmentBandChangedEvent{0, 0, kBand});
    // The tool supplies the ids and the untouched tube the triangles, so VTK works over the same
    // strip as the drag. The ids match because the session's mesh is a plain copy of the tube.
    vtkSmartPointer<vtkPolyData> strip = stripSubMesh(tube, session.handler->influencedVertices());
    for (auto _ : state) {
        auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
        normals->SetInputData(strip);
        // Splitting would duplicate points at sharp edges and consistency would walk the mesh to
        // reorder polygons; with both off, little more than the normals themselves is timed.
        normals->SplittingOff();
        normals->ConsistencyOff();
        normals->Update();
        benchmark::DoNotOptimize(normals->GetOutput()->GetNumberOfPoints());
    }
    state.counters["threads"] = 1;
    state.counters["strip_triangles"] = double(strip->GetNumberOfCells());
}

} // namespace

BENCHMARK(BM_LegEdgeCurlActivation)->Unit(benchmark::kMillisecond)->Iterations(3);
// The upper end has to stay at 3, the last index of the label array.
BENCHMARK(BM_LegEdgeAnalysisParts)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LegEdgeCurlFieldFromCache)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LegEdgeCurlQuality)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VtkBoundaryEdgesAndStripper)->Unit(benchmark::kMillisecond)->Iterations(3);
// 200 steps are two sweeps of the 100 pixel offsets, and enough samples for p95 to leave about ten
// slower steps above it.
BENCHMARK(BM_LegEdgeCurlDragStep)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_VtkNormalsOverTheStrip)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
