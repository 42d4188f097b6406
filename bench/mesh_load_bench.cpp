// Loading a 1M-triangle scan against the bare VTK reader on the same file, for binary STL,
// binary PLY and ASCII OBJ: MeshFileReader::readMeshFile (the same work and output as the VTK
// reader: the file to polydata) and the whole MeshFileLoader::loadMesh (with its store, whose
// cache copy is written in the background after the load returns and is waited for outside
// the timed part). Both sides read on the calling thread only. The three run in turns on one
// file, and the fastest of several rounds of each is compared, for the 1M-triangle files and
// for small files of 1,600 triangles. Goal: readMeshFile at most 0.25 times the VTK reader.
// loadMesh does more than read: it takes the load's own cache folder (made ahead after the last
// load's copy was written), reads its settings, checks the memory its later stages need, and
// starts the cache copy's write on the pool (the prune follows that write, outside the load). Its fixed cost,
// loadMesh's time less readMeshFile's on the same small file, is printed beside its goal of 0.2 ms, and the closing
// lines print each fixed step's median alone.
#include "BenchStatistics.h"
#include "mesh/MemoryBudget.h"
#include "mesh/MeshCache.h"
#include "mesh/MeshFileLoader.h"
#include "mesh/MeshFileStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <vtkOBJReader.h>
#include <vtkPLYReader.h>
#include <vtkPolyData.h>
#include <vtkSTLReader.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace fendral;

