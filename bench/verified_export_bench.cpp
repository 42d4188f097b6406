// The export of a large closed scan as binary STL: the verified write (write to a temporary
// file, read the bytes back, compare triangles, open and non-manifold edges and bounds,
// rename into place) against VTK's STL writer alone on the same mesh and the same kind of
// file, at about 1 and 4.7 million triangles. Also times what the GUI thread spends before it
// hands the write to the pool: the copy the export takes, and the fingerprint that tells
// whether a carried wall measure is of the surface to be written. Both sides run on one thread.
#include "ScanCorpus.h"
#include "mesh/ExportedMeshCheck.h"
#include "mesh/MeasuredCrossings.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <vtkPolyData.h>
#include <vtkSTLWriter.h>
#include <vtkSmartPointer.h>
#include <vtkTriangleFilter.h>

#include <cstdio>
#include <map>

using namespace fendral;

namespace {

// Rings x segments of the noisy closed ellipsoid: about 2 x rings x segments triangles.
vtkSmartPointer<vtkPolyData> scanOfSize(int rings)
{
    static std::map<int, vtkSmartPointer<vtkPolyData>> made;
    auto& scan = made[rings];
    if (!scan) {
        scan = corpus::ellipsoid(420.0, 330.0, 300.0, rings, 2 * rings);
        corpus::addScanNoise(scan, 0.2, 0.3, 20261218u);
    }
    return scan;
}

QString targetIn(const QTemporaryDir& folder)
{
    return folder.filePath(QStringLiteral("shell.stl"));
}

void countersFor(benchmark::State& state, vtkPolyData* scan)
{
    state.counters["triangles"] = static_cast<double>(scan->GetNumberOfPolys());
    state.counters["threads"] = 1;
    state.counters["pool_threads_available"] = QThread::idealThreadCount();
}

void BM_VerifiedStlExport(benchmark::State& state)
{
    vtkPolyData* scan = scanOfSize(static_cast<int>(state.range(0)));
    QTemporaryDir folder;
    for (auto _ : state) {
        const core::Result<mesh::SurfaceSummary> written =
            mesh::writeVerifiedMesh(targetIn(folder), scan, mesh::VerifiedWriteOptions{});
        if (!written.ok()) {
            state.SkipWithError(written.errorKey.c_str());
            return;
        }
    }
    countersFor(state, scan);
}

void BM_BareVtkStlWrite(benchmark::State& state)
{
    vtkPolyData* scan = scanOfSize(static_cast<int>(state.range(0)));
    QTemporaryDir folder;
    for (auto _ : state) {
        auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
        triangles->SetInputData(scan);
        triangles->Update();
        auto writer = vtkSmartPointer<vtkSTLWriter>::New();
        writer->SetFileName(targetIn(folder).toStdString().c_str());
        writer->SetInputData(triangles->GetOutput());
        writer->SetFileTypeToBinary();
        if (writer->Write() != 1) {
            state.SkipWithError("the STL writer failed");
            return;
        }
    }
    countersFor(state, scan);
}

// What the GUI thread spends before the write leaves it.
void BM_ExportSnapshotCopy(benchmark::State& state)
{
    vtkPolyData* scan = scanOfSize(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto copy = vtkSmartPointer<vtkPolyData>::New();
        copy->DeepCopy(scan);
        benchmark::DoNotOptimize(copy.GetPointer());
    }
    countersFor(state, scan);
}

void BM_ExportSurfaceFingerprint(benchmark::State& state)
{
    vtkPolyData* scan = scanOfSize(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(mesh::surfaceFingerprint(scan));
    }
    countersFor(state, scan);
}

// 501 rings: 1.0 million triangles; 1084 rings: 4.7 million.
BENCHMARK(BM_VerifiedStlExport)->Arg(501)->Arg(1084)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareVtkStlWrite)->Arg(501)->Arg(1084)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportSnapshotCopy)->Arg(501)->Arg(1084)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportSurfaceFingerprint)->Arg(501)->Arg(1084)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
