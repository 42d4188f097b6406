#include "tools/helmet/HelmetExportGate.h"

#include "HelmetShellSolids.h"
#include "ScanCorpus.h"
#include "WrittenStl.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "geometry/volume/VolumeSolid.h"
#include "mesh/ExportGate.h"
#include "support/StlWallReading.h"
#include "support/TestEnvironment.h"
#include "tools/helmet/DesignSession.h"
#include "tools/helmet/DesignSnapshot.h"
#include "geometry/helmet/HelmetAssembly.h"
#include "tools/helmet/HelmetShellPipelineHandler.h"
#include "geometry/helmet/ShellBuildJob.h"
#include "geometry/helmet/ShellMeasurement.h"
#include "tools/shellfeatures/holes/HoleLayout.h"
#include "tools/shellfeatures/holes/SolidVentCut.h"
#include "tools/shellfeatures/lid/LidLockCache.h"
#include "tools/shellfeatures/lid/LidSolidSplit.h"
#include "tools/shellfeatures/lid/LidTestMeshes.h"
#include "tools/shellfeatures/lid/LidTestPlans.h"
#include "tools/shellfeatures/lid/LidVolumeSeats.h"
#include "tools/volume/HsdVolumeCompositionStrategy.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include <vtkCell.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

using namespace fendral;

namespace {

vtkSmartPointer<vtkPolyData> movedUp(vtkSmartPointer<vtkPolyData> part, double dz)
{
    for (vtkIdType i = 0; i < part->GetNumberOfPoints(); ++i) {
        double p[3];
        part->GetPoint(i, p);
        part->GetPoints()->SetPoint(i, p[0], p[1], p[2] + dz);
    }
    return part;
}

} // namespace

// The helmet file holds what the design makes: shell and lid, and a key for each lock seat. A
// loose sliver the measure counted among the small parts is no lock part: the gate names it.
TEST(HelmetExportGate, TheFileHoldsShellLidAndOneKeyPerLockSeatAndNoMore)
{
    test::guiApp();
    tools::helmet::session::DesignSnapshot design;
    design.railMeasured = true;
    design.lockSeats = 2;
    design.lockParts = 3; // two keys and a sliver
    const mesh::ExportExpectations expected = tools::helmet::helmetExportExpectations(design);
    EXPECT_EQ(expected.parts, 4);

    auto helmet = corpus::twoShells(
        corpus::twoShells(corpus::helmetShell(94.0, 90.0, 30, 60),
                          movedUp(corpus::helmetShell(40.0, 36.0, 12, 24), 200.0)),
        corpus::twoShells(movedUp(corpus::sphere(5.0, 8, 12), 300.0), movedUp(corpus::sphere(5.0, 8, 12), 330.0)));
    EXPECT_TRUE(mesh::checkForExport(helmet, expected).passed());
    const auto withSliver = corpus::twoShells(helmet, movedUp(corpus::sphere(0.5, 6, 8), 360.0));
    const mesh::ExportVerdict verdict = mesh::checkForExport(withSliver, expected);
    EXPECT_FALSE(verdict.passed());
    EXPECT_EQ(verdict.measure.pieceCount(), 5);
    EXPECT_EQ(verdict.failures.size(), 1) << verdict.failures.join(QLatin1Char('|')).toStdString();

    design.railMeasured = false;
    EXPECT_EQ(tools::helmet::helmetExportExpectations(design).parts, 0) << "before the measure, pieces are named only";
}

// On the pipeline the built shell is one solid, two once the lid has cut it, and the volume
// step adds a key for each of the lid's lock seats; a new shell is one again, and undoing the
// cut (back to the checkpoint before it) makes it one again.
TEST(HelmetExportGate, ThePipelinesShellIsWhatTheLidAndTheLocksMadeOfIt)
{
    using tools::helmet::helmetExportExpectations;
    tools::helmet::session::DesignSession session;
    session.setTargetCommitted(true);
    session.setZonesApplied(true);
    EXPECT_EQ(helmetExportExpectations(session.snapshot()).parts, 0) << "no shell yet";
    session.setShellBuilt(true);
    session.setLidLockSeats(2, {});
    EXPECT_EQ(helmetExportExpectations(session.snapshot()).parts, 1);
    const tools::helmet::session::HelmetDesignCheckpoint beforeTheCut = session.captureCheckpoint();
    session.setShellSplitByLid();
    EXPECT_EQ(helmetExportExpectations(session.snapshot()).parts, 2);
    session.setShellLockKeys();
    EXPECT_EQ(helmetExportExpectations(session.snapshot()).parts, 4);
    session.restoreCheckpoint(beforeTheCut);
    EXPECT_EQ(helmetExportExpectations(session.snapshot()).parts, 1);
    session.setShellSplitByLid();
    session.setShellLockKeys();
    session.setShellBuilt(true);
    EXPECT_EQ(helmetExportExpectations(session.snapshot()).parts, 1) << "a new shell is whole, without locks";
}

