// The boundary handles of the arch fill step: shown while the boundaries are edited, picked,
// inserted on a curve and dragged over the working surface.
#include "mesh/ViewCoordinates.h"
#include "tools/crop/CropSpline.h"
#include "tools/insoles/FootLandmarkStore.h"
#include "tools/insoles/InsolesArchFillHandler.h"

#include <vtkActor.h>
#include <vtkCellLocator.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>

#include <array>
#include <cmath>
#include <limits>

namespace fendral::tools::insoles {

namespace insoles = geometry::insoles;

namespace {

// Pick radii in display pixels. The one for handles is wider than the one for curves, and both
// limits are exclusive because the searches compare with a strict less-than.
constexpr double kHandlePickPixels = 12.0;
constexpr double kCurvePickPixels = 8.0;
constexpr std::array<std::array<double, 3>, 2> kHandleColours{{{0.96, 0.62, 0.04}, {0.08, 0.72, 0.65}}};

// dragHandle splits the id again with / and %, so the two must change together, and an index has
// to stay below 1000 to come back unchanged.
int handleId(int region, std::size_t index)
{
    return region * 1000 + static_cast<int>(index);
}

// Display position of a world point, in the convention of the view's input router.
std::array<double, 2> toDisplay(vtkRenderer* renderer, const core::Vec3& p)
{
    const core::Vec3 d = mesh::worldToDisplay(renderer, p.data());
    return {d[0], d[1]};
}

double pixelDistance(const std::array<double, 2>& a, double x, double y)
{
    return std::hypot(a[0] - x, a[1] - y);
}

} // namespace

// Null when no callback was set or the callback returns null. Calling an empty std::function would
// throw, hence the test; callers check the result before projecting.
vtkRenderer* InsolesArchFillHandler::renderer() const
{
    return deps_.mainRenderer ? deps_.mainRenderer() : nullptr;
}

// Appends one set for the region, left empty unless the boundaries are being edited. Positions and
// spheres are filled in step and in boundary order, so index i means the same control point in
// both and in the region's boundary; dragHandle relies on that.
void InsolesArchFillHandler::addHandles(int region, double radius)
{
    ArchHandleSet set;
    set.region = region;
    if (boundaryEditing_) {
        const std::vector<core::Vec3> points = projectedBoundary(region);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const bool selected = handleId(region, i) == selectedHandle_;
            auto sphere = vtkSmartPointer<vtkSphereSource>::New();
            sphere->SetCenter(points[i][0], points[i][1], points[i][2]);
            sphere->SetThetaResolution(16);
            sphere->SetPhiResolution(16);
            sphere->SetRadius(selected ? 1.3 * radius : radius);
            vtkNew<vtkPolyDataMapper> mapper;
            mapper->SetInputConnection(sphere->GetOutputPort());
            auto actor = vtkSmartPointer<vtkActor>::New();
            actor->SetMapper(mapper);
            // Handles are found by pixel distance in pickHandle, so VTK's prop pickers can pass
            // over these actors.
            actor->PickableOff();
            const auto& c = kHandleColours[static_cast<std::size_t>(region)];
            if (selected) {
                actor->GetProperty()->SetColor(1.0, 1.0, 1.0);
            } else {
                actor->GetProperty()->SetColor(c[0], c[1], c[2]);
            }
            overlayActors_.push_back(actor);
            set.positions.push_back(points[i]);
            set.spheres.push_back(sphere);
        }
    }
    handleSets_.push_back(std::move(set));
}

// Returns the id of the handle nearest to the click on screen, or -1. With handles 9 and 5 pixels
// away the second wins; at equal distance the first one found stays.
int InsolesArchFillHandler::pickHandle(double x, double y)
{
    vtkRenderer* view = renderer();
    if (!view) {
        return -1;
    }
    int best = -1;
    double bestDistance = kHandlePickPixels;
    for (const ArchHandleSet& set : handleSets_) {
        for (std::size_t i = 0; i < set.positions.size(); ++i) {
            const double d = pixelDistance(toDisplay(view, set.positions[i]), x, y);
            if (d < bestDistance) {
                bestDistance = d;
                best = handleId(set.region, i);
            }
        }
    }
    return best;
}

