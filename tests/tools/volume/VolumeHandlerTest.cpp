#include "tools/volume/VolumeHandler.h"

#include "ScanCorpus.h"
#include "VolumeTestMeshes.h"
#include "core/commands/CommandManager.h"
#include "core/commands/ICommand.h"
#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "geometry/volume/MainShells.h"
#include "mesh/ExportGate.h"
#include "mesh/FlangePart.h"
#include "mesh/MeshExportWriter.h"
#include "mesh/MeshFileLoader.h"
#include "mesh/MeshFormat.h"
#include "mesh/commands/CommandTestSupport.h"
#include "mesh/repair/SelfIntersectionTest.h"
#include "support/ManualDispatcher.h"
#include "support/ScanLikeBodies.h"
#include "support/StlCrossingReading.h"
#include "support/StlSolidReading.h"
#include "tools/MeshEditEvents.h"
#include "tools/limb/flange/FlangeAssembly.h"
#include "tools/limb/flange/FlangeEdgeSelection.h"
#include "tools/limb/flange/FlangeSolid.h"
#include "tools/volume/VolumeCompositionStrategy.h"
#include "tools/volume/VolumeEvents.h"
#include "workspace/WorkspaceEvents.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTemporaryDir>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSTLWriter.h>
#include <vtkUnsignedCharArray.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

using namespace fendral;
using namespace fendral::tools::volume;
using namespace commandtest;

namespace {

using fendral::test::ManualDispatcher;

class VolumeHandlerTest : public ::testing::Test {
protected:
    explicit VolumeHandlerTest(vtkSmartPointer<vtkPolyData> surface = test::hemisphere(30.0, 20, 80))
        : workspace(surface, events.bus.get())
        , history(events.bus.get())
        , handler(VolumeHandlerDeps{events.bus.get(), &workspace.module, &workspace.scene, &history, &dispatcher})
    {
        handler.subscribeToEvents();
    }

    void applyAndWait(const geometry::volume::VolumeSolidParams& params = {})
    {
        events.bus->publish(VolumeApplyRequestedEvent{params});
        handler.waitForBuild();
        dispatcher.runAll();
    }

    TestBus events;
    Workspace workspace;
    core::CommandManager history;
    ManualDispatcher dispatcher;
    VolumeHandler handler;
    std::shared_ptr<std::vector<VolumeApplyStartedEvent>> started = events.record<VolumeApplyStartedEvent>();
    std::shared_ptr<std::vector<VolumeApplyProgressEvent>> progress = events.record<VolumeApplyProgressEvent>();
    std::shared_ptr<std::vector<VolumeApplyFinishedEvent>> finished = events.record<VolumeApplyFinishedEvent>();
};

QString failureText(const char* key)
{
    return core::Lang::s(key).arg(core::Lang::s("tool_volume"));
}

} // namespace