namespace {

// A helmet as the pipeline's steps make it from a noisy band round a head: a solid wall built
// outwards from the band (its inner skin), the lid's split of that solid at the seam into
// front and back, and, with locks, the volume step's lock parts on the two lock seats.
struct PipelineHelmet {
    vtkSmartPointer<vtkPolyData> file;
    std::vector<tools::helmet::LidSeatBox> seats;
};

PipelineHelmet pipelineHelmet(double wallMm, bool locks)
{
    namespace lid = tools::shellfeatures;
    PipelineHelmet made;
    test::LidBandShape shape;
    shape.noiseMm = 0.1;
    const auto band = test::lidBand(shape);
    const lid::LidPreviewPlan plan = test::lidPlanOf(band);
    EXPECT_TRUE(plan.ok) << plan.statusKey;
    if (!plan.ok)
        return made;
    geometry::volume::VolumeSolidParams params;
    params.thickness = wallMm;
    params.helmetMode = 1;
    const auto solid = geometry::volume::buildVolumeSolid(band, params, {}, nullptr);
    const double cutWidthMm = 0.8;
    const auto split = solid ? lid::splitSolidAcrossPlane(solid, plan.seamPoint, plan.seamNormal, cutWidthMm) : nullptr;
    EXPECT_TRUE(split);
    if (!split)
        return made;
    const tools::volume::HsdLidSeatDefinedEvent event = test::lidSeatsOf(plan, cutWidthMm);
    made.seats = tools::helmet::lidSeatBoxesOf(event);
    made.file =
        locks ? tools::volume::composeHsdVolume(event.seats, event.seamPolylines, split, lid::lidLockVolumeServices())
              : split;
    lid::clearLidLockGeometry();
    return made;
}

tools::helmet::session::DesignSnapshot pipelineDesign(const PipelineHelmet& helmet, double builtMm, double shellStepMm,
                                                      int keys)
{
    tools::helmet::session::DesignSnapshot design;
    design.zonesApplied = design.linerReady = design.innerReady = true;
    design.shellBuilt = true;
    design.shellSplitByLid = true;
    design.wallThicknessMm = builtMm;
    design.shellMinWallMm = shellStepMm;
    design.lidLockSeats = static_cast<std::int32_t>(helmet.seats.size());
    design.lidSeatBoxes = helmet.seats;
    design.shellLockKeys = keys;
    return design;
}

// The wall figures the gate's text names ("wall 3.9–4.1 mm"), or -1s.
std::pair<double, double> namedWall(const QString& summary)
{
    const QString format = core::Lang::s("export_gate_wall_fmt");
    const QRegularExpressionMatch m =
        QRegularExpression(
            QRegularExpression::escape(format.section(QStringLiteral("%1"), 0, 0)) +
            QStringLiteral("([0-9]+[.,][0-9]+)") +
            QRegularExpression::escape(format.section(QStringLiteral("%1"), 1).section(QStringLiteral("%2"), 0, 0)) +
            QStringLiteral("([0-9]+[.,][0-9]+)"))
            .match(summary);
    if (!m.hasMatch())
        return {-1.0, -1.0};
    const auto number = [](QString text) { return text.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(); };
    return {number(m.captured(1)), number(m.captured(2))};
}

} // namespace

