/*
 * Builds plain geometry and colours for display from computed brace data: section contours ordered
 * by length, feature outlines as flat polygons, a diverging colour table and a nearest-sample
 * lookup. The functions share no state and leave rendering to the caller.
 */
#include "torso/design/DesignPreviewGeometry.h"

#include "torso/design/MouldPlan.h"
#include "torso/design/UnrolledTorso.h"

#include <vtkCellArray.h>
#include <vtkDataSet.h>
#include <vtkLookupTable.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

namespace fendral::scoliosis {

std::vector<Contour2> sliceContours(vtkDataSet* dataset, double z)
{
    std::vector<std::pair<double, Contour2>> measured;
    if (dataset == nullptr || dataset->GetNumberOfCells() == 0)
        return {};
    const vtkSmartPointer<vtkPolyData> lines = sectionPolylines(dataset, z);
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    vtkCellArray* cells = lines->GetLines();
    for (cells->InitTraversal(); cells->GetNextCell(count, ids);) {
        Contour2 line;
        double length = 0.0;
        for (vtkIdType k = 0; k < count; ++k) {
            double p[3];
            lines->GetPoint(ids[k], p);
            // The first point has no predecessor and adds no length. The closing segment counts
            // only if the polyline repeats its first point at the end.
            if (!line.empty())
                length += std::hypot(p[0] - line.back()[0], p[1] - line.back()[1]);
            line.push_back({p[0], p[1]});
        }
        measured.emplace_back(length, std::move(line));
    }
    // The stable sort leaves contours of equal length in the order of the section, so the first
    // one does not vary between equal runs.
    std::stable_sort(measured.begin(), measured.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Contour2> contours;
    contours.reserve(measured.size());
    for (auto& [length, line] : measured)
        contours.push_back(std::move(line));
    return contours;
}

Contour2 sliceContour(vtkDataSet* dataset, double z)
{
    std::vector<Contour2> contours = sliceContours(dataset, z);
    return contours.empty() ? Contour2{} : std::move(contours.front());
}

vtkSmartPointer<vtkPolyData> featureOutlinePolyData(const BraceFeatureLayout& layout, double lift)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (const BraceFeature& f : layout.features) {
        const auto& n = f.normal;
        const auto& u = f.up;
        // Second in-plane axis, n x u. The outline keeps its true size only if n and u are
        // perpendicular unit vectors; n = (0, 1, 0) and u = (0, 0, 1) give v = (1, 0, 0).
        const std::array<double, 3> v{n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
        std::vector<std::array<double, 2>> outline;
        const double r = f.halfWidth;
        if (f.kind == 0) {
            for (int k = 0; k < 20; ++k)
                outline.push_back({r * std::cos(k * 2 * kTorsoPi / 20), r * std::sin(k * 2 * kTorsoPi / 20)});
        } else if (f.kind == 1) {
            // The first corner lies on the up axis, and halfWidth is the distance from centre to
            // corner, not to a flat side.
            for (int k = 0; k < 6; ++k)
                outline.push_back({r * std::cos(k * kTorsoPi / 3), r * std::sin(k * kTorsoPi / 3)});
        } else if (f.kind == 2) {
            // Distance from the centre to each end's arc centre along up. A halfLength of 15 and a
            // halfWidth of 5 give s = 10, and the arc's middle point reaches 15. If the length
            // does not exceed the width, s is 0 and the two arcs form a circle.
            const double s = std::max(f.halfLength - f.halfWidth, 0.0);
            for (int k = 0; k <= 8; ++k)
                outline.push_back({std::sin(k * kTorsoPi / 8) * r + s, std::cos(k * kTorsoPi / 8) * r});
            for (int k = 0; k <= 8; ++k)
                outline.push_back({-s - std::sin(k * kTorsoPi / 8) * r, -std::cos(k * kTorsoPi / 8) * r});
        }
        // VTK rejects a polygon without points, so an unknown kind adds no cell.
        if (outline.empty())
            continue;
        // The announced size must match the number of InsertCellPoint calls that follow, or the
        // cell array becomes inconsistent.
        polys->InsertNextCell(vtkIdType(outline.size()));
        for (const auto& [h, l] : outline)
            polys->InsertCellPoint(points->InsertNextPoint(f.centre[0] + lift * n[0] + h * u[0] + l * v[0],
                                                           f.centre[1] + lift * n[1] + h * u[1] + l * v[1],
                                                           f.centre[2] + lift * n[2] + h * u[2] + l * v[2]));
    }
    auto outlines = vtkSmartPointer<vtkPolyData>::New();
    outlines->SetPoints(points);
    outlines->SetPolys(polys);
    return outlines;
}

vtkSmartPointer<vtkLookupTable> deviationLookupTable()
{
    auto table = vtkSmartPointer<vtkLookupTable>::New();
    table->SetNumberOfTableValues(256);
    table->SetTableRange(-kDeviationColourRange, kDeviationColourRange);
    const double grey[3] = {0.86, 0.87, 0.89};
    const double red[3] = {0.82, 0.21, 0.19};
    const double blue[3] = {0.18, 0.45, 0.88};
    for (int i = 0; i < 256; ++i) {
        // Maps the index to -1 .. 1, so entry 0 is full red and entry 255 full blue. No entry
        // falls exactly on 0; entries 127 and 128 lie about 0.004 to either side and look almost
        // pure grey. A deviation of -7.5 mm picks entry 64, about halfway to red.
        const double t = i / 255.0 * 2.0 - 1.0;
        const double w = std::fabs(t);
        const double* end = t < 0.0 ? red : blue;
        table->SetTableValue(i, grey[0] + (end[0] - grey[0]) * w, grey[1] + (end[1] - grey[1]) * w,
                             grey[2] + (end[2] - grey[2]) * w, 1.0);
    }
    // Darker than the contact grey, so a point without a value can be told from one with zero
    // deviation.
    table->SetNanColor(0.72, 0.72, 0.74, 1.0);
    return table;
}

double atrNearest(const std::vector<AtrSample>& profile, double z)
{
    double atr = 0.0;
    double nearest = -1.0;
    // A negative distance marks that no sample has been taken yet. The strict comparison keeps the
    // earlier of two equals: for samples at 100 and 120, z = 110 returns the one at 100.
    for (const AtrSample& s : profile)
        if (nearest < 0.0 || std::fabs(s.z - z) < nearest) {
            nearest = std::fabs(s.z - z);
            atr = s.atrDeg;
        }
    return atr;
}

} // namespace fendral::scoliosis
