#include "mesh/ExportedMeshCheck.h"

#include "mesh/AtomicFileWrite.h"
#include "mesh/MeshExportWriter.h"
#include "mesh/MeshFileIntegrity.h"
#include "mesh/SessionFiles.h"
#include "mesh/io/MeshFileReaders.h"
#include "mesh/io/RawMeshPolyData.h"

#include <QFile>
#include <QFileInfo>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkXMLPolyDataReader.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <unordered_map>
#include <vector>

namespace fendral::mesh {

namespace {

struct PositionKey {
    std::array<float, 3> xyz;
    bool operator==(const PositionKey& other) const { return xyz == other.xyz; }
};

struct PositionHash {
    std::size_t operator()(const PositionKey& key) const
    {
        std::size_t hash = 1469598103934665603ull;
        for (float v : key.xyz) {
            std::uint32_t bits = 0;
            const float normalised = v == 0.0f ? 0.0f : v; // -0 and +0 are one position
            static_assert(sizeof bits == sizeof normalised);
            std::memcpy(&bits, &normalised, sizeof bits);
            hash = (hash ^ bits) * 1099511628211ull;
        }
        return hash;
    }
};

// For every point, the id of the first point at the same single-precision position.
std::vector<vtkIdType> weldedIds(vtkPoints* points)
{
    const vtkIdType count = points ? points->GetNumberOfPoints() : 0;
    std::vector<vtkIdType> ids(static_cast<std::size_t>(count));
    std::unordered_map<PositionKey, vtkIdType, PositionHash> first;
    first.reserve(static_cast<std::size_t>(count));
    double p[3];
    for (vtkIdType i = 0; i < count; ++i) {
        points->GetPoint(i, p);
        const PositionKey key{{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])}};
        ids[static_cast<std::size_t>(i)] = first.emplace(key, i).first->second;
    }
    return ids;
}

// Point ids stay below 2^32 (a STL or PLY file holds fewer).
std::uint64_t edgeKey(vtkIdType a, vtkIdType b)
{
    const auto lo = static_cast<std::uint64_t>(std::min(a, b));
    const auto hi = static_cast<std::uint64_t>(std::max(a, b));
    return (hi << 32) | lo;
}

