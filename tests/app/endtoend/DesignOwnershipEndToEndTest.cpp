// What a design holds stays with its patient and its scan, by clicks. The helmet: for a first
// patient the physician confirms the sutures and the orthotist approves on the validate page,
// the tool bar's back button leads to the welcome screen, a second patient is chosen and the
// helmet opened again: the validate page shows no confirmation, no approval and no target. The
// brace: a torso is aligned by three landmark clicks, a second torso is opened from the import
// page: its landmarks start empty, nothing says aligned and no marker of the first is shown.
// Pictures come from the X screen.
#include "EndToEndSession.h"
#include "ScoliosisRoad.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/i18n/Lang.h"
#include "mesh/Mesh.h"
#include "support/ScanCorpus.h"
#include "support/TestEnvironment.h"
#include "tools/scoliosis/ScoliosisHandler.h"
#include "ui/QuickItemSearch.h"
#include "ui/panels/HelmetValidateExportTool.h"
#include "ui/panels/ImportTool.h"
#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTemporaryDir>
#include <QTest>

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <string>
#include <vector>

namespace design_ownership_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

QImage screenshot(AppShellWindow* shell, const char* name)
{
    return fendral::test::grabScreen(shell, QStringLiteral("design_ownership_e2e_") + QLatin1String(name));
}

// The helmet product opened with the scan, then its validate page.
ui::HelmetValidateExportTool* openHelmetValidatePage(ApplicationManager& app, const QString& scanPath, std::string* why)
{
    // The driver calls this once for each patient, so both go the same way through product, import
    // and step. A null return means a stage did not come, with the reason in why, and the caller
    // must stop there.
    AppShellWindow* shell = app.shellWindow();
    if (!fendral::test::openProduct(app, fendral::test::kHelmetProduct, why))
        return nullptr;
    WorkspaceState& state = app.workspaceState();
    if (!fendral::test::importThroughOpenDialog(shell, state, scanPath, "the head scan", why))
        return nullptr;
    settle(500);
    return fendral::test::clickStepPage<ui::HelmetValidateExportTool>(shell, state,
                                                                      QStringLiteral("hsd_validate_export"), why);
}

// The flags start at the value their check rejects: false for the first patient, true for the
// second. A drive that stops halfway therefore cannot pass those checks with values it never read.
struct HelmetOutcome {
    std::vector<std::string> failures;
    bool firstConfirmed = false;
    bool firstApproved = false;
    QString firstApprovedBy;
    QString firstBanner;
    std::string firstPatient;
    bool backAtWelcome = false;
    bool secondConfirmed = true;
    bool secondApproved = true;
    QString secondApprovedBy;
    QString secondBanner;
    bool secondHasTarget = true;
    bool secondTargetCommitted = true;
    bool secondSutureInDesign = true;
    bool secondApprovalInDesign = true;
    std::string secondPatient;
    QStringList secondBlockers;
};

