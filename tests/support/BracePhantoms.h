#pragma once

#include "ScanCorpus.h"
#include "torso/design/BraceDesign.h"
#include "torso/design/BraceTemplates.h"
#include "torso/design/DesignJob.h"
#include "torso/analysis/SurfaceCurveAnalysis.h"
#include "torso/analysis/TorsoAxis.h"

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace fendral::scoliosis::phantom {

inline constexpr double kRadius = 120.0;
inline constexpr double kPi = 3.14159265358979323846;

// Points only, for the grid and plan tables.
inline vtkSmartPointer<vtkPolyData> pointCloud(const std::vector<Vec3>& points, const std::vector<float>& values = {},
                                               const char* arrayName = "v")
{
    auto pts = vtkSmartPointer<vtkPoints>::New();
    pts->SetDataTypeToDouble();
    for (const Vec3& p : points)
        pts->InsertNextPoint(p.data());
    auto poly = vtkSmartPointer<vtkPolyData>::New();
    poly->SetPoints(pts);
    if (!values.empty()) {
        auto array = vtkSmartPointer<vtkFloatArray>::New();
        array->SetName(arrayName);
        for (float v : values)
            array->InsertNextValue(v);
        poly->GetPointData()->AddArray(array);
    }
    return poly;
}

// An open tube along z: rings every `ringStep` mm from zLow to zHigh, `columns` points a
// ring starting at angle 0, quads split into two triangles. `radiusAt(angle, z)` shapes it.
inline vtkSmartPointer<vtkPolyData> tube(int columns, double zLow, double zHigh, double ringStep,
                                         const std::function<Vec3(double angle, double z)>& pointAt)
{
    const int rings = int(std::lround((zHigh - zLow) / ringStep)) + 1;
    auto pts = vtkSmartPointer<vtkPoints>::New();
    pts->SetDataTypeToDouble();
    pts->SetNumberOfPoints(vtkIdType(rings) * columns);
    for (int r = 0; r < rings; ++r)
        for (int c = 0; c < columns; ++c) {
            const Vec3 p = pointAt(2.0 * kPi * c / columns, zLow + r * ringStep);
            pts->SetPoint(vtkIdType(r) * columns + c, p.data());
        }
    return fendral::corpus::stitchedTube(pts, columns);
}

// The cylinder of radius 120 from z = -100 to 500, rings every 5 mm, 1 degree apart.
inline vtkSmartPointer<vtkPolyData> cylinder()
{
    return tube(360, -100.0, 500.0, 5.0, [](double a, double z) {
        return Vec3{kRadius * std::cos(a), kRadius * std::sin(a), z};
    });
}

inline TorsoAxis straightAxis(double radius = kRadius)
{
    TorsoAxis axis;
    for (double z = -95.0; z <= 495.0; z += 10.0)
        axis.samples.push_back({z, 0.0, 0.0, radius});
    return axis;
}

// Landmarks on the cylinder whose default trim band is exactly -30 .. 400 in every sector.
inline TorsoLandmarks cylinderLandmarks()
{
    TorsoLandmarks l;
    l.c7 = {0, -kRadius, 480};
    l.asisLeft = {-100, 60, 0};
    l.asisRight = {100, 60, 0};
    l.axillaLeft = {-kRadius, 0, 425};
    l.axillaRight = {kRadius, 0, 425};
    l.xiphoid = {0, kRadius, 385};
    l.scapulaLeft = {-60, -104, 415};
    l.scapulaRight = {60, -104, 415};
    l.pubis = {0, kRadius, -45};
    l.sacrum = {0, -kRadius, -30};
    l.crestLeft = {-kRadius, 0, -20};
    l.crestRight = {kRadius, 0, -20};
    l.trochanterLeft = {-kRadius, 0, -80};
    l.trochanterRight = {kRadius, 0, -80};
    for (int i = 1; i <= 12; ++i)
        l.thoracic.push_back({0, -kRadius, 460.0 - 24.0 * i});
    for (int i = 1; i <= 5; ++i)
        l.lumbar.push_back({0, -kRadius, 170.0 - 28.0 * i});
    l.valid = true;
    return l;
}

inline CurveAnalysis rightThoracicAnalysis()
{
    CurveAnalysis a;
    a.mt.cobb = 25;
    a.mt.apex = 8;
    a.mt.convexRight = true;
    a.mt.source = 1;
    a.tl.cobb = 15;
    a.tl.apex = 14;
    a.tl.convexRight = false;
    a.tl.source = 1;
    a.valid = true;
    return a;
}

// A design that moves nothing: no correction, pads, flare or opening.
inline BraceDesign neutralDesign()
{
    BraceDesign d;
    d.valid = true;
    d.correction.thoracicShift = d.correction.thoracicDerotation = 0;
    d.correction.lumbarShift = d.correction.lumbarDerotation = 0;
    d.trim.flare = 0;
    d.opening.type = 0;
    return d;
}

// A scan-like torso: an elliptic trunk with a lateral curve and a rib hump, noise, holes
// under both arms, and both arms as separate tubes beside it. About pointsWanted points.
inline vtkSmartPointer<vtkPolyData> scanLikeTorso(int pointsWanted, unsigned seed = 11)
{
    const double zLow = -150.0, zHigh = 550.0;
    const double armPoints = 0.08 * pointsWanted;
    const int columns = std::max(60, int(std::sqrt((pointsWanted - armPoints) * 2.0)));
    const double step = (zHigh - zLow) / std::max(2.0, (pointsWanted - armPoints) / columns - 1.0);
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 0.4);
    auto trunk = tube(columns, zLow, zHigh, step, [&](double a, double z) {
        const double shift = 14.0 * std::sin((z - 50.0) / 420.0 * kPi);
        const double hump = z > 200 && z < 420 && std::sin(a) < 0 ? 8.0 * std::pow(-std::sin(a), 3) * std::cos(a) : 0;
        const double rx = 150.0 - 0.04 * std::fabs(z - 200.0);
        const double ry = 105.0;
        return Vec3{shift + (rx + hump + noise(random)) * std::cos(a), (ry + noise(random)) * std::sin(a), z};
    });
    // Holes under the arms: drop the trunk's triangles at both sides between z 380 and 440.
    auto kept = vtkSmartPointer<vtkCellArray>::New();
    vtkCellArray* polys = trunk->GetPolys();
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    for (polys->InitTraversal(); polys->GetNextCell(count, ids);) {
        double p[3];
        trunk->GetPoint(ids[0], p);
        const double angle = std::atan2(p[1], p[0]) * 180.0 / kPi;
        const bool side = std::fabs(angle) < 12.0 || std::fabs(angle) > 168.0;
        if (!(side && p[2] > 380.0 && p[2] < 440.0))
            kept->InsertNextCell(count, ids);
    }
    trunk->SetPolys(kept);

    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    points->DeepCopy(trunk->GetPoints());
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    cells->DeepCopy(trunk->GetPolys());
    for (const double side : {-1.0, 1.0}) {
        const int armColumns = 80;
        const double armStep = 300.0 / std::max(2.0, armPoints / 2.0 / armColumns - 1.0);
        auto arm = tube(armColumns, 150.0, 450.0, armStep, [&](double a, double z) {
            return Vec3{side * 215.0 + 38.0 * std::cos(a) + noise(random), 38.0 * std::sin(a) + noise(random), z};
        });
        const vtkIdType base = points->GetNumberOfPoints();
        for (vtkIdType i = 0; i < arm->GetNumberOfPoints(); ++i)
            points->InsertNextPoint(arm->GetPoint(i));
        vtkCellArray* armPolys = arm->GetPolys();
        for (armPolys->InitTraversal(); armPolys->GetNextCell(count, ids);) {
            vtkIdType shifted[3] = {ids[0] + base, ids[1] + base, ids[2] + base};
            cells->InsertNextCell(3, shifted);
        }
    }
    auto torso = vtkSmartPointer<vtkPolyData>::New();
    torso->SetPoints(points);
    torso->SetPolys(cells);
    return torso;
}

