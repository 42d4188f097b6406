/*
 * Runs the STL and VTP export of the working mesh from end to end, with lambdas standing in for
 * the path, question and warning dialogs and recorders listening on the event bus. A test puts a
 * mesh in the workspace, queues its answers, calls exportModel or exportVtp, then checks the
 * questions, the events and the file read back from a temporary folder. Files are written in the
 * background, so a test waits until the busy cards that opened have closed before it reads the
 * file. The records belong to the fixture and add up over several exports within one test.
 */
#include "tools/meshexport/ModelExport.h"

#include "ScanCorpus.h"
#include "core/commands/CommandEvents.h"
#include "core/commands/CommandManager.h"
#include "core/commands/ICommand.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "geometry/insoles/InsoleShell.h"
#include "mesh/ExportedMeshCheck.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/StlWallReading.h"
#include "support/TestEnvironment.h"
#include "tools/meshexport/MeshExportEvents.h"
#include "ui/UiEvents.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkFeatureEdges.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkSTLReader.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::tools::meshexport;

namespace {

// A noisy limb-like scan with open holes and a loose crumb beside it.
vtkSmartPointer<vtkPolyData> scanWithCrumb()
{
    // The sizes matter less than the two defects: the punched holes leave boundary edges, and the
    // sphere makes a second piece. The tests below expect two pieces in the gate's question and
    // one dropped piece in a repair.
    auto body = corpus::ellipsoid(40.0, 35.0, 80.0, 24, 36);
    corpus::addScanNoise(body, 0.2, 0.3, 5);
    corpus::HoleLayout layout;
    layout.holeCount = 4;
    auto holed = corpus::punchHoles(body, layout, 9).mesh;
    return corpus::twoShells(holed, corpus::sphere(2.0, 6, 8));
}

// Edges that both of their triangles run the same way, counted by this test on its own.
std::int64_t sameWayEdges(vtkPolyData* mesh)
{
    // Keyed by start and end point, so 1-2 and 2-1 are different entries. Triangles (0,1,2) and
    // (1,3,2) run their shared edge as 1-2 and 2-1, one use each, which is consistent. With
    // (1,2,3) as the second triangle, 1-2 is used twice and counts as one bad edge.
    std::map<std::pair<vtkIdType, vtkIdType>, int> directed;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType cell = 0; cell < mesh->GetNumberOfCells(); ++cell) {
        mesh->GetCellPoints(cell, ids);
        // The modulo closes the polygon: for a triangle the last edge runs from corner 2 back to
        // corner 0.
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k)
            ++directed[{ids->GetId(k), ids->GetId((k + 1) % ids->GetNumberOfIds())}];
    }
    std::int64_t same = 0;
    for (const auto& [edge, uses] : directed)
        same += uses > 1 ? 1 : 0;
    return same;
}

// A file that cannot be opened reads as an empty array, the same as a file with no content.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One call of the ask dialog as the export made it, kept so that a test can check the wording and
// the preselected button afterwards.
struct Question {
    QString title;
    QString text;
    bool yesIsDefault;
};

// Members are built in the order they are declared, and some need an earlier one: workspace and
// commands take the address of bus, and target is a path inside folder. Keep that order when
// adding members.
class ModelExport : public ::testing::Test {
protected:
    ModelExport()
    {
        // The handlers capture this and write into the fixture's vectors, so they record from the
        // first export on, and nothing is cleared between two exports unless the test does it.
        bus.subscribe<tools::meshexport::ModelExportFinishedEvent>(
            [this](tools::meshexport::ModelExportFinishedEvent& e) { finished.push_back(e.filePath); },
            core::SubscriptionLifetime::Application);
        bus.subscribe<ui::OverlayHintRequestedEvent>(
            [this](ui::OverlayHintRequestedEvent& e) { hints.push_back(QString::fromStdString(e.text)); },
            core::SubscriptionLifetime::Application);
        bus.subscribe<core::BackgroundTaskStartedEvent>(
            [this](core::BackgroundTaskStartedEvent& e) { busyTexts.push_back(QString::fromStdString(e.message)); },
            core::SubscriptionLifetime::Application);
        bus.subscribe<core::BackgroundTaskProgressEvent>(
            [this](core::BackgroundTaskProgressEvent& e) { progress.push_back(e.percent); },
            core::SubscriptionLifetime::Application);
        bus.subscribe<core::BackgroundTaskFinishedEvent>(
            [this](core::BackgroundTaskFinishedEvent& e) { busyOutcomes.push_back(e.succeeded); },
            core::SubscriptionLifetime::Application);
        bus.subscribe<core::HistoryMutationRejectedEvent>([this](core::HistoryMutationRejectedEvent&) { ++refusals; },
                                                          core::SubscriptionLifetime::Application);
    }