// Only gathers what the program shows; the expectations are checked in the test body once the
// program has ended. A stage that does not come adds its reason to the failures and ends the
// drive, since the later stages build on it.
void driveHelmet(ApplicationManager& app, HelmetOutcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::signInToWelcome(shell, email, fendral::test::kTestPassword, &why))
        return fail(why);
    if (!fendral::test::createAndChoosePatient(shell, QStringLiteral("Deniz Kaya (e2e)"), &why))
        return fail(why);
    ui::HelmetValidateExportTool* page = openHelmetValidatePage(app, scanPath, &why);
    if (!page)
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    settle(300);
    // The click goes to the label of the row and not to the box, so the box read as checked
    // further down shows that the label passes its click on.
    QTest::mouseClick(ui::HelmetValidateExportTool::rowLabelOf(page->sutureBox()), Qt::LeftButton);
    settle(200);
    QTest::mouseClick(ui::HelmetValidateExportTool::rowLabelOf(page->approvalBox()), Qt::LeftButton);
    settle(400);
    out.firstConfirmed = page->sutureBox()->isChecked();
    out.firstApproved = page->approvalBox()->isChecked();
    // The text counts only while the label is on show. A hidden label reads as empty even if it
    // still holds a name, so the same reading for the second patient tells what the clinician
    // would see.
    out.firstApprovedBy = page->approvedByLabel()->isVisible() ? page->approvedByLabel()->text() : QString();
    // Read while the first design is still open; the test compares it later with the owner of the
    // second design.
    out.firstPatient = fendral::test::helmetDesign(state).ownerPatientId;
    out.firstBanner = page->readinessBanner()->text();
    screenshot(shell, "helmet_1_first_patient_confirmed");

    // The answer is arranged before the click that raises the question. The flag is written
    // through its address, so it has to stay in scope until the question has been answered.
    bool answered = false;
    fendral::test::answerNextConfirmation(true, nullptr, &answered);
    if (!fendral::test::clickShownItem(shell, QStringLiteral("toolbarBackButton")))
        return fail("the tool bar has no back button");
    QQuickItem* root = shell->shellView()->rootObject();
    // Both halves are needed: the workspace must be gone and the shell must show the welcome
    // screen. Either one alone could hold while the program is still on its way back.
    out.backAtWelcome = waitUntil(
        [&] { return state.workspace.isNull() && root->property("screen").toString() == QLatin1String("welcome"); },
        30000);
    // The flag tells two failures apart: a question that was confirmed but led nowhere, and a
    // question that never came up.
    if (!out.backAtWelcome)
        return fail(answered ? "the back button did not lead to the welcome screen"
                             : "the back button asked nothing that could be confirmed");
    screenshot(shell, "helmet_2_back_at_welcome");

    // The second patient is made in the same running program and under the same sign-in. State of
    // the first design that outlives its workspace would show up from here on, which a fresh start
    // would hide.
    if (!fendral::test::createAndChoosePatient(shell, QStringLiteral("Ali Demir (e2e)"), &why))
        return fail(why);
    // The page is fetched anew, as the earlier pointer belongs to the workspace that was left. The
    // scan is the same file, so the patient is what differs between the two openings.
    page = openHelmetValidatePage(app, scanPath, &why);
    if (!page)
        return fail(why);
    // Most readings below expect something to be absent, and reading too early would miss a state
    // that is restored late.
    settle(500);
    out.secondConfirmed = page->sutureBox()->isChecked();
    out.secondApproved = page->approvalBox()->isChecked();
    out.secondApprovedBy = page->approvedByLabel()->isVisible() ? page->approvedByLabel()->text() : QString();
    out.secondBanner = page->readinessBanner()->text();
    // The design is read as well as the page, because a page with empty boxes could still stand in
    // front of a design that holds the old confirmation.
    const tools::helmet::session::DesignSnapshot design = fendral::test::helmetDesign(app.workspaceState());
    out.secondHasTarget = design.hasTarget;
    out.secondTargetCommitted = design.targetCommitted;
    out.secondSutureInDesign = design.sutureConfirmed;
    out.secondApprovalInDesign = design.approved;
    out.secondPatient = design.ownerPatientId;
    out.secondBlockers = design.blockerTexts();
    screenshot(shell, "helmet_3_second_patient");
    shell->close();
}

TEST(DesignOwnershipEndToEnd, AConfirmationForOnePatientIsNotShownForTheNext)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const std::string email = "design-ownership-helmet@clinic.test";
    HelmetOutcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("head_scan.ply"), corpus::sphere(75.0, 40, 80), email,
        [&](ApplicationManager& app, const QString& scanPath) { driveHelmet(app, out, email, scanPath); },
        out.failures));

    EXPECT_TRUE(out.firstConfirmed) << "the first patient's sutures are confirmed on the page";
    EXPECT_TRUE(out.firstApproved);
    EXPECT_FALSE(out.firstApprovedBy.isEmpty());
    EXPECT_FALSE(out.firstPatient.empty()) << "the design knows its patient";
    EXPECT_TRUE(out.backAtWelcome);
    EXPECT_FALSE(out.secondConfirmed) << "the second patient's page shows no suture confirmation";
    EXPECT_FALSE(out.secondApproved);
    EXPECT_TRUE(out.secondApprovedBy.isEmpty());
    EXPECT_FALSE(out.secondSutureInDesign);
    EXPECT_FALSE(out.secondApprovalInDesign);
    EXPECT_FALSE(out.secondHasTarget);
    EXPECT_FALSE(out.secondTargetCommitted);
    // Both ids must be filled for the comparison below to mean anything: an empty id also differs
    // from a filled one.
    EXPECT_FALSE(out.secondPatient.empty());
    EXPECT_NE(out.secondPatient, out.firstPatient);
    // The blockers are compared as displayed texts, so the language must be the same here as when
    // the drive read them.
    EXPECT_TRUE(out.secondBlockers.contains(core::Lang::s("hel_blk_suture")));
    EXPECT_TRUE(out.secondBlockers.contains(core::Lang::s("hel_blk_no_orthotist_approval")));
    // The page's banner counts the blockers: the second patient's two more (sutures, approval).
    EXPECT_TRUE(out.firstBanner.contains(QString::number(out.secondBlockers.size() - 2)))
        << out.firstBanner.toStdString();
    // If the second design lists five blockers, for example, this banner must contain 5 and the
    // first one 3.
    EXPECT_TRUE(out.secondBanner.contains(QString::number(out.secondBlockers.size())))
        << out.secondBanner.toStdString();
}

