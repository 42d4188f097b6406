#include "geometry/surface/MeshDensityService.h"
#include "core/threading/StoppableRun.h"

#include "mesh/DeepCopyPolyData.h"
#include "mesh/geom/EdgeUses.h"
#include "mesh/geom/RepeatedTriangles.h"

#include <vtkAdaptiveSubdivisionFilter.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCleanPolyData.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkLinearSubdivisionFilter.h>
#include <vtkMassProperties.h>
#include <vtkMath.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkQuadricDecimation.h>
#include <vtkTriangleFilter.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace fendral::geometry::surface {

namespace {

// Area never limits an adaptive pass: only edge length decides what is split.
constexpr double kUnlimitedTriangleArea = 1e299;
constexpr double kMergeTolerance = 1e-7;
constexpr double kMaximumReduction = 0.999;

vtkSmartPointer<vtkPolyData> detachedOutput(vtkPolyData* output)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->ShallowCopy(output);
    return copy;
}

// Triangles only, each repeated triangle once: vertices and lines are no part of the surface,
// the area measurement warns on every cell that is not a triangle, and thousands of copies of
// one face would be refined copy by copy and keep the normals' turning pass going for minutes.
vtkSmartPointer<vtkPolyData> triangulate(vtkPolyData* input)
{
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputData(input);
    triangles->PassVertsOff();
    triangles->PassLinesOff();
    triangles->Update();
    return mesh::withoutRepeatedTriangles(detachedOutput(triangles->GetOutput()));
}

// A VTK pass, which never looks at a stop, run so that a stop is answered within a moment:
// on a thread of its own while the control is asked every 20 ms; null once it said stop (the
// pass then ends unseen on what it holds). Without a way to stop it runs here.
vtkSmartPointer<vtkPolyData> unlessStopped(const GeometryJobControl& control,
                                           std::function<vtkSmartPointer<vtkPolyData>()> pass)
{
    if (!control.cancelled) {
        return pass();
    }
    auto result = std::make_shared<vtkSmartPointer<vtkPolyData>>();
    std::atomic<bool> stop{false};
    const bool finished = core::runUnlessCancelled([result, pass = std::move(pass)] { *result = pass(); }, &stop, [&] {
        if (control.stopRequested()) {
            stop = true;
        }
    });
    return finished ? *result : nullptr;
}

bool hasNonManifoldEdges(vtkPolyData* surface)
{
    return mesh::geom::countEdgeUses(surface).nonManifoldEdges > 0;
}

MeshDensityLevel levelFor(double meanEdgeLength, double coarseEdgeLength, double fineEdgeLength)
{
    if (!(meanEdgeLength > 0.0)) {
        return MeshDensityLevel::Fine;
    }
    if (meanEdgeLength > coarseEdgeLength) {
        return MeshDensityLevel::Coarse;
    }
    if (meanEdgeLength > fineEdgeLength) {
        return MeshDensityLevel::Medium;
    }
    return MeshDensityLevel::Fine;
}

vtkUnsignedCharArray* colourScalars(vtkPolyData* surface)
{
    auto* colours = vtkUnsignedCharArray::SafeDownCast(surface->GetPointData()->GetScalars());
    if (!colours) {
        return nullptr;
    }
    const int components = colours->GetNumberOfComponents();
    return components == 3 || components == 4 ? colours : nullptr;
}

// The decimator writes its optimal attribute values straight into the scalar array; in an
// unsigned-char array a value just outside [0, 255] would wrap round to the opposite colour.
// It therefore works on a double copy, and the result is rounded and clamped back here.
vtkSmartPointer<vtkDoubleArray> toDoubleColours(vtkUnsignedCharArray* colours)
{
    auto values = vtkSmartPointer<vtkDoubleArray>::New();
    values->DeepCopy(colours);
    return values;
}

vtkSmartPointer<vtkUnsignedCharArray> toByteColours(vtkDataArray* decimated, vtkUnsignedCharArray* original,
                                                    vtkIdType pointCount)
{
    const int components = original->GetNumberOfComponents();
    auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colours->SetName(original->GetName());
    colours->SetNumberOfComponents(components);
    colours->SetNumberOfTuples(pointCount);
    const bool carried =
        decimated && decimated->GetNumberOfComponents() == components && decimated->GetNumberOfTuples() == pointCount;
    for (vtkIdType point = 0; point < pointCount; ++point) {
        for (int c = 0; c < components; ++c) {
            // The decimator leaves out a colour that is the same everywhere; it stays that colour.
            const double value = carried ? decimated->GetComponent(point, c) : original->GetComponent(0, c);
            colours->SetComponent(point, c, std::clamp(std::round(value), 0.0, 255.0));
        }
    }
    return colours;
}