// The pipeline's helmet file is judged by the wall measured in the file: on its front and back
// (not the lock keys) and outside the lock seats, whose pockets are thin on purpose. The shell
// step measured its shell before the lid, the vents and the locks changed it, so its figure is
// not the file's: the text names the file's wall, which this test's own rays in the written
// file, started outside the seats on the two largest pieces, read alike; a wall under the least
// a helmet may have fails with its figures.
TEST(HelmetExportGate, ThePipelinesFileIsJudgedByTheWallMeasuredInItOutsideTheLockSeats)
{
    test::guiApp();
    using core::measure::formatLength;
    const PipelineHelmet locked = pipelineHelmet(4.0, true);
    ASSERT_TRUE(locked.file);
    ASSERT_GE(locked.seats.size(), 2u) << "a box for each lock seat, and for each of the seam's bridges";
    // The shell step's figure, measured on the whole shell before the lid and the locks.
    const double shellStepMm = 4.3;
    const mesh::ExportExpectations expected =
        tools::helmet::helmetExportExpectations(pipelineDesign(locked, 4.0, shellStepMm, 2));
    EXPECT_EQ(expected.parts, 4);
    const mesh::ExportVerdict passed = mesh::checkForExport(locked.file, expected);
    EXPECT_TRUE(passed.passed()) << passed.failures.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(passed.summary.contains(formatLength(shellStepMm, 1))) << passed.summary.toStdString();
    const auto [said5, said95] = namedWall(passed.summary);
    ASSERT_GT(said5, 0.0) << passed.summary.toStdString();

    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("helmet.stl")).toStdString();
    test::writeBinaryStl(locked.file, path);
    const auto outsideTheSeats = [&locked](const std::array<double, 3>& middle, int piece) {
        return piece < 2 &&
               std::none_of(locked.seats.begin(), locked.seats.end(),
                            [&middle](const tools::helmet::LidSeatBox& seat) { return seat.contains(middle.data()); });
    };
    const test::StlWallReading file = test::readStlWall(path, 400, 14.0, outsideTheSeats);
    ASSERT_GE(file.samples, 100);
    EXPECT_NEAR(said5, file.percentile5Mm, 0.15) << passed.summary.toStdString();
    EXPECT_NEAR(said95, file.percentile95Mm, 0.15) << passed.summary.toStdString();
    // Over the whole file the pockets' floors read as thin wall: the places left out matter.
    // (The rays across the seats' tabs and along the pockets' sides, which read as thin wall
    // too, run from no skin and are no samples.)
    const test::StlWallReading whole = test::readStlWall(path, 400, 14.0);
    mesh::ExportExpectations everywhere = expected;
    everywhere.wallPieces = 0;
    everywhere.wallLeftOut = nullptr;
    const mesh::WallRayFigures overTheSeats = mesh::checkForExport(locked.file, everywhere).measure.wall;
    EXPECT_LT(overTheSeats.thinnestMm, 0.5 * 4.0);
    EXPECT_GE(passed.measure.wall.thinnestMm, mesh::kBuiltWallShare * 4.0) << "no pocket outside the seats";
    std::printf("helmet file: %s; the test's rays outside the seats %.2f-%.2f mm, over the whole file %.2f-%.2f mm\n",
                passed.summary.toUtf8().constData(), file.percentile5Mm, file.percentile95Mm, whole.percentile5Mm,
                whole.percentile95Mm);

    const PipelineHelmet thin = pipelineHelmet(2.0, false);
    ASSERT_TRUE(thin.file);
    const mesh::ExportVerdict failed =
        mesh::checkForExport(thin.file, tools::helmet::helmetExportExpectations(pipelineDesign(thin, 2.0, 3.0, 0)));
    const auto [thin5, thin95] = namedWall(failed.summary);
    EXPECT_LT(thin5, 2.5) << failed.summary.toStdString();
    const QString reason = core::Lang::s("export_gate_fail_wall_least_fmt")
                               .arg(formatLength(failed.measure.wall.percentile5Mm, 1),
                                    formatLength(tools::helmet::validation::kRailAcceptedMinimumWallMm, 1));
    EXPECT_TRUE(failed.failures.contains(reason)) << failed.failures.join(QLatin1Char('|')).toStdString();

    tools::helmet::session::DesignSnapshot unbuilt = pipelineDesign(locked, 4.0, shellStepMm, 2);
    unbuilt.shellBuilt = false;
    EXPECT_FALSE(tools::helmet::helmetExportExpectations(unbuilt).builtWall.known()) << "no shell, no wall to judge";
    EXPECT_TRUE(tools::helmet::helmetExportExpectations(pipelineDesign(locked, 4.0, shellStepMm, 2)).evenWall)
        << "a thin patch of the helmet's wall outside the seats fails";
}

namespace {

// The thinnest wall of a dome of outer radius outerMm round the origin, by the test's own
// measure: the outer skin stays a sphere, so the wall under each triangle of the inner skin
// (those facing the centre) is outerMm less its middle's distance from the centre.
double thinnestDomeWall(vtkPolyData* dome, double outerMm)
{
    double thinnest = outerMm;
    for (vtkIdType c = 0; c < dome->GetNumberOfCells(); ++c) {
        vtkCell* cell = dome->GetCell(c);
        double p[3][3];
        for (int k = 0; k < 3; ++k)
            dome->GetPoint(cell->GetPointId(k), p[k]);
        const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const double v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const double m[3] = {(p[0][0] + p[1][0] + p[2][0]) / 3.0, (p[0][1] + p[1][1] + p[2][1]) / 3.0,
                             (p[0][2] + p[1][2] + p[2][2]) / 3.0};
        const double nLength = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        const double mLength = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
        if (nLength > 0.0 && (n[0] * m[0] + n[1] * m[1] + n[2] * m[2]) < -0.99 * nLength * mLength)
            thinnest = std::min(thinnest, outerMm - mLength);
    }
    return thinnest;
}

} // namespace