    // Every busy card opened has closed again (the files are written in the background).
    bool writesDone() const { return busyOutcomes.size() == busyTexts.size(); }
    // Returns at once when no busy card was opened, since zero started equals zero finished; that
    // is how a declined question gets through here. The assertion inside leaves this helper on a
    // timeout, not the calling test, which goes on with its own checks.
    void exportAndWait(const ModelExportDeps& d)
    {
        exportModel(d);
        ASSERT_TRUE(test::waitUntil([this] { return writesDone(); }, 120000));
    }

    // Each call gives a fresh set of dependencies, but all of them point at the same fixture
    // members, so two exports share one bus, one history and one list of answers.
    ModelExportDeps deps(const QString& product, bool cnc = false)
    {
        ModelExportDeps d;
        d.bus = &bus;
        d.meshModule = &workspace.module;
        d.sceneView = &workspace.scene;
        d.commands = &commands;
        d.productName = product;
        d.cncMode = cnc;
        d.jobOwner = &pageContext;
        // Target is read when the dialog is opened, not when the dependencies are built, so a test
        // may change or clear it between exports. An empty path stands for a cancelled dialog.
        d.dialogs.chooseModelPath = [this](QWidget*) {
            ++pathQuestions;
            return target;
        };
        d.dialogs.chooseVtpPath = [this](QWidget*) { return target; };
        // Answers are used up from the front, and an empty list means No. With {false, true} the
        // first question gets No, the second Yes and a third one No, so an unexpected question
        // can't let a file through by accident.
        d.dialogs.ask = [this](QWidget*, const QString& title, const QString& text, bool yesIsDefault) {
            questions.push_back({title, text, yesIsDefault});
            const bool answer = answers.empty() ? false : answers.front();
            if (!answers.empty()) {
                answers.erase(answers.begin());
            }
            return answer;
        };
        // Title and text are joined into one string, so one comparison covers both.
        d.dialogs.warn = [this](QWidget*, const QString& title, const QString& text) {
            warnings.push_back(title + QStringLiteral(" | ") + text);
        };
        return d;
    }

    // First among the members, so the application object is there before the bus, the workspace
    // and the page object are built.
    QCoreApplication* app = test::guiApp();
    core::EventBus bus;
    commandtest::Workspace workspace{scanWithCrumb(), &bus};
    core::CommandManager commands{&bus};
    QTemporaryDir folder;
    QString target = folder.filePath(QStringLiteral("shell.stl"));
    std::vector<bool> answers;
    std::vector<Question> questions;
    std::vector<QString> warnings;
    std::vector<std::string> finished;
    std::vector<QString> hints;
    std::vector<QString> busyTexts;
    std::vector<int> progress;
    std::vector<bool> busyOutcomes;
    int refusals = 0;
    int pathQuestions = 0;
    // The default owner of the write jobs. It lives as long as the fixture; the lost page test
    // hands over an owner of its own that it can delete.
    QObject pageContext;
};

