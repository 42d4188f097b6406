// An orthotist opens the scoliosis brace product with a torso scan and clicks the step strip's
// spine alignment bubble: the side panel turns to the landmark page with the torso sketch and
// its overview text. Clicking the C7 button starts picking it (the sketch pulses C7 and its
// text replaces the overview); the real mouse over the sketch's front right-ASIS dot shows
// that landmark's text, and a click on the dot picks it instead, its button checked and C7's
// released. Pictures come from the X screen.
#include "EndToEndSession.h"
#include "ScanCorpus.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "support/TestEnvironment.h"
#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"
#include "ui/panels/scoliosis/TorsoLandmarkGuide.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <string>
#include <vector>

namespace scoliosis_landmark_guide_e2e {

using namespace fendral;
using namespace fendral::app;
using fendral::scoliosis::ui::ScoliosisClinicalPanel;
using fendral::scoliosis::ui::ScoliosisTorsoGuideWidget;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

// Carries what drive() saw back to the test body, which checks it after the program has run. The
// starting values are ones the checks reject, so a step that was not reached cannot pass by
// accident: -2 matches no expected landmark, and c7CheckedAfterDotClick starts true because the
// test wants false.
struct Outcome {
    std::vector<std::string> failures;
    int panelStep = -1;
    bool guideShown = false;
    QString helpAtEntry;
    std::vector<int> picks;
    int activeAfterButton = -2;
    bool pulsingAfterButton = false;
    QString helpAfterButton;
    int hoveredByMouse = -2;
    QString helpWhileHovering;
    int activeAfterDotClick = -2;
    bool c7CheckedAfterDotClick = true;
    bool asisRightCheckedAfterDotClick = false;
    int coloursInGuide = 0;
};

// The search goes through the whole widget tree under root and compares the tutorialId property. A
// button without that property yields an empty string and does not match. Null when no button has
// the id, so callers must test the result.
QPushButton* buttonWithId(QWidget* root, const char* id)
{
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->property("tutorialId").toString() == QLatin1String(id))
            return b;
    return nullptr;
}

// findChildren also returns labels nested deeper down, so the parent is compared as well: only a
// label that sits directly beside the guide counts. The guide must have a parent widget, which is
// used here without a test.
QLabel* guideHelpOf(ScoliosisTorsoGuideWidget* guide)
{
    for (QLabel* label : guide->parentWidget()->findChildren<QLabel*>())
        if (label->objectName() == QLatin1String("scoliosisHelp") && label->parentWidget() == guide->parentWidget())
            return label;
    return nullptr;
}

// The position is in the guide's own coordinates, rounded to whole pixels, ready for the QTest
// mouse calls on the guide. A landmark without a dot gives (-1, -1), which lies outside the
// widget.
QPoint dotOf(const ScoliosisTorsoGuideWidget* guide, int landmark)
{
    for (const auto& hit : guide->hits())
        if (hit.landmark == landmark)
            return hit.position.toPoint();
    return {-1, -1};
}

