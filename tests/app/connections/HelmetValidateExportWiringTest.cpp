#include "HelmetShellSolids.h"
#include "ScanCorpus.h"
#include "app/connections/HelmetRequestIds.h"
#include "app/connections/HelmetValidateExportConnectionBinder.h"
#include "core/commands/CommandEvents.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "geometry/helmet/HelmetAssembly.h"
#include "geometry/helmet/ShellBuildJob.h"
#include "geometry/helmet/ShellMeasurement.h"
#include "mesh/ExportGate.h"
#include "mesh/ExportedMeshCheck.h"
#include "mesh/MeshHandler.h"
#include "mesh/commands/CommandTestSupport.h"
#include "reports/clinical/ReportTexts.h"
#include "support/ManualDispatcher.h"
#include "support/PdfReading.h"
#include "support/StlWallReading.h"
#include "support/TestEnvironment.h"
#include "tools/helmet/DesignSession.h"
#include "tools/helmet/HelmetExportGate.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetShellPipelineHandler.h"
#include "tools/meshexport/MeshExportEvents.h"
#include "tools/meshexport/ModelExport.h"
#include "tools/shellfeatures/lid/LidLockCache.h"
#include "ui/UiEvents.h"
#include "ui/panels/HelmetValidateExportTool.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vtkDoubleArray.h>
#include <vtkPointData.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::app;
using tools::helmet::session::ClinicalSigner;
using tools::helmet::session::DesignSession;
using tools::meshexport::HelmetExportFinishedEvent;

namespace {

// A lock file is printed as three parts (frame, keeper and key): the given first part and two
// closed spheres beside it.
vtkSmartPointer<vtkPolyData> threeLockParts(vtkSmartPointer<vtkPolyData> first)
{
    auto beside = [](double dx) {
        auto part = corpus::sphere(6.0, 12, 16);
        for (vtkIdType i = 0; i < part->GetNumberOfPoints(); ++i) {
            double p[3];
            part->GetPoint(i, p);
            part->GetPoints()->SetPoint(i, p[0] + dx, p[1], p[2]);
        }
        return part;
    };
    return corpus::twoShells(first, corpus::twoShells(beside(20.0), beside(40.0)));
}

long long validateRequestNumber(const std::string& id)
{
    return std::stoll(id.substr(id.rfind('-') + 1));
}

QByteArray validateFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A shell as the shell step builds it on a smooth inner surface, at a wall of wallMm.
tools::helmet::HelmetAssemblyResult pipelineShellAt(double wallMm, int vents = 8)
{
    const auto dome = corpus::openDome(80.0, 30, 96);
    tools::helmet::shell::HelmetAssemblyParams params;
    params.solidParams = tools::helmet::shellSolidParams(wallMm);
    params.requestedVents = vents;
    return tools::helmet::shell::assembleLinerAndOpenings(dome, params, nullptr);
}

// A pipeline design (zones, liner and inner surface) with the shell built, its wall as the
// shell step measured it, complete apart from what the test gives by clicks.
void validateBuiltPipelineDesign(DesignSession& session, const tools::helmet::HelmetAssemblyResult& built)
{
    session.setTargetResult(true, 0.85, true, "GrowthShell");
    session.setZonesApplied(true);
    session.setLinerInnerReady(true, true);
    tools::helmet::ShellCheckFigures figures;
    figures.shellBuilt = figures.watertight = figures.noCompression = true;
    figures.wallOk = built.solidResult.wallOk;
    figures.minWallMm = built.solidResult.minWallMm;
    figures.minClearanceMm = 0.9;
    figures.donningChecked = figures.donningOk = true;
    session.setShellChecks(figures);
    tools::helmet::HelmetFitReport fit;
    fit.valid = true;
    fit.minClearanceMm = 0.6;
    fit.medianClearanceMm = 2.0;
    session.setFitReport(fit);
    session.setChecklist(true, true, true, true, true, true);
}

// A pipeline design whose shell step built a 3 mm wall, cut by the lid and confirmed and
// approved by signer: ready while nothing measured says otherwise.
void validateSplitPipelineDesign(DesignSession& session, const ClinicalSigner& signer)
{
    tools::helmet::HelmetAssemblyResult built;
    built.solidResult.minWallMm = 3.0;
    built.solidResult.wallOk = true;
    validateBuiltPipelineDesign(session, built);
    session.setShellSplitByLid();
    session.setSutureConfirmation(true, signer);
    session.setOrthotistApproval(true, "", signer);
}

// A 3 mm helmet of 40 mm outer radius as the back part, 100 mm behind front.
vtkSmartPointer<vtkPolyData> withEvenBackPart(vtkSmartPointer<vtkPolyData> front)
{
    const vtkSmartPointer<vtkPolyData> back = corpus::helmetShell(40.0, 37.0, 48, 128);
    for (vtkIdType i = 0; i < back->GetNumberOfPoints(); ++i) {
        double p[3];
        back->GetPoint(i, p);
        back->GetPoints()->SetPoint(i, p[0], p[1] + 100.0, p[2]);
    }
    return corpus::twoShells(front, back);
}

struct StatedWall {
    bool stated = false;
    double lowMm = 0.0;
    double highMm = 0.0;
};

// The wall (5th to 95th percentile) an export's status text names, read back from the text.
StatedWall statedWallOf(const QString& status)
{
    const QString format = core::Lang::s("export_gate_wall_fmt");
    const QRegularExpressionMatch said =
        QRegularExpression(QRegularExpression::escape(format.section(QStringLiteral("%1"), 0, 0)) +
                           QStringLiteral("([0-9]+)[.,]([0-9])[^0-9]+([0-9]+)[.,]([0-9])"))
            .match(status);
    if (!said.hasMatch())
        return {};
    return {true, (said.captured(1) + QLatin1Char('.') + said.captured(2)).toDouble(),
            (said.captured(3) + QLatin1Char('.') + said.captured(4)).toDouble()};
}

// A rail-path design that is complete apart from what the test gives by clicks; its fit has
// the given issues.
void validateMeasuredRailDesign(DesignSession& session, std::vector<tools::helmet::HelmetFitIssue> issues = {})
{
    session.setTargetResult(true, 0.85, true, "GrowthShell");
    session.setTargetCommitted(true);
    tools::helmet::ShellCheckFigures figures;
    figures.shellBuilt = figures.watertight = figures.noCompression = figures.wallOk = true;
    figures.minWallMm = 3.8;
    figures.minClearanceMm = 0.9;
    figures.donningChecked = figures.donningOk = true;
    figures.mainPartCount = 2;
    figures.lockPartCount = 2;
    figures.lockSeats = 2;
    tools::helmet::HelmetFitReport fit;
    fit.valid = true;
    fit.minClearanceMm = 0.6;
    fit.medianClearanceMm = 2.0;
    fit.issues = std::move(issues);
    session.setRailMeasurement(figures, fit);
}

class ValidateWiring : public ::testing::Test {
protected:
    ValidateWiring()
    {
        tools::shellfeatures::clearLidLockGeometry();
        HelmetValidateExportWiring wiring;
        wiring.page = page.get();
        wiring.design = design;
        wiring.bus = &bus;
        wiring.meshModule = &workspace.module;
        wiring.signer = [this]() { return signer; };
        wiring.dialogs.chooseModelPath = [this](QWidget*) {
            ++pathQuestions;
            return target;
        };
        wiring.dialogs.chooseStlPath = [this](QWidget*) {
            ++pathQuestions;
            ++stlPathQuestions;
            return target;
        };
        wiring.dialogs.ask = [this](QWidget*, const QString& title, const QString& text, bool) {
            questions.push_back(title);
            questionTexts.push_back(text);
            return replaceAnswer;
        };
        wiring.dialogs.warn = [this](QWidget*, const QString& title, const QString& text) {
            warnings.push_back(title + QStringLiteral(" | ") + text);
        };
        wiring.reportPrompt = [this](QWidget* parent) { return reportPrompt ? reportPrompt(parent) : std::nullopt; };
        wiring.context = &context;
        HelmetValidateExportConnectionBinder::bind(wiring);
        bus.subscribe<tools::helmet::RailShellMeasureRequestedEvent>(
            [this](tools::helmet::RailShellMeasureRequestedEvent&) { order.push_back("rail"); });
        bus.subscribe<tools::helmet::FitValidationRequestedEvent>(
            [this](tools::helmet::FitValidationRequestedEvent& e) { order.push_back(e.requestId); });
        bus.subscribe<tools::helmet::HelmetExportPreflightEvent>(
            [this](tools::helmet::HelmetExportPreflightEvent&) { order.push_back("preflight"); });
        bus.subscribe<tools::helmet::HelmetOrthotistApprovalEvent>(
            [this](tools::helmet::HelmetOrthotistApprovalEvent& e) {
                order.push_back(std::string(e.approved ? "approved " : "withdrawn ") + e.note);
            });
        bus.subscribe<HelmetExportFinishedEvent>([this](HelmetExportFinishedEvent& e) { finished.push_back(e); });
        page->show();
    }
    ~ValidateWiring() override { tools::shellfeatures::clearLidLockGeometry(); }

