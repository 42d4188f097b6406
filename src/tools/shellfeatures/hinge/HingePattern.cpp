/*
 * Lays out a row of cuts with holes at their ends across a line on a surface, shows them as line
 * actors, and cuts them into the mesh. computeLayout is the common source of geometry: its cuts
 * are polylines and its holes are points with normals. buildPreviewActors draws a layout it is
 * given, while cutMesh computes its own and passes it to the cutting service as two sets of
 * openings, slits first and holes second. An empty layout means that nothing could be placed, and
 * cutMesh then returns null.
 */
#include "tools/shellfeatures/hinge/HingePattern.h"

#include "core/geometry/Vec3.h"
#include "tools/cutting/PatternCuttingService.h"
#include "tools/shellfeatures/hinge/HingeSurfaceWalk.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRegularPolygonSource.h>

#include <algorithm>
#include <cmath>

namespace fendral::tools::shellfeatures {

namespace {

using Point = std::array<double, 3>;

constexpr double kPatternLengthTolerance = 1e-9;
constexpr double kSlitRadiusMm = 0.75;
// A slit is cut as a chain of round openings. The spacing, 0.45 mm, is smaller than the radius of
// 0.75 mm, so neighbouring openings overlap and merge into one slot.
constexpr double kSlitSpacingMm = 0.6 * kSlitRadiusMm;
constexpr double kSlitEdgeLengthMm = 0.35 * kSlitRadiusMm;
constexpr PatternShape kRoundOpening = 0;
constexpr double kPreviewColour[3] = {0.1, 0.8, 0.1};
constexpr double kCutLineWidth = 3.0;
constexpr double kHoleLineWidth = 2.0;
constexpr int kHoleOutlineSides = 28;

// Takes either a pipeline port or finished data; data is used only when geometry is null.
vtkSmartPointer<vtkActor> previewActor(vtkAlgorithmOutput* geometry, vtkPolyData* data, double lineWidth)
{
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    if (geometry) {
        mapper->SetInputConnection(geometry);
    } else {
        mapper->SetInputData(data);
    }
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(kPreviewColour[0], kPreviewColour[1], kPreviewColour[2]);
    actor->GetProperty()->SetLineWidth(lineWidth);
    return actor;
}

PatternPoint holeOpening(const HingeHole& hole)
{
    PatternPoint opening;
    for (int k = 0; k < 3; ++k) {
        opening.position[k] = hole.point[k];
        opening.normal[k] = hole.normal[k];
    }
    opening.radius = -1.0;
    return opening;
}

} // namespace

// Alternates two kinds of cut along the line. Even positions get two cuts that start on either
// side of the line and run outwards to the rim; odd positions get one cut of fixed length centred
// on the line. Five positions therefore give 3 x 2 + 2 = 8 cuts. Invalid input yields an empty
// layout.
HingeLayout HingePatternService::computeLayout(const Point& start, const Point& end, vtkPolyData* mesh,
                                               const HingeParams& params, bool extendBeyondRim) const
{
    HingeLayout layout;
    if (!mesh || mesh->GetNumberOfCells() == 0 || params.cutCount <= 0) {
        return layout;
    }
    const Point along = end - start;
    if (core::length(along) <= kPatternLengthTolerance) {
        return layout;
    }
    const HingeSurfaceWalk surface(mesh);
    const double halfMid = 0.5 * params.midCutLengthMm;
    const double gap = std::max(0.0, params.offsetMm);

    const Point middle = (start + end) * 0.5;
    const Point n = surface.outwardNormalAt(middle);
    const Point u = core::normalized(along);
    Point across = core::cross(u, n);
    // The cross product vanishes when the line runs along the surface normal, which leaves no
    // sideways direction to cut in.
    if (core::length(across) < kPatternLengthTolerance) {
        return layout;
    }
    // One direction, taken from the normal at the middle of the line, serves all positions, so the
    // cuts set out parallel to each other.
    across = core::normalized(across);

    for (int i = 0; i < params.cutCount; ++i) {
        // Five positions fall at 0, 0.25, 0.5, 0.75 and 1. A single one goes to the middle, which
        // also avoids dividing by zero.
        const double t = params.cutCount < 2 ? 0.5 : static_cast<double>(i) / (params.cutCount - 1);
        const Point p = start + along * t;
        if (i % 2 == 1) {
            const std::vector<Point> forward = surface.walkFixedLength(p, across, halfMid);
            const std::vector<Point> backward = surface.walkFixedLength(p, across * -1.0, halfMid);
            // Joins the two walks into one polyline from the far backward end to the far forward
            // end. The first backward point is left out because the forward walk supplies the
            // starting point.
            std::vector<Point> cut(backward.rbegin(), backward.rend() - 1);
            cut.insert(cut.end(), forward.begin(), forward.end());
            if (cut.size() > 1) {
                layout.holes.push_back({cut.front(), surface.outwardNormalAt(cut.front())});
                layout.holes.push_back({cut.back(), surface.outwardNormalAt(cut.back())});
            }
            layout.cuts.push_back(std::move(cut));
        } else {
            // Stepping sideways can leave a curved surface, so both starts are put back on it.
            // With an offset of 10 mm they begin 20 mm apart, and the strip between them stays
            // uncut.
            const Point a = surface.closestSurfacePoint(p + across * gap);
            const Point b = surface.closestSurfacePoint(p - across * gap);
            layout.cuts.push_back(surface.walkToRim(a, across, extendBeyondRim));
            layout.cuts.push_back(surface.walkToRim(b, across * -1.0, extendBeyondRim));
            layout.holes.push_back({a, surface.outwardNormalAt(a)});
            layout.holes.push_back({b, surface.outwardNormalAt(b)});
        }
    }
    return layout;
}

std::vector<vtkSmartPointer<vtkActor>> HingePatternService::buildPreviewActors(const HingeLayout& layout,
                                                                               const HingeParams& params) const
{
    std::vector<vtkSmartPointer<vtkActor>> actors;
    for (const std::vector<Point>& cut : layout.cuts) {
        if (cut.size() < 2) {
            continue;
        }
        auto points = vtkSmartPointer<vtkPoints>::New();
        points->SetDataTypeToDouble();
        vtkNew<vtkCellArray> lines;
        // The cell announces its point count up front, so the loop below must insert exactly that
        // many points.
        lines->InsertNextCell(static_cast<vtkIdType>(cut.size()));
        for (const Point& p : cut) {
            lines->InsertCellPoint(points->InsertNextPoint(p.data()));
        }
        auto polyline = vtkSmartPointer<vtkPolyData>::New();
        polyline->SetPoints(points);
        polyline->SetLines(lines);
        actors.push_back(previewActor(nullptr, polyline, kCutLineWidth));
    }
    for (const HingeHole& hole : layout.holes) {
        vtkNew<vtkRegularPolygonSource> outline;
        // Only the outline is generated, so the surface stays visible inside the ring.
        outline->GeneratePolygonOff();
        outline->SetNumberOfSides(kHoleOutlineSides);
        outline->SetRadius(params.holeRadiusMm);
        outline->SetCenter(hole.point[0], hole.point[1], hole.point[2]);
        outline->SetNormal(hole.normal[0], hole.normal[1], hole.normal[2]);
        actors.push_back(previewActor(outline->GetOutputPort(), nullptr, kHoleLineWidth));
    }
    return actors;
}

vtkSmartPointer<vtkPolyData> HingePatternService::cutMesh(const Point& start, const Point& end,
                                                          vtkSmartPointer<vtkPolyData> mesh, const HingeParams& params,
                                                          const std::function<void(int)>& progress,
                                                          const std::atomic<bool>* cancel) const
{
    if (!mesh) {
        return nullptr;
    }
    const HingeLayout layout = computeLayout(start, end, mesh, params, true);
    if (layout.cuts.empty()) {
        return nullptr;
    }
    // Slit points are projected onto the uncut mesh, which this walk keeps using after the layout
    // is done.
    const HingeSurfaceWalk surface(mesh);

    std::vector<PatternPoint> slits;
    for (const std::vector<Point>& cut : layout.cuts) {
        if (cut.empty()) {
            continue;
        }
        // The first point is added on its own because the inner loop starts at 1; corners shared
        // by two segments are thus added once.
        surface.appendSlitOpening(cut.front(), slits);
        for (std::size_t j = 1; j < cut.size(); ++j) {
            const Point segment = cut[j] - cut[j - 1];
            // Rounding up keeps the spacing at or below the limit: a 1 mm segment gives ceil(1 /
            // 0.45) = 3 steps of 0.33 mm. At least one step is taken, so a very short segment
            // still reaches its end point.
            const int steps = std::max(1, static_cast<int>(std::ceil(core::length(segment) / kSlitSpacingMm)));
            for (int i = 1; i <= steps; ++i) {
                // Points between two polyline vertices lie on a straight chord, so each is moved
                // back onto the surface before it becomes an opening.
                const Point q = surface.closestSurfacePoint(cut[j - 1] + segment * (static_cast<double>(i) / steps));
                surface.appendSlitOpening(q, slits);
            }
        }
    }
    std::vector<PatternPoint> holes;
    holes.reserve(layout.holes.size());
    for (const HingeHole& hole : layout.holes) {
        holes.push_back(holeOpening(hole));
    }

    std::function<void(int)> slitProgress;
    std::function<void(int)> holeProgress;
    if (progress) {
        // The two passes share one scale: slits cover 0 to 70 and holes 70 to 100, so 50 percent
        // of a pass shows as 35 or 85.
        slitProgress = [progress](int p) { progress(p * 7 / 10); };
        holeProgress = [progress](int p) { progress(p * 3 / 10 + 70); };
    }
    vtkSmartPointer<vtkPolyData> result = PatternCuttingService::cut(
        mesh, slits, kSlitRadiusMm, kSlitRadiusMm, kSlitEdgeLengthMm, kRoundOpening, slitProgress, cancel);
    if (!result) {
        return nullptr;
    }
    // The holes are cut into the mesh that already has the slits. A radius of zero or less skips
    // this pass and leaves slits only.
    if (!holes.empty() && params.holeRadiusMm > 0.0) {
        const double r = params.holeRadiusMm;
        if (auto withHoles =
                PatternCuttingService::cut(result, holes, r, r, 0.5 * r, kRoundOpening, holeProgress, cancel)) {
            result = withHoles;
        }
    }
    if (progress) {
        progress(100);
    }
    return result;
}

} // namespace fendral::tools::shellfeatures