// Runs inside the started program and only records. A step that cannot go on adds its reason to
// out.failures and returns, which leaves the later fields at their starting values.
void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Scoliosis"),
                                            scanPath, &why)) {
        out.failures.push_back(why);
        return;
    }
    WorkspaceState& state = app.workspaceState();
    // Any maximised state is left first, so that the resize takes effect and the layout and
    // pictures start from a known window size.
    shell->showNormal();
    shell->resize(1600, 1000);
    settle(500);
    fendral::test::grabScreen(shell, QStringLiteral("scoliosis_guide_e2e_import"));
    if (!fendral::test::clickStep(state, shell, QStringLiteral("spine_alignment"), &why)) {
        out.failures.push_back(why);
        return;
    }
    auto* panel = shell->findChild<ScoliosisClinicalPanel*>();
    // The landmark page's sketch; the design page has a correction sketch of its own.
    ScoliosisTorsoGuideWidget* guide = nullptr;
    if (panel) {
        for (ScoliosisTorsoGuideWidget* g : panel->findChildren<ScoliosisTorsoGuideWidget*>())
            if (g->mode() == ScoliosisTorsoGuideWidget::Landmarks)
                guide = g;
    }
    // A missing panel also ends here, because guide then stayed null; the null test comes first so
    // that the lambda is not run on it. Waiting for the hits matters as much as waiting for
    // visibility, since dotOf() below finds a dot only among them.
    if (!guide || !waitUntil([&] { return guide->isVisible() && !guide->hits().isEmpty(); }, 30000)) {
        out.failures.push_back("the landmark page with its torso sketch is not shown");
        return;
    }
    out.panelStep = panel->currentStep();
    out.guideShown = true;
    QLabel* help = guideHelpOf(guide);
    QPushButton* c7 = buttonWithId(panel, "tutorial.scoliosis.lmC7");
    QPushButton* asisRight = buttonWithId(panel, "tutorial.scoliosis.lmAsisR");
    if (!help || !c7 || !asisRight) {
        out.failures.push_back("the landmark page lacks its help label or landmark buttons");
        return;
    }
    out.helpAtEntry = help->text();
    // The spy is attached before the first click, so it records the pick from the button as well
    // as the later one from the dot.
    QSignalSpy picks(panel, &ScoliosisClinicalPanel::pickLandmarkRequested);

    QTest::mouseClick(c7, Qt::LeftButton);
    settle(300);
    // Landmarks are numbered from 0 here: 0 is C7 and 2 is the right ASIS, the same numbers that
    // the pick signal carries.
    out.activeAfterButton = guide->activeLandmark();
    out.pulsingAfterButton = guide->isPulsing();
    out.helpAfterButton = help->text();
    const QImage picking = fendral::test::grabScreen(shell, QStringLiteral("scoliosis_guide_e2e_picking_c7"));
    // The guide's state could be right with nothing drawn, so the colours inside its area of the
    // screen picture are counted too. A blank area of one colour would give 1, and the test asks
    // for more than 8.
    out.coloursInGuide = fendral::test::coloursOnScreen(picking, shell, guide);

    const QPoint dot = dotOf(guide, 2);
    // The pointer first goes 8 pixels right of and below the dot. The move onto the dot is then a
    // real change of position, even if the pointer happened to rest there already.
    QTest::mouseMove(guide, dot + QPoint(8, 8));
    QTest::mouseMove(guide, dot);
    // The result of the wait is not used: after a timeout the next line records whatever landmark
    // is hovered, and the test reports the mismatch.
    waitUntil([&] { return guide->hoveredLandmark() == 2; }, 5000);
    out.hoveredByMouse = guide->hoveredLandmark();
    out.helpWhileHovering = help->text();
    fendral::test::grabScreen(shell, QStringLiteral("scoliosis_guide_e2e_hover_asis_right"));

    // C7 is still being picked at this moment, so this click shows that a dot can take over a
    // running pick and that the checked button follows.
    QTest::mouseClick(guide, Qt::LeftButton, Qt::NoModifier, dot);
    settle(200);
    out.activeAfterDotClick = guide->activeLandmark();
    out.c7CheckedAfterDotClick = c7->isChecked();
    out.asisRightCheckedAfterDotClick = asisRight->isChecked();
    // Each recorded emission is a list of arguments, the first being the landmark number. The
    // button and then the dot must give exactly 0, 2; a repeated emission would make the list
    // longer and fail the comparison.
    for (const auto& call : picks)
        out.picks.push_back(call.at(0).toInt());
    shell->close();
}

} // namespace

TEST(ScoliosisLandmarkGuideEndToEnd, TheStepStripLeadsToTheSketchWhoseDotsAnswerTheMouse)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    // An upright torso: an open elliptic tube 300 by 200 mm across and 600 mm high.
    auto scan = corpus::openCylinder(1.0, 600.0, 96, 120);
    vtkPoints* points = scan->GetPoints();
    // The tube starts with radius 1 and is stretched in place: a point (1, 0, z) goes to (150, 0,
    // z) and (0, 1, z) to (0, 100, z), which gives the 300 by 200 mm section. The height stays as
    // it was.
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        points->SetPoint(i, 150.0 * p[0], 100.0 * p[1], p[2]);
    }
    // The noise comes after the stretch; added earlier, it would be multiplied by 150 and 100
    // along with the points.
    corpus::addScanNoise(scan, 0.2, 0.1, 5);
    const std::string email = "scoliosis-guide-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("torso_scan.ply"), scan, email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath); }, out.failures));

    // Without the guide none of the later fields was filled in, so the test stops here rather than
    // report every starting value as a failure of its own.
    ASSERT_TRUE(out.guideShown);
    EXPECT_EQ(out.panelStep, 1);
    EXPECT_EQ(out.helpAtEntry, scoliosis::ui::guideOverviewText());
    EXPECT_EQ(out.activeAfterButton, 0);
    EXPECT_TRUE(out.pulsingAfterButton);
    EXPECT_EQ(out.helpAfterButton, scoliosis::ui::landmarkGuideText(0));
    EXPECT_GT(out.coloursInGuide, 8) << "the sketch is not on the screen";
    EXPECT_EQ(out.hoveredByMouse, 2);
    EXPECT_EQ(out.helpWhileHovering, scoliosis::ui::landmarkGuideText(2));
    EXPECT_EQ(out.activeAfterDotClick, 2);
    EXPECT_FALSE(out.c7CheckedAfterDotClick);
    EXPECT_TRUE(out.asisRightCheckedAfterDotClick);
    EXPECT_EQ(out.picks, (std::vector<int>{0, 2}));
}

} // namespace scoliosis_landmark_guide_e2e