TEST_F(VolumeHandlerTest, ApplyBuildsTheShellInTheBackgroundAndUndoRestoresTheSurfaceExactly)
{
    auto replaced = events.record<tools::DefaultMeshSurfaceReplacedEvent>();
    const std::vector<double> scan = workspace.workingPoints();
    mesh::Mesh* before = workspace.working();
    events.bus->publish(VolumeWallThicknessChangedEvent{3.0});
    applyAndWait();

    ASSERT_EQ(started->size(), 1u);
    ASSERT_GE(progress->size(), 3u) << "the start and the build's stages";
    EXPECT_EQ(progress->front().percent, 5);
    const auto stageText = [](int percent, const char* stage) {
        return core::Lang::s("volume_status_stage_fmt").arg(percent).arg(core::Lang::s(stage));
    };
    EXPECT_EQ(progress->front().text, stageText(5, "volume_stage_refine"));
    // Each report names the stage the build went on to, in the build's order.
    const std::vector<const char*> order{"volume_stage_refine", "volume_stage_offset", "volume_stage_rim",
                                         "volume_stage_crossings", "volume_stage_measure"};
    std::size_t reached = 0;
    for (std::size_t i = 1; i < progress->size(); ++i) {
        EXPECT_GT((*progress)[i].percent, (*progress)[i - 1].percent);
        EXPECT_LT((*progress)[i].percent, 100);
        bool named = false;
        for (std::size_t k = reached; k < order.size() && !named; ++k) {
            if ((*progress)[i].text == stageText((*progress)[i].percent, order[k])) {
                named = true;
                reached = k;
            }
        }
        EXPECT_TRUE(named) << (*progress)[i].text.toStdString();
    }
    EXPECT_EQ(reached, order.size() - 1) << "the last reports are the measure of the built shell";
    vtkPolyData* shell = workspace.working()->polyData;
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_TRUE(finished->front().success);
    // The message names what the shell in the view is: its own count of pieces and open edges.
    const corpus::EdgeCounts shellEdges = corpus::countEdges(shell);
    const QString pieces = corpus::countShells(shell) == 1
                               ? core::Lang::s("export_gate_one_piece")
                               : core::Lang::s("export_gate_pieces_fmt").arg(corpus::countShells(shell));
    EXPECT_TRUE(finished->front().message.startsWith(
        core::Lang::s("volume_status_done_measured_fmt")
            .arg(QLocale().toString(shell->GetNumberOfPolys()),
                 shellEdges.boundary == 0 ? core::Lang::s("export_gate_closed")
                                          : core::Lang::s("export_gate_open_fmt").arg(shellEdges.boundary))))
        << finished->front().message.toStdString();
    EXPECT_TRUE(finished->front().message.contains(pieces)) << finished->front().message.toStdString();
    // And the wall it built: the shell's own radii, 30 inside and 33 outside, away from the rim
    // and the skins' rows within 3 mm of it, which the rim solid fairs.
    double innermost = 1e9, outermost = 0.0;
    for (vtkIdType i = 0; i < shell->GetNumberOfPoints(); ++i) {
        const double* p = shell->GetPoint(i);
        if (p[2] > 3.0) {
            const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            innermost = std::min(innermost, r);
            outermost = std::max(outermost, r);
        }
    }
    const QString wall = core::Lang::s("export_gate_wall_fmt")
                             .arg(core::measure::formatLength(outermost - innermost, 1),
                                  core::measure::formatLength(outermost - innermost, 1));
    EXPECT_TRUE(finished->front().message.contains(wall))
        << finished->front().message.toStdString() << "; radii " << innermost << " to " << outermost;
    EXPECT_FALSE(handler.busy());
    EXPECT_EQ(replaced->size(), 1u);

    const corpus::EdgeCounts edges = corpus::countEdges(shell);
    EXPECT_EQ(edges.boundary, 0);
    EXPECT_EQ(edges.nonManifold, 0);
    EXPECT_TRUE(workspace.working()->volumeApplied);
    const double expected = 2.0 * test::kPi / 3.0 * (std::pow(33.0, 3) - std::pow(30.0, 3));
    EXPECT_NEAR(corpus::enclosedVolume(shell), expected, 0.02 * expected);

    ASSERT_TRUE(history.undo());
    EXPECT_EQ(workspace.workingPoints(), scan);
    EXPECT_FALSE(workspace.working()->volumeApplied);
    EXPECT_NE(workspace.working(), before) << "a new Mesh object under the working name";
    EXPECT_TRUE(workspace.scene.hasProp(workspace.working()->actor));
    ASSERT_TRUE(history.redo());
    EXPECT_TRUE(workspace.working()->volumeApplied);
    EXPECT_NEAR(corpus::enclosedVolume(workspace.working()->polyData), expected, 0.02 * expected);
    EXPECT_EQ(replaced->size(), 3u);
}

TEST_F(VolumeHandlerTest, WithoutAWorkingMeshTheApplyFailsAtOnce)
{
    workspace.module.meshHandler()->removeMesh("default");
    events.bus->publish(VolumeApplyRequestedEvent{});
    ASSERT_EQ(started->size(), 1u);
    EXPECT_TRUE(progress->empty());
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_FALSE(finished->front().success);
    EXPECT_EQ(finished->front().message, failureText("status_failed_no_mesh_fmt"));
    EXPECT_EQ(finished->front().message.toStdString(), "Volume: failed (no mesh)");
    EXPECT_FALSE(handler.busy());
}

TEST_F(VolumeHandlerTest, ASecondRequestWhileBuildingIsIgnored)
{
    events.bus->publish(VolumeApplyRequestedEvent{});
    events.bus->publish(VolumeApplyRequestedEvent{});
    handler.waitForBuild();
    dispatcher.runAll();
    EXPECT_EQ(started->size(), 1u);
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_TRUE(finished->front().success);
    ASSERT_TRUE(history.undo());
    EXPECT_FALSE(history.undo()) << "one command recorded";
}

TEST_F(VolumeHandlerTest, AResultForAMeshThatChangedMeanwhileIsDropped)
{
    events.bus->publish(VolumeApplyRequestedEvent{});
    handler.waitForBuild();
    vtkPolyData* working = workspace.working()->polyData;
    double p[3];
    working->GetPoint(0, p);
    working->GetPoints()->SetPoint(0, p[0], p[1], p[2] + 1.0);
    working->Modified();
    const std::vector<double> edited = workspace.workingPoints();
    dispatcher.runAll();
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_FALSE(finished->front().success);
    EXPECT_EQ(finished->front().message, failureText("status_stale_fmt"));
    EXPECT_EQ(workspace.workingPoints(), edited);
    EXPECT_FALSE(workspace.working()->volumeApplied);
    EXPECT_FALSE(history.undo());
}

TEST_F(VolumeHandlerTest, TeardownDuringTheBuildCommitsNothingAndALaterApplyCommitsOnce)
{
    const std::vector<double> scan = workspace.workingPoints();
    events.bus->publish(VolumeApplyRequestedEvent{});
    events.bus->publish(workspace::WorkspaceTeardownEvent{});
    EXPECT_FALSE(handler.busy());
    EXPECT_TRUE(handler.cancelRequested());
    handler.waitForBuild();
    dispatcher.runAll();
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_FALSE(finished->front().success);
    EXPECT_EQ(finished->front().message, failureText("status_cancelled_fmt"));
    EXPECT_EQ(workspace.workingPoints(), scan);

    // Torn down while building, then asked again before the first result arrived: only the
    // second request answers and commits.
    finished->clear();
    events.bus->publish(VolumeApplyRequestedEvent{});
    events.bus->publish(workspace::WorkspaceTeardownEvent{});
    events.bus->publish(VolumeApplyRequestedEvent{});
    handler.waitForBuild();
    dispatcher.runAll();
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_TRUE(finished->front().success);
    ASSERT_TRUE(history.undo());
    EXPECT_FALSE(history.undo());
    EXPECT_EQ(workspace.workingPoints(), scan);
}

