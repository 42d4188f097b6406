/*
 * Turns ordered marker centres into a smooth sampled curve on the mesh being cut, and lets a
 * pointer drag reshape one stretch of it. setControlPoints() runs the VTK sampler and then edits
 * its output points in place, pinning the samples nearest the markers and relaxing the others. The
 * edits live only in that output, so a new run of the sampler discards them. A drag goes from
 * beginCurveDrag() through dragCurve() calls to takeCurveDragResult() or cancelCurveDrag(), with
 * the positions at the press as its fixed base. applySamplePositions() replays recorded positions
 * for undo and redo as long as revision_ has not moved on.
 */
#include "tools/crop/CropSpline.h"

#include "core/events/EventBus.h"
#include "geometry/crop/CropSplineShape.h"
#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/NeighbourEvents.h"
#include "mesh/ViewCoordinates.h"
#include "tools/crop/CropEvents.h"
#include "tools/crop/CropTargets.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkCellLocator.h>
#include <vtkGenericCell.h>
#include <vtkKochanekSpline.h>
#include <vtkLineSource.h>
#include <vtkMapper.h>
#include <vtkParametricFunctionSource.h>
#include <vtkParametricSpline.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <limits>

namespace fendral::tools {

namespace crop {

namespace crop = geometry::crop;

namespace {

// Compared with squared distances: 1e-12 is 1e-6 squared, so samples closer than a millionth of a
// unit count as the same point.
constexpr double kSameSampleSquared = 1e-12;

// One spline per coordinate is needed because each holds its own values. With tension, bias and
// continuity at zero this is a Catmull-Rom spline, which passes through its control points.
vtkSmartPointer<vtkKochanekSpline> makeCoordinateSpline()
{
    auto spline = vtkSmartPointer<vtkKochanekSpline>::New();
    spline->SetDefaultTension(0.0);
    spline->SetDefaultBias(0.0);
    spline->SetDefaultContinuity(0.0);
    return spline;
}

vtkSmartPointer<vtkPolyDataMapper> makeOverlayMapper()
{
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    // This switch is static and affects every mapper in the process; the line offset below belongs
    // to this mapper. The negative offset pulls the line towards the camera, so the surface it
    // lies on does not hide it.
    vtkMapper::SetResolveCoincidentTopology(VTK_RESOLVE_POLYGON_OFFSET);
    mapper->SetRelativeCoincidentTopologyLineOffsetParameters(-66000, -66000);
    return mapper;
}

core::Vec3 pointOf(vtkPoints* points, vtkIdType id)
{
    core::Vec3 p{};
    points->GetPoint(id, p.data());
    return p;
}

double distanceSquared(const core::Vec3& a, const core::Vec3& b)
{
    const core::Vec3 d = a - b;
    return core::dot(d, d);
}

} // namespace

CropSpline::CropSpline(CropSplineDeps deps)
    : deps_(deps)
    , genericCell_(vtkSmartPointer<vtkGenericCell>::New())
    , xSpline_(makeCoordinateSpline())
    , ySpline_(makeCoordinateSpline())
    , zSpline_(makeCoordinateSpline())
    , spline_(vtkSmartPointer<vtkParametricSpline>::New())
    , sampler_(vtkSmartPointer<vtkParametricFunctionSource>::New())
    , curveActor_(vtkSmartPointer<vtkActor>::New())
    , closingLine_(vtkSmartPointer<vtkLineSource>::New())
    , closingActor_(vtkSmartPointer<vtkActor>::New())
{
    spline_->SetXSpline(xSpline_);
    spline_->SetYSpline(ySpline_);
    spline_->SetZSpline(zSpline_);
    spline_->SetClosed(closed_);
    sampler_->SetParametricFunction(spline_);
    // The resolution counts intervals: 400 of them give 401 samples.
    sampler_->SetUResolution(kSampleIntervals);

    auto curveMapper = makeOverlayMapper();
    curveMapper->SetInputConnection(sampler_->GetOutputPort());
    curveActor_->SetMapper(curveMapper);
    curveActor_->GetProperty()->SetLineWidth(3.5);
    curveActor_->GetProperty()->SetColor(0.0, 1.0, 0.0);
    // Picks pass through the line to what lies behind it.
    curveActor_->PickableOff();

    closingLine_->SetPoint1(0.0, 0.0, 0.0);
    closingLine_->SetPoint2(0.0, 0.0, 0.0);
    auto closingMapper = makeOverlayMapper();
    closingMapper->SetInputConnection(closingLine_->GetOutputPort());
    closingActor_->SetMapper(closingMapper);
    closingActor_->GetProperty()->SetColor(0.0, 1.0, 0.0);
    closingActor_->GetProperty()->SetOpacity(0.35);
    closingActor_->GetProperty()->SetLineWidth(3.0);
    closingActor_->VisibilityOff();
    closingActor_->PickableOff();
}

CropSpline::~CropSpline() = default;

void CropSpline::registerEvents()
{
    // Registering again replaces the earlier subscriptions.
    subscriptions_.clear();
    core::EventBus* bus = deps_.bus;
    if (!bus) {
        return;
    }
    // The handlers capture this, so the subscriptions must not outlive the object.
    const auto lifetime = core::SubscriptionLifetime::Workspace;
    subscriptions_.add(bus, bus->subscribe<mesh::workspaceStepChangedEvent>(
                                [this](mesh::workspaceStepChangedEvent&) { reset(); }, lifetime));
    subscriptions_.add(bus,
                       bus->subscribe<CropNewRequestedEvent>([this](CropNewRequestedEvent&) { reset(); }, lifetime));
}

void CropSpline::setClosed(bool closed)
{
    // Does not snap or relax anything itself; setControlPoints() has to follow to lay the samples
    // on the mesh for the new shape.
    closed_ = closed;
    spline_->SetClosed(closed);
}

vtkProp* CropSpline::actor() const
{
    return curveActor_;
}

vtkActor* CropSpline::curveActor() const
{
    return curveActor_;
}

vtkPolyData* CropSpline::sampledPolyline() const
{
    // This is the live output, not a copy: a caller holding it sees later drags and replays.
    return hasControlPoints_ ? sampler_->GetOutput() : nullptr;
}

void CropSpline::setControlPoints(vtkPoints* points)
{
    // Too few points leave the old curve, its revision and a running drag untouched.
    if (!points || points->GetNumberOfPoints() < 2) {
        return;
    }
    // Must come before the resampling: cancelling writes saved positions back, and done later it
    // would put old positions into the new curve.
    cancelCurveDrag();
    ++revision_;
    anchorIndices_.clear();
    // The spline keeps a reference to its points, so a copy shields the curve from later changes
    // by the caller.
    auto copy = vtkSmartPointer<vtkPoints>::New();
    copy->DeepCopy(points);
    spline_->SetPoints(copy);
    spline_->Modified();
    // The sampler has to run now, not at the next render, because the snapping below edits its
    // output.
    sampler_->Update();
    hasControlPoints_ = true;
    snapSamplesToSurface(copy);
}

void CropSpline::reset()
{
    cancelCurveDrag();
    ++revision_;
    anchorIndices_.clear();
    auto single = vtkSmartPointer<vtkPoints>::New();
    single->InsertNextPoint(0.0, 0.0, 0.0);
    spline_->SetPoints(single);
    spline_->Modified();
    // From here sampledPolyline() is null, and drags and replays are refused until new control
    // points arrive. closed_ keeps its value.
    hasControlPoints_ = false;
    if (deps_.view) {
        deps_.view->removeProp(curveActor_);
    }
}

vtkPolyData* CropSpline::workingMesh() const
{
    // The line lies on the mesh the crop cuts: laid on the scan while the cut goes through a
    // skin some millimetres outside it, its pinned samples kink towards the scan and the cut
    // traces it from afar.
    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    if (!meshes) {
        return nullptr;
    }
    for (const char* name : kCropTargetNames) {
        mesh::Mesh* mesh = meshes->getMesh(name);
        vtkPolyData* polyData = mesh ? mesh->polyData.GetPointer() : nullptr;
        // The first name with points decides. If that mesh has no cells the result is null, and
        // later names are not tried.
        if (polyData && polyData->GetNumberOfPoints() > 0) {
            return polyData->GetNumberOfCells() > 0 ? polyData : nullptr;
        }
    }
    return nullptr;
}

vtkCellLocator* CropSpline::surfaceLocator()
{
    vtkPolyData* mesh = workingMesh();
    if (!mesh) {
        return nullptr;
    }
    // The times of the points and polygons are compared rather than that of the whole mesh, so a
    // change to its scalars, for example, does not cost a rebuild. workingMesh() returns meshes
    // with points only, so GetPoints() is not null here.
    const vtkMTimeType pointsTime = mesh->GetPoints()->GetMTime();
    const vtkMTimeType polysTime = mesh->GetPolys() ? mesh->GetPolys()->GetMTime() : 0;
    if (locator_ && locatorMesh_ == mesh && locatorPointsTime_ == pointsTime && locatorPolysTime_ == polysTime) {
        return locator_;
    }
    // A fresh locator instead of a rebuild in place, since a running drag may still hold the old
    // one through dragLocator_.
    locator_ = vtkSmartPointer<vtkCellLocator>::New();
    locator_->SetDataSet(mesh);
    locator_->BuildLocator();
    locatorMesh_ = mesh;
    locatorPointsTime_ = pointsTime;
    locatorPolysTime_ = polysTime;
    return locator_;
}

std::vector<core::Vec3> CropSpline::samplePositions() const
{
    std::vector<core::Vec3> positions;
    vtkPolyData* samples = sampler_->GetOutput();
    vtkPoints* points = samples ? samples->GetPoints() : nullptr;
    if (!points) {
        return positions;
    }
    positions.reserve(static_cast<std::size_t>(points->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        positions.push_back(pointOf(points, i));
    }
    return positions;
}

void CropSpline::writeSamplePositions(const std::vector<core::Vec3>& positions)
{
    // Expects at most one position per sample, as SetPoint() neither grows the array nor checks
    // the index.
    vtkPoints* points = sampler_->GetOutput()->GetPoints();
    for (std::size_t i = 0; i < positions.size(); ++i) {
        points->SetPoint(static_cast<vtkIdType>(i), positions[i].data());
    }
    // SetPoint() does not mark anything as changed. Marking the points and the output makes the
    // mapper draw them again without running the sampler, which would throw the edits away.
    points->Modified();
    sampler_->GetOutput()->Modified();
}

void CropSpline::relax(std::vector<bool> pinned, vtkCellLocator* locator)
{
    std::vector<core::Vec3> samples = samplePositions();
    vtkGenericCell* cell = genericCell_;
    crop::relaxSamplesOntoSurface(samples, pinned, closed_, [locator, cell](const core::Vec3& p, core::Vec3& closest) {
        // Stays negative when no cell is found, which tells the relaxation that this sample has no
        // surface point.
        vtkIdType cellId = -1;
        int subId = 0;
        double distance2 = 0.0;
        locator->FindClosestPoint(p.data(), closest.data(), cell, cellId, subId, distance2);
        return cellId >= 0;
    });
    writeSamplePositions(samples);
}

void CropSpline::snapSamplesToSurface(vtkPoints* controlPoints)
{
    vtkPolyData* output = sampler_->GetOutput();
    const vtkIdType n = output && output->GetPoints() ? output->GetNumberOfPoints() : 0;
    vtkCellLocator* locator = n > 2 ? surfaceLocator() : nullptr;
    // Without a usable mesh the samples stay on the plain spline and anchorIndices_ stays empty,
    // so beginCurveDrag() refuses to start.
    if (!locator) {
        return;
    }
    vtkPoints* samples = output->GetPoints();
    // A closed curve's last sample repeats the first; it must stay on it, or the loop gets a seam.
    const bool duplicate =
        closed_ && distanceSquared(pointOf(samples, 0), pointOf(samples, n - 1)) < kSameSampleSquared;
    // The repeat was measured above, before pinning, because moving sample 0 would hide it.
    std::vector<bool> pinned(static_cast<std::size_t>(n), false);
    for (vtkIdType c = 0; c < controlPoints->GetNumberOfPoints(); ++c) {
        const core::Vec3 control = pointOf(controlPoints, c);
        vtkIdType nearest = 0;
        double best = std::numeric_limits<double>::infinity();
        for (vtkIdType i = 0; i < n; ++i) {
            const double d = distanceSquared(pointOf(samples, i), control);
            // The strict comparison keeps the lower index on a tie. Two markers may share a
            // nearest sample; the later one then sets its position and they count as one anchor.
            if (d < best) {
                best = d;
                nearest = i;
            }
        }
        core::Vec3 closest = control;
        vtkIdType cellId = -1;
        int subId = 0;
        double distance2 = 0.0;
        locator->FindClosestPoint(control.data(), closest.data(), genericCell_, cellId, subId, distance2);
        samples->SetPoint(nearest, closest.data());
        pinned[static_cast<std::size_t>(nearest)] = true;
    }
    // Reading the flags gives ascending indices without repeats: markers nearest to samples 200, 0
    // and 200 give 0, 200. It has to happen before relax(), which takes the flags over.
    for (vtkIdType i = 0; i < n; ++i) {
        if (pinned[static_cast<std::size_t>(i)]) {
            anchorIndices_.push_back(static_cast<int>(i));
        }
    }
    relax(std::move(pinned), locator);
    if (duplicate) {
        copyFirstSampleToLast();
    }
}

void CropSpline::showClosingPreview(const core::Vec3& from, const core::Vec3& to)
{
    // Every hover near the first point asks for the line: the view draws again only when the
    // line appears or its ends moved.
    const vtkMTimeType drawn = closingLine_->GetMTime();
    // The line source raises its modification time only when a coordinate differs, so unchanged
    // ends leave it equal to `drawn`.
    closingLine_->SetPoint1(from.data());
    closingLine_->SetPoint2(to.data());
    if (closingShown_ && closingLine_->GetMTime() == drawn) {
        return;
    }
    if (deps_.view && !closingShown_) {
        deps_.view->addProp(closingActor_);
    }
    closingActor_->VisibilityOn();
    closingShown_ = true;
    requestRender();
}

void CropSpline::hideClosingPreview()
{
    // Closing a loop calls this whether or not the preview is up; returning early spares a render,
    // which matters in a batched injection.
    if (!closingShown_) {
        return;
    }
    if (deps_.view) {
        deps_.view->removeProp(closingActor_);
    }
    closingActor_->VisibilityOff();
    closingShown_ = false;
    requestRender();
}

bool CropSpline::beginCurveDrag(double x, double y, vtkRenderer* renderer, double radiusPixels, core::Vec3& grabbed)
{
    // An unfinished drag is rolled back, not recorded. If this call then fails, no drag is active
    // and `grabbed` is unchanged.
    cancelCurveDrag();
    vtkPolyData* output = hasControlPoints_ ? sampler_->GetOutput() : nullptr;
    const vtkIdType n = output && output->GetPoints() ? output->GetNumberOfPoints() : 0;
    if (!renderer || anchorIndices_.size() < 2 || n < 4) {
        return false;
    }
    const std::vector<core::Vec3> samples = samplePositions();
    int g = -1;
    // Squared pixels: with a radius of 10 the limit is 100, and a sample exactly 10 pixels away is
    // not taken. Depth plays no part in the choice.
    double best = radiusPixels * radiusPixels;
    for (int i = 0; i < static_cast<int>(n); ++i) {
        const core::Vec3 display = mesh::worldToDisplay(renderer, samples[i].data());
        const double d = (display[0] - x) * (display[0] - x) + (display[1] - y) * (display[1] - y);
        if (d < best) {
            best = d;
            g = i;
        }
    }
    if (g < 0) {
        return false;
    }
    const bool duplicate = closed_ && distanceSquared(samples.front(), samples.back()) < kSameSampleSquared;
    // The number of distinct samples. When sample 400 repeats sample 0, m is 400 and a grab at 400
    // becomes a grab at 0.
    const int m = duplicate ? static_cast<int>(n) - 1 : static_cast<int>(n);
    if (g >= m) {
        g = 0;
    }
    std::vector<int> anchors;
    for (int a : anchorIndices_) {
        // Anchors fold the same way, which can break their order and repeat 0: 0, 150, 400 becomes
        // 0, 150, 0 and, after sorting and removing repeats, 0, 150.
        anchors.push_back(a >= m ? 0 : a);
    }
    std::sort(anchors.begin(), anchors.end());
    anchors.erase(std::unique(anchors.begin(), anchors.end()), anchors.end());
    // A sample pinned for a marker cannot be dragged; it is an end of a stretch, not part of one.
    if (anchors.size() < 2 || std::binary_search(anchors.begin(), anchors.end(), g)) {
        return false;
    }
    const auto nextIt = std::upper_bound(anchors.begin(), anchors.end(), g);
    int previous = 0;
    int next = 0;
    // The grab lies before the first or after the last anchor. On a closed curve that stretch
    // wraps: with anchors 50, 150, 300 and a grab at 350, it runs from 300 to 50. An open curve
    // has no second marker there.
    if (nextIt == anchors.begin() || nextIt == anchors.end()) {
        if (!closed_) {
            return false;
        }
        previous = anchors.back();
        next = anchors.front();
    } else {
        next = *nextIt;
        previous = *(nextIt - 1);
    }
    std::vector<int> ids = crop::segmentIndicesBetween(previous, next, m);
    const auto grabbedAt = std::find(ids.begin(), ids.end(), g);
    if (grabbedAt == ids.end()) {
        return false;
    }
    segmentIds_ = std::move(ids);
    // The weights need the grabbed sample's place within the stretch, not its index on the curve.
    segmentWeights_ = crop::segmentWeights(static_cast<int>(segmentIds_.size()),
                                           static_cast<int>(std::distance(segmentIds_.begin(), grabbedAt)));
    segmentStart_.clear();
    for (int id : segmentIds_) {
        segmentStart_.push_back(samples[static_cast<std::size_t>(id)]);
    }
    lastSampleDuplicatesFirst_ = duplicate;
    // Kept for the whole drag. It may be null, and the stretch then follows the pointer without
    // being laid on a surface.
    dragLocator_ = surfaceLocator();
    grabbed = samples[static_cast<std::size_t>(g)];
    grabbedSample_ = g;
    dragActive_ = true;
    return true;
}

void CropSpline::dragCurve(const core::Vec3& delta)
{
    if (!dragActive_) {
        return;
    }
    std::vector<core::Vec3> samples = samplePositions();
    const int n = static_cast<int>(samples.size());
    // Starts with all samples pinned and frees just the stretch, so relaxing cannot move the rest
    // of the curve.
    std::vector<bool> pinned(samples.size(), true);
    for (std::size_t j = 0; j < segmentIds_.size(); ++j) {
        const auto id = static_cast<std::size_t>(segmentIds_[j]);
        // Works from the positions at the press because delta is the total displacement: at weight
        // 1, deltas of 1 and then 2 end at start + 2, not start + 3.
        samples[id] = segmentStart_[j] + delta * segmentWeights_[j];
        pinned[id] = false;
    }
    writeSamplePositions(samples);
    if (dragLocator_ && grabbedSample_ >= 0 && grabbedSample_ < n) {
        core::Vec3 closest{};
        vtkIdType cellId = -1;
        int subId = 0;
        double distance2 = 0.0;
        const core::Vec3 grabbed = samples[static_cast<std::size_t>(grabbedSample_)];
        dragLocator_->FindClosestPoint(grabbed.data(), closest.data(), genericCell_, cellId, subId, distance2);
        if (cellId >= 0) {
            samples[static_cast<std::size_t>(grabbedSample_)] = closest;
            // relax() reads the samples back from the output, so the snapped position has to be
            // written first.
            writeSamplePositions(samples);
        }
        // Pinned so that relaxing the neighbours does not pull the grabbed sample away from the
        // pointer.
        pinned[static_cast<std::size_t>(grabbedSample_)] = true;
        relax(std::move(pinned), dragLocator_);
    }
    if (lastSampleDuplicatesFirst_) {
        copyFirstSampleToLast();
    }
    requestRender();
}

void CropSpline::copyFirstSampleToLast()
{
    vtkPoints* points = sampler_->GetOutput()->GetPoints();
    if (points && points->GetNumberOfPoints() > 1) {
        points->SetPoint(points->GetNumberOfPoints() - 1, points->GetPoint(0));
        points->Modified();
        sampler_->GetOutput()->Modified();
    }
}

// Puts the stretch back where it was at the press. It does nothing without a drag, so
// setControlPoints(), reset() and beginCurveDrag() call it unconditionally.
void CropSpline::cancelCurveDrag()
{
    if (!dragActive_) {
        return;
    }
    std::vector<core::Vec3> samples = samplePositions();
    for (std::size_t j = 0; j < segmentIds_.size() && !samples.empty(); ++j) {
        samples[static_cast<std::size_t>(segmentIds_[j])] = segmentStart_[j];
    }
    writeSamplePositions(samples);
    if (lastSampleDuplicatesFirst_) {
        copyFirstSampleToLast();
    }
    requestRender();
    clearDragState();
}

// Ends the drag and leaves the samples where they are. The three lists run in parallel: before[i]
// and after[i] belong to ids[i]. Without a drag the result is not valid; a press without movement
// gives a valid one with equal positions.
SegmentAdjustment CropSpline::takeCurveDragResult()
{
    SegmentAdjustment result;
    if (!dragActive_) {
        return result;
    }
    const std::vector<core::Vec3> samples = samplePositions();
    if (!samples.empty()) {
        result.revision = revision_;
        for (int id : segmentIds_) {
            result.ids.push_back(id);
            result.after.push_back(samples[static_cast<std::size_t>(id)]);
        }
        result.before = segmentStart_;
        result.valid = true;
    }
    clearDragState();
    return result;
}

void CropSpline::clearDragState()
{
    // lastSampleDuplicatesFirst_ may stay as it is: it is read only during a drag, and
    // beginCurveDrag() sets it anew.
    dragActive_ = false;
    segmentIds_.clear();
    segmentWeights_.clear();
    segmentStart_.clear();
    dragLocator_ = nullptr;
    grabbedSample_ = -1;
}

bool CropSpline::applySamplePositions(int revision, const std::vector<vtkIdType>& ids,
                                      const std::vector<core::Vec3>& positions)
{
    vtkPolyData* output = hasControlPoints_ ? sampler_->GetOutput() : nullptr;
    vtkPoints* points = output ? output->GetPoints() : nullptr;
    // A changed revision means the indices refer to another curve: an adjustment taken at revision
    // 4 is refused once a marker insert has made it 5. All checks come before the first write, so
    // a refusal leaves the curve whole.
    if (revision != revision_ || ids.size() != positions.size() || !points) {
        return false;
    }
    const vtkIdType n = points->GetNumberOfPoints();
    if (std::any_of(ids.begin(), ids.end(), [n](vtkIdType id) { return id < 0 || id >= n; })) {
        return false;
    }
    // Measured before writing, since a new position for sample 0 would no longer match the last
    // sample.
    const bool duplicate =
        closed_ && n > 1 && distanceSquared(pointOf(points, 0), pointOf(points, n - 1)) < kSameSampleSquared;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // No snapping here: the recorded positions are the final ones of the drag, so undo and
        // redo restore them exactly.
        points->SetPoint(ids[i], positions[i].data());
    }
    if (duplicate) {
        points->SetPoint(n - 1, points->GetPoint(0));
    }
    points->Modified();
    output->Modified();
    requestRender();
    return true;
}

void CropSpline::requestRender()
{
    if (deps_.view) {
        deps_.view->render();
    }
}

} // namespace crop

} // namespace fendral::tools
