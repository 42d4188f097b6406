// A clinician opens "Scoliosis" on scans that are not a standing trunk of a trunk's size. A
// torso standing upside down in its file: the three landmark clicks do not align it but ask,
// naming the turn; "Place the points again" leaves it unaligned and says so on the page; the
// align button asks again, and "Align anyway" stands it upright; the analysis page then says it
// measured a corrected body. A torso of 44 mm (a file in centimetres): the size question names
// the measured side and offers ×10, which makes it a 440 mm torso whose road goes on. "Estimate
// the other points" with none or two of the three points says on the page which are missing
// and starts picking the first; the click on the last one aligns and estimates.
// Pictures come from the X screen.
#include "EndToEndSession.h"
#include "ScoliosisRoad.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "mesh/Mesh.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "tools/scoliosis/ScoliosisHandler.h"
#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"
#include "viewport/VtkWidget.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vtkPolyData.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace scoliosis_plausibility_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

namespace sc = fendral::scoliosis;
namespace road = fendral::test::scoliosis_road;
using Panel = sc::ui::ScoliosisClinicalPanel;
using fendral::test::settle;
using fendral::test::waitUntil;
using fendral::test::workingMesh;

// The texts of the boxes answered so far, in order.
struct Answers {
    // The length of this list is also the box counter: answerBoxes takes it as the number of the
    // next box, and the drivers wait on it to learn that a question has come up.
    std::vector<QString> texts;
};

// While the program runs: each time a message box of that object name is on the screen, keeps
// its text and its picture and clicks the button the chooser picks for the n-th box (0 first).
void answerBoxes(const QString& objectName, Answers& answers, const char* pictureName,
                 const std::function<QAbstractButton*(QMessageBox*, std::size_t)>& chooser)
{
    // A click that opens a modal box does not return until the box is closed, so the driver cannot
    // answer it itself. A timer still fires inside the box's own event loop. It belongs to the
    // application and goes on polling after the driver returns, and it holds the answers by
    // reference, so they must outlive the run.
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [objectName, &answers, pictureName, chooser]() {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(window);
            if (!box || box->objectName() != objectName || !box->isVisible())
                continue;
            // Taken before the text is added, so the first box gets 0, the second 1, and the
            // picture's name ends in the same number the chooser sees.
            const std::size_t n = answers.texts.size();
            answers.texts.push_back(box->text());
            fendral::test::settledScreenPictureOf(box, QString::fromLatin1(pictureName) + QString::number(n));
            // A chooser that returns null leaves the box open, and the next tick then records it
            // again as one more box. The chooser therefore has to return a button that closes the
            // box.
            if (QAbstractButton* button = chooser(box, n))
                QTest::mouseClick(button, Qt::LeftButton);
            // One box a tick: the click may have closed or deleted windows, and the list being
            // walked was made before it.
            return;
        }
    });
    poll->start(100);
}

// Takes the largest edge of the axis-aligned box, so bounds of 0..20, -5..5 and 0..44 give 44. The
// same surface turned in space can give a slightly different figure. The surface must not be null.
double longestSide(vtkPolyData* surface)
{
    double b[6];
    surface->GetBounds(b);
    return std::max({b[1] - b[0], b[3] - b[2], b[5] - b[4]});
}

// The start values are the opposite of what the test expects, for instance aligned where it must
// not be and a C7 height of 0. A drive that stops halfway therefore cannot pass the checks on the
// steps it never reached.
struct UpsideDownOutcome {
    std::vector<std::string> failures;
    Answers questions;
    bool alignedBeforeAnswer = true;
    bool declinedShown = false;
    bool alignedAfterDecline = true;
    bool askedAgainByTheButton = false;
    bool alignedAfterConfirm = false;
    double c7Height = 0;
    bool correctedBodyShown = false;
};