bool InsolesArchFillHandler::insertBoundaryPoint(double x, double y)
{
    const std::optional<insoles::FootFrame> frame = deps_.store ? deps_.store->footFrame() : std::nullopt;
    vtkRenderer* view = renderer();
    if (!frame || !view) {
        return false;
    }
    // The pixel limit is shared by both searches, so a later region takes over only if its curve
    // is closer. The sample index belongs to the curve kept with it.
    int region = -1;
    std::size_t sample = 0;
    std::vector<core::Vec3> curve;
    double bestDistance = kCurvePickPixels;
    for (const ArchHandleSet& set : handleSets_) {
        std::vector<core::Vec3> samples = regionCurvePoints(set.region);
        bool nearer = false;
        for (std::size_t s = 0; s < samples.size(); ++s) {
            const double d = pixelDistance(toDisplay(view, samples[s]), x, y);
            if (d < bestDistance) {
                bestDistance = d;
                region = set.region;
                sample = s;
                nearer = true;
            }
        }
        if (nearer) {
            curve = std::move(samples);
        }
    }
    if (region < 0) {
        return false;
    }
    std::vector<core::Vec3>& boundary = regions_[static_cast<std::size_t>(region)].boundary;
    const std::vector<core::Vec3> control = projectedBoundary(region);
    // The insert position is found on the projected points but used on the stored boundary, so
    // both must have the same length. With fewer than two points there is no stretch to split.
    if (control.size() != boundary.size() || control.size() < 2) {
        return false;
    }
    // Where each control point sits along the sampled curve.
    const std::size_t n = control.size();
    std::vector<std::size_t> along(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        double nearest = std::numeric_limits<double>::infinity();
        for (std::size_t s = 0; s < curve.size(); ++s) {
            const double d = core::distance(curve[s], control[i]);
            if (d < nearest) {
                nearest = d;
                along[i] = s;
            }
        }
    }
    // Finds the stretch between neighbouring control points that holds the clicked sample. With
    // points at samples 0, 10 and 20, sample 12 gives after = 1 and the new point gets index 2.
    // Sample 25 lies on the closing stretch from 20 back to 0, where to < from, so the point goes
    // at the end, as it does when no stretch matches.
    std::size_t after = n - 1;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t from = along[i];
        const std::size_t to = along[(i + 1) % n];
        const bool onStretch = to < from ? (sample >= from || sample < to) : (from <= sample && sample < to);
        if (onStretch) {
            after = i;
            break;
        }
    }
    boundary.insert(boundary.begin() + static_cast<std::ptrdiff_t>(after + 1),
                    insoles::worldToFootFrame(*frame, curve[sample]));
    selectedHandle_ = handleId(region, after + 1);
    return true;
}

std::optional<core::Vec3> InsolesArchFillHandler::pickWorkingMeshPoint(double x, double y)
{
    vtkRenderer* view = renderer();
    vtkCellLocator* locator = view ? currentMeshLocator() : nullptr;
    if (!locator) {
        return std::nullopt;
    }
    // Display depths 0 and 1 give the two ends of the view ray through the pixel, which is then
    // intersected with the working mesh.
    core::Vec3 nearEnd = mesh::displayToWorld(view, x, y, 0.0);
    core::Vec3 farEnd = mesh::displayToWorld(view, x, y, 1.0);
    double t = 0.0;
    double hit[3];
    double pcoords[3];
    int subId = 0;
    if (!locator->IntersectWithLine(nearEnd.data(), farEnd.data(), 1e-6, t, hit, pcoords, subId)) {
        return std::nullopt;
    }
    return core::Vec3{hit[0], hit[1], hit[2]};
}

void InsolesArchFillHandler::clickAt(double x, double y)
{
    if (!boundaryEditing_ || !stepActive_) {
        return;
    }
    // Handles are tried before curves, so a click near an existing point selects it instead of
    // inserting another beside it.
    int id = pickHandle(x, y);
    if (id < 0) {
        if (!insertBoundaryPoint(x, y) || selectedHandle_ < 0) {
            return;
        }
        id = selectedHandle_;
    }
    selectedHandle_ = id;
    hidePreview();
    refreshOverlay();
    publishState();
    // The selection must be set by now, because dragHandle ignores any id other than
    // selectedHandle_.
    if (deps_.grabHandle) {
        deps_.grabHandle(id);
    }
}

void InsolesArchFillHandler::dragHandle(int handle, double x, double y)
{
    const std::optional<insoles::FootFrame> frame = deps_.store ? deps_.store->footFrame() : std::nullopt;
    // Id 1002 gives region 1, index 2. The region is checked before it indexes regions_, and a
    // negative id is rejected first.
    const int region = handle / 1000;
    const std::size_t index = static_cast<std::size_t>(handle % 1000);
    if (handle < 0 || handle != selectedHandle_ || !frame || (region != 0 && region != 1) ||
        index >= regions_[static_cast<std::size_t>(region)].boundary.size()) {
        return;
    }
    const std::optional<core::Vec3> hit = pickWorkingMeshPoint(x, y);
    // Off the surface the point keeps its last position.
    if (!hit) {
        return;
    }
    regions_[static_cast<std::size_t>(region)].boundary[index] = insoles::worldToFootFrame(*frame, *hit);
    // Spheres take the world position while the boundary stores foot-frame coordinates. Moving
    // them in place avoids rebuilding the handles on each drag step.
    for (ArchHandleSet& set : handleSets_) {
        if (set.region == region && index < set.positions.size()) {
            set.positions[index] = *hit;
            set.spheres[index]->SetCenter((*hit)[0], (*hit)[1], (*hit)[2]);
        }
    }
    syncRegionSpline(region);
    render();
}

void InsolesArchFillHandler::endHandleDrag()
{
    // Cleared before the refresh, since addHandles enlarges and whitens the selected handle.
    selectedHandle_ = -1;
    refreshOverlay();
    updatePreview();
    publishState();
}

} // namespace fendral::tools::insoles
