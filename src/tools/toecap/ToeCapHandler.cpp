/*
 * Bus events drive this step: each handler changes the three points, the pending pick or the
 * parameters, then redraws and publishes the new state. Index 0 and 1 are the metatarsal heads and
 * 2 is the heel, in all the arrays and events. Coordinates enter through setPoint, from a pick or
 * from shared landmarks, and updatePreview turns them into the line, the plane and the box. Apply
 * takes its box from the same cache as the preview, but joins it to the whole foot and hands the
 * result to a command. Events arrive once subscribeEvents has run; the constructor does not
 * subscribe.
 */
#include "tools/toecap/ToeCapHandler.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "geometry/toecap/ToeBoxFit.h"
#include "geometry/toecap/ToeBoxJoin.h"
#include "tools/insoles/FootToolOverlay.h"
#include "tools/insoles/InsolesEvents.h"
#include "tools/insoles/MeshReplacementCommands.h"
#include "tools/shellfeatures/ShellCutJob.h"
#include "tools/toecap/ToeCapEvents.h"
#include "viewport/InputEvents.h"

#include <vtkActor.h>
#include <vtkLineSource.h>
#include <vtkPlaneSource.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace fendral::tools::toecap {

namespace toecap = geometry::toecap;

using core::Vec3;
using insoles::footRenderer;
using insoles::footWorkingPolyData;
using insoles::renderFootView;

namespace {

constexpr double kLineColour[3] = {1.0, 0.85, 0.1};
constexpr double kPlaneColour[3] = {0.2, 0.8, 0.4};
constexpr double kBoxColour[3] = {0.95, 0.75, 0.2};

// A vector of 1e-12 or shorter comes back unchanged, which avoids a division by zero. The result
// is then not a unit vector, so computeCutPlane tests the length before it calls this.
Vec3 unitOrSame(Vec3 v)
{
    const double l = core::length(v);
    return l > 1e-12 ? v * (1.0 / l) : v;
}

double boundsDiagonal(vtkPolyData* mesh)
{
    double b[6];
    mesh->GetBounds(b);
    return std::sqrt((b[1] - b[0]) * (b[1] - b[0]) + (b[3] - b[2]) * (b[3] - b[2]) + (b[5] - b[4]) * (b[5] - b[4]));
}

} // namespace

// The normal is the direction from the heel to the middle of the heads, with its part along the
// metatarsal line removed. With m1 (0,0,0), m5 (80,0,0), heel (30,-150,0) and offset 5, the middle
// is (40,0,0), the direction (10,150,0) loses its x part, the normal is (0,1,0) and the origin
// (40,5,0).
std::optional<CutPlane> computeCutPlane(const Vec3& m1, const Vec3& m5, const Vec3& heel, double cutOffsetMm)
{
    Vec3 u = m5 - m1;
    if (core::length(u) < 1e-9) {
        return std::nullopt;
    }
    u = unitOrSame(u);
    const Vec3 mid = (m1 + m5) * 0.5;
    Vec3 d = mid - heel;
    if (core::length(d) < 1e-9) {
        return std::nullopt;
    }
    d = unitOrSame(d);
    Vec3 n = d - u * core::dot(u, d);
    // Nothing is left of d when the heel lies on the line through both heads: any tilt about that
    // line would fit, so no plane can be chosen.
    if (core::length(n) < 1e-9) {
        return std::nullopt;
    }
    n = unitOrSame(n);
    if (core::dot(n, d) < 0.0) {
        n = n * -1.0;
    }
    // The offset follows the normal, so a positive value moves the cut towards the toes and a
    // negative one towards the heel.
    return CutPlane{mid + n * cutOffsetMm, n};
}

// The length is the largest projection on g measured from the heel. If that is 250 and the point
// projects to 150, the result is 0.6. A point behind the heel also gives a negative value, so a
// caller has to treat everything below zero as no usable ratio.
double footLengthRatio(vtkPolyData* mesh, const Vec3& heel, const Vec3& point, const Vec3& g)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0) {
        return -1.0;
    }
    // Integer division: 120000 points give a stride of 2, anything below 100000 gives 1. Skipping
    // points can miss the foremost one, which makes the length slightly short and the ratio
    // slightly high.
    const vtkIdType stride = std::max<vtkIdType>(1, mesh->GetNumberOfPoints() / 50000);
    double length = 0.0;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); i += stride) {
        const double* p = mesh->GetPoint(i);
        length = std::max(length, core::dot(Vec3{p[0], p[1], p[2]} - heel, g));
    }
    return length <= 1e-6 ? -1.0 : core::dot(point - heel, g) / length;
}

