/*
 * Surfaces go to disk through writeVerifiedMesh, and checkExportedFile then compares the file with
 * a surface held in memory. The main input is an open scan in two pieces, whose expected edge
 * counts come from a separate counter, corpus::countEdges; plain spheres stand in for closed
 * surfaces. Outcomes are told apart by errorKey, so a file that reads well but differs is kept
 * distinct from one that can't be read. The fixture gives each test its own temporary folder,
 * which lets tests reuse file names.
 */
#include "mesh/ExportedMeshCheck.h"

#include "ScanCorpus.h"
#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <limits>

using namespace fendral;
using namespace fendral::mesh;

namespace {

// A scan as clinicians bring it: noisy, with many small holes and a pinch vertex, plus a
// loose crumb beside it.
vtkSmartPointer<vtkPolyData> holedScanWithCrumb()
{
    auto body = corpus::ellipsoid(60.0, 45.0, 90.0, 40, 64);
    // Noise is added to body in place, so it has to come before punchHoles, which takes the body
    // as it stands and hands back its result in mesh.
    corpus::addScanNoise(body, 0.2, 0.3, 7);
    corpus::HoleLayout layout;
    layout.holeCount = 12;
    layout.pinchCount = 1;
    auto holed = corpus::punchHoles(body, layout, 11).mesh;
    auto crumb = corpus::sphere(3.0, 6, 8);
    return corpus::twoShells(holed, crumb);
}

// A file that can't be opened gives the same empty array as an empty file, so callers must rule
// out emptiness before comparing two results.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ExportedMeshCheck : public ::testing::Test {
protected:
    QCoreApplication* app = test::coreApp();
    QTemporaryDir folder;
};

TEST_F(ExportedMeshCheck, SummaryCountsTheScansOpenEdgesAndPieces)
{
    auto scan = holedScanWithCrumb();
    const corpus::EdgeCounts edges = corpus::countEdges(scan);
    const SurfaceSummary summary = summarizeSurface(scan);
    EXPECT_EQ(summary.triangles, scan->GetNumberOfPolys());
    EXPECT_EQ(summary.boundaryEdges, edges.boundary);
    EXPECT_EQ(summary.nonManifoldEdges, edges.nonManifold);
    // Without this, the equalities above would also hold for a scan that had no holes at all, with
    // zero on both sides.
    EXPECT_GT(summary.boundaryEdges, 0);
    EXPECT_FALSE(summary.closed());
    EXPECT_EQ(countConnectedRegions(scan), 2);
    EXPECT_EQ(countConnectedRegions(corpus::sphere(10.0, 8, 12)), 1);
    EXPECT_EQ(countConnectedRegions(nullptr), 0);

    const SurfaceSummary sphere = summarizeSurface(corpus::sphere(10.0, 8, 12));
    EXPECT_TRUE(sphere.closed());
    // Bounds run xmin, xmax, ymin, ymax, zmin, zmax, so 4 and 5 are the z limits. The tight
    // tolerance works because the sphere has vertices right at z = -10 and z = 10.
    EXPECT_NEAR(sphere.bounds[5], 10.0, 1e-9);
    EXPECT_NEAR(sphere.bounds[4], -10.0, 1e-9);
}

TEST_F(ExportedMeshCheck, EveryFormatReadsBackAsTheSurfaceWritten)
{
    auto scan = holedScanWithCrumb();
    for (const char* name : {"scan.stl", "scan.ply", "scan.obj", "scan.vtp"}) {
        const QString path = folder.filePath(QLatin1String(name));
        const core::Result<SurfaceSummary> written = writeVerifiedMesh(path, scan);
        ASSERT_TRUE(written.ok()) << name << " " << written.errorKey;
        EXPECT_EQ(written.value.triangles, scan->GetNumberOfPolys()) << name;
        // STL stores three separate corners per triangle, so this count can match only once
        // coincident corners are joined again; left apart, all edges would count as open.
        EXPECT_EQ(written.value.boundaryEdges, corpus::countEdges(scan).boundary) << name;
        EXPECT_TRUE(checkExportedFile(path, scan).ok()) << name;
    }
    auto closed = corpus::sphere(40.0, 30, 48);
    const QString path = folder.filePath(QStringLiteral("closed.stl"));
    const core::Result<SurfaceSummary> written = writeVerifiedMesh(path, closed);
    ASSERT_TRUE(written.ok());
    EXPECT_TRUE(written.value.closed());
}

TEST_F(ExportedMeshCheck, AFileHoldingAnotherSurfaceIsAMismatch)
{
    auto scan = holedScanWithCrumb();
    const QString path = folder.filePath(QStringLiteral("scan.stl"));
    ASSERT_TRUE(writeVerifiedMesh(path, scan).ok());

    auto moved = vtkSmartPointer<vtkPolyData>::New();
    moved->DeepCopy(scan);
    double p[3];
    moved->GetPoints()->GetPoint(0, p);
    // Connectivity and triangle count stay equal to the file's, so a comparison of counts alone
    // would miss this change.
    moved->GetPoints()->SetPoint(0, p[0], p[1], 500.0); // far above the scan: other bounds
    EXPECT_EQ(checkExportedFile(path, moved).errorKey, "sys_export_verify_mismatch");

    auto closed = corpus::sphere(10.0, 8, 12);
    // Writing to the same path replaces the scan, so from here on the file holds the small sphere.
    ASSERT_TRUE(writeVerifiedMesh(path, closed).ok());
    auto opened = corpus::punchHoles(closed, corpus::HoleLayout{1, 0, 0}, 3).mesh;
    EXPECT_EQ(checkExportedFile(path, opened).errorKey, "sys_export_verify_mismatch");

    QFile truncated(path);
    // ReadWrite keeps the contents on opening, whereas WriteOnly alone would empty the file and
    // leave nothing to halve.
    ASSERT_TRUE(truncated.open(QIODevice::ReadWrite));
    truncated.resize(truncated.size() / 2);
    truncated.close();
    EXPECT_EQ(checkExportedFile(path, closed).errorKey, "sys_export_verify_unreadable");
}

TEST_F(ExportedMeshCheck, AFailedWriteKeepsTheEarlierFileByteForByte)
{
    const QString path = folder.filePath(QStringLiteral("shell.stl"));
    ASSERT_TRUE(writeVerifiedMesh(path, corpus::sphere(10.0, 8, 12)).ok());
    const QByteArray earlier = contentsOf(path);
    // Two failed reads would compare equal further down, so the earlier file must be shown to have
    // content first.
    ASSERT_FALSE(earlier.isEmpty());

    // A corner at infinity is written by the STL writer but refused when read back.
    auto broken = corpus::sphere(20.0, 10, 16);
    broken->GetPoints()->SetPoint(3, std::numeric_limits<double>::infinity(), 0.0, 0.0);
    const core::Result<SurfaceSummary> written = writeVerifiedMesh(path, broken);
    EXPECT_FALSE(written.ok());
    // The new surface fails at the read back, after its data has been written, and the earlier
    // export must still be there under its name.
    EXPECT_EQ(contentsOf(path), earlier);

    // filePath merely builds the path and creates no folder, so the write has nowhere to go.
    const QString intoMissingFolder = folder.filePath(QStringLiteral("missing/shell.stl"));
    EXPECT_EQ(writeVerifiedMesh(intoMissingFolder, corpus::sphere(10.0, 8, 12)).errorKey, "sys_export_write_failed");
    EXPECT_FALSE(QFile::exists(intoMissingFolder));
}

} // namespace