    QString status() const { return page->statusLabel()->text(); }
    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

    QCoreApplication* app = test::guiApp();
    core::EventBus bus;
    std::shared_ptr<DesignSession> design = std::make_shared<DesignSession>();
    commandtest::Workspace workspace{corpus::sphere(80.0, 40, 60), &bus};
    QObject context;
    std::unique_ptr<ui::HelmetValidateExportTool> page = std::make_unique<ui::HelmetValidateExportTool>();
    ClinicalSigner signer{"Dr. Aydın", "user-7"};
    QTemporaryDir folder;
    QString target;
    HelmetReportPrompt reportPrompt;
    bool replaceAnswer = false;
    int pathQuestions = 0;
    int stlPathQuestions = 0; // of them, the dialog with STL preselected
    std::vector<QString> questions;
    std::vector<QString> questionTexts;
    std::vector<QString> warnings;
    std::vector<std::string> order;
    std::vector<HelmetExportFinishedEvent> finished;
};

} // namespace

TEST_F(ValidateWiring, MeasureAsksForTheRailOnTheRailPathAndANumberedFitOtherwise)
{
    design->setTargetCommitted(true);
    click(page->measureButton());
    ASSERT_EQ(order, std::vector<std::string>{"rail"});

    design->setZonesApplied(true);
    const long long before = validateRequestNumber(nextHelmetRequestId("helmet-zones"));
    click(page->measureButton());
    const long long after = validateRequestNumber(nextHelmetRequestId("helmet-zones"));
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[1].rfind("helmet-fit-", 0), 0u) << order[1];
    EXPECT_EQ(validateRequestNumber(order[1]), before + 1);
    EXPECT_EQ(after, before + 2);
}