TEST_F(ModelExport, AClosedDeviceIsWrittenAndTheMessageNamesWhatWasMeasured)
{
    // Replaces the fixture's open scan with a closed sphere, which gives the gate nothing to ask
    // about.
    workspace.module.meshHandler()->setMesh("default", mesh::Mesh(corpus::sphere(30.0, 24, 32)));
    exportAndWait(deps(QStringLiteral("Lower Extremity")));
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(warnings.empty());
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0], target.toStdString());
    // The file read back by a reader of this test's own: one closed piece, as the message says.
    vtkNew<vtkSTLReader> reader;
    reader->SetFileName(target.toStdString().c_str());
    // STL stores three corner positions for each triangle and no shared points. Equal corners have
    // to be merged before edges are counted; unmerged, each triangle would be a piece of its own
    // with three open edges.
    vtkNew<vtkCleanPolyData> welded;
    welded->SetInputConnection(reader->GetOutputPort());
    welded->Update();
    // Equal counts show that no triangle was lost on the way and that none collapsed when the
    // corners were merged.
    EXPECT_EQ(welded->GetOutput()->GetNumberOfPolys(), workspace.working()->polyData->GetNumberOfPolys());
    EXPECT_EQ(corpus::countEdges(welded->GetOutput()).boundary, 0);
    EXPECT_EQ(corpus::countEdges(welded->GetOutput()).nonManifold, 0);
    EXPECT_EQ(corpus::countShells(welded->GetOutput()), 1);
    ASSERT_FALSE(hints.empty());
    // Compared in full, so a change in the order of the measured facts, in the separators or in
    // the count of crossings shows up here.
    EXPECT_EQ(hints.back(), core::Lang::s("export_gate_saved_fmt")
                                .arg(QDir::toNativeSeparators(target),
                                     core::Lang::s("export_gate_closed") + QStringLiteral(", ") +
                                         core::Lang::s("export_gate_one_piece") + QStringLiteral(", ") +
                                         core::Lang::s("export_gate_crossings_fmt").arg(0)));
}

TEST_F(ModelExport, AnOpenScanInTwoPiecesIsWrittenOnlyAfterTheUserConfirmsItsListedFailures)
{
    // Counted on the mesh before the export, so the number in the question is checked against a
    // figure the gate did not supply.
    const corpus::EdgeCounts edges = corpus::countEdges(workspace.working()->polyData);
    answers = {false};
    exportAndWait(deps(QStringLiteral("Lower Extremity")));
    // Just one question: the target does not exist yet, so there is no overwrite question, and
    // without CNC mode no repair is offered.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, core::Lang::s("export_gate_title"));
    EXPECT_FALSE(questions[0].yesIsDefault);
    EXPECT_TRUE(questions[0].text.contains(core::Lang::s("export_gate_fail_open_fmt").arg(edges.boundary)))
        << questions[0].text.toStdString();
    EXPECT_TRUE(questions[0].text.contains(core::Lang::s("export_gate_pieces_fmt").arg(2)))
        << questions[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(target)) << "declined: nothing is written";
    EXPECT_TRUE(finished.empty());
    ASSERT_FALSE(hints.empty());
    // Section takes the text in front of the first placeholder, so the check holds whatever values
    // were filled in.
    EXPECT_TRUE(hints.back().startsWith(core::Lang::s("export_gate_refused_fmt").section(QLatin1Char('%'), 0, 0)));

    // The same mesh and target again, this time with Yes. The declined export left no file, so the
    // single answer goes to the gate and not to an overwrite question.
    answers = {true};
    exportAndWait(deps(QStringLiteral("Lower Extremity")));
    EXPECT_TRUE(warnings.empty());
    ASSERT_EQ(finished.size(), 1u);
    const core::Result<mesh::SurfaceSummary> file = mesh::checkExportedFile(target, workspace.working()->polyData);
    ASSERT_TRUE(file.ok());
    // All triangles of the scan are in the file: a confirmed failure is written as it stands, with
    // no repair and no piece dropped.
    EXPECT_EQ(file.value.triangles, workspace.working()->polyData->GetNumberOfPolys());
    EXPECT_TRUE(hints.back().startsWith(core::Lang::s("export_gate_saved_failed_fmt").section(QLatin1Char('%'), 0, 0)))
        << "the message says the file failed the check";
}