TEST_F(VolumeHandlerTest, CancelLeavesTheWorkingMeshIdenticalAndTheNextApplyBuilds)
{
    vtkPolyData* working = workspace.working()->polyData;
    const std::vector<double> scan = workspace.workingPoints();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->DeepCopy(working->GetPolys());
    const vtkMTimeType stamp = working->GetMTime();

    events.bus->publish(VolumeApplyRequestedEvent{});
    events.bus->publish(VolumeCancelRequestedEvent{});
    EXPECT_TRUE(handler.cancelRequested());
    handler.waitForBuild();
    const std::size_t progressBeforeDelivery = progress->size();
    dispatcher.runAll();
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_FALSE(finished->front().success);
    EXPECT_EQ(finished->front().message, failureText("status_cancelled_fmt"));
    EXPECT_EQ(progress->size(), progressBeforeDelivery) << "no progress after the cancel";
    EXPECT_FALSE(handler.busy());
    EXPECT_EQ(workspace.working()->polyData.Get(), working);
    EXPECT_EQ(working->GetMTime(), stamp);
    EXPECT_EQ(workspace.workingPoints(), scan);
    vtkNew<vtkIdList> a;
    vtkNew<vtkIdList> b;
    ASSERT_EQ(working->GetPolys()->GetNumberOfCells(), polys->GetNumberOfCells());
    for (vtkIdType c = 0; c < polys->GetNumberOfCells(); ++c) {
        working->GetPolys()->GetCellAtId(c, a);
        polys->GetCellAtId(c, b);
        ASSERT_EQ(a->GetNumberOfIds(), b->GetNumberOfIds());
        for (vtkIdType k = 0; k < a->GetNumberOfIds(); ++k) {
            ASSERT_EQ(a->GetId(k), b->GetId(k));
        }
    }
    EXPECT_FALSE(workspace.working()->volumeApplied);
    EXPECT_FALSE(history.undo()) << "nothing recorded";

    // A cancel with no build running changes nothing; the next apply builds.
    events.bus->publish(VolumeCancelRequestedEvent{});
    finished->clear();
    applyAndWait();
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_TRUE(finished->front().success);
    EXPECT_TRUE(workspace.working()->volumeApplied);
}

TEST_F(VolumeHandlerTest, AResultArrivingAfterTheHandlerIsGoneIsNotDelivered)
{
    const std::vector<double> scan = workspace.workingPoints();
    {
        VolumeHandler shortLived(
            VolumeHandlerDeps{events.bus.get(), &workspace.module, &workspace.scene, &history, &dispatcher});
        shortLived.handleApply();
    }
    finished->clear();
    dispatcher.runAll();
    EXPECT_TRUE(finished->empty());
    EXPECT_EQ(workspace.workingPoints(), scan);
}

TEST_F(VolumeHandlerTest, ParametersFollowTheirEventsAndTheProduct)
{
    events.bus->publish(VolumeWallThicknessChangedEvent{4.5});
    events.bus->publish(VolumeRimBulgeChangedEvent{0.8});
    events.bus->publish(VolumeRimResolutionChangedEvent{12});
    EXPECT_EQ(handler.parameters().thickness, 4.5);
    EXPECT_EQ(handler.parameters().rimBulge, 0.8);
    EXPECT_EQ(handler.parameters().rimResolution, 12);

    // An apply builds with the record it carries; the product's mode stays the handler's.
    handler.configureForWorkspace("Vava Vuvavi Rodezi");
    geometry::volume::VolumeSolidParams asked;
    asked.thickness = 4.5;
    asked.gradientEnabled = true;
    asked.gradientMin = 3.0;
    asked.gradientMax = 8.0;
    asked.gradientFalloff = 25.0;
    asked.finish = true;
    asked.rimBulge = 0.8;
    asked.rimResolution = 12;
    asked.helmetMode = 0;
    applyAndWait(asked);
    const geometry::volume::VolumeSolidParams& p = handler.parameters();
    EXPECT_EQ(p.helmetMode, 1);
    EXPECT_EQ(p.thickness, 4.5);
    EXPECT_TRUE(p.gradientEnabled);
    EXPECT_EQ(p.gradientMin, 3.0);
    EXPECT_EQ(p.gradientMax, 8.0);
    EXPECT_EQ(p.gradientFalloff, 25.0);
    EXPECT_TRUE(p.finish);
    EXPECT_EQ(p.rimBulge, 0.8);
    EXPECT_EQ(p.rimResolution, 12);

    handler.configureForWorkspace("VAVA VUVAVI RODEZI");
    EXPECT_EQ(handler.strategy()->name(), "HSD");
    EXPECT_EQ(handler.parameters().helmetMode, 1);
    handler.configureForWorkspace("Lower Extremity");
    EXPECT_EQ(handler.strategy()->name(), "LowerExtremityAnchorAware");
    EXPECT_EQ(handler.parameters().helmetMode, 0);

    events.bus->publish(workspace::WorkspaceTeardownEvent{});
    EXPECT_FALSE(handler.parameters().gradientEnabled);
    EXPECT_FALSE(handler.parameters().finish);
}