namespace sc = fendral::scoliosis;
using Panel = sc::ui::ScoliosisClinicalPanel;

// The counts that start at -1 tell "never read" from a true zero, which is the value the test
// expects. The flags again start at the value their check rejects.
struct BraceOutcome {
    std::vector<std::string> failures;
    bool firstAligned = false;
    int firstMarkers = 0;
    bool panelSaidAligned = false;
    bool secondLoaded = false;
    bool secondAligned = true;
    int secondPlaced = -1;
    int secondMarkersShown = -1;
    bool oldMarkerStillShown = true;
    int placedButtons = -1;
    bool panelSaysAligned = true;
    bool panelSaysWaitingOrReady = false;
    // Holds a mark that the figure was seen, not the figure itself; empty means it was not on the
    // panel.
    QString obliquityText;
    bool oldAlignmentStatusShown = true;
};

// The landmark buttons of the panel that show a placed landmark.
int placedLandmarkButtons(Panel* panel)
{
    int placed = 0;
    // The search covers the whole tree below the panel. The id's prefix picks out the landmark
    // buttons, and a button without a "placed" property reads as false and is not counted.
    for (QPushButton* button : panel->findChildren<QPushButton*>()) {
        if (button->property("tutorialId").toString().startsWith(QLatin1String("tutorial.scoliosis.lm")) &&
            button->property("placed").toBool())
            ++placed;
    }
    return placed;
}

// The first torso, shifted and smaller: another patient's scan.
vtkSmartPointer<vtkPolyData> secondTorso(vtkPolyData* first)
{
    // With the transform's default order the call made last acts on the points first: they are
    // scaled, then shifted. A point at (100, 0, 0) goes to (85, 0, 0) and ends at (145, -40, 10).
    auto pose = vtkSmartPointer<vtkTransform>::New();
    pose->Translate(60.0, -40.0, 10.0);
    pose->Scale(0.85, 0.85, 0.85);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(first);
    filter->SetTransform(pose);
    // The filter's output is filled only by this call; copying before it would give an empty
    // torso.
    filter->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(filter->GetOutput());
    return out;
}

