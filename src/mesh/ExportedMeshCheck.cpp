/*
 * Writes a surface to a mesh file and accepts the result only when the file, read back, holds the
 * same triangle and edge counts and nearly the same bounds. The write goes to a temporary file,
 * and the callback given to writeFileAtomically both writes and compares it, so its return value
 * decides whether the target may be replaced. Both surfaces pass through measureSolid, so one set
 * of counting rules applies to each. No state is shared between calls; progress runs through the
 * stages as one rising percentage.
 */
#include "mesh/ExportedMeshCheck.h"

#include "mesh/AtomicFileWrite.h"
#include "mesh/ExportGate.h"
#include "mesh/MeshExportWriter.h"
#include "mesh/MeshFileIntegrity.h"
#include "mesh/SessionFiles.h"
#include "mesh/io/MeshFileReaders.h"
#include "mesh/io/RawMeshPolyData.h"

#include <QFile>
#include <QFileInfo>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkXMLPolyDataReader.h>

#include <algorithm>
#include <cmath>

namespace fendral::mesh {

namespace {

// Every failure comes back as null, which compareWithFile turns into a single error key. An
// extension other than vtp, stl or obj is parsed as PLY, matching the fallback in
// writeVerifiedMesh.
vtkSmartPointer<vtkPolyData> readBack(const QString& path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("vtp")) {
        // Checked first, so a file whose declared sizes do not fit never reaches the VTK parser.
        if (!vtpDeclaredSizesFitFile(path.toStdString())) {
            return nullptr;
        }
        auto reader = vtkSmartPointer<vtkXMLPolyDataReader>::New();
        reader->SetFileName(path.toUtf8().constData());
        reader->Update();
        // Update() returns no status, so the error code has to be asked for.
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

// Each bound is compared on its own; a difference of exactly the tolerance still agrees.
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

// The summary has no crossing count, so that costly test is switched off, and the default probe
// depth of 0 casts no wall rays. Without pieces the bounds stay at zero.
SurfaceSummary summarizeSurface(vtkPolyData* polyData)
{
    SolidMeasureOptions options;
    options.crossings = false;
    const SolidMeasure measure = measureSolid(polyData, options);
    SurfaceSummary summary;
    summary.triangles = measure.triangles;
    summary.boundaryEdges = measure.openEdges;
    summary.nonManifoldEdges = measure.nonManifoldEdges;
    for (std::size_t i = 0; i < measure.pieces.size(); ++i) {
        const double* box = measure.pieces[i].bounds;
        for (int axis = 0; axis < 3; ++axis) {
            // The first piece seeds the box. Merging it with the initial zeros would pull in the
            // origin: a piece spanning 10 to 20 would give 0 to 20.
            summary.bounds[2 * axis] = i == 0 ? box[2 * axis] : std::min(summary.bounds[2 * axis], box[2 * axis]);
            summary.bounds[2 * axis + 1] =
                i == 0 ? box[2 * axis + 1] : std::max(summary.bounds[2 * axis + 1], box[2 * axis + 1]);
        }
    }
    return summary;
}

std::int32_t countConnectedRegions(vtkPolyData* polyData)
{
    SolidMeasureOptions options;
    options.crossings = false;
    return measureSolid(polyData, options).pieceCount();
}

namespace {

// Calling an empty std::function would throw, hence the test.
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
    // Taken from the written surface, so a damaged file cannot widen its own tolerance.
    const double diagonal =
        std::sqrt((b[1] - b[0]) * (b[1] - b[0]) + (b[3] - b[2]) * (b[3] - b[2]) + (b[5] - b[4]) * (b[5] - b[4]));
    const bool textFormat = QFileInfo(path).suffix().compare(QLatin1String("obj"), Qt::CaseInsensitive) == 0;
    // For a 200 mm diagonal this allows 0.0021 mm for OBJ and 0.002001 mm otherwise.
    const double tolerance = 1e-5 * diagonal + (textFormat ? 1e-4 : 1e-6);
    // Counts must match exactly; only the bounds have slack.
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
    // This failure stands when the callback never runs or the write itself fails, since only the
    // comparison overwrites it.
    core::Result<SurfaceSummary> outcome = core::Result<SurfaceSummary>::failure("sys_export_write_failed");
    const bool replaced = writeFileAtomically(path, temporarySuffix, [&](const std::string& temporaryPath) {
        const QString written = QString::fromStdString(temporaryPath);
        reportProgress(options.progress, 0);
        if (!writeMeshByExtension(written, polyData, options.plyAscii)) {
            return false;
        }
        reportProgress(options.progress, kWrittenPercent);
        // The suffix of the temporary path matters here, because readBack picks its parser from
        // it.
        outcome = compareWithFile(written, polyData, options.progress);
        return outcome.ok();
    });
    // The comparison passed but the target was not replaced, so the stored success must not be
    // returned.
    if (!replaced && outcome.ok()) {
        return core::Result<SurfaceSummary>::failure("sys_export_write_failed");
    }
    // 100 is reported only once the target has been replaced.
    if (outcome.ok()) {
        reportProgress(options.progress, 100);
    }
    return outcome;
}

} // namespace fendral::mesh