TEST_F(ValidateWiring, ApprovalIsRecordedWithTheSignedInUserAndEachChangeIsPublishedOnce)
{
    validateMeasuredRailDesign(*design);
    bus.publish(tools::helmet::HelmetDesignStatusChangedEvent{}); // the page follows the session
    QLabel* approvalText = ui::HelmetValidateExportTool::rowLabelOf(page->approvalBox());
    page->approvalNoteEdit()->setText(QStringLiteral("iyi"));
    click(approvalText);
    click(approvalText);
    click(approvalText);
    EXPECT_EQ(order, (std::vector<std::string>{"approved iyi", "withdrawn iyi", "approved iyi"}));
    const auto s = design->snapshot();
    EXPECT_TRUE(s.approved);
    EXPECT_EQ(s.approvedBy, "Dr. Aydın");
    EXPECT_EQ(s.approvedById, "user-7");
    EXPECT_TRUE(page->approvedByLabel()->isVisible());
    EXPECT_TRUE(page->approvedByLabel()->text().contains(QStringLiteral("Dr. Aydın")));

    // The same value again (the note edited) publishes nothing but keeps the note.
    page->approvalNoteEdit()->setText(QStringLiteral("ikinci"));
    emit page->approvalNoteEdit()->editingFinished();
    EXPECT_EQ(order.size(), 3u);
    EXPECT_EQ(design->snapshot().approvalNote, "ikinci");
}

TEST_F(ValidateWiring, NobodySignedInCannotApproveOrConfirmTheSutures)
{
    validateMeasuredRailDesign(*design);
    signer = {};
    click(ui::HelmetValidateExportTool::rowLabelOf(page->approvalBox()));
    click(ui::HelmetValidateExportTool::rowLabelOf(page->sutureBox()));
    EXPECT_TRUE(order.empty());
    const auto s = design->snapshot();
    EXPECT_FALSE(s.approved);
    EXPECT_FALSE(s.sutureConfirmed);
    EXPECT_EQ(status(), core::Lang::s("hsd_validate_status_sign_in_required"));
    // The boxes show the session again, unticked.
    EXPECT_FALSE(page->approvalBox()->isChecked());
    EXPECT_FALSE(page->sutureBox()->isChecked());

    signer = {"Dr. Kaya", "user-9"};
    click(ui::HelmetValidateExportTool::rowLabelOf(page->sutureBox()));
    const auto confirmed = design->snapshot();
    EXPECT_TRUE(confirmed.sutureConfirmed);
    EXPECT_EQ(confirmed.sutureConfirmedById, "user-9");
    ASSERT_FALSE(confirmed.designLog.empty());
    EXPECT_NE(confirmed.designLog.back().find("(Dr. Kaya)"), std::string::npos) << confirmed.designLog.back();
}

TEST_F(ValidateWiring, HelmetExportIsGatedAndWritesOnlyWhatTheUserAgreesTo)
{
    validateMeasuredRailDesign(*design);
    // Not ready: one box listing the blockers, each line beginning with "• ".
    design->setChecklist(true, true, true, true, true, false);
    click(page->exportHelmetButton());
    ASSERT_EQ(warnings.size(), 1u);
    const QString text = warnings.front().section(QStringLiteral(" | "), 1);
    const QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << text.toStdString(); // parent information, suture, approval
    for (const QString& line : lines)
        EXPECT_TRUE(line.startsWith(QStringLiteral("• "))) << line.toStdString();
    EXPECT_EQ(order.front(), "preflight");
    EXPECT_EQ(status(), core::Lang::s("hsd_validate_status_export_blocked"));
    EXPECT_EQ(pathQuestions, 0);
    EXPECT_TRUE(finished.empty());

    // Ready, but without the shell mesh: the status says so.
    design->setChecklist(true, true, true, true, true, true);
    design->setSutureConfirmation(true, signer);
    design->setOrthotistApproval(true, "", signer);
    ASSERT_TRUE(design->snapshot().isExportReady());
    click(page->exportHelmetButton());
    EXPECT_EQ(status(), core::Lang::s("hsd_validate_status_export_no_shell"));

    // Written, read back, announced; an existing file is replaced only when the user agrees.
    // The design was measured as two main parts (shell and lid) and two locks: four pieces.
    auto placed = [](vtkSmartPointer<vtkPolyData> part, double dz) {
        for (vtkIdType i = 0; i < part->GetNumberOfPoints(); ++i) {
            double p[3];
            part->GetPoint(i, p);
            part->GetPoints()->SetPoint(i, p[0], p[1], p[2] + dz);
        }
        return part;
    };
    auto shell = corpus::twoShells(
        corpus::twoShells(corpus::helmetShell(94.0, 90.0, 30, 60),
                          placed(corpus::helmetShell(40.0, 36.0, 12, 24), 200.0)),
        corpus::twoShells(placed(corpus::sphere(5.0, 8, 12), 300.0), placed(corpus::sphere(5.0, 8, 12), 330.0)));
    workspace.module.meshHandler()->setMesh("helmetShell", mesh::Mesh(shell));
    target = folder.filePath(QStringLiteral("kask.stl"));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("eski");
    old.close();
    click(page->exportHelmetButton());
    EXPECT_EQ(stlPathQuestions, 1) << "Export Helmet STL opens the dialog with STL preselected";
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(validateFileBytes(target), QByteArray("eski"));
    EXPECT_TRUE(finished.empty());
    replaceAnswer = true;
    click(page->exportHelmetButton());
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_TRUE(finished.front().ok);
    EXPECT_EQ(finished.front().meshName, "helmetShell");
    const QString measured = core::Lang::s("export_gate_closed") + QStringLiteral(", ") +
                             core::Lang::s("export_gate_pieces_fmt").arg(4) + QStringLiteral(", ") +
                             core::Lang::s("export_gate_crossings_fmt").arg(0);
    EXPECT_TRUE(status().startsWith(core::Lang::s("export_gate_saved_fmt").arg(target, measured).chopped(1)))
        << "the status names what the gate measured: " << status().toStdString();
    const auto written = mesh::checkExportedFile(target, shell);
    ASSERT_TRUE(written.ok());
    EXPECT_TRUE(written.value.closed());
    const auto s = design->snapshot();
    EXPECT_EQ(s.exportedRevision, s.revision);
}