// Unit point normals from the triangles' own orientation, each triangle weighted by its area.
void setAreaWeightedPointNormals(vtkPolyData* surface)
{
    const vtkIdType pointCount = surface->GetNumberOfPoints();
    std::vector<double> sums(static_cast<std::size_t>(3 * pointCount), 0.0);
    auto cells = vtk::TakeSmartPointer(surface->GetPolys()->NewIterator());
    for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        cells->GetCurrentCell(size, ids);
        if (size != 3) {
            continue;
        }
        double a[3];
        double b[3];
        double c[3];
        surface->GetPoint(ids[0], a);
        surface->GetPoint(ids[1], b);
        surface->GetPoint(ids[2], c);
        double normal[3];
        vtkMath::Cross(std::array<double, 3>{b[0] - a[0], b[1] - a[1], b[2] - a[2]}.data(),
                       std::array<double, 3>{c[0] - a[0], c[1] - a[1], c[2] - a[2]}.data(), normal);
        for (int corner = 0; corner < 3; ++corner) {
            for (int axis = 0; axis < 3; ++axis) {
                sums[static_cast<std::size_t>(3 * ids[corner] + axis)] += normal[axis];
            }
        }
    }
    auto normals = vtkSmartPointer<vtkFloatArray>::New();
    normals->SetName("Normals");
    normals->SetNumberOfComponents(3);
    normals->SetNumberOfTuples(pointCount);
    for (vtkIdType p = 0; p < pointCount; ++p) {
        double* n = &sums[static_cast<std::size_t>(3 * p)];
        const double length = vtkMath::Norm(n);
        for (int axis = 0; axis < 3; ++axis) {
            n[axis] = length > 0.0 ? n[axis] / length : 0.0;
        }
        normals->SetTuple(p, n);
    }
    surface->GetPointData()->SetNormals(normals);
}

} // namespace

MeshDensityStats MeshDensityService::analyze(vtkPolyData* input) const
{
    MeshDensityStats stats;
    if (!input || input->GetNumberOfCells() == 0) {
        return stats;
    }
    const auto surface = triangulate(input);
    stats.cellCount = surface->GetNumberOfCells();
    stats.pointCount = surface->GetNumberOfPoints();
    if (stats.cellCount > 0) {
        auto mass = vtkSmartPointer<vtkMassProperties>::New();
        mass->SetInputData(surface);
        mass->Update();
        stats.surfaceArea = mass->GetSurfaceArea();
    }
    if (stats.surfaceArea > 0.0 && stats.cellCount > 0) {
        stats.meanEdgeLength = std::sqrt(2.0 * stats.surfaceArea / static_cast<double>(stats.cellCount));
    }
    stats.level = levelFor(stats.meanEdgeLength, coarseEdgeLength, fineEdgeLength);
    return stats;
}

double MeshDensityService::pointCountForEdgeLength(double surfaceArea, double edgeLength)
{
    if (!std::isfinite(surfaceArea) || !std::isfinite(edgeLength) || surfaceArea < 0.0 || !(edgeLength > 0.0)) {
        return std::numeric_limits<double>::infinity();
    }
    const double count = surfaceArea / edgeLength / edgeLength;
    return std::isfinite(count) ? count : std::numeric_limits<double>::infinity();
}

vtkSmartPointer<vtkPolyData> MeshDensityService::densifyToEdgeLength(vtkPolyData* input, double edgeLength,
                                                                     const GeometryJobControl& control) const
{
    if (!input || !(edgeLength > 0.0)) {
        return mesh::deepCopyPolyData(input);
    }
    auto current = triangulate(input);
    for (std::int32_t pass = 0; pass < passLimit; ++pass) {
        if (control.stopRequested()) {
            return nullptr;
        }
        const vtkIdType cellsBefore = current->GetNumberOfCells();
        if (cellsBefore >= cellLimit) {
            break;
        }
        current = unlessStopped(control, [current, edgeLength] {
            auto adaptive = vtkSmartPointer<vtkAdaptiveSubdivisionFilter>::New();
            adaptive->SetInputData(current);
            adaptive->SetMaximumEdgeLength(edgeLength);
            adaptive->SetMaximumTriangleArea(kUnlimitedTriangleArea);
            adaptive->SetMaximumNumberOfPasses(1);
            adaptive->Update();
            auto refined = vtkSmartPointer<vtkPolyData>::New();
            refined->DeepCopy(adaptive->GetOutput());
            return refined;
        });
        if (!current) {
            return nullptr;
        }
        if (current->GetNumberOfCells() == cellsBefore) {
            break;
        }
    }
    if (control.stopRequested()) {
        return nullptr;
    }
    return unlessStopped(control, [current] { return cleanWithNormals(current); });
}

