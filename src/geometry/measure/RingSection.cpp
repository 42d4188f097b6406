/*
 * Turns a tilted plane and a surface into one closed measuring loop with its tape girth, and
 * dresses that loop for display. Tilts become a unit normal through their tangents, so a combined
 * tilt is a pair of slopes, not two rotations in turn. The surface is cut, the line pieces are
 * joined by shared point ids, and the chain with the point nearest the seed wins. computeRingCut
 * builds on extractRingSection, and both report failure through ok, which has to be tested before
 * the other fields are used.
 */
#include "geometry/measure/RingSection.h"

#include "mesh/geom/ConvexEnvelope.h"

#include <vtkCellArray.h>
#include <vtkCutter.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyLine.h>
#include <vtkStripper.h>
#include <vtkTubeFilter.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace fendral::geometry::measure {

namespace {

constexpr double kRingPi = 3.14159265358979323846;

} // namespace

double clampRingTilt(double degrees)
{
    return std::clamp(degrees, -kRingTiltLimit, kRingTiltLimit);
}

// The clamp keeps both tangents within about 1.73, so the normal's z part stays well above zero.
// With a sagittal tilt of 45 and a coronal tilt of 0, s is 1, length is 1.414 and the normal is
// about (0, -0.707, 0.707).
std::array<double, 3> ringPlaneNormal(double sagittalTilt, double coronalTilt)
{
    const double s = std::tan(clampRingTilt(sagittalTilt) * kRingPi / 180.0);
    const double c = std::tan(clampRingTilt(coronalTilt) * kRingPi / 180.0);
    const double length = std::sqrt(s * s + c * c + 1.0);
    return {-c / length, -s / length, 1.0 / length};
}

double dragTiltAngle(double startDegrees, double lever, double t)
{
    // So close to the centre a small lift would become a huge slope, and a lever of 0 would divide
    // by zero. The start angle goes back as it came, without the clamp.
    if (std::abs(lever) < 1.0) {
        return startDegrees;
    }
    // Slopes are added, not angles: from 0 degrees, a lever of 50 lifted by 50 gives slope 1, so
    // 45 degrees. A negative lever tilts the opposite way.
    const double slope = std::tan(startDegrees * kRingPi / 180.0) + t / lever;
    return clampRingTilt(std::atan(slope) * 180.0 / kRingPi);
}

// Greedy joining: an unused line starts a chain, which takes in lines touching either of its ends
// until it closes or nothing fits. {1,2}, {3,2}, {3,1} grow as 1,2 then 1,2,3 then 1,2,3,1. Where
// several lines fit, the lowest index is taken, so the result depends on input order. The rescan
// after each join makes the cost quadratic in the number of lines.
std::vector<std::vector<long long>> chainLineSegments(const std::vector<std::vector<long long>>& lines)
{
    std::vector<std::vector<long long>> chains;
    std::vector<bool> used(lines.size(), false);
    for (std::size_t start = 0; start < lines.size(); ++start) {
        if (used[start] || lines[start].size() < 2) {
            continue;
        }
        used[start] = true;
        std::vector<long long> chain = lines[start];
        while (chain.front() != chain.back()) {
            bool extended = false;
            for (std::size_t i = 0; i < lines.size() && !extended; ++i) {
                const std::vector<long long>& ids = lines[i];
                if (used[i] || ids.size() < 2) {
                    continue;
                }
                if (ids.front() == chain.back()) {
                    chain.insert(chain.end(), ids.begin() + 1, ids.end());
                } else if (ids.back() == chain.back()) {
                    chain.insert(chain.end(), ids.rbegin() + 1, ids.rend());
                } else if (ids.back() == chain.front()) {
                    chain.insert(chain.begin(), ids.begin(), ids.end() - 1);
                } else if (ids.front() == chain.front()) {
                    chain.insert(chain.begin(), ids.rbegin(), ids.rend() - 1);
                } else {
                    continue;
                }
                used[i] = true;
                extended = true;
            }
            if (!extended) {
                break;
            }
        }
        chains.push_back(std::move(chain));
    }
    return chains;
}