// The pipeline's helmet: a shell the shell step measured too thin is refused with its wall named
// and nothing is written, and so is a sound one the lid never cut; cut into front and back, it
// is written without a question and the page's line names the wall measured in the file, as
// this test's own rays in the written file read it.
TEST_F(ValidateWiring, APipelineHelmetIsWrittenWithTheWallMeasuredInItsFileAndATooThinOneIsRefused)
{
    const tools::helmet::HelmetAssemblyResult thin = pipelineShellAt(2.0);
    ASSERT_TRUE(thin.shell);
    validateBuiltPipelineDesign(*design, thin);
    design->setSutureConfirmation(true, signer);
    design->setOrthotistApproval(true, "", signer);
    workspace.module.meshHandler()->setMesh("helmetShell", mesh::Mesh(thin.shell));
    target = folder.filePath(QStringLiteral("kask.stl"));
    click(page->exportHelmetButton());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings.front().contains(
        core::Lang::s("hel_blk_shell_thin").arg(core::measure::formatLength(thin.solidResult.minWallMm, 1))))
        << warnings.front().toStdString();
    EXPECT_EQ(pathQuestions, 0);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(finished.empty());

    // Built well but never cut by the lid: one piece, refused as such. Without vents: on this
    // coarse dome (triangles of about 5 mm) the vents' rims leave wedges of wall down to 1.8 mm
    // on the 4 mm wall, which the gate rightly refuses as a thin patch.
    const tools::helmet::HelmetAssemblyResult built = pipelineShellAt(4.0, 0);
    ASSERT_TRUE(built.valid && built.shell);
    validateBuiltPipelineDesign(*design, built);
    design->setOrthotistApproval(true, "", signer);
    workspace.module.meshHandler()->setMesh("helmetShell", mesh::Mesh(built.shell));
    warnings.clear();
    click(page->exportHelmetButton());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings.front().contains(core::Lang::s("hel_blk_parts_single"))) << warnings.front().toStdString();
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(finished.empty());

    // The lid's cut parts it into front and back, 2 mm apart.
    design->setShellSplitByLid();
    design->setOrthotistApproval(true, "", signer);
    ASSERT_TRUE(design->snapshot().isExportReady()) << design->snapshot().blockerTexts().join('|').toStdString();
    workspace.module.meshHandler()->setMesh(
        "helmetShell", mesh::Mesh(corpus::twoShells(test::closedPartBeyondPlaneY(built.shell, 1.0, 1.0),
                                                    test::closedPartBeyondPlaneY(built.shell, -1.0, -1.0))));
    click(page->exportHelmetButton());
    EXPECT_TRUE(questions.empty()) << (questionTexts.empty() ? "" : questionTexts.back().toStdString());
    ASSERT_EQ(finished.size(), 1u) << status().toStdString();
    EXPECT_TRUE(finished.front().ok);
    const StatedWall said = statedWallOf(status());
    ASSERT_TRUE(said.stated) << status().toStdString();
    const test::StlWallReading file = test::readStlWall(target.toStdString(), 300, 14.0);
    ASSERT_GE(file.samples, 100);
    EXPECT_NEAR(said.lowMm, file.percentile5Mm, 0.15) << "the wall named is the file's: " << status().toStdString();
    EXPECT_NEAR(said.highMm, file.percentile95Mm, 0.15) << "the wall named is the file's: " << status().toStdString();
}