bool sharedLandmarksOnMesh(vtkPolyData* mesh, const std::array<Vec3, 3>& points)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0 || mesh->GetNumberOfCells() == 0) {
        return false;
    }
    // A diagonal of 300 allows 6 mm; below a diagonal of 150 the 3 mm floor takes over.
    const double tolerance = std::max(0.02 * boundsDiagonal(mesh), 3.0);
    for (const Vec3& q : points) {
        double nearest = std::numeric_limits<double>::max();
        // Distances go to vertices, not to faces, so a landmark in the middle of a large triangle
        // can fail although it lies on the surface. All vertices are visited, and squares are
        // compared to spare the root.
        for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
            const double* p = mesh->GetPoint(i);
            const double dx = p[0] - q[0];
            const double dy = p[1] - q[1];
            const double dz = p[2] - q[2];
            nearest = std::min(nearest, dx * dx + dy * dy + dz * dz);
        }
        if (nearest > tolerance * tolerance) {
            return false;
        }
    }
    return true;
}

ToeCapHandler::ToeCapHandler(insoles::FootToolDeps deps)
    : deps_(std::move(deps))
{ }

// The subscriptions go first so that no event reaches a handler being torn down. The renderer
// holds its own references to the actors, so they have to be removed from it explicitly.
ToeCapHandler::~ToeCapHandler()
{
    subscriptions_.clear();
    removeOverlays();
}

void ToeCapHandler::subscribeEvents()
{
    // Clearing first lets a repeated call replace the subscriptions, so one event is not handled
    // twice.
    subscriptions_.clear();
    core::EventBus* bus = deps_.bus;
    if (!bus) {
        return;
    }
    const auto add = [this, bus](std::uint64_t id) { subscriptions_.add(bus, id); };
    add(bus->subscribe<ToeCapActivateRequestedEvent>([this](ToeCapActivateRequestedEvent&) { activate(); }));
    add(bus->subscribe<ToeCapDeactivateRequestedEvent>([this](ToeCapDeactivateRequestedEvent&) { deactivate(); }));
    add(bus->subscribe<insoles::FootLandmarksSharedEvent>([this](insoles::FootLandmarksSharedEvent& e) {
        onFootLandmarksShared(e.valid, {e.firstMetatarsal, e.fifthMetatarsal, e.heel}, e.fromInsoles);
    }));
    add(bus->subscribe<ToeCapPickPointRequestedEvent>(
        [this](ToeCapPickPointRequestedEvent& e) { onPickPointRequested(e.index); }));
    add(bus->subscribe<viewport::ToeCapPointPickedEvent>(
        [this](viewport::ToeCapPointPickedEvent& e) { onPointPicked(e.position); }));
    // The values are stored even while the step is inactive. Leaving the step resets the points,
    // so updatePreview then has nothing to draw from them.
    add(bus->subscribe<ToeCapParamsChangedEvent>([this](ToeCapParamsChangedEvent& e) {
        shape_ = e.shape;
        cutOffsetMm_ = e.cutOffsetMm;
        bandMm_ = e.bandMm;
        updatePreview();
    }));
    add(bus->subscribe<ToeCapApplyRequestedEvent>([this](ToeCapApplyRequestedEvent&) { applyToeCap(); }));
    add(bus->subscribe<ToeCapClearRequestedEvent>([this](ToeCapClearRequestedEvent&) { clearAll(); }));
}

vtkActor* ToeCapHandler::boxPreview() const
{
    return boxActor_;
}

int ToeCapHandler::pointCount() const
{
    return static_cast<int>(std::count(pointSet_.begin(), pointSet_.end(), true));
}

// This also runs on every pick request, so it must stay repeatable: points already prefilled are
// written again, and a point picked by hand stops the prefill.
void ToeCapHandler::activate()
{
    active_ = true;
    tryPrefill();
}

// The shared landmarks and the parameters survive, so the next activate can prefill again. The
// points are reset before the events go out, so that listeners read a count of zero.
void ToeCapHandler::deactivate()
{
    active_ = false;
    pendingPick_ = -1;
    removeOverlays();
    resetPoints();
    previewCache_.clear();
    publishPointsState();
    publishPrefillState();
    publishMetrics({});
    renderFootView(deps_);
}

