// One drag step of the finger rotation on a flat lattice hand of about 500 000 points whose
// index finger holds about 44 000: the pose of the finger and its blend zone, the normals of
// the moved points and their one-ring, and the body preview (a copy of the scan) posed with
// it. Goal: 33 ms.
//   DragStep: what the rotation tool does on every mouse move of a drag.
//   VtkFloor: vtkTransformPolyDataFilter on the finger's points alone plus vtkPolyDataNormals
//     over the cells of the finger and its blend zone, for scale (no blend weights, no preview).
// Thread counts: the drag step runs on the calling thread; the floor's transform filter may
// use VTK's SMP back end, whose thread count is printed.
#include "geometry/fingers/SegmentRotationGeometry.h"
#include "mesh/BodyPreview.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyDataNormals.h>
#include <vtkSMPTools.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <cmath>
#include <map>
#include <unordered_set>

using namespace fendral;
using namespace fendral::geometry::fingers;

namespace {

bool insideHand(double x, double y)
{
    if (x >= 0 && x <= 80 && y >= 0 && y <= 40) {
        return true;
    }
    const double fingers[5][3] = {{0, 8, 80}, {18, 26, 100}, {36, 44, 100}, {54, 62, 100}, {72, 80, 100}};
    for (const auto& f : fingers) {
        if (x >= f[0] && x <= f[1] && y >= 40 && y <= f[2]) {
            return true;
        }
    }
    return false;
}

struct BigHand {
    vtkSmartPointer<vtkPolyData> mesh;
    std::vector<vtkIdType> index;
};

// Lattice spacing 0.104 mm: about 500 000 points, the index finger (x 18..26, y > 40) 44 000.
const BigHand& bigHand()
{
    static const BigHand hand = [] {
        const int sub = 96; // lattice points per 10 mm
        const double h = 10.0 / sub;
        auto points = vtkSmartPointer<vtkPoints>::New();
        auto polys = vtkSmartPointer<vtkCellArray>::New();
        const int nx = 8 * sub, ny = 10 * sub;
        std::vector<vtkIdType> ids(static_cast<std::size_t>((nx + 1) * (ny + 1)), -1);
        BigHand made;
        const auto idOf = [&](int i, int j) {
            vtkIdType& id = ids[static_cast<std::size_t>(j * (nx + 1) + i)];
            if (id < 0) {
                const double x = i * h, y = j * h;
                id = points->InsertNextPoint(x, y, 0.3 * std::sin(x / 7.0) * std::cos(y / 9.0));
                if (x >= 18 && x <= 26 && y > 40) {
                    made.index.push_back(id);
                }
            }
            return id;
        };
        for (int j = 0; j < ny; ++j) {
            for (int i = 0; i < nx; ++i) {
                if (!insideHand((i + 0.5) * h, (j + 0.5) * h)) {
                    continue;
                }
                const vtkIdType a = idOf(i, j), b = idOf(i + 1, j), c = idOf(i + 1, j + 1), d = idOf(i, j + 1);
                const vtkIdType t1[3] = {a, b, c}, t2[3] = {a, c, d};
                polys->InsertNextCell(3, t1);
                polys->InsertNextCell(3, t2);
            }
        }
        made.mesh = vtkSmartPointer<vtkPolyData>::New();
        made.mesh->SetPoints(points);
        made.mesh->SetPolys(polys);
        return made;
    }();
    return hand;
}

void BM_DragStep(benchmark::State& state)
{
    const BigHand& hand = bigHand();
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->DeepCopy(hand.mesh);
    vtkFloatArray* normals = ensurePointNormals(mesh);
    mesh::BodyPreview preview;
    preview.polyData = vtkSmartPointer<vtkPolyData>::New();
    preview.polyData->DeepCopy(mesh);
    preview.mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    preview.available = true;
    BodyPreviewPointMap map;
    mesh->BuildLinks();
    SegmentRotationState record = buildSegmentRotationState(mesh, hand.index);
    buildBodyPreviewPart(map, &preview, mesh, record);
    const std::vector<vtkIdType> changed = changedPointIds(record);
    double angle = 0.0;
    for (auto _ : state) {
        angle += 0.01;
        record.angles = {angle, 0.0, 0.0};
        poseSegmentPoints(record, mesh->GetPoints(), mesh->GetNumberOfPoints());
        poseBodyPreview(record, &preview);
        mesh->GetPoints()->Modified();
        recomputePointNormals(mesh, normals, changed);
        mesh->Modified();
        benchmark::ClobberMemory();
    }
    state.counters["points"] = static_cast<double>(mesh->GetNumberOfPoints());
    state.counters["finger"] = static_cast<double>(hand.index.size());
    state.counters["blend"] = static_cast<double>(record.blendPoints.size());
    state.counters["preview"] = static_cast<double>(record.previewPointIds.size());
    state.counters["threads"] = 1;
}

void BM_VtkFloor(benchmark::State& state)
{
    const BigHand& hand = bigHand();
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->DeepCopy(hand.mesh);
    mesh->BuildLinks();
    const SegmentRotationState record = buildSegmentRotationState(mesh, hand.index);
    // The finger's points alone, and the cells of the finger and its blend zone.
    auto fingerPoints = vtkSmartPointer<vtkPoints>::New();
    for (vtkIdType id : hand.index) {
        fingerPoints->InsertNextPoint(mesh->GetPoint(id));
    }
    auto finger = vtkSmartPointer<vtkPolyData>::New();
    finger->SetPoints(fingerPoints);
    std::unordered_set<vtkIdType> moved(hand.index.begin(), hand.index.end());
    for (const BlendPoint& b : record.blendPoints) {
        moved.insert(b.pointId);
    }
    auto zoneCells = vtkSmartPointer<vtkCellArray>::New();
    auto cellIds = vtkSmartPointer<vtkIdList>::New();
    std::unordered_set<vtkIdType> taken;
    for (vtkIdType id : moved) {
        mesh->GetPointCells(id, cellIds);
        for (vtkIdType c = 0; c < cellIds->GetNumberOfIds(); ++c) {
            if (taken.insert(cellIds->GetId(c)).second) {
                vtkIdType npts = 0;
                const vtkIdType* pts = nullptr;
                mesh->GetCellPoints(cellIds->GetId(c), npts, pts);
                zoneCells->InsertNextCell(npts, pts);
            }
        }
    }
    auto zone = vtkSmartPointer<vtkPolyData>::New();
    zone->SetPoints(mesh->GetPoints());
    zone->SetPolys(zoneCells);
    auto transform = vtkSmartPointer<vtkTransform>::New();
    auto move = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    move->SetInputData(finger);
    move->SetTransform(transform);
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputData(zone);
    normals->SplittingOff();
    normals->ConsistencyOff();
    normals->ComputeCellNormalsOff();
    double angle = 0.0;
    for (auto _ : state) {
        angle += 0.5;
        transform->Identity();
        transform->Translate(record.pivot[0], record.pivot[1], record.pivot[2]);
        transform->RotateX(angle);
        transform->Translate(-record.pivot[0], -record.pivot[1], -record.pivot[2]);
        move->Modified();
        move->Update();
        zone->Modified();
        normals->Update();
        benchmark::DoNotOptimize(normals->GetOutput());
    }
    state.counters["zoneCells"] = static_cast<double>(zoneCells->GetNumberOfCells());
    state.counters["threads"] = vtkSMPTools::GetEstimatedNumberOfThreads();
}

} // namespace

BENCHMARK(BM_DragStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VtkFloor)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