// The pipeline's wall row names the wall the validate run measured in the shell the export
// writes, with the least the gate accepts, not the shell step's figure: before a run it says the
// shell is not measured yet; a thin patch measured there shows red with its figure, and the
// export's question names the same wall and the same patch.
TEST_F(ValidateWiring, ThePipelinesWallRowIsTheWallOfTheShellTheExportWritesAndNamesTheSame)
{
    using core::measure::formatLength;
    validateSplitPipelineDesign(*design, signer);
    const vtkSmartPointer<vtkPolyData> shell = withEvenBackPart(corpus::helmetShellWithThinPatch(40.0, 3.0, 2.6, 8.0));
    workspace.module.meshHandler()->setMesh("helmetShell", mesh::Mesh(shell));
    bus.publish(tools::helmet::HelmetDesignStatusChangedEvent{});
    EXPECT_EQ(page->wallValue()->text(), core::Lang::s("hsd_validate_wall_rays_pending"));

    const mesh::ExportExpectations expected = tools::helmet::helmetExportExpectations(design->snapshot());
    const mesh::WallRayFigures wall = mesh::measureWallForExport(shell, expected);
    ASSERT_TRUE(wall.measured());
    EXPECT_NEAR(wall.thinPatchMm, 2.6, 0.05);
    design->setExportWall(wall, mesh::surfaceFingerprint(shell));
    bus.publish(tools::helmet::HelmetDesignStatusChangedEvent{});
    EXPECT_EQ(
        page->wallValue()->text(),
        core::Lang::s("hsd_validate_wall_rays_value")
            .arg(formatLength(wall.percentile5Mm, 2), formatLength(wall.percentile95Mm, 2),
                 formatLength(wall.thinPatchMm, 2),
                 formatLength(
                     std::max(tools::helmet::validation::kRailAcceptedMinimumWallMm, 3.0 * mesh::kBuiltWallShare), 2)));
    EXPECT_TRUE(page->wallValue()->styleSheet().contains(QStringLiteral("#b91c1c"))) << "a failing wall is red";

    // The patch blocks the design as the gate would refuse the file: the export lists it among
    // the reasons and asks for no file.
    target = folder.filePath(QStringLiteral("kask.stl"));
    const auto patchNamed = [](double mm) {
        return core::Lang::s("export_gate_fail_wall_patch_fmt").arg(formatLength(mm, 1), formatLength(3.0, 1));
    };
    EXPECT_FALSE(design->snapshot().isExportReady());
    click(page->exportHelmetButton());
    ASSERT_EQ(warnings.size(), 1u) << status().toStdString();
    EXPECT_TRUE(warnings.front().contains(patchNamed(wall.thinPatchMm))) << warnings.front().toStdString();
    EXPECT_TRUE(questionTexts.empty());
    EXPECT_EQ(pathQuestions, 0);
    EXPECT_FALSE(QFile::exists(target));

    // The export takes the page's measure while the shell is the one measured (told apart here
    // by a sound wall carried over a shell whose rays would find the patch): nothing to ask, the
    // file is written; once the shell changed it measures the file's wall and names the patch.
    mesh::WallRayFigures carried = wall;
    carried.thinPatchMm = 2.95;
    design->setExportWall(carried, mesh::surfaceFingerprint(shell));
    ASSERT_TRUE(design->snapshot().isExportReady()) << design->snapshot().blockerTexts().join('|').toStdString();
    click(page->exportHelmetButton());
    EXPECT_TRUE(questionTexts.empty()) << questionTexts.front().toStdString();
    ASSERT_TRUE(QFile::exists(target)) << status().toStdString();
    ASSERT_TRUE(QFile::remove(target));
    mesh::Mesh* held = workspace.module.meshHandler()->getMesh("helmetShell");
    ASSERT_TRUE(held);
    double p[3];
    held->polyData->GetPoint(0, p);
    held->polyData->GetPoints()->SetPoint(0, p[0], p[1], p[2] + 0.001);
    held->polyData->Modified();
    click(page->exportHelmetButton());
    ASSERT_EQ(questionTexts.size(), 1u) << status().toStdString();
    EXPECT_TRUE(questionTexts.back().contains(
        core::Lang::s("export_gate_wall_fmt")
            .arg(formatLength(wall.percentile5Mm, 1), formatLength(wall.percentile95Mm, 1))))
        << questionTexts.back().toStdString();
    EXPECT_TRUE(questionTexts.back().contains(patchNamed(wall.thinPatchMm))) << questionTexts.back().toStdString();
}