// A shell the wall step built carries the wall it was built with: the gate measures the file's
// wall against it, asks before writing a wall well under it and names the measured figures,
// which this test's own rays find in the file. A scan loaded after it carries no wall.
TEST_F(ModelExport, TheBuiltWallIsMeasuredInTheFileAndAThinnerOneIsWrittenOnlyAfterTheUserConfirms)
{
    // The recorded wall is 3.0 whatever the geometry is. With wallMm 1.2 the radii are 40.0 and
    // 38.8, so the shell claims 3.0 and measures 1.2, as if it had been thinned after the wall
    // step.
    const auto loadShell = [this](double wallMm, bool built) {
        mesh::Mesh shell(corpus::helmetShell(40.0, 40.0 - wallMm, 24, 64));
        shell.volumeApplied = built;
        shell.builtWall = built ? mesh::WallFigures{3.0, 3.0} : mesh::WallFigures{};
        workspace.module.meshHandler()->removeMesh("default");
        workspace.module.meshHandler()->setMesh("default", shell);
    };
    const auto wallNamed = [](double low, double high) {
        return core::Lang::s("export_gate_wall_fmt")
            .arg(core::measure::formatLength(low, 1), core::measure::formatLength(high, 1));
    };

    loadShell(1.2, true);
    answers = {false};
    exportAndWait(deps(QStringLiteral("Lower Extremity")));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, core::Lang::s("export_gate_title"));
    // Both figures have to be named, the measured 1.2 first and then the 3.0 it was built with.
    EXPECT_TRUE(
        questions[0].text.contains(core::Lang::s("export_gate_fail_wall_built_fmt")
                                       .arg(core::measure::formatLength(1.2, 1), core::measure::formatLength(3.0, 1))))
        << questions[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(target)) << "declined: nothing is written";

    // The next check expects an empty list, so the declined question has to go first. The queued
    // answer is used up, so a new question would be answered No and no file would be written.
    questions.clear();
    loadShell(3.0, true);
    exportAndWait(deps(QStringLiteral("Lower Extremity")));
    // The streamed text is evaluated when the check fails, that is when there is a question, so
    // index 0 is valid there.
    EXPECT_TRUE(questions.empty()) << questions[0].text.toStdString();
    ASSERT_EQ(finished.size(), 1u);
    const test::StlWallReading file = test::readStlWall(target.toStdString());
    // Guards the percentiles below: with a handful of rays they would say little about the wall.
    ASSERT_GE(file.samples, 100);
    // The 5th and the 95th percentile both lie near 3.0, so the wall is even over the shell and
    // not just right on average.
    EXPECT_NEAR(file.percentile5Mm, 3.0, 0.1);
    EXPECT_NEAR(file.percentile95Mm, 3.0, 0.1);
    ASSERT_FALSE(hints.empty());
    // The expected text is built from what this test's reader found in the file, not from the
    // nominal 3.0.
    EXPECT_TRUE(hints.back().contains(wallNamed(file.percentile5Mm, file.percentile95Mm)))
        << hints.back().toStdString();

    // The next scan is no shell of the wall step: no wall is measured or named.
    QFile::remove(target);
    // The same geometry that was questioned above, now without recorded figures. That no question
    // comes shows that the record decides whether the wall is checked, not the shape.
    loadShell(1.2, false);
    exportAndWait(deps(QStringLiteral("Lower Extremity")));
    EXPECT_TRUE(questions.empty());
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_FALSE(hints.back().contains(core::Lang::s("export_gate_wall_fmt").section(QLatin1Char('%'), 0, 0)))
        << hints.back().toStdString();
}

