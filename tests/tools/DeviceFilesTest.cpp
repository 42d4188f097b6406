// Every product's device file from scan-like input: the product's own builder, then the
// export gate, then the written STL read back by the tests' own readers (pieces, open,
// non-manifold and wrongly wound edges, crossing pairs, wall percentiles): the gate passes
// and its figures are the file's. A builder that refuses fails its row with the reason.

#include "BracePhantoms.h"
#include "HelmetShellSolids.h"
#include "ScanCorpus.h"
#include "geometry/insoles/InsoleShell.h"
#include "torso/brace/MillableMould.h"
#include "geometry/surface/ExportStrategy.h"
#include "geometry/volume/VolumeSolid.h"
#include "mesh/ExportGate.h"
#include "mesh/holes/HoleFilling.h"
#include "torso/design/DesignJob.h"
#include "support/ArchTestMeshes.h"
#include "support/StlCrossingReading.h"
#include "support/StlSolidReading.h"
#include "support/StlWallReading.h"
#include "support/TestEnvironment.h"
#include "tools/cutting/PatternCuttingService.h"
#include "tools/helmet/DesignSnapshot.h"
#include "tools/helmet/HelmetExportGate.h"
#include "tools/helmet/HelmetShellPipelineHandler.h"
#include "geometry/helmet/ShellMeasurement.h"
#include "tools/scoliosis/BraceShellJob.h"
#include "tools/shellfeatures/lid/LidLockCache.h"
#include "tools/shellfeatures/lid/LidSeamCut.h"
#include "tools/shellfeatures/lid/LidTestMeshes.h"
#include "tools/shellfeatures/lid/LidTestPlans.h"
#include "tools/shellfeatures/lid/LidVolumeSeats.h"
#include "tools/splint/StrapSlotGeometry.h"
#include "tools/volume/HsdVolumeCompositionStrategy.h"
#include "geometry/volume/LockPartsSolid.h"
#include "geometry/volume/MainShells.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSTLWriter.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

using namespace fendral;
namespace braces = fendral::tools::scoliosis;

