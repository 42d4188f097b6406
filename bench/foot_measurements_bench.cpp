// One landmark change in the insole measurement step on a foot-and-ankle scan of about one
// million triangles: the foot measurements (two malleolus girths and the narrowest girth
// over up to 76 section heights) and the overlay's three ankle sections. Goal: 150 ms.
//   Shared: one slicer for the mesh version and frame and one measurement, shared by the
//     publication and the overlay's three sections (what the landmark handler does when the
//     frame changed; a change of an optional landmark reuses the slicer as well).
//   AsSpecified: every measurement call and every section builds its own slicer (five per
//     change).
//   VtkCutter: VTK's cutter on the same 76 planes, for scale (sections only, no hulls).
// All single-threaded: FootSlicer runs on the calling thread, and vtkCutter with several
// contour values on polydata runs serially in VTK 9.1.
#include "ScanCorpus.h"
#include "geometry/insoles/FootGeometry.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkCutter.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>

using namespace fendral;
using namespace fendral::geometry::insoles;

namespace {

// An ankle and lower leg: elliptic sections 30 x 25 mm at the narrowest (z = 100), wider
// towards the foot and the calf, 1667 points per ring, 300 rings 1 mm apart: 1.0 M triangles.
vtkSmartPointer<vtkPolyData> millionTriangleAnkle()
{
    const int sides = 1667;
    const int rows = 300;
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (int row = 0; row <= rows; ++row) {
        const double t = (row - 100.0) / 50.0;
        const double s = 1.0 + 0.3 * t * t / (1.0 + 0.1 * t * t);
        for (int k = 0; k < sides; ++k) {
            const double a = 2.0 * M_PI * k / sides;
            points->InsertNextPoint(30.0 * s * std::cos(a), 25.0 * s * std::sin(a), row);
        }
    }
    return corpus::stitchedTube(points, sides);
}

struct Scene {
    vtkSmartPointer<vtkPolyData> mesh = millionTriangleAnkle();
    FootLandmarkSet landmarks{};
    FootFrame frame;
    Scene()
    {
        landmarks[LandmarkHeel] = {{0, 0, 0}, true};
        landmarks[LandmarkFirstMetatarsal] = {{-25, 150, 0}, true};
        landmarks[LandmarkFifthMetatarsal] = {{25, 150, 0}, true};
        landmarks[LandmarkMedialMalleolus] = {{-32, 0, 70}, true};
        landmarks[LandmarkLateralMalleolus] = {{32, 0, 65}, true};
        frame = *computeFootFrame({0, 0, 0}, {-25, 150, 0}, {25, 150, 0}, core::Vec3{0, 0, 1});
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

void drawSections(const FootSlicer& slicer, const FootMeasurements& m, const core::Vec3& centre)
{
    for (const auto& h : {m.medialMalleolusHeight, m.lateralMalleolusHeight, m.ankleGirthHeight}) {
        if (h) {
            benchmark::DoNotOptimize(sectionPolyline3D(slicer, *h, centre));
        }
    }
}

void BM_LandmarkChangeShared(benchmark::State& state)
{
    Scene& s = scene();
    const core::Vec3 centre = *ankleCentre(s.landmarks);
    for (auto _ : state) {
        const FootSlicer slicer(s.mesh, s.frame);
        const FootMeasurements published = computeFootMeasurements(s.landmarks, s.frame, s.mesh, &slicer);
        drawSections(slicer, published, centre);
        benchmark::DoNotOptimize(published.ankleGirth);
    }
    state.counters["triangles"] = static_cast<double>(s.mesh->GetNumberOfCells());
    state.counters["threads"] = 1;
}

void BM_LandmarkChangeAsSpecified(benchmark::State& state)
{
    Scene& s = scene();
    const core::Vec3 centre = *ankleCentre(s.landmarks);
    for (auto _ : state) {
        const FootMeasurements published = computeFootMeasurements(s.landmarks, s.frame, s.mesh);
        const FootMeasurements drawn = computeFootMeasurements(s.landmarks, s.frame, s.mesh);
        for (const auto& h : {drawn.medialMalleolusHeight, drawn.lateralMalleolusHeight, drawn.ankleGirthHeight}) {
            if (h) {
                const FootSlicer own(s.mesh, s.frame);
                benchmark::DoNotOptimize(sectionPolyline3D(own, *h, centre));
            }
        }
        benchmark::DoNotOptimize(published.ankleGirth);
    }
    state.counters["triangles"] = static_cast<double>(s.mesh->GetNumberOfCells());
    state.counters["threads"] = 1;
}

void BM_VtkCutterOnTheSame76Planes(benchmark::State& state)
{
    Scene& s = scene();
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(0, 0, 0);
    plane->SetNormal(0, 0, 1);
    auto cutter = vtkSmartPointer<vtkCutter>::New();
    cutter->SetInputData(s.mesh);
    cutter->SetCutFunction(plane);
    cutter->GenerateTrianglesOff();
    for (int i = 0; i < 76; ++i) {
        cutter->SetValue(i, 80.0 + 2.0 * i);
    }
    for (auto _ : state) {
        cutter->Modified();
        cutter->Update();
        benchmark::DoNotOptimize(cutter->GetOutput()->GetNumberOfPoints());
    }
    state.counters["triangles"] = static_cast<double>(s.mesh->GetNumberOfCells());
    state.counters["threads"] = 1;
}

} // namespace

BENCHMARK(BM_LandmarkChangeShared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LandmarkChangeAsSpecified)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VtkCutterOnTheSame76Planes)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