// The wall a validate run measured counts for the shell it measured only. Replaced since by a
// road that does not withdraw it (here the mesh model's shell swapped outside the design's
// steps), a failing measure neither blocks nor stands for the new shell: the export's preflight
// withdraws it, the page then says the wall is not measured yet, and the gate measures the file
// it writes, as this test's own rays in the written file read it. A failing measure of the
// shell as it stands still blocks, and a sound one is still taken without measuring again.
TEST_F(ValidateWiring, AWallMeasuredInAnEarlierShellNeitherBlocksNorStandsForTheShellWrittenNow)
{
    using core::measure::formatLength;
    core::CommandManager history{&bus};
    test::ManualDispatcher dispatcher;
    tools::helmet::HelmetPipelineDeps deps;
    deps.bus = &bus;
    deps.design = design.get();
    deps.meshModule = &workspace.module;
    deps.commands = &history;
    deps.dispatcher = &dispatcher;
    deps.view = &workspace.scene;
    tools::helmet::HelmetShellPipelineHandler pipeline(deps);
    pipeline.subscribeToEvents();
    // The helmet target the zones were applied on, which the preflight asks after too.
    const vtkSmartPointer<vtkPolyData> zoned = corpus::sphere(80.0, 20, 30);
    vtkNew<vtkDoubleArray> clearance;
    clearance->SetName("helmetClearanceMm");
    clearance->SetNumberOfTuples(zoned->GetNumberOfPoints());
    clearance->Fill(2.0);
    zoned->GetPointData()->AddArray(clearance);
    workspace.module.meshHandler()->setMesh("helmetTarget", mesh::Mesh(zoned));

    validateSplitPipelineDesign(*design, signer);
    const vtkSmartPointer<vtkPolyData> patched =
        withEvenBackPart(corpus::helmetShellWithThinPatch(40.0, 3.0, 2.6, 8.0));
    workspace.module.meshHandler()->setMesh("helmetShell", mesh::Mesh(patched));
    const mesh::ExportExpectations expected = tools::helmet::helmetExportExpectations(design->snapshot());
    const mesh::WallRayFigures patch = mesh::measureWallForExport(patched, expected);
    ASSERT_TRUE(patch.measured());
    ASSERT_NEAR(patch.thinPatchMm, 2.6, 0.05);
    const std::uint64_t patchedSurface = mesh::surfaceFingerprint(patched);
    const QString patchNamed =
        core::Lang::s("export_gate_fail_wall_patch_fmt").arg(formatLength(patch.thinPatchMm, 1), formatLength(3.0, 1));
    target = folder.filePath(QStringLiteral("kask.stl"));

    // The failing measure of the shell as it stands blocks.
    design->setExportWall(patch, patchedSurface);
    click(page->exportHelmetButton());
    ASSERT_EQ(warnings.size(), 1u) << status().toStdString();
    EXPECT_TRUE(warnings.front().contains(patchNamed)) << warnings.front().toStdString();
    EXPECT_FALSE(QFile::exists(target));

    // A sound measure of that shell is taken as it stands (told apart from a new measure by the
    // patch the rays would find): no question, the file written.
    mesh::WallRayFigures sound = patch;
    sound.thinPatchMm = 2.95;
    design->setExportWall(sound, patchedSurface);
    click(page->exportHelmetButton());
    EXPECT_TRUE(questionTexts.empty()) << questionTexts.front().toStdString();
    ASSERT_TRUE(QFile::exists(target)) << status().toStdString();
    EXPECT_EQ(design->snapshot().exportWallSurface, patchedSurface);
    ASSERT_TRUE(QFile::remove(target));

    // The failing measure again, then the shell replaced by an even one without a step. The
    // page still shows the old figure: nothing has told it yet.
    design->setExportWall(patch, patchedSurface);
    bus.publish(tools::helmet::HelmetDesignStatusChangedEvent{});
    ASSERT_TRUE(page->wallValue()->styleSheet().contains(QStringLiteral("#b91c1c")));
    const vtkSmartPointer<vtkPolyData> even = withEvenBackPart(corpus::helmetShell(40.0, 37.0, 48, 128));
    workspace.module.meshHandler()->setMesh("helmetShell", mesh::Mesh(even));
    warnings.clear();
    finished.clear();
    click(page->exportHelmetButton());
    EXPECT_TRUE(warnings.empty()) << warnings.front().toStdString();
    EXPECT_TRUE(questionTexts.empty()) << questionTexts.front().toStdString();
    ASSERT_EQ(finished.size(), 1u) << status().toStdString();
    EXPECT_TRUE(finished.front().ok);
    const tools::helmet::session::DesignSnapshot after = design->snapshot();
    EXPECT_FALSE(after.exportWall.measured()) << "the earlier shell's measure is withdrawn";
    EXPECT_EQ(after.exportedRevision, after.revision);
    EXPECT_EQ(page->wallValue()->text(), core::Lang::s("hsd_validate_wall_rays_pending"));

    // The wall the status names is the one the gate measured in the file written.
    const StatedWall said = statedWallOf(status());
    ASSERT_TRUE(said.stated) << status().toStdString();
    const test::StlWallReading file = test::readStlWall(target.toStdString(), 300, 14.0);
    ASSERT_GE(file.samples, 100);
    EXPECT_NEAR(file.percentile5Mm, 3.0, 0.15) << "the file holds the even shell";
    EXPECT_NEAR(said.lowMm, file.percentile5Mm, 0.15) << status().toStdString();
    EXPECT_NEAR(said.highMm, file.percentile95Mm, 0.15) << status().toStdString();
    EXPECT_FALSE(status().contains(patchNamed)) << status().toStdString();
}

// The helmet file is measured and written on the thread pool: while the click waits for it the
// GUI thread keeps running (its timers fire and the busy card moves before the file exists),
// and the export step of the same workspace, asked meanwhile, finds the one export service
// busy and asks for no file.
TEST_F(ValidateWiring, TheHelmetIsWrittenOffTheGuiThreadByTheServiceTheExportStepShares)
{
    validateMeasuredRailDesign(*design);
    design->setChecklist(true, true, true, true, true, true);
    design->setSutureConfirmation(true, signer);
    design->setOrthotistApproval(true, "", signer);
    ASSERT_TRUE(design->snapshot().isExportReady());
    // A noisy scan-sized surface in one piece: the gate lists it (four parts expected) and the
    // user writes it anyway.
    auto shell = corpus::sphere(90.0, 400, 600);
    corpus::addScanNoise(shell, 0.2, 0.3, 11);
    ASSERT_GT(shell->GetNumberOfPolys(), 400000);
    workspace.module.meshHandler()->setMesh("helmetShell", mesh::Mesh(shell));
    target = folder.filePath(QStringLiteral("kask.stl"));
    replaceAnswer = true;
    std::vector<int> progress;
    bus.subscribe<core::BackgroundTaskProgressEvent>(
        [&progress](core::BackgroundTaskProgressEvent& e) { progress.push_back(e.percent); });
    std::vector<QString> hints;
    bus.subscribe<ui::OverlayHintRequestedEvent>(
        [&hints](ui::OverlayHintRequestedEvent& e) { hints.push_back(QString::fromStdString(e.text)); });

    int ticksBeforeTheFile = 0;
    int exportStepQuestions = 0;
    bool exportStepAsked = false;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&]() {
        if (!QFile::exists(target))
            ++ticksBeforeTheFile;
        if (exportStepAsked)
            return;
        exportStepAsked = true;
        tools::meshexport::ModelExportDeps step;
        step.bus = &bus;
        step.meshModule = &workspace.module;
        step.productName = QStringLiteral("Lower Extremity");
        step.jobOwner = &context;
        step.dialogs.chooseModelPath = [&exportStepQuestions](QWidget*) {
            ++exportStepQuestions;
            return QString();
        };
        step.dialogs.warn = [](QWidget*, const QString&, const QString&) {};
        tools::meshexport::exportModel(step);
    });
    tick.start();
    click(page->exportHelmetButton());
    tick.stop();

    ASSERT_EQ(finished.size(), 1u) << status().toStdString();
    EXPECT_TRUE(finished.front().ok);
    EXPECT_GT(ticksBeforeTheFile, 0) << "the GUI thread ran while the file was written";
    EXPECT_FALSE(progress.empty()) << "the busy card followed the write";
    EXPECT_TRUE(exportStepAsked);
    EXPECT_EQ(exportStepQuestions, 0) << "the export step found the shared service busy";
    EXPECT_EQ(std::count(hints.begin(), hints.end(), core::Lang::s("sys_export_still_writing")), 1);
    ASSERT_EQ(std::count(questions.begin(), questions.end(), core::Lang::s("export_gate_title")), 1)
        << "the gate's list was confirmed within the click";
    const auto written = mesh::checkExportedFile(target, shell);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written.value.triangles, shell->GetNumberOfPolys());
    EXPECT_TRUE(status().startsWith(core::Lang::s("export_gate_saved_failed_fmt").section(QLatin1Char('%'), 0, 0)))
        << status().toStdString();
    const auto s = design->snapshot();
    EXPECT_EQ(s.exportedRevision, s.revision);
}