TEST_F(ModelExport, AnExistingFileIsReplacedOnlyAfterTheUserAgrees)
{
    {
        // The inner block destroys the QFile, which flushes and closes it before the export looks
        // at the path.
        QFile earlier(target);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier design");
    }
    answers = {false};
    // No wait is needed: the answer is No to the first question, before any write is started.
    exportModel(deps(QStringLiteral("AFO")));
    // The scan is open, so the gate would have asked too. One question in the list means the
    // overwrite question comes first and a No ends the export there.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, core::Lang::s("sys_export_overwrite_title"));
    EXPECT_FALSE(questions[0].yesIsDefault);
    EXPECT_EQ(contentsOf(target), QByteArray("earlier design"));
    EXPECT_TRUE(finished.empty());

    answers = {true, true}; // replace it, and write the open scan despite the check
    exportAndWait(deps(QStringLiteral("AFO")));
    EXPECT_EQ(finished.size(), 1u);
    EXPECT_NE(contentsOf(target), QByteArray("earlier design"));
}

TEST_F(ModelExport, TheWatertightQuestionSaysHowManyPiecesWillBeDropped)
{
    const vtkIdType cellsBefore = workspace.working()->polyData->GetNumberOfPolys();
    // No to the repair, then Yes to writing the open surface that is left.
    answers = {false, true};
    exportAndWait(deps(QStringLiteral("Lower Extremity"), true));
    ASSERT_EQ(questions.size(), 2u) << "no repair, then the export gate's question";
    EXPECT_EQ(questions[1].title, core::Lang::s("export_gate_title"));
    EXPECT_EQ(questions[0].title, core::Lang::s("sys_export_watertight_title"));
    EXPECT_TRUE(questions[0].yesIsDefault);
    // The scan has two pieces and the repair keeps one, so the question announces one dropped
    // piece.
    EXPECT_TRUE(questions[0].text.contains(core::Lang::s("sys_export_watertight_drops_regions").arg(1)));
    // Answered No: the unrepaired surface is written as it is.
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(mesh::checkExportedFile(target, workspace.working()->polyData).value.triangles, cellsBefore);
    // A declined repair leaves the working mesh alone, so there is nothing to undo.
    EXPECT_TRUE(commands.undoStack().empty());
}

TEST_F(ModelExport, ARepairedExportIsOneClosedManifoldPiece)
{
    // One answer, for the repair. A question from the gate afterwards would find the list empty
    // and be answered No, so the file arrives only if the repaired mesh passes.
    answers = {true};
    exportModel(deps(QStringLiteral("Lower Extremity"), true));
    // Equal numbers of started and finished cards are not enough here, because they are equal
    // before the first card opens as well. The wait therefore asks for an outcome too, a file or a
    // warning.
    ASSERT_TRUE(test::waitUntil([this] { return (!finished.empty() || !warnings.empty()) && writesDone(); }, 120000));
    ASSERT_TRUE(warnings.empty()) << warnings.front().toStdString();
    ASSERT_EQ(hints.size(), 2u);
    EXPECT_EQ(hints[0], core::Lang::s("sys_export_watertight_dropped").arg(1));
    // The last character of the filled format is cut off, so the real message may go on with
    // further figures where this text ends.
    EXPECT_TRUE(hints[1].startsWith(
        core::Lang::s("export_gate_saved_fmt")
            .arg(QDir::toNativeSeparators(target),
                 core::Lang::s("export_gate_closed") + QStringLiteral(", ") + core::Lang::s("export_gate_one_piece"))
            .chopped(1)))
        << "the save is told with what was measured: " << hints[1].toStdString();
    const core::Result<mesh::SurfaceSummary> file = mesh::checkExportedFile(target, workspace.working()->polyData);
    ASSERT_TRUE(file.ok());
    EXPECT_TRUE(file.value.closed());
    EXPECT_EQ(file.value.nonManifoldEdges, 0);
    // Checked on the working mesh and not on the file: the repair is applied to the workspace too,
    // and the history holds it as one step.
    EXPECT_EQ(mesh::countConnectedRegions(workspace.working()->polyData), 1);
    EXPECT_EQ(commands.undoStack().size(), 1u);
}