// Landmarks are remembered while the step is inactive, because activate prefills from them later.
// When they are withdrawn, one prefilled point is enough to clear all three: with two prefilled
// and one picked by hand, the picked one goes too. A set picked entirely by hand stays.
void ToeCapHandler::onFootLandmarksShared(bool valid, const std::array<Vec3, 3>& points, bool fromInsoles)
{
    sharedValid_ = valid;
    if (valid) {
        sharedPoints_ = points;
        sharedFromInsoles_ = fromInsoles;
    }
    if (!active_) {
        return;
    }
    if (valid) {
        tryPrefill();
        return;
    }
    if (std::count(prefilled_.begin(), prefilled_.end(), true) > 0) {
        removeOverlays();
        resetPoints();
        publishPointsState();
        publishPrefillState();
        publishMetrics({});
        renderFootView(deps_);
    }
}

void ToeCapHandler::tryPrefill()
{
    if (!sharedValid_ || !active_) {
        return;
    }
    // Newer landmarks may overwrite prefilled points, but a single point picked by hand blocks the
    // whole prefill, so it is all three or none.
    for (int i = 0; i < 3; ++i) {
        if (pointSet_[i] && !prefilled_[i]) {
            return; // a point picked by hand stays
        }
    }
    // The landmarks may have been set on another surface, so their distance to the current mesh is
    // checked before they are used.
    if (!sharedLandmarksOnMesh(footWorkingPolyData(deps_), sharedPoints_)) {
        return;
    }
    for (int i = 0; i < 3; ++i) {
        setPoint(i, sharedPoints_[i], true);
    }
    publishPointsState();
    publishPrefillState();
    updatePreview();
}

void ToeCapHandler::onPickPointRequested(int index)
{
    activate();
    // An index outside 0 to 2 falls back to 0, so a request for 5 waits for the first metatarsal
    // head.
    pendingPick_ = index >= 0 && index <= 2 ? index : 0;
    publishPrefillState();
}

// A pick counts only while one is awaited; with pendingPick_ at -1 the position is ignored.
void ToeCapHandler::onPointPicked(const Vec3& position)
{
    if (pendingPick_ < 0) {
        return;
    }
    const int index = pendingPick_;
    // The pick is used up before any work. The search for the next open point below also needs -1
    // here, since it stops as soon as pendingPick_ is set.
    pendingPick_ = -1;
    if (index > 2 || !footRenderer(deps_)) {
        return;
    }
    setPoint(index, position, false);
    updatePreview();
    if (deps_.bus) {
        deps_.bus->publish(ToeCapMarkerPlacedEvent{index});
    }
    publishPointsState();
    // The lowest open index is awaited next: with only point 0 set this gives 1. Once all three
    // are set it stays -1, so moving a single point of a full set does not start another pick.
    for (int i = 0; i < 3 && pendingPick_ < 0; ++i) {
        if (!pointSet_[i]) {
            pendingPick_ = i;
        }
    }
    publishPrefillState();
}

void ToeCapHandler::clearAll()
{
    removeOverlays();
    resetPoints();
    pendingPick_ = -1;
    publishPointsState();
    publishPrefillState();
    publishMetrics({});
    renderFootView(deps_);
}

// Without a renderer nothing is stored, so a point never counts as set without a marker having
// been made for it. The prefilled flag decides later whether shared landmarks may replace the
// point.
void ToeCapHandler::setPoint(int index, const Vec3& p, bool prefilled)
{
    if (!footRenderer(deps_)) {
        return;
    }
    showActor(markers_[index], insoles::footMarkerActor(p, insoles::footMarkerDiameter(footWorkingPolyData(deps_)),
                                                        insoles::kFootPointColours[index]));
    points_[index] = p;
    pointSet_[index] = true;
    prefilled_[index] = prefilled;
}

// The old actor leaves the renderer before the slot is overwritten; otherwise it would stay on
// screen with no handle left to remove it. A null actor just empties the slot. Nothing is rendered
// here, so the caller has to do it.
void ToeCapHandler::showActor(vtkSmartPointer<vtkActor>& slot, vtkSmartPointer<vtkActor> actor)
{
    vtkRenderer* main = footRenderer(deps_);
    if (slot && main) {
        main->RemoveActor(slot);
    }
    slot = std::move(actor);
    if (slot && main) {
        main->AddActor(slot);
    }
}