// Runs inside the program, walks through refusal, second question, confirmation and analysis, and
// notes what it sees without judging it. A missing precondition for the next step ends the drive
// with a reason. A wrong answer on the page is just stored, so the remaining steps still give
// their evidence.
void driveUpsideDown(ApplicationManager& app, UpsideDownOutcome& out, const std::string& email, const QString& scanPath,
                     const road::TurnedTorsoScan& file)
{
    // Returns nothing, which lets a driver write "return fail(...)" to note the reason and leave
    // in one statement.
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    // The first question is refused, the second confirmed.
    answerBoxes(
        QStringLiteral("scoliosisAlignmentQuestion"), out.questions, "scoliosis_plausibility_e2e_question_",
        [](QMessageBox* box, std::size_t n) { return box->button(n == 0 ? QMessageBox::No : QMessageBox::Yes); });
    std::string why;
    sc::ScoliosisHandler* handler = nullptr;
    Panel* panel = nullptr;
    if (!road::openScoliosisWithScan(app, email, scanPath, &handler, &panel, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    AppShellWindow* shell = app.shellWindow();
    // Maps points of the scan file to where the import put them. It is measured before the picks,
    // while the working mesh still stands as imported, since the confirmed alignment moves it. The
    // clicks need it to hit the landmarks known in file coordinates.
    const fendral::test::RigidMotion import = fendral::test::motionBetween(file.scan, workingMesh(state)->polyData);
    if (!road::pickRequiredByClicks(state, shell, panel, handler, file, import, &why))
        return fail(why);
    if (!waitUntil([&] { return out.questions.texts.size() == 1; }, 30000))
        return fail("the three picks on the upside-down torso asked nothing");
    out.alignedBeforeAnswer = handler->aligned();
    const QString declined = road::leadOf("scs_align_doubt_declined");
    out.declinedShown = waitUntil([&] { return road::panelShows(panel, declined); }, 10000);
    // Read after the wait for the refusal text, so the program has had time to act on the "No"
    // before its state is noted.
    out.alignedAfterDecline = handler->aligned();
    fendral::test::grabScreen(shell, QStringLiteral("scoliosis_plausibility_e2e_1_declined"));

    QPushButton* align = road::panelButton(panel, "tutorial.scoliosis.alignButton");
    // The refusal must leave the button usable, as it is the way back to the question. A disabled
    // button would swallow the click, and the failure would then look like a missing second
    // question.
    if (!align || !align->isEnabled())
        return fail("the alignment page offers no align button");
    QTest::mouseClick(align, Qt::LeftButton);
    // The count reaches 2 when the box has come up a second time. The chooser gets n = 1 for it
    // and answers Yes, which is what the next wait for the alignment depends on.
    out.askedAgainByTheButton = waitUntil([&] { return out.questions.texts.size() == 2; }, 30000);
    out.alignedAfterConfirm = waitUntil([&] { return handler->aligned(); }, 30000);
    if (!out.alignedAfterConfirm)
        return fail("the confirmed alignment did not align the scan");
    // Index 2 is z, the upward axis once the body is aligned. It is read after the confirmed
    // alignment, when the landmark should have moved with the scan.
    out.c7Height = handler->landmarks().points[sc::c7][2];
    if (!fendral::test::clickStep(state, shell, QStringLiteral("scoliosis_analysis"), &why))
        return fail(why);
    if (!waitUntil([&] { return handler->analysisReady(); }, 30000))
        return fail("the analysis step did not analyse");
    const QString corrected = road::leadOf("scs_analysis_on_corrected_body");
    out.correctedBodyShown = waitUntil([&] { return road::panelShows(panel, corrected); }, 10000);
    fendral::test::grabScreen(shell, QStringLiteral("scoliosis_plausibility_e2e_2_analysis"));
    shell->close();
}

// A drive that never loads the scan leaves both sides at 0. Ten times 0 is still 0, so the
// comparison of the two would hold, and it is the lower bound on the loaded side that catches this
// case.
struct TinyOutcome {
    std::vector<std::string> failures;
    Answers questions;
    double loadedSide = 0;
    double scaledSide = 0;
    QString importState;
    bool alignmentStepOpened = false;
};

// Starts answering before the scan is opened, because the size question may come up while it
// loads. It then measures the same mesh before and after the choice and tries to go on to the next
// step.
void driveTiny(ApplicationManager& app, TinyOutcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    answerBoxes(QStringLiteral("scanSizeQuestion"), out.questions, "scoliosis_plausibility_e2e_size_",
                [](QMessageBox* box, std::size_t) -> QAbstractButton* {
                    // The scaling choice is looked up by object name, as it is not one of the
                    // message box's standard buttons like Yes or No. A box without it gives null
                    // and stays open.
                    return box->findChild<QPushButton*>(QStringLiteral("scanSizeScale"));
                });
    std::string why;
    sc::ScoliosisHandler* handler = nullptr;
    Panel* panel = nullptr;
    if (!road::openScoliosisWithScan(app, email, scanPath, &handler, &panel, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    // The base for the later comparison, so it has to be the size from before the scaling. The
    // upper bound in the test would reject a side that is already ten times as long.
    out.loadedSide = longestSide(workingMesh(state)->polyData);
    if (!waitUntil([&] { return !out.questions.texts.empty(); }, 30000))
        return fail("the 44 mm torso was not questioned");
    // The 1 mm of slack lets the wait end a little short of the exact figure: a side of 44 ends it
    // above 439. A timeout is not reported here, since the side is measured next and the test
    // holds it to 0.5 mm. The working mesh is asked for on each poll, so a replaced surface is
    // seen too.
    waitUntil([&] { return longestSide(workingMesh(state)->polyData) > 10 * out.loadedSide - 1; }, 30000);
    out.scaledSide = longestSide(workingMesh(state)->polyData);
    settle(300);
    // Step 0 is the import. value() gives an empty text rather than failing when there is no entry
    // for it.
    out.importState = state.workspace->model()->stepStates().value(0);
    out.alignmentStepOpened =
        fendral::test::clickStep(state, app.shellWindow(), QStringLiteral("spine_alignment"), &why);
    fendral::test::grabScreen(app.shellWindow(), QStringLiteral("scoliosis_plausibility_e2e_3_scaled"));
    app.shellWindow()->close();
}

// The -1 values can match no landmark, because landmark numbers serve as array indices. A picking
// state that was never read therefore fails its check.
struct EstimateOutcome {
    std::vector<std::string> failures;
    bool noneNamed = false;
    int pickedAfterNone = -1;
    bool lastNamed = false;
    int pickedAfterTwo = -1;
    bool estimated = false;
    bool setReadyShown = false;
};

// Presses the estimate button with none and then with two of the three points placed, and finally
// places the third without another press, to see whether the program remembers the request.
void driveEstimate(ApplicationManager& app, EstimateOutcome& out, const std::string& email, const QString& scanPath,
                   const road::TurnedTorsoScan& file)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    std::string why;
    sc::ScoliosisHandler* handler = nullptr;
    Panel* panel = nullptr;
    if (!road::openScoliosisWithScan(app, email, scanPath, &handler, &panel, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    AppShellWindow* shell = app.shellWindow();
    const fendral::test::RigidMotion import = fendral::test::motionBetween(file.scan, workingMesh(state)->polyData);
    if (!fendral::test::clickStep(state, shell, QStringLiteral("spine_alignment"), &why))
        return fail(why);
    settle(300);
    QPushButton* estimate = road::panelButton(panel, "tutorial.scoliosis.autoEstimateButton");
    if (!estimate)
        return fail("the landmark page has no estimate button");
    // Builds the sentence expected on the page from the translated text, so the check follows the
    // language in use. The names must be in the order and form the page gives them.
    const auto needs = [](const char* missing) {
        return core::Lang::s("scs_estimate_needs_points").arg(QString::fromLatin1(missing));
    };
    QTest::mouseClick(estimate, Qt::LeftButton);
    out.noneNamed = waitUntil([&] { return road::panelShows(panel, needs("C7, ASIS-L, ASIS-R")); }, 10000);
    out.pickedAfterNone = handler->pickingLandmark();
    fendral::test::grabScreen(shell, QStringLiteral("scoliosis_plausibility_e2e_4_estimate_none"));
    viewport::VtkWidget* view = state.vtkWidget;
    // Turns the camera to the landmark first, because the screen position is computed from the
    // view as it then stands. The landmark goes from file to working mesh coordinates through the
    // import motion and from there to a widget pixel. Waiting for the placed flag of this very
    // landmark means a click that set another one counts as a failure.
    const auto clickLandmark = [&](int i) {
        road::faceLandmark(view, import, file, i);
        const core::Vec3 target = import.apply(file.landmarks[std::size_t(i)]);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, fendral::test::widgetPointOf(view, target.data()));
        return waitUntil([&] { return handler->landmarks().placed[std::size_t(i)]; }, 30000);
    };
    // The second click is not made unless the first has placed C7, so the points are set in the
    // order in which they are asked for.
    if (!clickLandmark(sc::c7) || !clickLandmark(sc::asisL))
        return fail("the clicks on C7 and ASIS-L placed nothing");
    QTest::mouseClick(estimate, Qt::LeftButton);
    out.lastNamed = waitUntil([&] { return road::panelShows(panel, needs("ASIS-R")); }, 10000);
    out.pickedAfterTwo = handler->pickingLandmark();
    fendral::test::grabScreen(shell, QStringLiteral("scoliosis_plausibility_e2e_5_estimate_two"));
    if (!clickLandmark(sc::asisR))
        return fail("the click on ASIS-R placed nothing");
    // Both states are required: an alignment alone would also follow from three placed points and
    // would not show that the estimate ran.
    out.estimated = waitUntil([&] { return handler->aligned() && handler->torsoEstimated(); }, 30000);
    out.setReadyShown =
        waitUntil([&] { return road::panelShows(panel, core::Lang::s("scg_app_aligned_set_ready")); }, 10000);
    shell->close();
}

} // namespace

// Checks the refusal and the confirmation in one run, so the second answer is given to a program
// that has already declined once.
TEST(ScoliosisPlausibilityEndToEnd, AnUpsideDownTorsoIsAlignedOnlyWhenConfirmedAndTheAnalysisSaysItWasCorrected)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const road::TurnedTorsoScan file = road::upsideDownTorsoScan();
    const std::string email = "scoliosis-upside-down-e2e@clinic.test";
    UpsideDownOutcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("upside_down_torso.ply"), file.scan, email,
        [&](ApplicationManager& app, const QString& scanPath) { driveUpsideDown(app, out, email, scanPath, file); },
        out.failures));
    // Stops here if no box came up, since the next check reads the first text.
    ASSERT_FALSE(out.questions.texts.empty());
    EXPECT_TRUE(out.questions.texts[0].contains(core::Lang::s("scs_align_doubt_upside_down")))
        << out.questions.texts[0].toStdString();
    EXPECT_FALSE(out.alignedBeforeAnswer) << "nothing is applied while the question is open";
    EXPECT_TRUE(out.declinedShown) << "the page says the alignment was not applied";
    EXPECT_FALSE(out.alignedAfterDecline);
    EXPECT_TRUE(out.askedAgainByTheButton) << "the align button asks again";
    EXPECT_TRUE(out.alignedAfterConfirm);
    EXPECT_GT(out.c7Height, 400) << "C7 stands above the pelvis";
    EXPECT_TRUE(out.correctedBodyShown) << "the analysis page says it ran on a corrected body";
}

