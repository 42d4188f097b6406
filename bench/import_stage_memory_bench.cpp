// A hostile file at the import's size limit through every stage the import offers: a 100 MB
// binary PLY of "uchar x y z" rows (33,333,333 vertices) with one face, read by the program's
// loader, then shell analysis, the self-intersection test, hole filling, remesh, smoothing,
// point normals and densify, each on the loaded mesh (smoothing as its command runs it).
// Prints, for each stage, its time and its peak resident memory over what was held before it
// (the peak starts afresh from the resident size before each), beside the loaded mesh's own
// size, and the threads the process may use (VTK's thread pool inside the filters; every stage
// runs on the calling thread otherwise). The stages' memory budget is kStageMemoryFactor (12) x
// the loaded mesh.

// Before anything of Qt: its "emit" macro breaks the TBB headers VTK's thread pool includes.
#include <vtkSMPTools.h>

#include "ProcessCores.h"
#include "ProcessMemory.h"
#include "QtBenchmarkMain.h"
#include "geometry/surface/IsotropicRemesher.h"
#include "geometry/surface/MeasurementPreservingSmoother.h"
#include "geometry/surface/MeshDensityService.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/MemoryBudget.h"
#include "mesh/MeshFileLoader.h"
#include "mesh/geom/PointNormals.h"
#include "mesh/holes/HoleFilling.h"
#include "mesh/repair/SelfIntersectionTest.h"
#include "mesh/repair/ShellAnalysis.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <vtkPolyData.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

using namespace fendral;

namespace {

constexpr qint64 kVertices = 33333333;

// The file: its header, then kVertices rows of three bytes and one triangle on the first three.
QString writeUcharPly(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("uchar_points.ply"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray("ply\nformat binary_little_endian 1.0\nelement vertex ") + QByteArray::number(kVertices) +
               "\nproperty uchar x\nproperty uchar y\nproperty uchar z\nelement face 1\n"
               "property list uchar int vertex_indices\nend_header\n");
    QByteArray rows(static_cast<int>(3 * 1000000), '\0');
    for (qint64 written = 0; written < kVertices; written += 1000000) {
        const qint64 count = std::min<qint64>(1000000, kVertices - written);
        for (qint64 i = 0; i < count; ++i) {
            const qint64 v = written + i;
            rows[static_cast<int>(3 * i)] = static_cast<char>(v & 0xff);
            rows[static_cast<int>(3 * i + 1)] = static_cast<char>((v >> 8) & 0xff);
            rows[static_cast<int>(3 * i + 2)] = static_cast<char>((v >> 16) & 0xff);
        }
        file.write(rows.constData(), 3 * count);
    }
    const unsigned char face[13] = {3, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0};
    file.write(reinterpret_cast<const char*>(face), sizeof face);
    return path;
}

double mb(qint64 kb)
{
    return static_cast<double>(kb) / 1024.0;
}

void BM_ImportStagesOfAFileAtTheLimit(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = writeUcharPly(dir);
    for (auto _ : state) {
        std::printf("threads: %d usable cores, VTK's pool %d threads\n", bench::usableCores(),
                    vtkSMPTools::GetEstimatedNumberOfThreads());
        const qint64 before = bench::statusKb("VmRSS");
        bench::resetPeak();
        auto start = std::chrono::steady_clock::now();
        const mesh::MeshReadResult read = mesh::MeshFileLoader::readMeshFile(mesh::MeshFormatPly, path.toStdString());
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!read.ok()) {
            std::printf("load: refused (%s) after %.2f s, peak %.0f MB over the process\n", read.errorKey.c_str(),
                        seconds, mb(bench::statusKb("VmHWM") - before));
            continue;
        }
        vtkSmartPointer<vtkPolyData> loaded = read.value;
        const double meshMb = static_cast<double>(loaded->GetActualMemorySize()) / 1024.0;
        std::printf("load: %.2f s, %lld points, %lld cells, mesh %.0f MB, peak %.0f MB over the process\n", seconds,
                    static_cast<long long>(loaded->GetNumberOfPoints()),
                    static_cast<long long>(loaded->GetNumberOfCells()), meshMb,
                    mb(bench::statusKb("VmHWM") - before));
        const auto stage = [&](const char* name, const std::function<void()>& run) {
            const qint64 held = bench::statusKb("VmRSS");
            bench::resetPeak();
            const auto from = std::chrono::steady_clock::now();
            run();
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
            const double peak = mb(bench::statusKb("VmHWM") - held);
            std::printf("%-18s %7.2f s, peak %6.0f MB over the mesh held (%.1f x the mesh; budget %d x)\n", name,
                        took, peak, peak / meshMb, static_cast<int>(mesh::kStageMemoryFactor));
        };
        stage("shell analysis", [&] { mesh::analyzeShells(loaded); });
        stage("self-intersection", [&] { mesh::detectSelfIntersections(loaded, {}); });
        stage("hole filling", [&] { mesh::fillHoles(loaded, mesh::HoleFillSettings{}); });
        stage("remesh", [&] { geometry::surface::isotropicRemesh(geometry::surface::RemeshOptions{}, loaded); });
        // As the smoothing command runs it: on a copy of the points over the mesh's cells, which
        // the stoppable smoothing copies once more for its own thread.
        stage("smoothing", [&] {
            const vtkSmartPointer<vtkPolyData> copy = mesh::copySharingCells(loaded);
            const std::atomic<bool> never{false};
            geometry::surface::MeasurementPreservingSmoother{}.smoothUnlessCancelled(copy, &never);
        });
        stage("point normals", [&] { mesh::consistentPointNormals(loaded); });
        stage("densify", [&] { geometry::surface::MeshDensityService{}.densifyToEdgeLength(loaded, 1.2); });
    }
}

BENCHMARK(BM_ImportStagesOfAFileAtTheLimit)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return bench::runBenchmarksInQtApplication(argc, argv);
}