RingSection extractRingSection(vtkPolyData* surface, const std::array<double, 3>& origin,
                               const std::array<double, 3>& normal, const std::array<double, 3>& seed)
{
    RingSection section;
    const double normalLength = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    if (!surface || !surface->GetPoints() || surface->GetNumberOfPoints() < 3 || normalLength < 1e-9) {
        return section;
    }
    vtkNew<vtkPlane> plane;
    plane->SetOrigin(origin.data());
    plane->SetNormal(normal[0] / normalLength, normal[1] / normalLength, normal[2] / normalLength);
    vtkNew<vtkCutter> cutter;
    cutter->SetInputData(surface);
    cutter->SetCutFunction(plane);
    cutter->SetValue(0, 0.0);
    cutter->Update();
    vtkPolyData* cut = cutter->GetOutput();
    if (cut->GetNumberOfPoints() <= 2 || cut->GetNumberOfLines() < 1) {
        return section;
    }
    // The cutter leaves short separate segments; the stripper joins them into longer polylines,
    // and chainLineSegments then joins what is still apart. That step compares point ids, not
    // coordinates.
    vtkNew<vtkStripper> stripper;
    stripper->SetInputData(cut);
    stripper->SetMaximumLength(100000);
    stripper->JoinContiguousSegmentsOn();
    stripper->Update();
    vtkPolyData* stripped = stripper->GetOutput();
    if (stripped->GetNumberOfPoints() <= 2 || stripped->GetNumberOfLines() < 1) {
        return section;
    }

    std::vector<std::vector<long long>> lines;
    vtkCellArray* lineCells = stripped->GetLines();
    vtkNew<vtkIdList> ids;
    for (lineCells->InitTraversal(); lineCells->GetNextCell(ids);) {
        std::vector<long long> cell(static_cast<std::size_t>(ids->GetNumberOfIds()));
        for (vtkIdType i = 0; i < ids->GetNumberOfIds(); ++i) {
            cell[static_cast<std::size_t>(i)] = ids->GetId(i);
        }
        lines.push_back(std::move(cell));
    }
    const std::vector<std::vector<long long>> chains = chainLineSegments(lines);

    vtkPoints* points = stripped->GetPoints();
    const auto pointAt = [points](long long id) {
        std::array<double, 3> p{};
        points->GetPoint(static_cast<vtkIdType>(id), p.data());
        return p;
    };
    // Nearness is judged by the chains' points, not by the segments between them. The strict
    // comparison keeps the earlier chain on a tie. best points into chains, which must stay alive
    // until the loop is copied.
    const std::vector<long long>* best = nullptr;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const std::vector<long long>& chain : chains) {
        for (long long id : chain) {
            const std::array<double, 3> p = pointAt(id);
            const double d = (p[0] - seed[0]) * (p[0] - seed[0]) + (p[1] - seed[1]) * (p[1] - seed[1]) +
                             (p[2] - seed[2]) * (p[2] - seed[2]);
            if (d < bestDistance) {
                bestDistance = d;
                best = &chain;
            }
        }
    }
    if (!best || best->size() < 2) {
        return section;
    }
    for (long long id : *best) {
        section.loop.push_back(pointAt(id));
    }
    if (best->front() != best->back()) {
        section.loop.push_back(section.loop.front());
    }
    if (section.loop.size() <= 2) {
        section.loop.clear();
        return section;
    }
    section.girth = mesh::geom::tapeCircumference(section.loop);
    section.ok = true;
    return section;
}

RingCut computeRingCut(vtkPolyData* surface, const std::array<double, 3>& origin, const std::array<double, 3>& normal,
                       const std::array<double, 3>& seed)
{
    RingCut cut;
    const RingSection section = extractRingSection(surface, origin, normal, seed);
    if (!section.ok || section.loop.size() < 3) {
        return cut;
    }
    // The last point repeats the first; leaving it out keeps the start from counting twice in the
    // mean. A loop of 5 entries round a square gives count 4 and a weight of 1/4 per corner.
    const std::size_t count = section.loop.size() - 1;
    cut.maxYPoint = section.loop.front();
    cut.maxXPoint = section.loop.front();
    for (std::size_t i = 0; i < count; ++i) {
        const std::array<double, 3>& p = section.loop[i];
        for (int k = 0; k < 3; ++k) {
            cut.centroid[k] += p[k] / static_cast<double>(count);
        }
        if (p[1] > cut.maxYPoint[1]) {
            cut.maxYPoint = p;
        }
        if (p[0] > cut.maxXPoint[0]) {
            cut.maxXPoint = p;
        }
    }

    vtkNew<vtkPoints> points;
    points->SetDataTypeToDouble();
    vtkNew<vtkPolyLine> line;
    line->GetPointIds()->SetNumberOfIds(static_cast<vtkIdType>(section.loop.size()));
    // Here the repeated last point is kept, so that the tube runs all the way round.
    for (std::size_t i = 0; i < section.loop.size(); ++i) {
        points->InsertNextPoint(section.loop[i].data());
        line->GetPointIds()->SetId(static_cast<vtkIdType>(i), static_cast<vtkIdType>(i));
    }
    vtkNew<vtkCellArray> lines;
    lines->InsertNextCell(line);
    vtkNew<vtkPolyData> polyline;
    polyline->SetPoints(points);
    polyline->SetLines(lines);
    vtkNew<vtkTubeFilter> tube;
    tube->SetInputData(polyline);
    tube->SetRadius(0.8);
    tube->SetNumberOfSides(10);
    tube->Update();
    cut.tube = vtkSmartPointer<vtkPolyData>::New();
    // The shallow copy shares the arrays by reference count, so they outlive the local filter.
    cut.tube->ShallowCopy(tube->GetOutput());
    cut.perimeter = section.girth;
    cut.ok = true;
    return cut;
}

} // namespace fendral::geometry::measure