TEST_F(ModelExport, WithoutAMeshOnlyAHintIsShown)
{
    // The export has to stop before its first question, so exportModel is called directly and
    // there is no write to wait for.
    workspace.module.meshHandler()->removeMesh("default");
    exportModel(deps(QStringLiteral("Lower Extremity")));
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(hints[0], core::Lang::s("tut_ue_msg_export_no_mesh"));
    EXPECT_TRUE(questions.empty());
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(ModelExport, InsolesExportTopAndShellAsOneClosedSolidOnlyWhenTheShellHasPoints)
{
    // The shell entry exists but holds no points. It has to count as no shell, so the file is
    // checked against the scan alone.
    workspace.module.meshHandler()->setMesh("insoles_shell", mesh::Mesh(vtkSmartPointer<vtkPolyData>::New()));
    answers = {true}; // the open scan, written despite the check
    exportAndWait(deps(QStringLiteral("Insoles")));
    EXPECT_TRUE(mesh::checkExportedFile(target, workspace.working()->polyData).ok());

    // A cropped sole (an open, gently curved top) and its shell: the file holds both, closed.
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    constexpr int n = 20;
    // A grid of 21 by 21 points over -20 to 20 in x and y. The height is 5.0 in the middle and 5.0
    // + 0.01 * 800 = 13.0 at the corners.
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            const double x = -20.0 + 2.0 * i;
            const double y = -20.0 + 2.0 * j;
            points->InsertNextPoint(x, y, 5.0 + 0.01 * (x * x + y * y));
        }
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            // Index of the cell's first corner; a row holds n + 1 = 21 points. For i = j = 0 the
            // triangles are (0,1,22) and (0,22,21): both run anticlockwise seen from above, and
            // they cross their shared diagonal in opposite directions.
            const vtkIdType a = j * (n + 1) + i;
            const vtkIdType t1[3] = {a, a + 1, a + n + 2};
            const vtkIdType t2[3] = {a, a + n + 2, a + n + 1};
            polys->InsertNextCell(3, t1);
            polys->InsertNextCell(3, t2);
        }
    }
    auto sole = vtkSmartPointer<vtkPolyData>::New();
    sole->SetPoints(points);
    sole->SetPolys(polys);
    workspace.working()->setPolyData(sole);
    geometry::insoles::InsoleShellService service;
    workspace.module.meshHandler()->setMesh(
        "insoles_shell", mesh::Mesh(service.createShell(sole, geometry::insoles::insoleShellParameters())));
    // The first export left a file at this path, and without its removal an overwrite question
    // would come and spoil the check that nothing is asked.
    QFile::remove(target);
    questions.clear();
    exportAndWait(deps(QStringLiteral("Insoles")));
    EXPECT_TRUE(questions.empty()) << "the merged insole passes the export gate: nothing is asked"
                                   << (questions.empty() ? std::string() : questions[0].text.toStdString());
    vtkNew<vtkSTLReader> reader;
    reader->SetFileName(target.toLocal8Bit().constData());
    reader->Update();
    vtkNew<vtkCleanPolyData> merged;
    merged->SetInputConnection(reader->GetOutputPort());
    // Only boundary and non-manifold edges are let through, so an output without lines means that
    // each edge has exactly two triangles.
    vtkNew<vtkFeatureEdges> open;
    open->SetInputConnection(merged->GetOutputPort());
    open->BoundaryEdgesOn();
    open->NonManifoldEdgesOn();
    open->FeatureEdgesOff();
    open->ManifoldEdgesOff();
    open->Update();
    // The top alone has 20 * 20 * 2 = 800 triangles; more than that means the shell is in the file
    // as well.
    EXPECT_GT(reader->GetOutput()->GetNumberOfPolys(), sole->GetNumberOfPolys());
    EXPECT_EQ(open->GetOutput()->GetNumberOfLines(), 0);
    EXPECT_EQ(sameWayEdges(merged->GetOutput()), 0) << "every triangle of the insole faces one way";
    // The enclosed volume is signed: a closed surface with all its triangles turned inwards would
    // pass the edge checks and give a negative value here.
    EXPECT_GT(corpus::enclosedVolume(merged->GetOutput()), 0.0) << "and that way is outwards";
    double bounds[6];
    reader->GetOutput()->GetBounds(bounds);
    EXPECT_NEAR(bounds[4], 5.0, 1e-4) << "the flat base";
    EXPECT_NEAR(bounds[5], 5.0 + 0.01 * 800.0, 1e-4) << "the top is in the file";
}