namespace {

// A hemisphere whose cap above z = 20 is flagged as the anchor extension block.
vtkSmartPointer<vtkPolyData> hemisphereWithAnchorCap()
{
    auto surface = test::hemisphere(30.0, 20, 80);
    vtkNew<vtkUnsignedCharArray> flags;
    flags->SetName(kAnchorExtensionPartArray);
    flags->SetNumberOfTuples(surface->GetNumberOfCells());
    for (vtkIdType c = 0; c < surface->GetNumberOfCells(); ++c) {
        double bounds[6];
        surface->GetCellBounds(c, bounds);
        flags->SetValue(c, bounds[4] >= 20.0 ? 1 : 0);
    }
    surface->GetCellData()->AddArray(flags);
    return surface;
}

class LowerExtremityVolumeTest : public VolumeHandlerTest {
protected:
    LowerExtremityVolumeTest()
        : VolumeHandlerTest(hemisphereWithAnchorCap())
    {
        handler.configureForWorkspace("Lower Extremity");
    }
};

} // namespace

// The anchor part is no longer appended beside the wall (it crossed it and the file came in
// pieces): an open anchor sheet gets a wall of its own, and both are united into one solid.
TEST_F(LowerExtremityVolumeTest, TheAnchorPartIsUnitedWithTheWallIntoOneClosedSolid)
{
    geometry::volume::VolumeSolidParams withFinish;
    withFinish.finish = true;
    applyAndWait(withFinish);
    ASSERT_EQ(finished->size(), 1u);
    ASSERT_TRUE(finished->front().success) << finished->front().message.toStdString();
    EXPECT_TRUE(finished->front().message.contains(core::Lang::s("volume_anchor_united")))
        << finished->front().message.toStdString();

    vtkPolyData* result = workspace.working()->polyData;
    mesh::SolidMeasureOptions options;
    const mesh::SolidMeasure measure = mesh::measureSolid(result, options);
    EXPECT_EQ(measure.pieces.size(), 1u);
    EXPECT_EQ(measure.openEdges, 0);
    EXPECT_EQ(measure.nonManifoldEdges, 0);
    EXPECT_EQ(measure.wronglyWoundEdges, 0);
    EXPECT_EQ(measure.crossingPairs, 0);
    // The cap's wall grows outward from its pole.
    EXPECT_NEAR(result->GetBounds()[5], 30.0 + handler.parameters().thickness, 0.5);
}

namespace {

// An open limb-like scan as a scanner hands it over: noise, 400 tiny holes and two loose
// crumbs beside it, in three pieces.
vtkSmartPointer<vtkPolyData> limbInThreePiecesWithTinyHoles()
{
    auto limb = corpus::openCylinder(35.0, 160.0, 80, 96);
    corpus::addScanNoise(limb, 0.2, 0.1, 51);
    vtkSmartPointer<vtkPolyData> holed = corpus::punchHoles(limb, {400, 0, 0}, 52).mesh;
    auto crumb = [](double x, double z) {
        auto sphere = corpus::sphere(1.5, 6, 8);
        for (vtkIdType i = 0; i < sphere->GetNumberOfPoints(); ++i) {
            double p[3];
            sphere->GetPoint(i, p);
            sphere->GetPoints()->SetPoint(i, p[0] + x, p[1], p[2] + z);
        }
        return sphere;
    };
    return corpus::twoShells(holed, corpus::twoShells(crumb(70.0, 40.0), crumb(-70.0, 120.0)));
}

class ScanLikeVolumeTest : public VolumeHandlerTest {
protected:
    ScanLikeVolumeTest()
        : VolumeHandlerTest(limbInThreePiecesWithTinyHoles())
    {
        handler.configureForWorkspace("Lower Extremity");
    }
};

} // namespace

