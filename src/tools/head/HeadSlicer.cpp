/*
 * Cuts a head mesh at chosen heights and keeps, for each slice, its measurements together with the
 * VTK actors that draw them. setMesh stores the triangles and height range that later cuts and
 * volumes read, so it has to come before addSlice. Adding a slice, moving it or changing the mesh
 * leads to measure, which refreshes the numbers and geometry together. The line setters then
 * overwrite single measurements by hand, and these edits last until the next measure. Labels, rows
 * and volumes are computed on request from this state.
 */
#include "tools/head/HeadSlicer.h"

#include "core/units/MeasurementFormat.h"
#include "geometry/head/MaxCircumferenceScan.h"
#include "geometry/head/SliceContourMetrics.h"
#include "tools/head/HeadSlicerOverlay.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkLineSource.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

#include <algorithm>
#include <cmath>

namespace fendral::tools::headanalysis {

namespace head = geometry::head;

namespace {

// The mapper is connected to the source's output port, so later moves of the end points reach the
// actor without rebuilding it.
SliceLine makeLine(const std::array<double, 3>& colour)
{
    SliceLine line;
    line.source = vtkSmartPointer<vtkLineSource>::New();
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(line.source->GetOutputPort());
    line.actor = vtkSmartPointer<vtkActor>::New();
    line.actor->SetMapper(mapper);
    line.actor->GetProperty()->SetColor(colour[0], colour[1], colour[2]);
    line.actor->GetProperty()->SetLineWidth(2.0);
    line.actor->PickableOff();
    return line;
}

void placeLine(SliceLine& line, double z, const head::Point2& from, const head::Point2& to)
{
    line.source->SetPoint1(from[0], from[1], z);
    line.source->SetPoint2(to[0], to[1], z);
    line.source->Update();
}

// Draws the loop as one closed polyline at height z. Fewer than three points give points but no
// cell, so nothing is drawn.
vtkSmartPointer<vtkPolyData> contourPolyData(const head::Loop2& loop, double z)
{
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetNumberOfPoints(static_cast<vtkIdType>(loop.size()));
    for (std::size_t i = 0; i < loop.size(); ++i) {
        points->SetPoint(static_cast<vtkIdType>(i), loop[i][0], loop[i][1], z);
    }
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    if (loop.size() > 2) {
        // One entry more than there are points, because the first is repeated to close the loop:
        // four points give the indices 0, 1, 2, 3, 0.
        lines->InsertNextCell(static_cast<vtkIdType>(loop.size() + 1));
        for (std::size_t i = 0; i <= loop.size(); ++i) {
            lines->InsertCellPoint(static_cast<vtkIdType>(i % loop.size()));
        }
    }
    polyData->SetPoints(points);
    polyData->SetLines(lines);
    return polyData;
}

// Direction from p1 to p2 in the XY plane, in the range 0 to 360 degrees; z is ignored. From (0,
// 0) to (0, -1) atan2 gives -90, which becomes 270.
double angleOfSegment(const double p1[3], const double p2[3])
{
    double deg = std::atan2(p2[1] - p1[1], p2[0] - p1[0]) * 180.0 / head::kPi;
    return deg < 0.0 ? deg + 360.0 : deg;
}

} // namespace

HeadSlicer::HeadSlicer() = default;
HeadSlicer::~HeadSlicer() = default;

// Existing slices keep their ids and heights and are cut again from the new mesh, which discards
// lines set by hand. soup_ must be replaced before the loop, since measure reads it.
void HeadSlicer::setMesh(vtkSmartPointer<vtkPolyData> mesh)
{
    mesh_ = std::move(mesh);
    soup_ = mesh::triangleSoupOf(mesh_.Get());
    heights_ = mesh::heightRange(soup_);
    for (auto& [id, slice] : slices_) {
        measure(*slice);
    }
}

// Returns the id of the new slice, or -1 when there are no triangles to cut. A negative
// preferredId means no preference, and one already in use is replaced by the next free id.
int HeadSlicer::addSlice(double z, int preferredId)
{
    if (soup_.empty()) {
        return -1;
    }
    auto slice = std::make_unique<HeadSlice>();
    if (preferredId >= 0 && slices_.count(preferredId) == 0) {
        slice->id = preferredId;
        // Keeps nextId_ above all ids in use. With nextId_ at 2 and a preferred id of 5, the slice
        // gets 5 and the next automatic id is 6.
        nextId_ = std::max(nextId_, preferredId + 1);
    } else {
        slice->id = nextId_++;
    }
    slice->z = z;
    slice->contourActor = vtkSmartPointer<vtkActor>::New();
    // The mapper and the six lines must exist before measure runs, as it writes into them
    // unchecked.
    slice->contourActor->SetMapper(vtkSmartPointer<vtkPolyDataMapper>::New());
    slice->contourActor->GetProperty()->SetColor(1.0, 0.85, 0.2);
    slice->contourActor->GetProperty()->SetLineWidth(2.5);
    slice->contourActor->PickableOff();
    // Each line in the colour its legend row shows.
    slice->apLine = makeLine(sliceLineColour(QStringLiteral("AP")));
    slice->mlLine = makeLine(sliceLineColour(QStringLiteral("ML")));
    slice->diagonal1Line = makeLine(sliceLineColour(QStringLiteral("D1")));
    slice->diagonal2Line = makeLine(sliceLineColour(QStringLiteral("D2")));
    slice->rminLine = makeLine(sliceLineColour(QStringLiteral("Rmin")));
    slice->rmaxLine = makeLine(sliceLineColour(QStringLiteral("Rmax")));
    measure(*slice);
    // Read before the slice is moved into the map.
    const int id = slice->id;
    slices_.emplace(id, std::move(slice));
    return id;
}

// Cuts the mesh at slice.z, keeps the largest loop and rewrites all numbers and geometry of the
// slice. It is const because it changes only the slice passed in. Other loops at that height, such
// as a separate small piece of surface, do not count.
void HeadSlicer::measure(HeadSlice& slice) const
{
    const auto loops = head::cutAtHeights(soup_, {slice.z});
    const head::Loop2 contour = head::largestLoop(loops[0]);
    const head::SliceContourMetrics metrics = head::metricsOfContour(contour, 0.0, slice.z);
    slice.contour = contour;
    slice.valid = metrics.valid;
    slice.perimeter = metrics.perimeter;
    slice.ap = metrics.apWidth;
    slice.ml = metrics.mlWidth;
    slice.diagonal1 = metrics.diagonal1;
    slice.diagonal2 = metrics.diagonal2;
    slice.center[0] = metrics.centerX;
    slice.center[1] = metrics.centerY;
    slice.center[2] = slice.z;
    slice.contourPolyData = contourPolyData(contour, slice.z);
    // The cast relies on addSlice having installed a vtkPolyDataMapper. The contour has no source
    // to update, so new data is handed over each time.
    static_cast<vtkPolyDataMapper*>(slice.contourActor->GetMapper())->SetInputData(slice.contourPolyData);
    const head::Point2 centre{metrics.centerX, metrics.centerY};
    SliceLine HeadSlice::*const lines[] = {&HeadSlice::apLine, &HeadSlice::mlLine, &HeadSlice::diagonal1Line,
                                           &HeadSlice::diagonal2Line};
    // The angles pair up with lines by index: 90 degrees for AP (along y), 0 for ML (along x),
    // then 60 and 120 for the diagonals. The reported lengths come from the contour metrics above,
    // not from these chords.
    const std::vector<head::Chord> chords = head::chordsThrough(contour, centre, {90.0, 0.0, 60.0, 120.0});
    for (std::size_t i = 0; i < chords.size(); ++i) {
        const head::Chord& chord = chords[i];
        // A chord that was not found collapses to the centre, so no line from an earlier height
        // stays on screen.
        placeLine(slice.*lines[i], slice.z, chord.found ? chord.from : centre, chord.found ? chord.to : centre);
    }
    const head::RadialExtremes radii = head::radialExtremes(contour, centre);
    slice.rmin = radii.rMin;
    slice.rmax = radii.rMax;
    slice.rminAngleDeg = radii.rMinAngleDeg;
    slice.rmaxAngleDeg = radii.rMaxAngleDeg;
    // An empty contour has no extreme points, so both radius lines shrink to the centre as well.
    placeLine(slice.rminLine, slice.z, centre, contour.empty() ? centre : radii.rMinPoint);
    placeLine(slice.rmaxLine, slice.z, centre, contour.empty() ? centre : radii.rMaxPoint);
}

// The slicer owns the slice. The pointer stays valid while other slices are added, and ends with
// removeSlice or clearSlices for this one.
HeadSlice* HeadSlicer::findSlice(int id)
{
    const auto it = slices_.find(id);
    return it == slices_.end() ? nullptr : it->second.get();
}

const HeadSlice* HeadSlicer::findSlice(int id) const
{
    const auto it = slices_.find(id);
    return it == slices_.end() ? nullptr : it->second.get();
}

// Drops only the slicer's own references. A renderer that still holds the actors goes on drawing
// them, so the caller has to take them out of the scene.
bool HeadSlicer::removeSlice(int id)
{
    return slices_.erase(id) > 0;
}

// The height is stored as given, without limiting it to zRange. Measuring again replaces lines set
// by hand.
bool HeadSlicer::setSliceHeight(int id, double z)
{
    HeadSlice* slice = findSlice(id);
    if (slice == nullptr) {
        return false;
    }
    slice->z = z;
    measure(*slice);
    return true;
}

// Numbering restarts at 0, so an id remembered from before the call may later name a different
// slice.
void HeadSlicer::clearSlices()
{
    slices_.clear();
    nextId_ = 0;
}

std::vector<int> HeadSlicer::sliceIds() const
{
    std::vector<int> ids;
    for (const auto& [id, slice] : slices_) {
        ids.push_back(id);
    }
    return ids;
}

std::vector<vtkSmartPointer<vtkActor>> HeadSlicer::measurementActors(int id) const
{
    const HeadSlice* slice = findSlice(id);
    if (slice == nullptr) {
        return {};
    }
    return {slice->apLine.actor,        slice->mlLine.actor,   slice->diagonal1Line.actor,
            slice->diagonal2Line.actor, slice->rminLine.actor, slice->rmaxLine.actor};
}

// Pairs each measurement line with its caption and formatted length. The texts are a snapshot:
// they must be built again after a slice is measured or a line is edited. An unknown or invalid
// slice gives no labels.
std::vector<std::pair<vtkSmartPointer<vtkProp>, QString>> HeadSlicer::buildLabels(int id) const
{
    std::vector<std::pair<vtkSmartPointer<vtkProp>, QString>> labels;
    const HeadSlice* slice = findSlice(id);
    if (slice == nullptr || !slice->valid) {
        return labels;
    }
    const std::pair<const SliceLine*, std::pair<const char*, double>> rows[] = {
        {&slice->apLine, {"AP", slice->ap}},
        {&slice->mlLine, {"ML", slice->ml}},
        {&slice->diagonal1Line, {"D1", slice->diagonal1}},
        {&slice->diagonal2Line, {"D2", slice->diagonal2}},
        {&slice->rminLine, {"Rmin", slice->rmin}},
        {&slice->rmaxLine, {"Rmax", slice->rmax}},
    };
    // The prop is the line itself: the hover read-out shows while the pointer is over it.
    for (const auto& [line, caption] : rows) {
        if (!line->actor)
            continue;
        labels.emplace_back(line->actor, QStringLiteral("%1 %2").arg(QString::fromLatin1(caption.first),
                                                                     core::measure::formatLength(caption.second, 1)));
    }
    return labels;
}

std::pair<double, double> HeadSlicer::zRange() const
{
    if (soup_.empty()) {
        return {0.0, 0.0};
    }
    return heights_;
}

// Only the total is used, so the point that splits the quadrants is simply the origin.
double HeadSlicer::volumeBetween(double lo, double hi) const
{
    return head::bandVolumes(soup_, lo, hi, 0.0, 0.0).total;
}

head::BandVolumes HeadSlicer::quadrantVolumesBetween(double lo, double hi, const double centre[3]) const
{
    return head::bandVolumes(soup_, lo, hi, centre[0], centre[1]);
}

// Gives one row per valid slice, from the lowest up, with the volume of the band between it and
// the valid slice below. For a mesh from 0 to 100 with slices at 40 and 60, the bands are 0 to 40
// and 40 to 60. Lengths set by hand appear in the rows, because the slice's current values are
// read.
std::vector<HeadSliceMetrics> HeadSlicer::collectSliceMetrics() const
{
    std::vector<const HeadSlice*> valid;
    for (const auto& [id, slice] : slices_) {
        if (slice->valid) {
            valid.push_back(slice.get());
        }
    }
    // Bands build on the slice before them, so height order is required. The sort is stable, so
    // slices at equal heights keep the order in which the map gives them.
    std::stable_sort(valid.begin(), valid.end(), [](const HeadSlice* a, const HeadSlice* b) { return a->z < b->z; });
    std::vector<HeadSliceMetrics> rows;
    const auto [zMin, zMax] = zRange();
    double previous = std::max(0.0, zMin);
    for (const HeadSlice* slice : valid) {
        HeadSliceMetrics metrics;
        core::HeadSlicerSliceRow& row = metrics.row;
        row.nominalMm = static_cast<int>(std::lround(slice->z));
        row.heightAboveZMinMm = slice->z;
        row.ap = slice->ap;
        row.ml = slice->ml;
        row.diagonal1 = slice->diagonal1;
        row.diagonal2 = slice->diagonal2;
        row.circumference = slice->perimeter;
        const double lo = std::max(previous, zMin);
        const double hi = std::min(slice->z, zMax);
        // Two slices at the same height leave an empty band for the second, whose volumes then
        // keep their initial values.
        if (lo < hi) {
            // The quadrants are split at this slice's own centre, so the split point can differ
            // from band to band.
            const head::BandVolumes band = head::bandVolumes(soup_, lo, hi, slice->center[0], slice->center[1]);
            row.vol = band.total;
            row.q1 = band.quadrants[0];
            row.q2 = band.quadrants[1];
            row.q3 = band.quadrants[2];
            row.q4 = band.quadrants[3];
            metrics.quadrantSum = row.q1 + row.q2 + row.q3 + row.q4;
        }
        rows.push_back(metrics);
        previous = slice->z;
    }
    return rows;
}

std::vector<core::HeadSlicerSliceRow> HeadSlicer::sliceRows() const
{
    std::vector<core::HeadSlicerSliceRow> rows;
    for (const HeadSliceMetrics& metrics : collectSliceMetrics()) {
        rows.push_back(metrics.row);
    }
    return rows;
}

// Shared by the six setters; member pointers select the line, the length and, for the radii, the
// angle. The length is the 3D distance: (0, 0, 0) to (3, 4, 0) gives 5. Returns false and changes
// nothing for an unknown slice, a null point or a line without a source. The contour and the valid
// flag are not touched.
bool HeadSlicer::setLine(std::int32_t sliceId, SliceLine HeadSlice::*line, double HeadSlice::*length,
                         double HeadSlice::*angle, const double p1[3], const double p2[3])
{
    HeadSlice* slice = findSlice(sliceId);
    if (slice == nullptr || p1 == nullptr || p2 == nullptr) {
        return false;
    }
    SliceLine& target = slice->*line;
    if (target.source == nullptr) {
        return false;
    }
    const double dx = p2[0] - p1[0];
    const double dy = p2[1] - p1[1];
    const double dz = p2[2] - p1[2];
    slice->*length = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (angle != nullptr) {
        slice->*angle = angleOfSegment(p1, p2);
    }
    target.source->SetPoint1(p1[0], p1[1], p1[2]);
    target.source->SetPoint2(p2[0], p2[1], p2[2]);
    target.source->Update();
    return true;
}

bool HeadSlicer::setApLine(std::int32_t sliceId, const double p1[3], const double p2[3])
{
    return setLine(sliceId, &HeadSlice::apLine, &HeadSlice::ap, nullptr, p1, p2);
}

bool HeadSlicer::setMlLine(std::int32_t sliceId, const double p1[3], const double p2[3])
{
    return setLine(sliceId, &HeadSlice::mlLine, &HeadSlice::ml, nullptr, p1, p2);
}

bool HeadSlicer::setDiagonal1Line(std::int32_t sliceId, const double p1[3], const double p2[3])
{
    return setLine(sliceId, &HeadSlice::diagonal1Line, &HeadSlice::diagonal1, nullptr, p1, p2);
}

bool HeadSlicer::setDiagonal2Line(std::int32_t sliceId, const double p1[3], const double p2[3])
{
    return setLine(sliceId, &HeadSlice::diagonal2Line, &HeadSlice::diagonal2, nullptr, p1, p2);
}

// p1 should be the centre end, as in measure, because the angle runs from p1 to p2. Swapping the
// points keeps the length but turns the angle by 180 degrees.
bool HeadSlicer::setRminLine(std::int32_t sliceId, const double p1[3], const double p2[3])
{
    return setLine(sliceId, &HeadSlice::rminLine, &HeadSlice::rmin, &HeadSlice::rminAngleDeg, p1, p2);
}

bool HeadSlicer::setRmaxLine(std::int32_t sliceId, const double p1[3], const double p2[3])
{
    return setLine(sliceId, &HeadSlice::rmaxLine, &HeadSlice::rmax, &HeadSlice::rmaxAngleDeg, p1, p2);
}

void setHeadSlicerMesh(HeadSlicer& slicer, vtkSmartPointer<vtkPolyData> mesh, bool startScan)
{
    // The scan has to start before the move below, which leaves mesh null. The scanner is one
    // shared instance, not one per slicer.
    if (startScan && mesh != nullptr) {
        head::AutoMaxSliceScanner::instance().start(mesh);
    }
    slicer.setMesh(std::move(mesh));
}

// The slicer keeps its reference; the caller gets a plain pointer, which is null before a mesh is
// set.
vtkPolyData* HeadSlicer::mesh() const
{
    return mesh_.Get();
}

} // namespace fendral::tools::headanalysis