void ToeCapHandler::updatePreview()
{
    if (!footRenderer(deps_)) {
        return;
    }
    // The view is still rendered with fewer than two heads, because a marker may just have been
    // added.
    if (!pointSet_[0] || !pointSet_[1]) {
        renderFootView(deps_);
        return;
    }
    auto line = vtkSmartPointer<vtkLineSource>::New();
    line->SetPoint1(points_[0].data());
    line->SetPoint2(points_[1].data());
    line->Update();
    auto linePoly = vtkSmartPointer<vtkPolyData>::New();
    linePoly->DeepCopy(line->GetOutput());
    vtkSmartPointer<vtkActor> lineActor = insoles::footOverlayActor(linePoly, kLineColour, 1.0);
    lineActor->GetProperty()->SetLineWidth(3.0);
    showActor(lineActor_, lineActor);

    if (pointSet_[2]) {
        if (const std::optional<CutPlane> plane = computeCutPlane(points_[0], points_[1], points_[2], cutOffsetMm_)) {
            vtkPolyData* mesh = footWorkingPolyData(deps_);
            // The square is 1.1 diagonals wide, so it reaches past the foot: a diagonal of 300
            // gives a half width of 165. Without mesh points it is 55.
            const double half = 0.55 * (mesh && mesh->GetNumberOfPoints() > 0 ? boundsDiagonal(mesh) : 100.0);
            const Vec3 u = unitOrSame(points_[1] - points_[0]);
            const Vec3 v = unitOrSame(core::cross(plane->normal, u));
            const Vec3& c = plane->origin;
            auto source = vtkSmartPointer<vtkPlaneSource>::New();
            // The source takes one corner and the far ends of the two edges leaving it. Starting
            // at c minus both half edges puts the cut origin in the centre.
            source->SetOrigin((c - u * half - v * half).data());
            source->SetPoint1((c + u * half - v * half).data());
            source->SetPoint2((c - u * half + v * half).data());
            source->Update();
            auto planePoly = vtkSmartPointer<vtkPolyData>::New();
            planePoly->DeepCopy(source->GetOutput());
            showActor(planeActor_, insoles::footOverlayActor(planePoly, kPlaneColour, 0.25));
        }
    }
    updateBoxPreview();
    renderFootView(deps_);
}

// The old box and its numbers are dropped first, so each early return below leaves neither a stale
// actor nor stale metrics. The caller renders.
void ToeCapHandler::updateBoxPreview()
{
    showActor(boxActor_, nullptr);
    publishMetrics({});
    vtkPolyData* mesh = footWorkingPolyData(deps_);
    if (!pointSet_[0] || !pointSet_[1] || !pointSet_[2] || !mesh || !footRenderer(deps_)) {
        return;
    }
    const std::optional<CutPlane> plane = computeCutPlane(points_[0], points_[1], points_[2], cutOffsetMm_);
    if (!plane) {
        return;
    }
    ToeCapPreview preview = previewCache_.preview(mesh, points_, cutOffsetMm_, shape_, bandMm_);
    if (!preview.box) {
        return;
    }
    toecap::ToeCapBoxMetricsEvent metrics = preview.metrics;
    // The ratios are measured along the heel-to-heads direction, not along the plane normal, so
    // they do not depend on how the plane is tilted.
    const Vec3 g = unitOrSame((points_[0] + points_[1]) * 0.5 - points_[2]);
    const double r1 = footLengthRatio(mesh, points_[2], points_[0], g);
    const double r5 = footLengthRatio(mesh, points_[2], points_[1], g);
    // Each head has its own limit: a ratio of 0.55 flags the first head (below 0.6) but not the
    // fifth (0.52 or more). The test for zero keeps a -1 result from raising the flag.
    metrics.tooFarBack = (r1 >= 0.0 && r1 < 0.6) || (r5 >= 0.0 && r5 < 0.52);
    publishMetrics(metrics);
    vtkPolyData* shown =
        preview.joined && preview.joined->GetNumberOfPoints() > 3 ? preview.joined.Get() : preview.box.Get();
    // The actor gets its own polydata object over the same arrays, as the cached one must not be
    // changed.
    auto kept = vtkSmartPointer<vtkPolyData>::New();
    kept->ShallowCopy(shown);
    showActor(boxActor_, insoles::footOverlayActor(kept, kBoxColour, 0.6));
}