// A helmet file that cannot be written is announced as failed with its reason's key, the page
// names the file, and the design stays unexported.
TEST_F(ValidateWiring, AFailedHelmetWriteIsAnnouncedWithItsReasonAndLeavesTheDesignUnexported)
{
    validateMeasuredRailDesign(*design);
    design->setChecklist(true, true, true, true, true, true);
    design->setSutureConfirmation(true, signer);
    design->setOrthotistApproval(true, "", signer);
    workspace.module.meshHandler()->setMesh("helmetShell", mesh::Mesh(corpus::sphere(90.0, 30, 40)));
    target = folder.filePath(QStringLiteral("missing/kask.stl"));
    replaceAnswer = true; // the single shell is written despite the four parts expected
    click(page->exportHelmetButton());
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_FALSE(finished.front().ok);
    EXPECT_EQ(finished.front().errorKey, "sys_export_write_failed");
    EXPECT_EQ(finished.front().path, target.toStdString());
    EXPECT_EQ(status(), core::Lang::s("hsd_validate_status_export_fail_write").arg(target));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(design->snapshot().hasUnexportedChanges());
}

TEST_F(ValidateWiring, LocksAreWrittenBesideTheChosenNameAndTheScanBeforeCommitIsTheWorkingMesh)
{
    click(page->exportLocksButton());
    EXPECT_EQ(status(), core::Lang::s("hsd_validate_status_locks_none"));
    EXPECT_EQ(pathQuestions, 0);

    tools::shellfeatures::setLidLockGeometry(false, threeLockParts(corpus::sphere(6.0, 12, 16)));
    target = folder.filePath(QStringLiteral("kask"));
    click(page->exportLocksButton());
    EXPECT_EQ(stlPathQuestions, 1) << "the locks are asked for as STL";
    const QString left = folder.filePath(QStringLiteral("kask_kilit_sol.stl"));
    EXPECT_TRUE(QFile::exists(left));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("kask_kilit_sol.stl")});
    EXPECT_TRUE(status().startsWith(
        core::Lang::s("export_gate_saved_fmt").arg(left, core::Lang::s("export_gate_closed")).chopped(1)))
        << status().toStdString();

    target = folder.filePath(QStringLiteral("tarama.stl"));
    click(page->exportScanButton());
    EXPECT_EQ(stlPathQuestions, 1) << "the scan is asked for in the export setting's format";
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_TRUE(finished.empty());
    EXPECT_EQ(std::count(order.begin(), order.end(), "preflight"), 0);
}

// Both locks go to the export service as one job: the open one fails the gate and is not
// written when the user declines, the closed one is written, and the status lists the refusal
// first.
TEST_F(ValidateWiring, ADeclinedLockIsNotWrittenAndTheOtherLockStillIs)
{
    corpus::HoleLayout layout;
    layout.holeCount = 2;
    tools::shellfeatures::setLidLockGeometry(
        true, threeLockParts(corpus::punchHoles(corpus::sphere(6.0, 12, 16), layout, 3).mesh));
    tools::shellfeatures::setLidLockGeometry(false, threeLockParts(corpus::sphere(6.0, 12, 16)));
    target = folder.filePath(QStringLiteral("kask.stl"));
    replaceAnswer = false;
    click(page->exportLocksButton());
    EXPECT_EQ(questions, std::vector<QString>{core::Lang::s("export_gate_title")});
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("kask_kilit_sol.stl")});
    const QStringList lines = status().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << status().toStdString();
    EXPECT_TRUE(lines[0].startsWith(core::Lang::s("export_gate_refused_fmt").section(QLatin1Char('%'), 0, 0)))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("kask_kilit_sol.stl"))) << lines[1].toStdString();
    EXPECT_TRUE(finished.empty()) << "the locks are no helmet export";
}