namespace {

const double kPi = std::acos(-1.0);

// What a builder hands to the export: the device and what its product declares of it, or
// nothing and the reason.
struct DeviceFile {
    vtkSmartPointer<vtkPolyData> solid;
    // The test compares the file's piece count with its parts, and checks wall percentiles only if
    // its builtWall is known. A row that leaves a field alone is held to that field's default.
    mesh::ExportExpectations expected;
    std::string refusal;
};

// The name becomes part of the GoogleTest test name, so it has to be unique and made of letters,
// digits and underscores. The builder runs only when its own test asks for it.
struct DeviceRow {
    const char* name;
    std::function<DeviceFile()> build;
};

// The scan without the triangles whose centre lies within radius of any of the seeds.
vtkSmartPointer<vtkPolyData> withHolesAt(vtkPolyData* scan, const std::vector<std::array<double, 3>>& seeds,
                                         double radius)
{
    auto kept = vtkSmartPointer<vtkCellArray>::New();
    vtkCellArray* polys = scan->GetPolys();
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    for (polys->InitTraversal(); polys->GetNextCell(count, ids);) {
        // The mean of the corners decides for the whole triangle, so no triangle is clipped and
        // the rim of a hole follows existing edges.
        double centre[3] = {0.0, 0.0, 0.0};
        for (vtkIdType k = 0; k < count; ++k) {
            // The pointer refers to VTK's own buffer and holds only until the next GetPoint call,
            // so the coordinates are added up at once.
            const double* p = scan->GetPoint(ids[k]);
            for (int a = 0; a < 3; ++a)
                centre[a] += p[a] / double(count);
        }
        bool inHole = false;
        for (const auto& s : seeds)
            inHole = inHole || std::hypot(centre[0] - s[0], centre[1] - s[1], centre[2] - s[2]) < radius;
        if (!inHole)
            kept->InsertNextCell(count, ids);
    }
    auto holed = vtkSmartPointer<vtkPolyData>::New();
    // The point array is shared with the scan, not copied. The ids in the kept cells therefore
    // stay valid, points inside the holes remain without a cell, and moving a point in one mesh
    // moves it in the other.
    holed->SetPoints(scan->GetPoints());
    holed->SetPolys(kept);
    return holed;
}

// The half of the surface with y above 0: a trough, as a splint pattern is cut from a forearm.
vtkSmartPointer<vtkPolyData> upperHalf(vtkPolyData* scan)
{
    auto kept = vtkSmartPointer<vtkCellArray>::New();
    vtkCellArray* polys = scan->GetPolys();
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    for (polys->InitTraversal(); polys->GetNextCell(count, ids);) {
        // One corner at or below y = 0 drops the whole triangle, so the trough ends in a row of
        // whole triangles just above the plane rather than in a straight cut.
        bool above = true;
        for (vtkIdType k = 0; k < count; ++k)
            above = above && scan->GetPoint(ids[k])[1] > 0.0;
        if (above)
            kept->InsertNextCell(count, ids);
    }
    auto half = vtkSmartPointer<vtkPolyData>::New();
    half->SetPoints(scan->GetPoints());
    half->SetPolys(kept);
    return half;
}

// The limb devices' volume step: the scanner's loose crumbs left out, then the wall.
DeviceFile volumeStep(vtkPolyData* scan, double wall, int helmetMode = 0)
{
    DeviceFile file;
    geometry::volume::VolumeSolidParams params;
    params.thickness = wall;
    params.helmetMode = helmetMode;
    // Only mode 0 filters out small pieces; with any other mode the surface goes to the wall
    // builder as it is. A caller passing a helmet has to bring a surface without loose crumbs.
    vtkSmartPointer<vtkPolyData> kept =
        helmetMode == 0 ? tools::volume::keepMainPieces(scan, 0.05).surface : vtkSmartPointer<vtkPolyData>(scan);
    file.solid = geometry::volume::buildVolumeSolid(kept, params, {}, nullptr);
    // Thinnest and thickest are the same because the step builds one even wall. Setting them turns
    // on the wall percentile checks of the test, so a caller that changes the wall afterwards has
    // to clear them.
    file.expected.builtWall = {wall, wall};
    if (!file.solid)
        file.refusal = "volume_build_failed";
    return file;
}

// A count of 0 leaves the torso whole; a positive count punches that many holes before the design
// job is made from it. The fixed seed gives the same holes on each run.
fendral::scoliosis::DesignJobInput noisyTorsoJob(int points, int holes)
{
    auto torso = fendral::scoliosis::phantom::scanLikeTorso(points);
    return fendral::scoliosis::phantom::scanLikeDesignJob(holes > 0 ? corpus::punchHoles(torso, {holes, 2, 0}, 5).mesh
                                                                    : torso);
}

// A helmet on the rail as its steps make it: the lid step's seam cut and its two locks on a
// scan-like band round a head, vents cut into the front and back away from the seam, the
// volume step's 4 mm wall, then the locks' frames, keepers and pin tabs united with it. Built
// once for both rows that read it; the lock cache then holds the two lock files.
struct VentedLockedHelmet {
    DeviceFile helmet;
    vtkSmartPointer<vtkPolyData> rightLock;
};

// The first row to call this pays for the build and also gets the failures of the expectations
// inside it; later calls return the stored result. On failure the helmet carries a refusal and no
// solid, and rightLock stays null, which both rows turn into their own refusal.
const VentedLockedHelmet& ventedLockedHelmet()
{
    static const VentedLockedHelmet built = [] {
        namespace lid = tools::shellfeatures;
        VentedLockedHelmet made;
        test::LidBandShape shape;
        shape.noiseMm = 0.1;
        const auto band = test::lidBand(shape);
        const lid::LidPreviewPlan plan = test::lidPlanOf(band);
        if (!plan.ok) {
            made.helmet.refusal = plan.statusKey;
            return made;
        }
        // One width serves both the seam cut and the seats, so the locks are placed for the gap
        // that is really cut.
        const double cutWidthMm = 0.8;
        const auto seamCut = lid::cutSeamPieces(band, plan.seamPieces, cutWidthMm, {}, nullptr);
        const tools::volume::HsdLidSeatDefinedEvent event = test::lidSeatsOf(plan, cutWidthMm);

        // Vents on the head's ellipsoid at mid height, front and back (the seam runs at y = 0).
        std::vector<tools::PatternPoint> vents;
        // The seam lies at azimuth 0 and 180 degrees, so each vent stays at least 60 degrees away
        // from it.
        for (const double azimuthDeg : {60.0, 90.0, 120.0, 240.0, 270.0, 300.0}) {
            const double azimuth = azimuthDeg * kPi / 180.0;
            const double z = 40.0;
            // The ellipsoid has half axes 75, 90 and 100. At z = 40 its cross-section shrinks by
            // sqrt(1 - 0.16) = 0.917, which puts the vent at azimuth 90 at about (0, 82.5, 40).
            const double ring = std::sqrt(1.0 - z * z / (100.0 * 100.0));
            const double p[3] = {75.0 * ring * std::cos(azimuth), 90.0 * ring * std::sin(azimuth), z};
            // The normal of an ellipsoid is the gradient of its equation, not the direction from
            // the centre. At azimuth 90 the gradient is about (0, 0.0102, 0.004), which scales to
            // the unit normal (0, 0.93, 0.37).
            const double g[3] = {p[0] / (75.0 * 75.0), p[1] / (90.0 * 90.0), p[2] / (100.0 * 100.0)};
            const double length = std::hypot(g[0], g[1], g[2]);
            tools::PatternPoint vent;
            for (int a = 0; a < 3; ++a) {
                vent.position[a] = p[a];
                vent.normal[a] = g[a] / length;
            }
            vents.push_back(vent);
        }
        // A failed seam cut skips the vents and leaves this null too, so one check covers both
        // steps and the loop count below can read both meshes.
        const auto vented =
            seamCut ? tools::PatternCuttingService::cut(seamCut, vents, 4.0, 4.0, 0.5, 1, {}, nullptr) : nullptr;
        if (!vented) {
            made.helmet.refusal = "seam_or_vent_cut_failed";
            return made;
        }
        // Six vents have to add exactly six boundary loops. Two vents running into each other, or
        // one breaking into the seam, would give another count.
        EXPECT_EQ(mesh::findBoundaryLoops(vented).size(), mesh::findBoundaryLoops(seamCut).size() + vents.size())
            << "each vent is an opening of its own";
        geometry::volume::VolumeSolidParams params;
        params.thickness = 4.0;
        params.helmetMode = 1;
        const auto wall = geometry::volume::buildVolumeSolid(vented, params, {}, nullptr);
        // The locks are united with the finished wall, so they come after the volume step and are
        // not thickened with it. Without a wall the composition is skipped.
        made.helmet.solid =
            wall ? tools::volume::composeHsdVolume(event.seats, event.seamPolylines, wall, lid::lidLockVolumeServices())
                 : nullptr;
        if (!made.helmet.solid) {
            made.helmet.refusal = "helmet_compose_failed";
            return made;
        }
        // What the validate step measures of it and the export then expects: shell and lid, a
        // key per lock seat, the wall the measure found away from the seats. The lock parts
        // stand on the wall, so it is no even wall for the rays.
        const tools::helmet::validation::RailShellMeasurement rail =
            tools::helmet::validation::measureRailShell(made.helmet.solid, band, tools::helmet::lidSeatBoxesOf(event));
        if (!rail.measured) {
            made.helmet.refusal = rail.errorKey;
            return made;
        }
        tools::helmet::session::DesignSnapshot design;
        // The expectations are derived from what was measured on this solid, through the same
        // function the product's export uses, rather than typed in by hand.
        design.railMeasured = rail.checks.shellBuilt;
        design.lockSeats = static_cast<std::int32_t>(event.seats.size());
        design.lockParts = rail.checks.lockPartCount;
        design.shellMinWallMm = rail.checks.minWallMm;
        made.helmet.expected = tools::helmet::helmetExportExpectations(design);
        // Shell and lid make two parts, and one key for each of the two lock seats makes four.
        EXPECT_EQ(made.helmet.expected.parts, 4);
        // With the 4 mm wall, the thinnest place measured may be no less than 3.6 mm.
        EXPECT_GE(rail.checks.minWallMm, 0.9 * params.thickness);
        // Fetched after the composition and before the cache is cleared. The smart pointer keeps
        // the lock alive, and clearing leaves no lock geometry behind for other tests.
        made.rightLock = lid::lidLockGeometry(true);
        lid::clearLidLockGeometry();
        return made;
    }();
    return built;
}

const std::vector<DeviceRow>& deviceRows()
{
    // The table holds only names and builders, so listing the rows while tests are registered is
    // cheap. Being a function's static, it is also ready whenever registration asks for it.
    static const std::vector<DeviceRow> rows = {
        {"LimbInThreePiecesWith400TinyHoles",
         [] {
             auto leg = corpus::punchHoles(corpus::openCylinder(50.0, 300.0, 150, 200), {400, 0, 0}, 6u).mesh;
             corpus::addScanNoise(leg, 0.2, 0.2, 5u);
             // Both crumbs lie clear of the leg, which has a radius of 50 and ends at z = 300: one
             // floats above it at z = 330, the other beside it at x = 90. If they were not left
             // out, they would add pieces to the file.
             auto crumbs = corpus::twoShells(test::translatedInPlace(corpus::sphere(2.0, 6, 8), 0, 0, 330),
                                             test::translatedInPlace(corpus::sphere(1.5, 6, 8), 90, 0, 40));
             return volumeStep(corpus::twoShells(leg, crumbs), 3.0);
         }},
        {"CncLegWithScanHolesNotchingItsBase",
         [] {
             auto leg = corpus::openCylinder(45.0, 380.0, 90, 72);
             corpus::addScanNoise(leg, 0.2, 0.2, 21u);
             std::vector<std::array<double, 3>> seeds;
             // Eight seeds stand 45 degrees apart at heights 4, 7, 10, 4, 7, 10, 4, 7. With the
             // hole radius of 5, those at height 4 reach past the edge at z = 0 and notch it,
             // while the others open the wall higher up.
             for (int k = 0; k < 8; ++k)
                 seeds.push_back({45.0 * std::cos(k * kPi / 4), 45.0 * std::sin(k * kPi / 4), 4.0 + 3.0 * (k % 3)});
             DeviceFile file;
             file.solid = geometry::surface::CncWatertightExportStrategy().makeWatertight(withHolesAt(leg, seeds, 5.0),
                                                                                          {}, nullptr);
             if (!file.solid)
                 file.refusal = "export_watertight_failed";
             return file;
         }},
        {"ScoliosisMouldOfANoisyTorsoWithHolesAtItsCuts",
         [] {
             const fendral::scoliosis::DesignJobInput job = noisyTorsoJob(150000, 60);
             const fendral::scoliosis::MouldResult mould = fendral::scoliosis::runDesignJob(job, nullptr).mould;
             DeviceFile file;
             // The file to export is the solid of the manufacturing plan, not the mould as the
             // design job returns it, so that is what the row hands over.
             const fendral::scoliosis::ManufacturingPlan plan =
                 fendral::geometry::scoliosis::millableMouldPlan(mould, job.design);
             file.solid = plan.ok ? plan.solid : nullptr;
             file.refusal = plan.error;
             return file;
         }},
        {"BraceWithEmbossedTextAndAnOverlappingPad",
         [] {
             test::guiApp();
             fendral::scoliosis::DesignJobInput job = noisyTorsoJob(120000, 0);
             // A copy of the first pad, turned by 10 degrees and raised by 0.3 of its height, so
             // the two share 70 percent of their height range. The design must come with at least
             // one pad.
             fendral::scoliosis::BracePad overlapping = job.design.pads.front();
             overlapping.name = "overlapping";
             overlapping.angle += 10.0;
             overlapping.offsetZ += 0.3 * overlapping.height;
             job.design.pads.push_back(overlapping);
             job.design.emboss.enabled = true;
             job.design.emboss.text = "ECE 01";
             job.design.emboss.offsetZ = 60.0;
             const fendral::scoliosis::DesignJobResult designed = fendral::scoliosis::runDesignJob(job, nullptr);
             DeviceFile file;
             // The shell job is made from this mould, so a failed design stops here and reports
             // its own reason.
             if (!designed.mould.ok()) {
                 file.refusal = designed.mould.error;
                 return file;
             }
             // Never set, so the build runs to its end; the progress callback is empty for the
             // same reason.
             std::atomic<bool> cancel{false};
             const braces::BraceShellOutcome built =
                 braces::buildBraceShell(braces::braceShellJob(designed.mould, designed.features, job.design), &cancel,
                                         [](int, const char*) {});
             // The arms scanned apart from the trunk lie in the trim band: they are no part of the
             // wall.
             EXPECT_EQ(built.piecesLeftOut, 2);
             // Failed lettering is reported apart from the build's error, so a brace without its
             // text could otherwise pass every check of the solid.
             EXPECT_FALSE(built.embossFailed) << "the letters were left off: " << built.embossRefusedKey;
             file.solid = built.result.shell;
             file.refusal = built.result.error;
             // The wall range comes from the build itself, and the test then holds the written
             // file to it.
             file.expected.builtWall = built.result.builtWall;
             return file;
         }},
        {"InsoleOfANoisyArchedFootWithScanHoles",
         [] {
             auto foot = archtest::archFoot(2.0);
             corpus::addScanNoise(foot, 0.2, 0.15, 12u);
             auto sole = withHolesAt(foot, {{-10.0, 40.0, 0.0}, {15.0, 150.0, 0.0}, {0.0, 95.0, 10.0}}, 3.0);
             geometry::insoles::InsoleShellService service;
             DeviceFile file;
             vtkSmartPointer<vtkPolyData> shell = service.createShell(sole, geometry::insoles::insoleShellParameters());
             // The shell is merged with the holed foot surface it was made from, and only if it
             // was built. The subdivision count comes from the same parameters as the shell.
             file.solid = shell ? geometry::insoles::mergeInsoleSolid(
                                      sole, shell, geometry::insoles::insoleShellParameters().subdivisionPasses)
                                : nullptr;
             if (!file.solid)
                 file.refusal = "insole_shell_failed";
             return file;
         }},
        {"SplintWithStrapSlotsCutThenTheWall",
         [] {
             auto forearm = corpus::openCylinder(35.0, 220.0, 110, 120);
             corpus::addScanNoise(forearm, 0.2, 0.15, 31u);
             auto trough = upperHalf(forearm);
             std::vector<tools::splint::StrapSlot> strapSlots;
             for (const double z : {40.0, 180.0}) {
                 tools::splint::StrapSlot slot;
                 // On the crest of the trough, at the forearm's radius of 35, facing outward along
                 // y and running across the limb. Heights 40 and 180 leave 40 mm to each end of
                 // the 220 mm length.
                 slot.center = {0.0, 35.0, z};
                 slot.normal = {0.0, 1.0, 0.0};
                 slot.direction = {1.0, 0.0, 0.0};
                 strapSlots.push_back(slot);
             }
             auto cut = tools::splint::cutStrapSlots(trough, strapSlots, {}, nullptr);
             if (!cut) {
                 DeviceFile refused;
                 refused.refusal = "strap_slot_cut_failed";
                 return refused;
             }
             // The slots are cut in the bare surface first, so the volume step builds the wall
             // with the openings already there.
             return volumeStep(cut, 3.0);
         }},
        {"SplintShellWithAStrapPartAdded",
         [] {
             auto forearm = corpus::openCylinder(35.0, 220.0, 110, 120);
             corpus::addScanNoise(forearm, 0.2, 0.15, 32u);
             DeviceFile file = volumeStep(upperHalf(forearm), 3.0);
             if (!file.solid)
                 return file;
             tools::splint::StrapSlot slot;
             // Here y = 38 is the forearm's radius of 35 plus the 3 mm wall, and z = 110 is the
             // middle of its length. Unlike the cut slots, this one runs along the limb.
             slot.center = {0.0, 38.0, 110.0};
             slot.normal = {0.0, 1.0, 0.0};
             slot.direction = {0.0, 0.0, 1.0};
             slot.extrusionMm = 6.0;
             slot.addMode = true;
             const auto added = tools::splint::addStrapSlots(file.solid, {slot}, {}, nullptr);
             file.solid = added.ok() ? added.value : nullptr;
             file.refusal = added.errorKey;
             // The strap part stands off the wall: the wall under it is no longer the one built.
             file.expected.builtWall = {};
             return file;
         }},
        {"HelmetWithVents",
         [] {
             auto head = corpus::openDome(90.0, 60, 240);
             corpus::addScanNoise(head, 0.2, 0.05, 41u);
             std::vector<tools::PatternPoint> vents;
             for (int i = 0; i < 24; ++i) {
                 // Even vents sit 25 degrees from the pole and odd ones 60. With 15 degrees of
                 // azimuth between neighbours, each of the two rings gets 12 vents 30 degrees
                 // apart.
                 const double polar = (25.0 + 35.0 * (i % 2)) * kPi / 180.0;
                 const double azimuth = 2.0 * kPi * i / 24;
                 tools::PatternPoint vent;
                 const double d[3] = {std::sin(polar) * std::cos(azimuth), std::sin(polar) * std::sin(azimuth),
                                      std::cos(polar)};
                 for (int a = 0; a < 3; ++a) {
                     vent.position[a] = 90.0 * d[a];
                     // On a sphere about the origin the unit direction is also the normal. Vent 1,
                     // for example, has the direction (0.84, 0.22, 0.5) and lies at about (75.3,
                     // 20.2, 45).
                     vent.normal[a] = d[a];
                 }
                 vents.push_back(vent);
             }
             auto vented = tools::PatternCuttingService::cut(head, vents, 4.0, 4.0, 0.5, 1, {}, nullptr);
             if (!vented) {
                 DeviceFile refused;
                 refused.refusal = "pattern_cut_failed";
                 return refused;
             }
             // Mode 1 builds the wall as for a helmet and skips the removal of small pieces.
             return volumeStep(vented, 4.0, 1);
         }},
        {"HelmetWithVentsAndLidLocks", [] { return ventedLockedHelmet().helmet; }},
        {"LidLockFileOfThatHelmet",
         [] {
             DeviceFile file;
             file.solid = ventedLockedHelmet().rightLock;
             file.expected.parts = tools::volume::kLockPrintedParts;
             if (!file.solid)
                 file.refusal = ventedLockedHelmet().helmet.refusal.empty() ? "no_lock_built"
                                                                            : ventedLockedHelmet().helmet.refusal;
             return file;
         }},
    };
    return rows;
}

// The parameter is an index into deviceRows(), so a row is looked up and built only inside its
// test.
class DeviceFiles : public ::testing::TestWithParam<std::size_t> { };

} // namespace