// Each check ends with its own message and comes before the command is built, so an apply that
// fails there leaves the mesh, points and preview as they were.
void ToeCapHandler::applyToeCap()
{
    if (pointCount() < 3) {
        finish(false, "ort_toecap_need_points");
        return;
    }
    vtkPolyData* mesh = footWorkingPolyData(deps_);
    if (!mesh) {
        finish(false, "ort_mold_no_mesh");
        return;
    }
    const std::optional<CutPlane> plane = computeCutPlane(points_[0], points_[1], points_[2], cutOffsetMm_);
    if (!plane) {
        finish(false, "ort_toecap_plane_failed");
        return;
    }
    const Vec3 lateral = unitOrSame(points_[1] - points_[0]);
    // The box the preview showed for these points and this shape, fitted again only when the
    // cache no longer holds it (another surface, a changed one).
    vtkSmartPointer<vtkPolyData> box = previewCache_.box(mesh, points_, cutOffsetMm_, shape_);
    if (!box || box->GetNumberOfPoints() <= 3) {
        finish(false, "ort_toecap_box_failed");
        return;
    }
    // The last argument asks for the whole foot in the result; the preview cache passes false for
    // the band alone.
    vtkSmartPointer<vtkPolyData> joined =
        toecap::joinToeBoxToFoot(mesh, box, plane->origin, plane->normal, lateral, bandMm_, true);
    if (!joined || joined->GetNumberOfPoints() <= 3) {
        finish(false, "ort_toecap_fuse_failed");
        return;
    }
    auto command = std::make_unique<insoles::ToeCapApplyCommand>(deps_.meshModule, deps_.sceneView, joined, deps_.bus);
    // Only a recorded replacement clears the step: a refused one keeps the points and the
    // preview so the user can apply again.
    if (!deps_.commandManager || !shellfeatures::executeRecorded(*deps_.commandManager, std::move(command))) {
        finish(false, "ort_toecap_history_busy");
        return;
    }
    // The points belonged to the surface just replaced, so all state derived from them goes. The
    // success message comes last, when listeners already have the cleared state.
    removeOverlays();
    resetPoints();
    previewCache_.clear();
    pendingPick_ = -1;
    publishMetrics({});
    renderFootView(deps_);
    publishPointsState();
    publishPrefillState();
    finish(true, "ort_toecap_applied");
}

// The slots are emptied even without a renderer. Callers that want the change visible must render
// afterwards.
void ToeCapHandler::removeOverlays()
{
    vtkRenderer* main = footRenderer(deps_);
    const auto drop = [main](vtkSmartPointer<vtkActor>& actor) {
        if (actor && main) {
            main->RemoveActor(actor);
        }
        actor = nullptr;
    };
    for (auto& marker : markers_) {
        drop(marker);
    }
    drop(lineActor_);
    drop(planeActor_);
    drop(boxActor_);
}

// Only the flags are reset; points_ keeps its old coordinates, so a reader must look at pointSet_
// or pointCount first.
void ToeCapHandler::resetPoints()
{
    pointSet_.fill(false);
    prefilled_.fill(false);
}

void ToeCapHandler::publishPointsState()
{
    if (deps_.bus) {
        deps_.bus->publish(ToeCapPointsStateEvent{pointCount(), 3});
    }
}

// The event also carries the pending pick, so it has to be sent after any change of pendingPick_,
// not just after a prefill.
void ToeCapHandler::publishPrefillState()
{
    if (deps_.bus) {
        const int prefilled = static_cast<int>(std::count(prefilled_.begin(), prefilled_.end(), true));
        deps_.bus->publish(ToeCapPrefillStateEvent{prefilled, sharedFromInsoles_, pendingPick_});
    }
}

// The copy is stored before publishing, so a listener that calls lastMetrics sees the values it
// was just sent. A default event clears the earlier numbers.
void ToeCapHandler::publishMetrics(const toecap::ToeCapBoxMetricsEvent& metrics)
{
    lastMetrics_ = metrics;
    if (deps_.bus) {
        deps_.bus->publish(metrics);
    }
}

void ToeCapHandler::finish(bool success, const char* key)
{
    if (deps_.bus) {
        deps_.bus->publish(ToeCapApplyFinishedEvent{success, core::Lang::s(key).toStdString()});
    }
}

} // namespace fendral::tools::toecap