namespace {

// A 200 x 100 mm sheet of rows x columns quads. The benchmarks read the large one, 500 x 1000
// quads: 1,000,000 triangles, 501,501 vertices; the small one, 20 x 40 quads (1,600
// triangles), shows the cost of a load beyond its reader.
struct Sheet {
    int columns;
    int rows;
    const char* name;
};
constexpr Sheet kLargeSheet{1000, 500, "1M triangles"};
constexpr Sheet kSmallSheet{40, 20, "1,600 triangles"};
Sheet g_sheet = kLargeSheet;

struct Files {
    std::unique_ptr<QTemporaryDir> folder;
    std::string stl;
    std::string ply;
    std::string obj;
};

Files* g_files = nullptr;

float coordinate(int index, int count, double size)
{
    return static_cast<float>(size * index / count);
}

// The sheet's height at a grid vertex, the same in every format.
float height(int row, int column)
{
    return 0.01f * static_cast<float>((row * 7 + column * 13) % 100);
}

void writeBinaryStl(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    file.open(QIODevice::WriteOnly);
    QByteArray header(80, ' ');
    header.replace(0, 20, "fendral bench sheet.");
    file.write(header);
    const std::uint32_t triangles = 2u * g_sheet.columns * g_sheet.rows;
    file.write(reinterpret_cast<const char*>(&triangles), 4);
    std::vector<char> buffer;
    buffer.reserve(50u * 2 * g_sheet.columns);
    auto put = [&buffer](float x, float y, float z) {
        const float v[3] = {x, y, z};
        buffer.insert(buffer.end(), reinterpret_cast<const char*>(v), reinterpret_cast<const char*>(v) + 12);
    };
    for (int r = 0; r < g_sheet.rows; ++r) {
        buffer.clear();
        for (int c = 0; c < g_sheet.columns; ++c) {
            const float x0 = coordinate(c, g_sheet.columns, 200.0), x1 = coordinate(c + 1, g_sheet.columns, 200.0);
            const float y0 = coordinate(r, g_sheet.rows, 100.0), y1 = coordinate(r + 1, g_sheet.rows, 100.0);
            for (int t = 0; t < 2; ++t) {
                put(0, 0, 1);
                if (t == 0) {
                    put(x0, y0, height(r, c));
                    put(x1, y0, height(r, c + 1));
                    put(x1, y1, height(r + 1, c + 1));
                } else {
                    put(x0, y0, height(r, c));
                    put(x1, y1, height(r + 1, c + 1));
                    put(x0, y1, height(r + 1, c));
                }
                buffer.push_back(0);
                buffer.push_back(0);
            }
        }
        file.write(buffer.data(), static_cast<qint64>(buffer.size()));
    }
}

void writeBinaryPly(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    file.open(QIODevice::WriteOnly);
    const int vertices = (g_sheet.columns + 1) * (g_sheet.rows + 1);
    const int faces = 2 * g_sheet.columns * g_sheet.rows;
    file.write(QStringLiteral("ply\nformat binary_little_endian 1.0\nelement vertex %1\nproperty float x\n"
                              "property float y\nproperty float z\nelement face %2\n"
                              "property list uchar int vertex_indices\nend_header\n")
                   .arg(vertices)
                   .arg(faces)
                   .toLatin1());
    std::vector<char> buffer;
    for (int r = 0; r <= g_sheet.rows; ++r) {
        for (int c = 0; c <= g_sheet.columns; ++c) {
            const float v[3] = {coordinate(c, g_sheet.columns, 200.0), coordinate(r, g_sheet.rows, 100.0),
                                height(r, c)};
            buffer.insert(buffer.end(), reinterpret_cast<const char*>(v), reinterpret_cast<const char*>(v) + 12);
        }
    }
    auto face = [&buffer](std::int32_t a, std::int32_t b, std::int32_t c) {
        buffer.push_back(3);
        const std::int32_t ids[3] = {a, b, c};
        buffer.insert(buffer.end(), reinterpret_cast<const char*>(ids), reinterpret_cast<const char*>(ids) + 12);
    };
    for (int r = 0; r < g_sheet.rows; ++r) {
        for (int c = 0; c < g_sheet.columns; ++c) {
            const std::int32_t p00 = r * (g_sheet.columns + 1) + c;
            const std::int32_t p01 = p00 + 1;
            const std::int32_t p10 = p00 + g_sheet.columns + 1;
            const std::int32_t p11 = p10 + 1;
            face(p00, p01, p11);
            face(p00, p11, p10);
        }
    }
    file.write(buffer.data(), static_cast<qint64>(buffer.size()));
}

void writeAsciiObj(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    file.open(QIODevice::WriteOnly);
    std::string text;
    char line[96];
    for (int r = 0; r <= g_sheet.rows; ++r) {
        for (int c = 0; c <= g_sheet.columns; ++c) {
            std::snprintf(line, sizeof line, "v %.6g %.6g %.6g\n", coordinate(c, g_sheet.columns, 200.0),
                          coordinate(r, g_sheet.rows, 100.0), height(r, c));
            text += line;
        }
    }
    for (int r = 0; r < g_sheet.rows; ++r) {
        for (int c = 0; c < g_sheet.columns; ++c) {
            const int p00 = r * (g_sheet.columns + 1) + c + 1;
            const int p01 = p00 + 1;
            const int p10 = p00 + g_sheet.columns + 1;
            const int p11 = p10 + 1;
            std::snprintf(line, sizeof line, "f %d %d %d\nf %d %d %d\n", p00, p01, p11, p00, p11, p10);
            text += line;
        }
    }
    file.write(text.data(), static_cast<qint64>(text.size()));
}

mesh::MeshFormat formatOf(const std::string& path)
{
    return mesh::meshFormatFromExtension(path);
}

double timeReadMeshFile(const std::string& path)
{
    QElapsedTimer timer;
    timer.start();
    const mesh::MeshReadResult read = mesh::MeshFileLoader::readMeshFile(formatOf(path), path);
    const double seconds = static_cast<double>(timer.nsecsElapsed()) * 1e-9;
    if (!read.ok() || read.value->GetNumberOfCells() != 2 * g_sheet.columns * g_sheet.rows) {
        std::fprintf(stderr, "unexpected read of %s: %s\n", path.c_str(), read.errorKey.c_str());
    }
    return seconds;
}

double timeMeshFileLoaderLoad(const std::string& path)
{
    mesh::MeshFileStore store{nullptr};
    mesh::MeshFileLoader loader{nullptr, &store};
    vtkIdType cells = 0;
    QObject::connect(
        &loader, &mesh::MeshFileLoader::fileLoaded,
        [&cells](const std::string&, vtkSmartPointer<vtkPolyData> polyData) { cells = polyData->GetNumberOfCells(); });
    QElapsedTimer timer;
    timer.start();
    loader.loadMesh(path, "training", "head_scan");
    const double seconds = static_cast<double>(timer.nsecsElapsed()) * 1e-9;
    if (cells != 2 * g_sheet.columns * g_sheet.rows) {
        std::fprintf(stderr, "unexpected cell count %lld for %s\n", static_cast<long long>(cells), path.c_str());
    }
    // The cache copy is written on the pool; let it finish before the next run.
    while (store.hasPendingSaves()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    // Let the written copy settle on disk before the next timed load.
    QThread::msleep(200);
    return seconds;
}

template <typename Reader> double timeBareReader(const std::string& path)
{
    QElapsedTimer timer;
    timer.start();
    auto reader = vtkSmartPointer<Reader>::New();
    reader->SetFileName(path.c_str());
    reader->Update();
    vtkSmartPointer<vtkPolyData> output = reader->GetOutput();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) * 1e-9;
    benchmark::DoNotOptimize(output->GetNumberOfCells());
    return seconds;
}

void BM_MeshFileLoaderLoadBinaryStl(benchmark::State& state)
{
    for (auto _ : state) {
        state.SetIterationTime(timeMeshFileLoaderLoad(g_files->stl));
    }
}
BENCHMARK(BM_MeshFileLoaderLoadBinaryStl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_VtkReaderBinaryStl(benchmark::State& state)
{
    for (auto _ : state) {
        state.SetIterationTime(timeBareReader<vtkSTLReader>(g_files->stl));
    }
}
BENCHMARK(BM_VtkReaderBinaryStl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MeshFileLoaderLoadBinaryPly(benchmark::State& state)
{
    for (auto _ : state) {
        state.SetIterationTime(timeMeshFileLoaderLoad(g_files->ply));
    }
}
BENCHMARK(BM_MeshFileLoaderLoadBinaryPly)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_VtkReaderBinaryPly(benchmark::State& state)
{
    for (auto _ : state) {
        state.SetIterationTime(timeBareReader<vtkPLYReader>(g_files->ply));
    }
}
BENCHMARK(BM_VtkReaderBinaryPly)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MeshFileLoaderLoadAsciiObj(benchmark::State& state)
{
    for (auto _ : state) {
        state.SetIterationTime(timeMeshFileLoaderLoad(g_files->obj));
    }
}
BENCHMARK(BM_MeshFileLoaderLoadAsciiObj)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_VtkReaderAsciiObj(benchmark::State& state)
{
    for (auto _ : state) {
        state.SetIterationTime(timeBareReader<vtkOBJReader>(g_files->obj));
    }
}
BENCHMARK(BM_VtkReaderAsciiObj)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

using bench::median;

struct Fastest {
    double read = 1e9;
    double load = 1e9;
    double vtk = 1e9;
};

constexpr double kReadGoal = 0.25;
constexpr double kFixedCostGoalMs = 0.2;

// Alternates the three on one file so that all see the same machine load, each first in turn.
template <typename Reader> Fastest interleavedFastest(const std::string& path, int rounds)
{
    Fastest best;
    for (int i = 0; i < rounds; ++i) {
        const std::function<void()> sides[3] = {
            [&] { best.read = std::min(best.read, timeReadMeshFile(path)); },
            [&] { best.load = std::min(best.load, timeMeshFileLoaderLoad(path)); },
            [&] { best.vtk = std::min(best.vtk, timeBareReader<Reader>(path)); },
        };
        for (int side = 0; side < 3; ++side) {
            sides[(i + side) % 3]();
        }
    }
    return best;
}

void printRatios(const char* what, int rounds, const Fastest& m)
{
    std::printf("%s, %s (fastest of %d): readMeshFile %.3f ms, loadMesh %.3f ms, VTK reader %.3f ms; readMeshFile/VTK ",
                what, g_sheet.name, rounds, m.read * 1e3, m.load * 1e3, m.vtk * 1e3);
    bench::printRatioAgainstGoal(m.read / m.vtk, kReadGoal);
    std::printf(", loadMesh/VTK %.2f", m.load / m.vtk);
    if (g_sheet.columns == kSmallSheet.columns) {
        const double fixedMs = (m.load - m.read) * 1e3;
        std::printf(", fixed cost of a load %.3f ms (goal: under %.1f ms, %s)", fixedMs, kFixedCostGoalMs,
                    fixedMs < kFixedCostGoalMs ? "met" : "not met");
    }
    std::printf("\n");
}

// The median of one fixed step of a load, run alone.
void printStepMedian(const char* step, const std::function<void()>& run)
{
    std::vector<double> micros;
    for (int i = 0; i < 101; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        micros.push_back(static_cast<double>(timer.nsecsElapsed()) * 1e-3);
    }
    std::printf("  %s: %.0f us\n", step, median(micros));
}

void printFixedSteps()
{
    std::printf("the fixed steps of a load, each alone (median of 101):\n");
    printStepMedian("cache folder checked", []() { mesh::ensureMeshCacheDirectory(); });
    printStepMedian("cache limit, size limit and unit scaling settings read", []() {
        mesh::cacheLimitBytesFromSettings();
        mesh::MeshFileLoader::maxFileSizeBytes();
        mesh::MeshFileLoader::unitAutoScaleEnabled();
    });
    printStepMedian("a load's cache folder made when none was made ahead", []() { mesh::createCacheLoadFolder(); });
    printStepMedian("free memory read for the stages' memory check",
                    []() { benchmark::DoNotOptimize(mesh::availableMemoryBytes()); });
    mesh::MeshFileStore store{nullptr};
    printStepMedian("cache prune started on the pool (after a load's write)", [&store]() { store.trimCache(); });
    QThreadPool::globalInstance()->waitForDone();
}

} // namespace

int main(int argc, char** argv)
{
    // The cache copies go to a throw-away home, not the user's cache.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    QCoreApplication app(argc, argv);

    Files files;
    files.folder = std::make_unique<QTemporaryDir>();
    files.stl = files.folder->filePath(QStringLiteral("sheet.stl")).toStdString();
    files.ply = files.folder->filePath(QStringLiteral("sheet.ply")).toStdString();
    files.obj = files.folder->filePath(QStringLiteral("sheet.obj")).toStdString();
    writeBinaryStl(files.stl);
    writeBinaryPly(files.ply);
    writeAsciiObj(files.obj);
    g_files = &files;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("threads: our readers 1 (the calling thread), VTK readers 1 (the calling thread); "
                "the cache copy is written afterwards on a pool of %d, outside the timing\n",
                QThreadPool::globalInstance()->maxThreadCount());
    printRatios("binary STL", 7, interleavedFastest<vtkSTLReader>(files.stl, 7));
    printRatios("binary PLY", 7, interleavedFastest<vtkPLYReader>(files.ply, 7));
    printRatios("ASCII OBJ", 3, interleavedFastest<vtkOBJReader>(files.obj, 3));

    // The same three formats as a small file, where what a load does besides reading shows.
    g_sheet = kSmallSheet;
    writeBinaryStl(files.stl);
    writeBinaryPly(files.ply);
    writeAsciiObj(files.obj);
    printRatios("binary STL", 21, interleavedFastest<vtkSTLReader>(files.stl, 21));
    printRatios("binary PLY", 21, interleavedFastest<vtkPLYReader>(files.ply, 21));
    printRatios("ASCII OBJ", 21, interleavedFastest<vtkOBJReader>(files.obj, 21));
    printFixedSteps();
    g_files = nullptr;
    return 0;
}