TEST_P(DeviceFiles, TheBuiltFileIsWhatTheGateAndTheReadersMeasure)
{
    const DeviceRow& row = deviceRows()[GetParam()];
    const DeviceFile file = row.build();
    // A refusal ends the row here, since the gate, the writer and the readers all need a solid.
    ASSERT_TRUE(file.solid) << "refused: " << (file.refusal.empty() ? "without a reason" : file.refusal);
    const mesh::ExportVerdict verdict = mesh::checkForExport(file.solid, file.expected);
    EXPECT_TRUE(verdict.passed()) << verdict.summary.toStdString() << ": "
                                  << verdict.failures.join(QLatin1Char('|')).toStdString();
    // Printed for passing rows too, so the gate's figures can be read from the log of each run.
    std::cout << "[ note ] " << row.name << ": " << verdict.summary.toStdString() << "\n";

    // The folder is deleted when the test ends, so every reader of the path has to run before
    // that.
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("device.stl")).toStdString();
    vtkNew<vtkSTLWriter> writer;
    writer->SetInputData(file.solid);
    writer->SetFileTypeToBinary();
    writer->SetFileName(path.c_str());
    // The writer returns 1 on success. Stopping here keeps the readers from judging a missing or
    // partial file.
    ASSERT_EQ(writer->Write(), 1);

    const test::StlSolidCounts read = test::readStlSolid(path);
    ASSERT_TRUE(read.read);
    EXPECT_EQ(read.openEdges, 0) << read.text();
    EXPECT_EQ(read.nonManifoldEdges, 0) << read.text();
    EXPECT_EQ(read.wronglyWoundEdges, 0) << read.text();
    EXPECT_EQ(read.pieces, file.expected.parts) << read.text();
    EXPECT_GT(read.volumeMm3, 0.0) << read.text();
    EXPECT_EQ(test::countStlCrossings(path), 0);
    // The gate's figures are the file's.
    EXPECT_EQ(verdict.measure.pieceCount(), read.pieces);
    EXPECT_EQ(verdict.measure.crossingPairs, 0);

    if (file.expected.builtWall.known()) {
        const double thinnest = file.expected.builtWall.thinnestMm;
        // Guards against a declared range whose upper end is below its lower one.
        const double thickest = std::max(thinnest, file.expected.builtWall.thickestMm);
        // The reach grows with the wall: 11 mm for a 3 mm wall and 14 mm for one of 4 mm. Fewer
        // than 100 samples would be too thin a basis for percentiles.
        const test::StlWallReading wall = test::readStlWall(path, 400, 3.0 * thickest + 2.0);
        ASSERT_GE(wall.samples, 100);
        // Percentiles rather than extremes let rims and corners deviate. A 3 mm wall needs a 5th
        // percentile of at least 2.7 mm and a 95th of at most 3.6 mm, and the gate's own figures
        // have to lie within 0.3 mm of these.
        EXPECT_GE(wall.percentile5Mm, 0.9 * thinnest);
        EXPECT_LE(wall.percentile95Mm, 1.2 * thickest);
        ASSERT_TRUE(verdict.measure.wall.measured());
        EXPECT_NEAR(verdict.measure.wall.percentile5Mm, wall.percentile5Mm, 0.1 * thickest);
        EXPECT_NEAR(verdict.measure.wall.percentile95Mm, wall.percentile95Mm, 0.1 * thickest);
    }
}

// The range follows the size of the table, so a new row becomes a test without a change here.
INSTANTIATE_TEST_SUITE_P(EveryProduct, DeviceFiles, ::testing::Range<std::size_t>(0, deviceRows().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(deviceRows()[info.param].name);
                         });
