/*
 * Measures the wall in two passes over one array of sample slots. The parallel pass takes evenly
 * spaced faces, sorts each into skipped, in a seat or wall, and casts a segment against its normal
 * to find the far side. The serial pass packs the wall samples into thicknesses and positions that
 * share an index, then takes a median around each, so a lone odd reading cannot set the result.
 * The normals must be of unit length, point out of the material and follow the mesh's cell order.
 */
#include "geometry/helmet/ShellWallThickness.h"

#include "geometry/head/HeadSliceGeometry.h"
#include "geometry/helmet/ShellTopology.h"
#include "geometry/helmet/ShellTriangleGrid.h"
#include "mesh/holes/CellPointIteration.h"
#include "mesh/repair/ParallelPasses.h"

#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace fendral::tools::helmet::validation {

namespace {

// Starting just under the face keeps the cast from hitting that face itself.
constexpr double kWallProbeStartMm = 0.01;
constexpr double kWallProbeDepthMm = 40.0;
constexpr double kWallRadialShare = 0.6; // |cos| of the largest angle between face normal and radial direction
// Normals must be at least about 134 degrees apart for the hit to count as the wall's other side.
constexpr double kFarSideFacing = -0.7;
constexpr double kWallNeighbourhoodMm = 5.0;
constexpr std::int32_t kWallMinimumSamples = 100;
constexpr vtkIdType kWallSampleBudget = 60000;

double wallDot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

} // namespace