// Landmarks of the scan-like torso (z from -150 to 550, the ASIS at 0).
inline TorsoLandmarks scanLikeLandmarks()
{
    TorsoLandmarks l;
    l.c7 = {0, -105, 520};
    l.asisLeft = {-110, 80, 0};
    l.asisRight = {110, 80, 0};
    l.axillaLeft = {-150, 0, 440};
    l.axillaRight = {150, 0, 440};
    l.xiphoid = {0, 105, 330};
    l.scapulaLeft = {-70, -100, 430};
    l.scapulaRight = {70, -100, 430};
    l.pubis = {0, 100, -80};
    l.sacrum = {0, -100, -40};
    l.crestLeft = {-150, 0, 40};
    l.crestRight = {150, 0, 40};
    l.trochanterLeft = {-150, 0, -110};
    l.trochanterRight = {150, 0, -110};
    for (int i = 1; i <= 12; ++i)
        l.thoracic.push_back({14.0 * std::sin((500.0 - 24.0 * i - 50.0) / 420.0 * kPi), -105, 500.0 - 24.0 * i});
    for (int i = 1; i <= 5; ++i)
        l.lumbar.push_back({0, -105, 200.0 - 30.0 * i});
    l.valid = true;
    return l;
}

// The design job of a Rigo-Cheneau brace for a right thoracic curve on a scan-like torso scan
// (scanLikeTorso, perhaps with holes punched): landmarks, axis and outward normals of the scan.
inline DesignJobInput scanLikeDesignJob(vtkSmartPointer<vtkPolyData> scan)
{
    DesignJobInput job;
    job.scan = scan;
    job.torso = scanLikeLandmarks();
    job.analysis = rightThoracicAnalysis();
    job.axis = buildTorsoAxis(job.scan, job.torso, 10.0);
    job.scanNormals = std::make_shared<const std::vector<Vec3>>(outwardNormals(job.scan, job.axis));
    job.design = designFromTemplate("rigo_cheneau", job.analysis, ClinicalData{});
    job.design.valid = true;
    return job;
}

} // namespace fendral::scoliosis::phantom