// The vent step lays its vents 2 mm apart at the least (its bridge gap) and cuts them through
// the helmet's 3 mm wall. A ray from a vent's side runs along the wall across the bridge and
// ends on the next vent's side as if on the far skin: on a hand-made helmet such rays read a
// thin patch of 2.6 mm that the file does not have, and the export asked whether to write it
// anyway. The gate and the validate page's wall row read the wall the skins make, as the
// test's own measure of the dome does, and pass it; a cap of the wall thinned to 2.6 mm among
// the vents is still what both fail, with the figure the test reads.
TEST(HelmetExportGate, TheBridgesBetweenTheVentsAreNoThinPatchOfTheWall)
{
    test::guiApp();
    using core::measure::formatLength;
    namespace holes = tools::shellfeatures;
    const double innerMm = 72.0;
    const double wallMm = 3.0;
    for (const double capWallMm : {wallMm, 2.6}) {
        SCOPED_TRACE(capWallMm);
        vtkSmartPointer<vtkPolyData> dome = test::thickDomeShell(innerMm, wallMm, 95.0, 140, 440);
        // The inner skin pushed outwards in a cap of 8 degrees round (1, 0, 1).
        for (vtkIdType i = 0; i < dome->GetNumberOfPoints(); ++i) {
            double p[3];
            dome->GetPoint(i, p);
            const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            if (r < innerMm + 0.5 * wallMm && (p[0] + p[2]) / (std::sqrt(2.0) * r) > std::cos(8.0 * M_PI / 180.0)) {
                const double k = (innerMm + wallMm - capWallMm) / r;
                dome->GetPoints()->SetPoint(i, p[0] * k, p[1] * k, p[2] * k);
            }
        }
        const vtkSmartPointer<vtkPolyData> shell = holes::triangulateWithNormals(dome);
        holes::HsdHoleParams params; // radii 1 to 2 mm, 2 mm bridges
        const std::vector<tools::PatternPoint> laid =
            holes::computeHoleLayout(holes::outwardSkinOf(shell), params, nullptr, {});
        const holes::SolidVentCut cut =
            holes::cutVentsThroughSolid(shell, laid, params.maxRadiusMm, 0.25, 1, 10.0, {}, nullptr);
        ASSERT_TRUE(cut.solid);
        ASSERT_GE(cut.ventsCut, 200);
        // The bridges are narrower than the least wall the gate accepts.
        int narrowBridges = 0;
        for (std::size_t a = 0; a < cut.vents.size(); ++a) {
            for (std::size_t b = a + 1; b < cut.vents.size(); ++b) {
                const double* p = cut.vents[a].position;
                const double* q = cut.vents[b].position;
                const double apart = std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                                               (p[2] - q[2]) * (p[2] - q[2]));
                narrowBridges += apart - cut.vents[a].radius - cut.vents[b].radius < mesh::kBuiltWallShare * wallMm;
            }
        }
        EXPECT_GE(narrowBridges, 100);

        tools::helmet::session::DesignSnapshot design;
        design.zonesApplied = design.linerReady = design.innerReady = true;
        design.shellBuilt = true;
        design.wallThicknessMm = design.shellMinWallMm = wallMm;
        const mesh::ExportExpectations expected = tools::helmet::helmetExportExpectations(design);
        const mesh::ExportVerdict verdict = mesh::checkForExport(cut.solid, expected);
        design.exportWall = mesh::measureWallForExport(cut.solid, expected);
        design.exportWallSurface = mesh::surfaceFingerprint(cut.solid);
        const mesh::ExportWallReading row = tools::helmet::exportWallOf(design);

        const double ownMm = thinnestDomeWall(cut.solid, innerMm + wallMm);
        EXPECT_NEAR(ownMm, capWallMm, 0.02);
        ASSERT_TRUE(row.measured);
        EXPECT_NEAR(row.thinPatchMm, ownMm, 0.05) << "the patch the page names is the file's thinnest wall";
        EXPECT_DOUBLE_EQ(verdict.measure.wall.thinPatchMm, row.thinPatchMm);
        EXPECT_NEAR(row.lowMm, wallMm, 0.05);
        const QString patch = core::Lang::s("export_gate_fail_wall_patch_fmt")
                                  .arg(formatLength(row.thinPatchMm, 1), formatLength(wallMm, 1));
        if (capWallMm == wallMm) {
            EXPECT_TRUE(row.ok);
            EXPECT_TRUE(verdict.passed()) << verdict.failures.join(QLatin1Char('|')).toStdString();
        } else {
            EXPECT_FALSE(row.ok);
            EXPECT_EQ(verdict.failures, QStringList{patch});
        }
        std::printf("vented dome, cap %.1f mm: %d vents, %d bridges under %.1f mm; the test reads %.2f mm, "
                    "the gate %s, thin patch %.2f mm\n",
                    capWallMm, cut.ventsCut, narrowBridges, mesh::kBuiltWallShare * wallMm, ownMm,
                    verdict.summary.toUtf8().constData(), row.thinPatchMm);
    }
}