// Shrinks the upright torso evenly until its longest side is 44, so the size is the one thing that
// differs from a scan the program accepts without asking.
TEST(ScoliosisPlausibilityEndToEnd, ATorsoOf44MmIsQuestionedWithItsSizeAndScaledByTheChoiceOfTen)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const road::TurnedTorsoScan upright = road::turnedTorsoScan();
    auto shrink = vtkSmartPointer<vtkTransform>::New();
    // One factor for all three axes keeps the body's proportions. A longest side of 440 would give
    // 44 / 440 = 0.1.
    shrink->Scale(44.0 / longestSide(upright.scan), 44.0 / longestSide(upright.scan), 44.0 / longestSide(upright.scan));
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(upright.scan);
    filter->SetTransform(shrink);
    // The filter has no result until it is updated. The output is then held by a smart pointer of
    // its own for the whole run.
    filter->Update();
    vtkSmartPointer<vtkPolyData> tiny = filter->GetOutput();
    const std::string email = "scoliosis-tiny-e2e@clinic.test";
    TinyOutcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("tiny_torso.ply"), tiny, email,
        [&](ApplicationManager& app, const QString& scanPath) { driveTiny(app, out, email, scanPath); }, out.failures));
    // The import may turn the scan, which changes its box's sides a little, never its unit.
    EXPECT_GT(out.loadedSide, 35.0);
    // The band of 35 to 50 leaves room for a turned box around 44, yet excludes a side already
    // multiplied by ten, about 440.
    EXPECT_LT(out.loadedSide, 50.0) << "the file's millimetres are loaded as they are";
    ASSERT_FALSE(out.questions.texts.empty());
    // Formatted by the program's own function, so number of decimals, unit and separator do not
    // have to be repeated here.
    const QString measured = core::measure::formatLengthWithUnit(out.loadedSide);
    EXPECT_TRUE(out.questions.texts[0].contains(measured))
        << "the question names the measured side " << measured.toStdString() << ": "
        << out.questions.texts[0].toStdString();
    EXPECT_NEAR(out.scaledSide, 10 * out.loadedSide, 0.5) << "the choice of ten scaled the scan";
    EXPECT_NE(out.importState.toStdString(), "failed");
    EXPECT_TRUE(out.alignmentStepOpened) << "the road goes on at the scaled size";
}

// Uses an upright torso, so that the last click can align at once and no question about the
// posture stands between it and the estimate.
TEST(ScoliosisPlausibilityEndToEnd, TheEstimateButtonNamesTheMissingPointsAndPicksThem)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const road::TurnedTorsoScan file = road::turnedTorsoScan();
    const std::string email = "scoliosis-estimate-e2e@clinic.test";
    EstimateOutcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("torso_scan.ply"), file.scan, email,
        [&](ApplicationManager& app, const QString& scanPath) { driveEstimate(app, out, email, scanPath, file); },
        out.failures));
    EXPECT_TRUE(out.noneNamed) << "with no point the page names all three";
    EXPECT_EQ(out.pickedAfterNone, int(sc::c7)) << "and C7 is being picked";
    EXPECT_TRUE(out.lastNamed) << "with two the page names the third";
    EXPECT_EQ(out.pickedAfterTwo, int(sc::asisR));
    EXPECT_TRUE(out.estimated) << "the click on the last point aligns and estimates";
    EXPECT_TRUE(out.setReadyShown);
}

} // namespace scoliosis_plausibility_e2e