TEST_F(ModelExport, TheHelmetShellIsNeverExportedFromHere)
{
    // The mesh is the same scan the other tests export, so the product name alone brings the
    // refusal.
    exportModel(deps(QStringLiteral("Vava Vuvavi Rodezi")));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], core::Lang::s("hsd_validate_status_export_blocked") + QStringLiteral(" | ") +
                               core::Lang::s("hsd_validate_status_export_no_shell"));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(finished.empty());
}

TEST_F(ModelExport, AFailedWriteIsShownAndNothingIsAnnounced)
{
    // The folder "missing" is not created, so the file cannot be opened for writing. The closed
    // sphere keeps the gate quiet, which leaves the write as the one thing that can fail.
    target = folder.filePath(QStringLiteral("missing/shell.stl"));
    workspace.module.meshHandler()->setMesh("default", mesh::Mesh(corpus::sphere(30.0, 24, 32)));
    exportAndWait(deps(QStringLiteral("AFO")));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(busyOutcomes, std::vector<bool>{false}) << "the busy card closes on a failure too";
    EXPECT_EQ(warnings[0], core::Lang::s("sys_export_failed_title") + QStringLiteral(" | ") +
                               core::Lang::s("hsd_validate_status_export_fail_write").arg(target));
    EXPECT_TRUE(finished.empty());

    target.clear(); // a cancelled dialog is no failure
    exportModel(deps(QStringLiteral("AFO")));
    exportVtp(deps(QStringLiteral("AFO")));
    // Still the one warning and the one busy card of the failed write; neither of the two
    // cancelled exports added any.
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_EQ(busyTexts.size(), 1u) << "nothing is started for a cancelled dialog";
}

TEST_F(ModelExport, TheVtpExportWritesTheWorkingMeshUnchanged)
{
    target = folder.filePath(QStringLiteral("raw.vtp"));
    // CNC mode is on and the scan is open and in two pieces, yet no question may come: this path
    // has neither the repair nor the gate.
    exportVtp(deps(QStringLiteral("AFO"), true));
    ASSERT_TRUE(test::waitUntil([this] { return writesDone(); }, 60000));
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(mesh::checkExportedFile(target, workspace.working()->polyData).ok());
    // The finished event belongs to the model export; a VTP file is written without it.
    EXPECT_TRUE(finished.empty());
}

// A change of the working mesh the history can take back: every point moves along x.
class ShiftWorkingMesh : public core::ICommand {
public:
    ShiftWorkingMesh(vtkPolyData* mesh, double dx)
        : mesh_(mesh)
        , dx_(dx)
    { }
    void execute() override { shift(dx_); }
    void undo() override { shift(-dx_); }

private:
    // Execute and undo share this loop with opposite signs, so the points are moved in place and
    // no copy of the surface is kept.
    void shift(double dx)
    {
        for (vtkIdType i = 0; i < mesh_->GetNumberOfPoints(); ++i) {
            double p[3];
            mesh_->GetPoint(i, p);
            p[0] += dx;
            mesh_->GetPoints()->SetPoint(i, p);
        }
        // SetPoint does not mark the points as changed. Without this call the mesh would go on
        // giving its cached bounds, and the check after the undo would read the old ones.
        mesh_->GetPoints()->Modified();
    }

    // Borrowed, not owned: the mesh has to outlive the command for as long as the history can undo
    // or redo it.
    vtkPolyData* mesh_;
    double dx_;
};