TEST_F(ValidateWiring, ReportButtonRefusesWithoutTargetAndPrintsTheDesignsReport)
{
    int prompts = 0;
    const QString pdf = folder.filePath(QStringLiteral("kask_rapor.pdf"));
    reportPrompt = [&](QWidget*) {
        ++prompts;
        reports::cranialreport::CranialReportTarget target;
        target.demographics.fullName = QStringLiteral("Deniz <b>Test</b>");
        target.pdfPath = pdf;
        return std::optional<reports::cranialreport::CranialReportTarget>(target);
    };
    click(page->reportButton());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings.back().endsWith(core::Lang::s("hsd_validate_report_no_design")));
    EXPECT_EQ(prompts, 0);
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());

    validateMeasuredRailDesign(*design);
    click(page->reportButton());
    EXPECT_EQ(prompts, 1);
    ASSERT_TRUE(QFile::exists(pdf)) << status().toStdString();
    EXPECT_EQ(status(), core::Lang::s("hsd_validate_report_written").arg(pdf));
    EXPECT_EQ(test::pdfPageCount(pdf), 3);
    const QString text = test::pdfRawText(pdf);
    EXPECT_TRUE(text.contains("Deniz <b>Test</b>")) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("3,80 mm")) || text.contains(QStringLiteral("3.80 mm")))
        << "the thinnest wall the page shows";
    // The page (shown again after a tick in its checklist) and the report give the thinnest
    // wall the check accepts as the minimum.
    click(ui::HelmetValidateExportTool::rowLabelOf(page->checklistBox(0)));
    EXPECT_EQ(page->wallValue()->text(),
              core::Lang::s("hsd_validate_wall_value")
                  .arg(core::measure::formatLengthWithUnit(3.8),
                       core::measure::formatLengthWithUnit(tools::helmet::validation::kRailAcceptedMinimumWallMm)));
    EXPECT_TRUE(text.contains(QStringLiteral("\u2265 2.9 mm")) || text.contains(QStringLiteral("\u2265 2,9 mm")))
        << text.toStdString();
    EXPECT_EQ(pathQuestions, 0);
}

// A design ready for manufacturing whose fit warns of a point-like contact: the page's banner
// says ready with one warning to review, never that all checks passed, and the printed report
// gives the warning's row the verdict Warning and no banner of checks all complete.
TEST_F(ValidateWiring, AFitWarningIsNamedOnThePageAndAWarningInTheReport)
{
    validateMeasuredRailDesign(*design, {{1, "POINT_CONTACT", "point contact"}});
    ASSERT_TRUE(design->setSutureConfirmation(true, signer));
    ASSERT_TRUE(design->setOrthotistApproval(true, "", signer));
    for (int box = 0; box < 5; ++box) // the orthotist's checklist; the fit's box ticks itself
        click(page->checklistBox(box));
    ASSERT_TRUE(design->snapshot().isExportReady())
        << "a warning does not block: " << design->snapshot().blockerTexts().join('|').toStdString();

    const QString banner = page->readinessBanner()->text();
    EXPECT_EQ(banner, core::Lang::counted("hsd_validate_ready_warned", 1).arg(1));
    EXPECT_FALSE(banner.contains(core::Lang::s("hsd_validate_ready"))) << banner.toStdString();
    EXPECT_FALSE(banner.contains(QStringLiteral("all checks passed"))) << banner.toStdString();
    EXPECT_TRUE(page->fitWarningsLabel()->isVisible());
    EXPECT_EQ(page->fitWarningsLabel()->text(), QStringLiteral("• ") + core::Lang::s("hsd_fitw_point_contact"));

    const QString pdf = folder.filePath(QStringLiteral("kask_uyari.pdf"));
    reportPrompt = [&](QWidget*) {
        reports::cranialreport::CranialReportTarget target;
        target.demographics.fullName = QStringLiteral("Deniz Test");
        target.pdfPath = pdf;
        return std::optional<reports::cranialreport::CranialReportTarget>(target);
    };
    click(page->reportButton());
    ASSERT_TRUE(QFile::exists(pdf)) << status().toStdString();
    const QString text = test::pdfRawText(pdf).simplified();
    namespace cr = reports::cranialreport;
    const cr::Lang lang = cr::currentLang();
    // The verdict that follows the warning's text in its row.
    const QString warningText = core::Lang::sFor(cr::htmlLang(lang), "hsd_fitw_point_contact");
    const QStringList verdicts{cr::reportText(lang, "hcr_pass"), cr::reportText(lang, "hcr_fail"),
                               cr::reportText(lang, "hcr_warn"), cr::reportText(lang, "hcr_not_measured")};
    const qsizetype row = text.indexOf(warningText.left(20));
    ASSERT_GE(row, 0) << text.toStdString();
    QString verdict;
    qsizetype nearest = -1;
    for (const QString& word : verdicts) {
        const qsizetype at = text.indexOf(word, row);
        if (at >= 0 && (nearest < 0 || at < nearest)) {
            nearest = at;
            verdict = word;
        }
    }
    EXPECT_EQ(verdict, cr::reportText(lang, "hcr_warn")) << text.mid(row, 300).toStdString();
    EXPECT_FALSE(text.contains(cr::reportText(lang, "hcr_ready_banner"))) << text.toStdString();
    EXPECT_TRUE(text.contains(cr::reportCountedText(lang, "hcr_ready_banner_warned", 1).arg(1).left(30)))
        << text.toStdString();
}

// The report reads the design's own verdicts: a design that is not ready names its blockers,
// and the wall criterion is the thinnest wall the check accepts.
TEST(HelmetReportInput, CarriesTheDesignsVerdictsAndTheAcceptedWall)
{
    DesignSession design;
    validateMeasuredRailDesign(design);
    tools::helmet::report::HelmetReportData data;
    data.design = design.snapshot();
    data.reportLanguage = QStringLiteral("it");
    const reports::helmetreport::ReportInput input = helmetReportInputOf(data);
    EXPECT_FALSE(input.design.ready);
    EXPECT_FALSE(input.design.blockers.empty());
    EXPECT_EQ(input.design.blockers, data.design.exportBlockers());
    EXPECT_DOUBLE_EQ(input.design.minimumWallMm, 2.9);
    EXPECT_DOUBLE_EQ(input.design.shellMinWallMm, 3.8);
    EXPECT_EQ(input.design.mainParts, 2);
    EXPECT_TRUE(input.design.fit.run && input.design.fit.valid);
    EXPECT_EQ(input.lang, reports::cranialreport::Lang::Italian);
}