vtkSmartPointer<vtkPolyData> MeshDensityService::subdivideLinear(vtkPolyData* input, int levels,
                                                                 const GeometryJobControl& control) const
{
    if (!input || levels <= 0) {
        return mesh::deepCopyPolyData(input);
    }
    const auto surface = triangulate(input);
    const int wantedLevels = std::min(levels, static_cast<int>(maxSubdivisionLevels));

    // Each level splits every triangle into four; like the adaptive refinement, no level
    // starts once the surface has reached the cell limit.
    int usedLevels = 0;
    std::int64_t cells = surface->GetNumberOfCells();
    while (usedLevels < wantedLevels && cells < cellLimit) {
        cells =
            cells > std::numeric_limits<std::int64_t>::max() / 4 ? std::numeric_limits<std::int64_t>::max() : cells * 4;
        ++usedLevels;
    }
    // The subdivision filter refuses an edge shared by three or more triangles and would
    // leave an empty surface; such a surface comes back unsubdivided instead.
    if (usedLevels == 0 || surface->GetNumberOfCells() == 0 || hasNonManifoldEdges(surface)) {
        return cleanWithNormals(surface);
    }

    // One level at a time, so that a cancel is heard between them.
    vtkSmartPointer<vtkPolyData> current = surface;
    for (int level = 0; level < usedLevels; ++level) {
        if (control.stopRequested()) {
            return nullptr;
        }
        const vtkSmartPointer<vtkPolyData> finer = unlessStopped(control, [current] {
            auto subdivision = vtkSmartPointer<vtkLinearSubdivisionFilter>::New();
            subdivision->SetInputData(current);
            subdivision->SetNumberOfSubdivisions(1);
            subdivision->Update();
            return detachedOutput(subdivision->GetOutput());
        });
        if (!finer) {
            return nullptr;
        }
        if (finer->GetNumberOfCells() == 0) {
            return cleanWithNormals(surface);
        }
        current = finer;
    }
    if (control.stopRequested()) {
        return nullptr;
    }
    return unlessStopped(control, [current] { return cleanWithNormals(current); });
}

vtkSmartPointer<vtkPolyData> MeshDensityService::resampleToVertexCount(vtkPolyData* input,
                                                                       std::int64_t targetVertexCount,
                                                                       const GeometryJobControl& control) const
{
    if (!input || targetVertexCount <= 0) {
        return mesh::deepCopyPolyData(input);
    }
    const MeshDensityStats stats = analyze(input);
    if (stats.pointCount <= 0) {
        return mesh::deepCopyPolyData(input);
    }
    if (targetVertexCount < stats.pointCount) {
        return decimateToCount(input, targetVertexCount, stats.pointCount);
    }
    // An edge-length threshold cannot aim at a count: one adaptive pass splits every edge
    // above it, and the mean edge of the result lands far below the threshold. Splitting
    // the longest edge one at a time adds exactly one point per split.
    const auto refined = refineLongestEdgesToCount(triangulate(input), targetVertexCount, cellLimit, control);
    if (refined) {
        // Midpoints of edges never coincide with other points, so nothing needs merging; on
        // a million-point surface merging and the orientation walk of the normals filter
        // would take longer than the refinement itself.
        setAreaWeightedPointNormals(refined);
    }
    return refined;
}

vtkSmartPointer<vtkPolyData> MeshDensityService::decimateToCount(vtkPolyData* input, std::int64_t target,
                                                                 std::int64_t current)
{
    if (!input || current <= 0) {
        return mesh::deepCopyPolyData(input);
    }
    const auto surface = triangulate(input);
    if (surface->GetNumberOfCells() == 0) {
        return cleanWithNormals(surface);
    }

    const double reduction =
        std::clamp(1.0 - static_cast<double>(target) / static_cast<double>(current), 0.0, kMaximumReduction);
    auto decimation = vtkSmartPointer<vtkQuadricDecimation>::New();
    decimation->SetTargetReduction(reduction);

    vtkUnsignedCharArray* colours = colourScalars(surface);
    if (colours) {
        auto decimationInput = vtkSmartPointer<vtkPolyData>::New();
        decimationInput->ShallowCopy(surface);
        decimationInput->GetPointData()->Initialize();
        decimationInput->GetPointData()->SetScalars(toDoubleColours(colours));
        decimation->SetInputData(decimationInput);
        decimation->AttributeErrorMetricOn();
        decimation->ScalarsAttributeOn();
        decimation->VectorsAttributeOff();
        decimation->NormalsAttributeOff();
        decimation->TCoordsAttributeOff();
        decimation->TensorsAttributeOff();
    } else {
        decimation->SetInputData(surface);
    }
    decimation->Update();

    auto decimated = detachedOutput(decimation->GetOutput());
    if (colours) {
        vtkPointData* pointData = decimated->GetPointData();
        auto restored = toByteColours(pointData->GetScalars(), colours, decimated->GetNumberOfPoints());
        pointData->Initialize();
        pointData->SetScalars(restored);
    }
    return cleanWithNormals(decimated);
}

vtkSmartPointer<vtkPolyData> MeshDensityService::cleanWithNormals(vtkPolyData* input)
{
    if (!input) {
        return mesh::deepCopyPolyData(nullptr);
    }
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputData(input);
    clean->SetTolerance(kMergeTolerance);

    clean->Update();

    // Merging points can make triangles copies of one another; splitting at sharp edges would
    // duplicate the points just merged and open the surface along every crease.
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputData(mesh::withoutRepeatedTriangles(detachedOutput(clean->GetOutput())));
    normals->SplittingOff();
    normals->Update();
    return detachedOutput(normals->GetOutput());
}

} // namespace fendral::geometry::surface
