/*
 * Turns openings into line actors that show where a pattern will cut. Each opening's half sizes
 * are chosen first, then PatternCuttingService supplies the side count and the corner points, and
 * these become a closed polyline with its own mapper and actor. The outline comes from the same
 * functions as the cut, so preview and cut agree on shape and orientation.
 */
#include "tools/cutting/OpeningPreviewActors.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

#include <algorithm>
#include <array>

namespace fendral::tools {

namespace {

constexpr double openingPreviewColour[3] = {1.0, 0.35, 0.1};
constexpr double openingPreviewLineWidth = 2.0;

vtkSmartPointer<vtkActor> outlineActor(const std::vector<std::array<double, 3>>& outline)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    // Double precision keeps the corners as computed, where the default float would round them far
    // from the origin.
    points->SetDataTypeToDouble();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    // The extra entry repeats point 0 to close the line: four corners give the ids 0, 1, 2, 3, 0.
    lines->InsertNextCell(static_cast<vtkIdType>(outline.size() + 1));
    for (const std::array<double, 3>& p : outline) {
        lines->InsertCellPoint(points->InsertNextPoint(p.data()));
    }
    lines->InsertCellPoint(0);
    auto polyline = vtkSmartPointer<vtkPolyData>::New();
    polyline->SetPoints(points);
    polyline->SetLines(lines);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(polyline);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    // Picks pass through the outline to the surface behind it.
    actor->PickableOff();
    actor->GetProperty()->SetColor(openingPreviewColour[0], openingPreviewColour[1], openingPreviewColour[2]);
    actor->GetProperty()->SetLineWidth(openingPreviewLineWidth);
    return actor;
}

} // namespace

std::vector<vtkSmartPointer<vtkActor>> buildOpeningPreviewActors(const std::vector<PatternPoint>& openings,
                                                                 double fallbackRadius, PatternShape shape)
{
    return buildOpeningPreviewActors(openings, fallbackRadius, fallbackRadius, shape);
}

std::vector<vtkSmartPointer<vtkActor>> buildOpeningPreviewActors(const std::vector<PatternPoint>& openings,
                                                                 double halfWidth, double halfHeight,
                                                                 PatternShape shape)
{
    std::vector<vtkSmartPointer<vtkActor>> actors;
    actors.reserve(openings.size());
    for (const PatternPoint& opening : openings) {
        // An opening's own radius replaces both half sizes, so it is previewed with equal axes
        // even in a pattern whose width and height differ.
        const double a = opening.radius > 0.0 ? opening.radius : halfWidth;
        const double b = opening.radius > 0.0 ? opening.radius : halfHeight;
        const std::vector<std::array<double, 3>> outline = PatternCuttingService::shapeOutline(
            opening.position, opening.normal, a, b, PatternCuttingService::sidesFor(shape, std::max(a, b)));
        // sidesFor gives at least 3 sides, so each opening yields one actor and the result keeps
        // the order of the openings.
        if (outline.size() >= 3) {
            actors.push_back(outlineActor(outline));
        }
    }
    return actors;
}

} // namespace fendral::tools