// The handler and panel obtained with the first torso are the ones questioned again after the
// second is opened, so the checks show whether these same objects dropped what they held.
void driveBrace(ApplicationManager& app, BraceOutcome& out, const std::string& email, const QString& firstPath,
                const QString& secondPath, const fendral::test::scoliosis_road::TurnedTorsoScan& file)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    sc::ScoliosisHandler* handler = nullptr;
    Panel* panel = nullptr;
    if (!fendral::test::scoliosis_road::openScoliosisWithScan(app, email, firstPath, &handler, &panel, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    // Measured before the alignment, while the working mesh differs from the file's scan only by
    // what the import did to it. The clicking helper needs it together with the scan as it was in
    // the file.
    const fendral::test::RigidMotion import =
        fendral::test::motionBetween(file.scan, fendral::test::workingMesh(state)->polyData);
    if (!fendral::test::scoliosis_road::alignByClicks(state, shell, panel, handler, file, import, &why))
        return fail(why);
    settle(500);
    out.firstAligned = handler->aligned();
    // Kept only to be looked up by address later. The actor may be gone by then, so the pointer
    // must not be dereferenced after the second import.
    vtkActor* firstMarker = handler->landmarkActor(0);
    // A null actor stands for a landmark without a marker, so this counts the markers that exist.
    for (int i = 0; i < sc::kTorsoLandmarkCount; ++i)
        out.firstMarkers += int(handler->landmarkActor(i) != nullptr);
    // Either of the two texts counts as the panel saying aligned. The same pair is looked for
    // after the second import, where neither may appear.
    out.panelSaidAligned = fendral::test::scoliosis_road::panelShows(panel, core::Lang::s("scg_app_aligned")) ||
                           fendral::test::scoliosis_road::panelShows(panel, core::Lang::s("scg_app_aligned_set_ready"));
    screenshot(shell, "brace_1_first_aligned");

    // The second torso from the import page's open button and the file dialog.
    if (!fendral::test::clickStepPage<ui::ImportTool>(shell, state, QStringLiteral("import"), &why))
        return fail(why);
    const std::vector<double> firstCoordinates = fendral::test::workingCoordinates(state);
    if (!fendral::test::importThroughOpenDialog(shell, state, secondPath, "the second torso", &why))
        return fail(why);
    // The second torso is scaled as well as shifted, so its coordinates differ even if the import
    // moves it to the same centre.
    out.secondLoaded = fendral::test::workingCoordinates(state) != firstCoordinates;
    // Going on would question the first torso, whose landmarks and alignment are rightly there.
    if (!out.secondLoaded)
        return fail("the first torso is still the working mesh after the second was opened");
    settle(800);
    screenshot(shell, "brace_2_second_loaded");

    if (!fendral::test::clickStep(state, shell, QStringLiteral("spine_alignment"), &why))
        return fail(why);
    settle(500);
    out.secondAligned = handler->aligned();
    out.secondPlaced = int(std::count(handler->landmarks().placed.begin(), handler->landmarks().placed.end(), true));
    // The count leaves its -1 only here, so a drive that ended earlier is not mistaken for one
    // that found no markers.
    out.secondMarkersShown = 0;
    for (int i = 0; i < sc::kTorsoLandmarkCount; ++i)
        out.secondMarkersShown += int(handler->landmarkActor(i) != nullptr);
    vtkRenderer* renderer = state.vtkWidget->mainRenderingHandler()->renderer();
    // Asks the renderer itself: the handler may have let go of an actor that is still drawn. A
    // first marker that was null reads as not shown.
    out.oldMarkerStillShown = firstMarker && renderer->GetActors()->IsItemPresent(firstMarker);
    out.placedButtons = placedLandmarkButtons(panel);
    out.panelSaysAligned = fendral::test::scoliosis_road::panelShows(panel, core::Lang::s("scg_app_aligned")) ||
                           fendral::test::scoliosis_road::panelShows(panel, core::Lang::s("scg_app_aligned_set_ready"));
    // The counterpart to the missing aligned text: a panel that showed nothing at all would
    // satisfy that check but not this one.
    out.panelSaysWaitingOrReady = fendral::test::scoliosis_road::panelShows(panel, core::Lang::s("scg_app_waiting")) ||
                                  fendral::test::scoliosis_road::panelShows(panel, core::Lang::s("scg_app_ready"));
    out.obliquityText =
        fendral::test::scoliosis_road::panelShows(panel, QStringLiteral("→ 0°")) ? QStringLiteral("shown") : QString();
    // The status text may carry placeholders for figures, so only the part before the first
    // percent sign is searched for. A text like "Done, %1 mm" would be cut to "Done,"; one without
    // a percent sign is used whole.
    const QString alignedStatus = core::Lang::s("scs_align_done").section(QLatin1Char('%'), 0, 0).trimmed();
    out.oldAlignmentStatusShown = fendral::test::scoliosis_road::panelShows(panel, alignedStatus);
    screenshot(shell, "brace_3_second_landmarks");
    shell->close();
}

TEST(DesignOwnershipEndToEnd, TheSecondTorsosLandmarksStartEmpty)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const fendral::test::scoliosis_road::TurnedTorsoScan file = fendral::test::scoliosis_road::turnedTorsoScan();
    const QString firstPath = files.filePath(QStringLiteral("torso_first.ply"));
    const QString secondPath = files.filePath(QStringLiteral("torso_second.ply"));
    // Both files are written before the program starts, so a failed write ends the test here and
    // not as a puzzling import failure.
    ASSERT_TRUE(fendral::test::writeScanFile(file.scan, firstPath));
    ASSERT_TRUE(fendral::test::writeScanFile(secondTorso(file.scan), secondPath));
    const std::string email = "design-ownership-brace@clinic.test";
    BraceOutcome out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { driveBrace(app, out, email, firstPath, secondPath, file); },
        out.failures));

    EXPECT_TRUE(out.firstAligned);
    // Three landmarks are clicked to align the torso, so fewer markers would mean that a click
    // placed none.
    EXPECT_GE(out.firstMarkers, 3);
    EXPECT_TRUE(out.panelSaidAligned);
    EXPECT_TRUE(out.secondLoaded);
    EXPECT_FALSE(out.secondAligned);
    EXPECT_EQ(out.secondPlaced, 0) << "the second torso's landmarks start empty";
    EXPECT_EQ(out.secondMarkersShown, 0);
    EXPECT_FALSE(out.oldMarkerStillShown) << "no marker of the first torso stays in the view";
    EXPECT_EQ(out.placedButtons, 0) << "no landmark button shows a placed landmark";
    EXPECT_FALSE(out.panelSaysAligned);
    EXPECT_TRUE(out.panelSaysWaitingOrReady);
    EXPECT_TRUE(out.obliquityText.isEmpty()) << "the pose figures of the first torso are gone";
    EXPECT_FALSE(out.oldAlignmentStatusShown) << "the alignment step's status line of the first torso is gone";
}

} // namespace

} // namespace design_ownership_e2e