vtkSmartPointer<vtkPolyData> readBack(const QString& path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("vtp")) {
        if (!vtpDeclaredSizesFitFile(path.toStdString())) {
            return nullptr;
        }
        auto reader = vtkSmartPointer<vtkXMLPolyDataReader>::New();
        reader->SetFileName(path.toUtf8().constData());
        reader->Update();
        if (reader->GetErrorCode() != 0 || !reader->GetOutput()) {
            return nullptr;
        }
        auto copy = vtkSmartPointer<vtkPolyData>::New();
        copy->DeepCopy(reader->GetOutput());
        return copy;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    const QByteArray bytes = file.readAll();
    RawMeshResult raw;
    if (extension == QLatin1String("stl")) {
        raw = readStlMesh(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    } else if (extension == QLatin1String("obj")) {
        raw = readObjMesh(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    } else {
        raw = readPlyMesh(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    return raw.ok() ? toPolyData(std::move(raw.value)) : nullptr;
}

bool boundsAgree(const double a[6], const double b[6], double tolerance)
{
    for (int i = 0; i < 6; ++i) {
        if (std::abs(a[i] - b[i]) > tolerance) {
            return false;
        }
    }
    return true;
}

} // namespace

SurfaceSummary summarizeSurface(vtkPolyData* polyData)
{
    SurfaceSummary summary;
    if (!polyData || !polyData->GetPoints() || !polyData->GetPolys()) {
        return summary;
    }
    const std::vector<vtkIdType> ids = weldedIds(polyData->GetPoints());
    std::unordered_map<std::uint64_t, std::int32_t> edgeUse;
    edgeUse.reserve(static_cast<std::size_t>(polyData->GetPolys()->GetNumberOfCells()) * 2);
    double lower[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    double upper[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    auto polys = vtk::TakeSmartPointer(polyData->GetPolys()->NewIterator());
    for (polys->GoToFirstCell(); !polys->IsDoneWithTraversal(); polys->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* corners = nullptr;
        polys->GetCurrentCell(size, corners);
        for (vtkIdType k = 1; k + 1 < size; ++k) {
            const vtkIdType a = ids[static_cast<std::size_t>(corners[0])];
            const vtkIdType b = ids[static_cast<std::size_t>(corners[k])];
            const vtkIdType c = ids[static_cast<std::size_t>(corners[k + 1])];
            if (a == b || b == c || a == c) {
                continue;
            }
            ++summary.triangles;
            for (vtkIdType corner : {a, b, c}) {
                double p[3];
                polyData->GetPoints()->GetPoint(corner, p);
                for (int axis = 0; axis < 3; ++axis) {
                    lower[axis] = std::min(lower[axis], p[axis]);
                    upper[axis] = std::max(upper[axis], p[axis]);
                }
            }
            ++edgeUse[edgeKey(a, b)];
            ++edgeUse[edgeKey(b, c)];
            ++edgeUse[edgeKey(a, c)];
        }
    }
    if (summary.triangles > 0) {
        for (int axis = 0; axis < 3; ++axis) {
            summary.bounds[2 * axis] = lower[axis];
            summary.bounds[2 * axis + 1] = upper[axis];
        }
    }
    for (const auto& [edge, uses] : edgeUse) {
        summary.boundaryEdges += uses == 1 ? 1 : 0;
        summary.nonManifoldEdges += uses > 2 ? 1 : 0;
    }
    return summary;
}

std::int32_t countConnectedRegions(vtkPolyData* polyData)
{
    if (!polyData || polyData->GetNumberOfCells() == 0) {
        return 0;
    }
    std::vector<vtkIdType> parent(static_cast<std::size_t>(polyData->GetNumberOfPoints()));
    std::iota(parent.begin(), parent.end(), vtkIdType{0});
    auto root = [&parent](vtkIdType v) {
        while (parent[static_cast<std::size_t>(v)] != v) {
            parent[static_cast<std::size_t>(v)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(v)])];
            v = parent[static_cast<std::size_t>(v)];
        }
        return v;
    };
    std::vector<char> used(parent.size(), 0);
    auto points = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType cell = 0; cell < polyData->GetNumberOfCells(); ++cell) {
        polyData->GetCellPoints(cell, points);
        for (vtkIdType k = 0; k < points->GetNumberOfIds(); ++k) {
            used[static_cast<std::size_t>(points->GetId(k))] = 1;
            if (k > 0) {
                parent[static_cast<std::size_t>(root(points->GetId(k)))] = root(points->GetId(0));
            }
        }
    }
    std::int32_t regions = 0;
    for (std::size_t v = 0; v < parent.size(); ++v) {
        regions += used[v] && root(static_cast<vtkIdType>(v)) == static_cast<vtkIdType>(v) ? 1 : 0;
    }
    return regions;
}

namespace {

void reportProgress(const std::function<void(int)>& progress, int percent)
{
    if (progress) {
        progress(percent);
    }
}

// Writing takes about the first half of a verified write, reading back and comparing the rest.
constexpr int kWrittenPercent = 45;
constexpr int kReadBackPercent = 65;
constexpr int kWrittenSummaryPercent = 85;

core::Result<SurfaceSummary> compareWithFile(const QString& path, vtkPolyData* written,
                                             const std::function<void(int)>& progress)
{
    vtkSmartPointer<vtkPolyData> file = readBack(path);
    if (!file) {
        return core::Result<SurfaceSummary>::failure("sys_export_verify_unreadable");
    }
    reportProgress(progress, kReadBackPercent);
    const SurfaceSummary expected = summarizeSurface(written);
    reportProgress(progress, kWrittenSummaryPercent);
    const SurfaceSummary found = summarizeSurface(file);
    const double* b = expected.bounds;
    const double diagonal =
        std::sqrt((b[1] - b[0]) * (b[1] - b[0]) + (b[3] - b[2]) * (b[3] - b[2]) + (b[5] - b[4]) * (b[5] - b[4]));
    const bool textFormat = QFileInfo(path).suffix().compare(QLatin1String("obj"), Qt::CaseInsensitive) == 0;
    const double tolerance = 1e-5 * diagonal + (textFormat ? 1e-4 : 1e-6);
    if (found.triangles != expected.triangles || found.boundaryEdges != expected.boundaryEdges ||
        found.nonManifoldEdges != expected.nonManifoldEdges || !boundsAgree(found.bounds, expected.bounds, tolerance)) {
        return core::Result<SurfaceSummary>::failure("sys_export_verify_mismatch");
    }
    return core::Result<SurfaceSummary>::success(found);
}

} // namespace

core::Result<SurfaceSummary> checkExportedFile(const QString& path, vtkPolyData* written)
{
    return compareWithFile(path, written, {});
}

core::Result<SurfaceSummary> writeVerifiedMesh(const QString& path, vtkPolyData* polyData)
{
    VerifiedWriteOptions options;
    options.plyAscii = exportFormatSetting() == QLatin1String("ply-ascii");
    return writeVerifiedMesh(path, polyData, options);
}

core::Result<SurfaceSummary> writeVerifiedMesh(const QString& path, vtkPolyData* polyData,
                                               const VerifiedWriteOptions& options)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    const bool named =
        extension == QLatin1String("stl") || extension == QLatin1String("obj") || extension == QLatin1String("vtp");
    // Anything else is written as PLY, and the PLY writer wants its own extension.
    const QString temporarySuffix = QLatin1Char('.') + (named ? extension : QStringLiteral("ply"));
    core::Result<SurfaceSummary> outcome = core::Result<SurfaceSummary>::failure("sys_export_write_failed");
    const bool replaced = writeFileAtomically(path, temporarySuffix, [&](const std::string& temporaryPath) {
        const QString written = QString::fromStdString(temporaryPath);
        reportProgress(options.progress, 0);
        if (!writeMeshByExtension(written, polyData, options.plyAscii)) {
            return false;
        }
        reportProgress(options.progress, kWrittenPercent);
        outcome = compareWithFile(written, polyData, options.progress);
        return outcome.ok();
    });
    if (!replaced && outcome.ok()) {
        return core::Result<SurfaceSummary>::failure("sys_export_write_failed");
    }
    if (outcome.ok()) {
        reportProgress(options.progress, 100);
    }
    return outcome;
}

} // namespace fendral::mesh