TEST_F(ScanLikeVolumeTest, AScanInThreePiecesWithTinyHolesSaysWhatItLeavesOutAndTheMessageIsTheShell)
{
    ASSERT_EQ(corpus::countShells(workspace.working()->polyData), 3);
    events.bus->publish(VolumeWallThicknessChangedEvent{3.0});
    applyAndWait();
    ASSERT_EQ(finished->size(), 1u);
    ASSERT_TRUE(finished->front().success) << finished->front().message.toStdString();
    const QString note = core::Lang::s("volume_pieces_left_out_fmt").arg(3).arg(1).arg(2);
    ASSERT_FALSE(progress->empty());
    EXPECT_TRUE(progress->front().text.contains(note.section(QLatin1Char('('), 0, 0)))
        << "said before the build: " << progress->front().text.toStdString();

    // The shell as this test counts it, and the message's own words for the same.
    vtkPolyData* shell = workspace.working()->polyData;
    const corpus::EdgeCounts edges = corpus::countEdges(shell);
    EXPECT_EQ(corpus::countShells(shell), 1) << "one wall, no crumbs";
    EXPECT_EQ(edges.boundary, 0);
    EXPECT_EQ(edges.nonManifold, 0);
    const QString message = finished->front().message;
    EXPECT_TRUE(message.contains(core::Lang::s("export_gate_closed") + QStringLiteral(", ") +
                                 core::Lang::s("export_gate_one_piece")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(note.section(QLatin1Char('('), 0, 0))) << message.toStdString();
}

namespace {

// A forearm scan (300,000 noisy triangles, open at both ends) with a flange built and merged on
// its upper rim by the flange step's own functions, and the points of the flange's outer rim
// (the middle row of each run's radiused tip).
struct FlangedForearm {
    vtkSmartPointer<vtkPolyData> scan;
    std::vector<tools::flange::Vec3> outerRim;
};

FlangedForearm flangedForearm(const std::vector<workspace::EdgeRegion>& regions)
{
    auto arm = corpus::openCylinder(38.0, 260.0, 600, 250);
    corpus::addScanNoise(arm, 0.2, 0.1, 17u);
    tools::flange::FlangeEdgeSelector selector;
    selector.mesh = arm;
    selector.regions = regions;
    selector.selectLoop();
    const std::vector<tools::flange::RunExtraction> runs =
        tools::flange::extractRuns(arm, selector.loopPointIds, selector.angleMaps, regions);
    const std::vector<tools::flange::FlangeRunPiece> pieces =
        tools::flange::buildRunGeometries(runs, workspace::FlangeProfileConfig{}, true);
    FlangedForearm forearm;
    // A run that starts where the one before it ends goes on from that run's last column (its
    // own first column is not built), and a chain that comes round closes on its first column.
    const auto continues = [&pieces](std::size_t a, std::size_t b) {
        const auto& end = pieces[a].run->points.back();
        const auto& start = pieces[b].run->points.front();
        return std::hypot(end[0] - start[0], end[1] - start[1], end[2] - start[2]) < 1e-9;
    };
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const tools::flange::pipeline::TipCap& cap = pieces[i].geometry.cap;
        const std::size_t middle = static_cast<std::size_t>(cap.rows / 2 * cap.cols);
        const bool last = i + 1 == pieces.size();
        const std::size_t from = middle + (i > 0 && continues(i - 1, i) ? 1 : 0);
        const std::size_t to = middle + cap.cols - (last && pieces.size() > 1 && continues(i, 0) ? 1 : 0);
        forearm.outerRim.insert(forearm.outerRim.end(), cap.points.begin() + static_cast<std::ptrdiff_t>(from),
                                cap.points.begin() + static_cast<std::ptrdiff_t>(to));
    }
    tools::flange::FlangeApplyInput input;
    input.loopPointIds = selector.loopPointIds;
    input.angleMaps = selector.angleMaps;
    input.regions = regions;
    forearm.scan = tools::flange::mergeFlangeIntoShell(arm, tools::flange::buildFlangePieces(arm, input));
    return forearm;
}

workspace::EdgeRegion region(double startDeg, double endDeg, double flareDeg, double extensionMm)
{
    workspace::EdgeRegion r;
    r.startDeg = startDeg;
    r.endDeg = endDeg;
    r.flareAngleDeg = flareDeg;
    r.extensionLengthMm = extensionMm;
    return r;
}

struct FlangeCase {
    const char* name;
    std::vector<workspace::EdgeRegion> regions;
    // The flanged scan saved to a file of this kind and opened again; none when empty.
    const char* savedAs = "";
};

// The whole rim in one region (what Select Edges starts with); two regions of different flanges
// whose square-cut ends face each other; one region over a third of the rim, the rest a
// transition from it back to itself; the whole rim saved in the formats that keep no cell
// arrays (the default save format and the export format), so the flange's flags are gone.
const FlangeCase kFlangeCases[] = {
    {"WholeRim", {}},
    {"TwoRegions", {region(0.0, 180.0, 30.0, 6.0), region(180.0, 360.0, 55.0, 9.0)}},
    {"OneThirdAndATransition", {region(0.0, 120.0, 40.0, 8.0)}},
    {"TwoRegionsSavedAsPly", {region(0.0, 180.0, 30.0, 6.0), region(180.0, 360.0, 55.0, 9.0)}, "ply"},
    {"WholeRimSavedAsStl", {}, "stl"},
};

// The scan as the program's writer saves it and its loader reads it back.
FlangedForearm savedAndOpened(FlangedForearm forearm, const char* savedAs)
{
    if (savedAs[0] == '\0') {
        return forearm;
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("flanged_forearm.") + QLatin1String(savedAs));
    if (!mesh::writeMeshByExtension(path, forearm.scan)) {
        ADD_FAILURE() << "the scan was not written to " << path.toStdString();
        return forearm;
    }
    mesh::MeshReadResult read =
        mesh::MeshFileLoader::readMeshFile(mesh::meshFormatFromExtension(path.toStdString()), path.toStdString());
    if (!read.ok()) {
        ADD_FAILURE() << "the saved scan was not read back: " << read.errorKey;
        return forearm;
    }
    EXPECT_EQ(read.value->GetCellData()->GetArray(mesh::kFlangePartArray), nullptr) << "the file kept the flags";
    forearm.scan = read.value;
    return forearm;
}

class FlangedForearmVolumeTest : public VolumeHandlerTest, public ::testing::WithParamInterface<FlangeCase> {
protected:
    explicit FlangedForearmVolumeTest(FlangedForearm forearm = savedAndOpened(flangedForearm(GetParam().regions),
                                                                              GetParam().savedAs))
        : VolumeHandlerTest(forearm.scan)
        , outerRim(std::move(forearm.outerRim))
    {
        handler.configureForWorkspace("Upper Extremity");
    }

    std::vector<tools::flange::Vec3> outerRim;
};

} // namespace