// A scan of a million triangles took the GUI thread and the history for the whole write
// and read-back. The file is now written from a copy taken at the click: the click returns
// at once, the busy card shows the progress, and undo works while the file is written.
TEST_F(ModelExport, AMillionTriangleScanIsWrittenFromACopyWhileUndoStaysAvailable)
{
    vtkSmartPointer<vtkPolyData> scan = corpus::millionTriangleScan();
    workspace.module.meshHandler()->setMesh("default", mesh::Mesh(scan));
    vtkPolyData* working = workspace.working()->polyData;
    ASSERT_TRUE(commands.executeCommand(std::make_unique<ShiftWorkingMesh>(working, 5.0)));
    // Taken after the shift and before the click, so this is the state the file has to show.
    const mesh::SurfaceSummary clicked = mesh::summarizeSurface(working);
    ASSERT_GE(clicked.triangles, 1000000);

    exportModel(deps(QStringLiteral("Lower Extremity")));
    EXPECT_TRUE(finished.empty()) << "the click came back before the file was written";
    ASSERT_EQ(busyTexts.size(), 1u);
    EXPECT_EQ(busyTexts[0], core::Lang::s("sys_export_writing").arg(QStringLiteral("shell.stl")));

    // The undo changes the very mesh being exported, while the write is running. It would disturb
    // the file if the writer read the live mesh.
    EXPECT_TRUE(commands.undo()) << "the history is free while the file is written";
    EXPECT_EQ(refusals, 0);
    double bounds[6];
    working->GetBounds(bounds);
    // The lowest x goes back by the shift of 5.0, which proves that the undo took effect and did
    // not just report success.
    EXPECT_NEAR(bounds[0], clicked.bounds[0] - 5.0, 1e-6);

    ASSERT_TRUE(test::waitUntil([this] { return writesDone(); }, 120000));
    EXPECT_EQ(busyOutcomes, std::vector<bool>{true});
    ASSERT_EQ(finished, std::vector<std::string>{target.toStdString()});
    ASSERT_FALSE(progress.empty());
    // Progress may repeat a value but not fall back.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_LE(progress.back(), 100);

    // The file holds the surface as it was at the click, not the one undone meanwhile.
    auto reader = vtkSmartPointer<vtkSTLReader>::New();
    reader->SetFileName(target.toStdString().c_str());
    reader->Update();
    const mesh::SurfaceSummary file = mesh::summarizeSurface(reader->GetOutput());
    EXPECT_EQ(file.triangles, clicked.triangles);
    EXPECT_EQ(file.boundaryEdges, clicked.boundaryEdges);
    // The tolerance is far below the shift of 5.0, so a file written from the undone mesh would
    // fail at bounds 0 and 1, the limits in x.
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(file.bounds[k], clicked.bounds[k], 1e-3) << "bound " << k;
}

TEST_F(ModelExport, OneFileIsWrittenAtATimeAndALostPageLosesNoFile)
{
    workspace.module.meshHandler()->setMesh("default", mesh::Mesh(corpus::millionTriangleScan()));
    exportModel(deps(QStringLiteral("AFO")));
    // Sent straight after the first request, while its million triangles are still being written.
    // It has to end in a hint before the path dialog opens.
    exportModel(deps(QStringLiteral("AFO")));
    EXPECT_EQ(pathQuestions, 1) << "the second request asks for no file";
    EXPECT_EQ(hints, std::vector<QString>{core::Lang::s("sys_export_still_writing")});
    ASSERT_TRUE(test::waitUntil([this] { return writesDone(); }, 120000));
    EXPECT_EQ(finished.size(), 1u);

    // The page goes away while its file is written: the file still arrives whole, nothing
    // is announced to the page that is gone.
    target = folder.filePath(QStringLiteral("second.stl"));
    auto* page = new QObject;
    ModelExportDeps d = deps(QStringLiteral("AFO"));
    // An owner on the heap, so that it can be deleted in the middle of the write.
    d.jobOwner = page;
    exportModel(d);
    // Deleted before the event loop runs again, so whatever the job still wants to deliver finds
    // its owner gone.
    delete page;
    // Wait for the worker first, then let the queued events through. The other way round, a late
    // announcement could stay in the queue and the check below would pass without testing
    // anything.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.size(), 1u);
    EXPECT_TRUE(mesh::checkExportedFile(target, workspace.working()->polyData).ok());
}

} // namespace