WallThicknessResult measureWallThickness(const OrientedShellMesh& oriented, const std::vector<LidSeatBox>& seats)
{
    WallThicknessResult result;
    vtkPolyData* mesh = oriented.mesh;
    if (!mesh || mesh->GetNumberOfCells() == 0) {
        return result;
    }
    ShellTriangleGrid rays(mesh);

    const vtkIdType cellCount = mesh->GetNumberOfCells();
    const vtkIdType triangleCount = static_cast<vtkIdType>(oriented.triangleNormals.size());
    // Whole division lets the count exceed the budget: 150000 cells give stride 2 and 75000
    // samples.
    const vtkIdType stride = std::max<vtkIdType>(1, cellCount / kWallSampleBudget);
    double bounds[6];
    mesh->GetBounds(bounds);
    const double centre[3] = {(bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2, (bounds[4] + bounds[5]) / 2};

    // Every sampled face on its own (the grid answers any thread), then the samples kept in
    // face order, so the result does not depend on the thread count.
    struct FaceSample {
        // None also covers faces skipped on the way, which enter neither count.
        enum class Kind : unsigned char { None, InSeat, Wall } kind = Kind::None;
        double wallMm = 0.0;
        std::array<double, 3> centre{0.0, 0.0, 0.0};
    };
    // The oriented mesh holds triangles only, cell id = triangle index.
    std::vector<std::array<vtkIdType, 3>> corners;
    corners.reserve(static_cast<std::size_t>(cellCount));
    fendral::mesh::forEachCell(mesh->GetPolys(), [&corners](vtkIdType size, const vtkIdType* ids) {
        // A short cell repeats its first id, so there is still one entry per cell and the indices
        // stay aligned with the normals.
        corners.push_back({ids[0], size > 1 ? ids[1] : ids[0], size > 2 ? ids[2] : ids[0]});
    });
    const vtkIdType sampledFaces = std::min(static_cast<vtkIdType>(corners.size()), triangleCount);
    // Rounds up: 10 faces at stride 3 give 4 samples, faces 0, 3, 6 and 9.
    const vtkIdType sampleCount = (sampledFaces + stride - 1) / stride;
    std::vector<FaceSample> faceSamples(static_cast<std::size_t>(std::max<vtkIdType>(sampleCount, 0)));
    mesh::forBlocks(0, sampleCount, [&](vtkIdType first, vtkIdType last) {
        for (vtkIdType k = first; k < last; ++k) {
            const vtkIdType f = k * stride;
            // Each k writes its own slot alone, so the blocks need no lock.
            FaceSample& sample = faceSamples[static_cast<std::size_t>(k)];
            const std::array<vtkIdType, 3>& ids = corners[static_cast<std::size_t>(f)];
            double c[3] = {0.0, 0.0, 0.0};
            for (const vtkIdType id : ids) {
                double p[3];
                mesh->GetPoints()->GetPoint(id, p);
                c[0] += p[0] / 3;
                c[1] += p[1] / 3;
                c[2] += p[2] / 3;
            }
            const double r[3] = {c[0] - centre[0], c[1] - centre[1], c[2] - centre[2]};
            const double radius = std::sqrt(wallDot(r, r));
            // A face at the centre has no radial direction, and the next test would let it
            // through, since 0 < 0 is false.
            if (radius < 1e-9) {
                continue;
            }
            const double* n = oriented.triangleNormals[static_cast<std::size_t>(f)].data();
            // The absolute value admits inner-skin faces, whose normals point towards the centre,
            // as well as outer ones. At radius 100 the dot product must reach 60.
            if (std::abs(wallDot(r, n)) < kWallRadialShare * radius) {
                continue;
            }
            // Tested after the direction, so the excluded count holds only faces that could have
            // been measured.
            if (std::any_of(seats.begin(), seats.end(), [&c](const LidSeatBox& box) { return box.contains(c); })) {
                sample.kind = FaceSample::Kind::InSeat;
                continue;
            }
            const double start[3] = {c[0] - kWallProbeStartMm * n[0], c[1] - kWallProbeStartMm * n[1],
                                     c[2] - kWallProbeStartMm * n[2]};
            const double end[3] = {c[0] - kWallProbeDepthMm * n[0], c[1] - kWallProbeDepthMm * n[1],
                                   c[2] - kWallProbeDepthMm * n[2]};
            ShellTriangleGrid::Hit hit;
            if (!rays.firstHit(start, end, hit) || hit.cell < 0 || hit.cell >= triangleCount) {
                continue;
            }
            // If the first crossing is a side face, as in an opening, the sample is dropped; the
            // cast does not go on behind it.
            if (wallDot(oriented.triangleNormals[static_cast<std::size_t>(hit.cell)].data(), n) > kFarSideFacing) {
                continue;
            }
            // Measured from the face, not from the cast's start, so the 0.01 mm offset does not
            // shorten the wall.
            const double d[3] = {hit.point[0] - c[0], hit.point[1] - c[1], hit.point[2] - c[2]};
            sample.kind = FaceSample::Kind::Wall;
            sample.wallMm = std::sqrt(wallDot(d, d));
            sample.centre = {c[0], c[1], c[2]};
        }
    });
    std::vector<double> thickness;
    auto samplePoints = vtkSmartPointer<vtkPoints>::New();
    samplePoints->SetDataTypeToDouble();
    for (const FaceSample& sample : faceSamples) {
        if (sample.kind == FaceSample::Kind::InSeat) {
            ++result.excludedSamples;
        } else if (sample.kind == FaceSample::Kind::Wall) {
            thickness.push_back(sample.wallMm);
            samplePoints->InsertNextPoint(sample.centre.data());
        }
    }
    result.acceptedSamples = static_cast<std::int32_t>(thickness.size());
    // Too few samples leave the result invalid with thickness 0, but both counts are already
    // filled in.
    if (result.acceptedSamples < kWallMinimumSamples) {
        return result;
    }

    auto sampleSet = vtkSmartPointer<vtkPolyData>::New();
    sampleSet->SetPoints(samplePoints);
    auto pointLocator = vtkSmartPointer<vtkStaticPointLocator>::New();
    pointLocator->SetDataSet(sampleSet);
    pointLocator->BuildLocator();
    auto neighbours = vtkSmartPointer<vtkIdList>::New();
    std::vector<double> local;
    double thinnest = 1e30;
    for (vtkIdType i = 0; i < samplePoints->GetNumberOfPoints(); ++i) {
        double p[3];
        samplePoints->GetPoint(i, p);
        // The search finds the sample itself too, so the median never runs on an empty list.
        pointLocator->FindPointsWithinRadius(kWallNeighbourhoodMm, p, neighbours);
        local.clear();
        for (vtkIdType k = 0; k < neighbours->GetNumberOfIds(); ++k) {
            local.push_back(thickness[static_cast<std::size_t>(neighbours->GetId(k))]);
        }
        thinnest = std::min(thinnest, geometry::head::quantile(local, 0.5));
    }
    // The limit lies below the 1e30 starting value, so it tells whether a median replaced it.
    result.valid = thinnest < 1e29;
    result.thinnestMm = result.valid ? thinnest : 0.0;
    return result;
}

} // namespace fendral::tools::helmet::validation