TEST_P(FlangedForearmVolumeTest, TheFlangeIsUnitedWithTheWallIntoOneClosedSolid)
{
    ASSERT_GE(workspace.working()->polyData->GetNumberOfCells(), 300000);
    ASSERT_GE(corpus::countShells(workspace.working()->polyData), 2) << "the scan and its flange";
    ASSERT_GE(outerRim.size(), 200u);
    const std::vector<double> scan = workspace.workingPoints();
    events.bus->publish(VolumeApplyRequestedEvent{});
    events.bus->publish(VolumeCancelRequestedEvent{});
    handler.waitForBuild();
    dispatcher.runAll();
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_FALSE(finished->front().success);
    EXPECT_EQ(workspace.workingPoints(), scan) << "a cancel returns the scan unchanged";
    finished->clear();
    progress->clear();

    events.bus->publish(VolumeWallThicknessChangedEvent{3.0});
    applyAndWait();
    ASSERT_EQ(finished->size(), 1u);
    ASSERT_TRUE(finished->front().success) << finished->front().message.toStdString();
    const QString leftOut = core::Lang::s("volume_pieces_left_out_fmt").section(QLatin1Char('%'), 0, 0);
    EXPECT_FALSE(finished->front().message.contains(leftOut)) << finished->front().message.toStdString();
    // The page says what the shell holds: its flanges, united with the wall.
    bool saysFlanges = false;
    for (int n = 1; n <= 4; ++n)
        saysFlanges = saysFlanges ||
                      finished->front().message.contains(core::Lang::counted("volume_flanges_united_fmt", n).arg(n));
    EXPECT_TRUE(saysFlanges) << finished->front().message.toStdString();
    for (const VolumeApplyProgressEvent& report : *progress) {
        EXPECT_FALSE(report.text.contains(leftOut)) << report.text.toStdString();
    }

    vtkPolyData* shell = workspace.working()->polyData;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("flanged_forearm.stl"));
    vtkNew<vtkSTLWriter> writer;
    writer->SetFileName(path.toLocal8Bit().constData());
    writer->SetInputData(shell);
    writer->SetFileTypeToBinary();
    ASSERT_EQ(writer->Write(), 1);
    const test::StlSolidCounts file = test::readStlSolid(path.toStdString());
    EXPECT_TRUE(file.oneClosedSolid()) << file.text();
    EXPECT_EQ(mesh::detectSelfIntersections(shell, {}).intersectingPairs, 0);
    // The thin flange is a small share of the device: the export's check of the built wall
    // passes it.
    mesh::ExportExpectations built;
    built.builtWall = {3.0, 3.0};
    const mesh::ExportVerdict verdict = mesh::checkForExport(shell, built);
    EXPECT_TRUE(verdict.passed()) << verdict.failures.join(QLatin1Char('\n')).toStdString();

    // The flange's outer rim is in the shell: a corner of it within 0.5 mm of every point.
    std::vector<std::array<double, 3>> top;
    for (vtkIdType i = 0; i < shell->GetNumberOfPoints(); ++i) {
        const double* p = shell->GetPoint(i);
        if (p[2] > 240.0) {
            top.push_back({p[0], p[1], p[2]});
        }
    }
    int far = 0;
    double worst = 0.0;
    for (const tools::flange::Vec3& rim : outerRim) {
        double nearest = 1e9;
        for (const auto& p : top) {
            nearest = std::min(nearest, std::hypot(p[0] - rim[0], p[1] - rim[1], p[2] - rim[2]));
        }
        worst = std::max(worst, nearest);
        far += nearest > 0.5 ? 1 : 0;
    }
    EXPECT_EQ(far, 0) << "farthest " << worst << " mm";
}

INSTANTIATE_TEST_SUITE_P(Flanges, FlangedForearmVolumeTest, ::testing::ValuesIn(kFlangeCases),
                         [](const ::testing::TestParamInfo<FlangeCase>& info) { return std::string(info.param.name); });

// A device already built as a closed solid (a helmet's shell step): the apply never thickens
// the working mesh; a refusing target says why, and without the lid's seats there is nothing
// for the step to add to the solid.
TEST_F(VolumeHandlerTest, ABuiltSolidIsNeverThickenedAndWithoutLockSeatsNothingIsAdded)
{
    workspace.module.meshHandler()->setMesh("helmetShell", mesh::Mesh(test::hemisphere(34.0, 20, 80)));
    const std::vector<double> scan = workspace.workingPoints();
    BuiltSolidTarget target;
    target.refusalKey = "volume_status_no_built_shell";
    int commits = 0;
    VolumeHandler built(
        VolumeHandlerDeps{events.bus.get(), &workspace.module, &workspace.scene, &history, &dispatcher});
    built.setBuiltSolidTarget([&target, &commits]() {
        BuiltSolidTarget asked = target;
        asked.commit = [&commits](vtkSmartPointer<vtkPolyData>, const mesh::MeasuredCrossings&) {
            return ++commits > 0;
        };
        return asked;
    });
    built.configureForWorkspace("VAVA VUVAVI RODEZI");
    finished->clear();

    built.handleApply();
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_FALSE(finished->back().success);
    EXPECT_EQ(finished->back().message, core::Lang::s("volume_status_no_built_shell"));
    EXPECT_FALSE(built.busy());

    target.refusalKey.clear();
    target.meshName = "helmetShell";
    built.handleApply();
    built.waitForBuild();
    dispatcher.runAll();
    ASSERT_EQ(finished->size(), 2u);
    EXPECT_FALSE(finished->back().success);
    EXPECT_EQ(finished->back().message, core::Lang::s("volume_status_built_shell_nothing_to_add"));
    EXPECT_FALSE(built.busy());
    EXPECT_EQ(commits, 0);
    EXPECT_TRUE(history.undoStack().empty());
    EXPECT_EQ(workspace.workingPoints(), scan) << "the working mesh was thickened";
}

namespace {

// An open tube of radius 40 and height 120 with a flagged flange piece at its rim that no union
// can take: a closed box whose corner is folded through its opposite faces, so that the piece
// crosses itself.
vtkSmartPointer<vtkPolyData> tubeWithAFoldedFlange()
{
    auto tube = corpus::openCylinder(40.0, 120.0, 60, 120);
    vtkNew<vtkPoints> points;
    points->DeepCopy(tube->GetPoints());
    vtkNew<vtkCellArray> polys;
    polys->DeepCopy(tube->GetPolys());
    vtkNew<vtkUnsignedCharArray> flags;
    flags->SetName(mesh::kFlangePartArray);
    for (vtkIdType c = 0; c < tube->GetNumberOfCells(); ++c)
        flags->InsertNextValue(0);
    const vtkIdType first = points->GetNumberOfPoints();
    for (int corner = 0; corner < 8; ++corner) {
        const bool folded = corner == 7;
        const double x = folded ? 34.0 : (corner & 1 ? 46.0 : 36.0);
        const double y = folded ? -8.0 : (corner & 2 ? 5.0 : -5.0);
        const double z = folded ? 113.0 : (corner & 4 ? 126.0 : 116.0);
        points->InsertNextPoint(x, y, z);
    }
    const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                              {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& face : faces) {
        const vtkIdType ids[3] = {first + face[0], first + face[1], first + face[2]};
        polys->InsertNextCell(3, ids);
        flags->InsertNextValue(1);
    }
    auto scan = vtkSmartPointer<vtkPolyData>::New();
    scan->SetPoints(points);
    scan->SetPolys(polys);
    scan->GetCellData()->AddArray(flags);
    return scan;
}

class UnitableFlangeVolumeTest : public VolumeHandlerTest {
protected:
    UnitableFlangeVolumeTest()
        : VolumeHandlerTest(tubeWithAFoldedFlange())
    {
        handler.configureForWorkspace("Upper Extremity");
    }
};

} // namespace

// A flange the wall cannot take is never dropped on the quiet: the wall alone would be the
// device without the flange the page applied (its file byte for byte the flange-less one). The
// build says so, records nothing and leaves the flanged scan as it was.
TEST_F(UnitableFlangeVolumeTest, AFlangeThatCannotBeUnitedFailsTheBuildAndKeepsTheFlangedScan)
{
    const std::vector<double> scan = workspace.workingPoints();
    events.bus->publish(VolumeWallThicknessChangedEvent{3.0});
    applyAndWait();
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_FALSE(finished->front().success);
    EXPECT_EQ(finished->front().message, failureText("volume_status_flange_not_united_fmt"));
    EXPECT_EQ(workspace.workingPoints(), scan);
    EXPECT_FALSE(workspace.working()->volumeApplied);
    EXPECT_TRUE(history.undoStack().empty()) << "nothing was recorded";
}

namespace {

// A lower leg as a scanner hands it over: 0.3 mm of noise, 200 small holes, slivers and needles.
class TwoHundredHolesVolumeTest : public VolumeHandlerTest {
protected:
    TwoHundredHolesVolumeTest()
        : VolumeHandlerTest(test::bodies::asScanned(test::bodies::limb(300.0, 45.0, 2.0, false), 0.3, 200, 20, 11u))
    {
        handler.configureForWorkspace("Lower Extremity");
    }
};

// A closed bone-like scan (noise, no opening).
class ClosedBoneVolumeTest : public VolumeHandlerTest {
protected:
    ClosedBoneVolumeTest()
        : VolumeHandlerTest(test::bodies::asScanned(test::bodies::closedLongBone(2.0), 0.3, 0, 10, 13u))
    {
        handler.configureForWorkspace("Lower Extremity");
    }
};

// A design step's record in the history, by the name its command carries.
class StepRecord : public core::ICommand {
public:
    explicit StepRecord(std::string name)
        : name_(std::move(name))
    { }
    void execute() override { }
    void undo() override { }
    std::string name() const override { return name_; }

private:
    std::string name_;
};

} // namespace

// The volume step on a scan with 200 holes hands on the solid it measured: done, one closed
// piece, and the count it recorded with the wall is the file's, as the test's own readers read
// the written STL: no crossing.
TEST_F(TwoHundredHolesVolumeTest, TheWallIsOneUncrossedPieceAndTheStepCountedItItself)
{
    ASSERT_EQ(corpus::countShells(workspace.working()->polyData), 1);
    events.bus->publish(VolumeWallThicknessChangedEvent{3.0});
    applyAndWait();
    ASSERT_EQ(finished->size(), 1u);
    ASSERT_TRUE(finished->front().success) << finished->front().message.toStdString();
    EXPECT_TRUE(finished->front().soundSolid()) << finished->front().message.toStdString();
    EXPECT_TRUE(finished->front().message.startsWith(
        core::Lang::s("volume_status_done_measured_fmt").section(QLatin1Char('%'), 0, 0)))
        << finished->front().message.toStdString();
    const mesh::Mesh* wall = workspace.working();
    ASSERT_TRUE(wall->crossings.known()) << "the step counted the crossings of what it handed on";
    EXPECT_EQ(mesh::crossingPairsIfUnchanged(wall->crossings, wall->polyData), 0);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("leg_wall.stl"));
    ASSERT_TRUE(mesh::writeMeshByExtension(path, wall->polyData));
    const test::StlSolidCounts file = test::readStlSolid(path.toStdString());
    EXPECT_TRUE(file.oneClosedSolid()) << file.text();
    EXPECT_EQ(test::countStlCrossings(path.toStdString()), 0);
}

// Nested pieces are never handed on as a wall: a closed scan is refused on the page with what to
// do, before anything is built, and the scan stays as it was.
TEST_F(ClosedBoneVolumeTest, AClosedScanIsRefusedOnThePageAndLeftAsItWas)
{
    const std::vector<double> scan = workspace.workingPoints();
    events.bus->publish(VolumeWallThicknessChangedEvent{3.0});
    applyAndWait();
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_FALSE(finished->front().success);
    EXPECT_EQ(finished->front().message, core::Lang::counted("volume_refused_closed_fmt", 1).arg(1));
    EXPECT_EQ(workspace.workingPoints(), scan);
    EXPECT_FALSE(workspace.working()->volumeApplied);
    EXPECT_TRUE(history.undoStack().empty()) << "nothing was recorded";
}

// What counts as closed: a piece with no open edge, however it was cut into triangles.
TEST(VolumeClosedPieces, APieceWithoutAnOpenEdgeIsClosedAndAnOpenOneIsNot)
{
    EXPECT_EQ(closedPieces(nullptr), 0);
    EXPECT_EQ(closedPieces(corpus::openCylinder(20.0, 50.0, 10, 24)), 0);
    EXPECT_EQ(closedPieces(corpus::sphere(10.0, 12, 24)), 1);
    EXPECT_EQ(closedPieces(test::bodies::closedLongBone(4.0)), 1);
    EXPECT_EQ(closedPieces(corpus::twoShells(corpus::openCylinder(20.0, 50.0, 10, 24), corpus::sphere(5.0, 8, 12))), 1);
    EXPECT_EQ(closedPieces(corpus::twoShells(corpus::sphere(20.0, 12, 24), corpus::sphere(5.0, 8, 12))), 2);
    EXPECT_EQ(closedPieces(corpus::punchHoles(corpus::sphere(20.0, 24, 48), {1, 1, 0}, 3u).mesh), 0);
}

TEST_F(VolumeHandlerTest, TheAnswerNamesTheSurfaceElementsTheHistoryHoldsDoneAndNoneThatWereUndone)
{
    history.switchStep(4);
    history.executeCommand(std::make_unique<StepRecord>("ToeCapApplyCommand"));
    history.switchStep(5);
    history.executeCommand(std::make_unique<StepRecord>("ApplyLegEdgeCurlCommand"));
    history.executeCommand(std::make_unique<StepRecord>("SplintBridgeCommand"));
    history.undo();
    history.switchStep(9);
    applyAndWait();
    ASSERT_EQ(finished->size(), 1u);
    ASSERT_TRUE(finished->front().success) << finished->front().message.toStdString();
    const QString held = core::Lang::s("volume_elements_held_fmt")
                             .arg(core::Lang::s("volume_element_edge_curl") + QStringLiteral(", ") +
                                  core::Lang::s("volume_element_toe_cap"));
    EXPECT_TRUE(finished->front().message.contains(held)) << finished->front().message.toStdString();
    EXPECT_FALSE(finished->front().message.contains(core::Lang::s("volume_element_bridge")))
        << "the undone bridge is not in the shell";

    // A scan without any: nothing is said of elements.
    ASSERT_TRUE(history.undo());
    history.clearAllHistories();
    applyAndWait();
    ASSERT_EQ(finished->size(), 2u);
    EXPECT_FALSE(finished->back().message.contains(core::Lang::s("volume_elements_held_fmt").section('%', 0, 0)))
        << finished->back().message.toStdString();
}
