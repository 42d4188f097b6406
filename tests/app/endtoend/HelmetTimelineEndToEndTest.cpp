// A clinician chooses a patient, opens the helmet product and loads the patient's head scan.
// The program stores the scan with the backend for the patient, and the strip above the
// workspace shows it as the patient's visit. On the cranial step the head is measured: the
// visit's card shows the CVAI in its severity colour, and the panel's current-head block the
// scan's left and right volumes. Pictures come from the X screen.
#include "EndToEndSession.h"
#include "PlagiocephalicHead.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/units/MeasurementFormat.h"
#include "reports/clinical/ClinicalReferences.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "ui/components/CranialTimelineBarWidget.h"
#include "ui/panels/CrossSectionPanel.h"
#include "workspace/GlobalContext.h"
#include "workspace/HSDWorkspace.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace helmet_timeline_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

QImage timelineScreenshot(AppShellWindow* shell, const char* name)
{
    return fendral::test::grabScreen(shell, QStringLiteral("helmet_timeline_e2e_") + QLatin1String(name));
}

// Each checked number and flag starts at a value the test rejects, so a step that drive never
// reached cannot pass by default. That is why inkBeforeMeasure alone starts at 1.0: it is checked
// against an upper limit, the other numbers against a lower limit or an exact count.
struct Outcome {
    std::vector<std::string> failures;
    bool hiddenBeforeStored = false;
    int cardsAfterLoad = 0;
    bool barShown = false;
    bool cardIsTheDesignedScan = false;
    bool cardHasCvai = false;
    double cvai = 0.0;
    QColor severity;
    double inkBeforeMeasure = 1.0;
    double inkAfterMeasure = 0.0;
    QString volumeHalves;
    double volumeInk = 0.0;
};

// Walks the road once and fills out as it goes. The first step that fails or times out adds its
// reason to out.failures and returns, leaving the later fields at their starting values.
void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::signInToWelcome(shell, email, fendral::test::kTestPassword, &why))
        return fail(why);
    if (!fendral::test::createAndChoosePatient(shell, QStringLiteral("Eda Yildiz (e2e)"), &why))
        return fail(why);
    if (!fendral::test::openProduct(app, fendral::test::kHelmetProduct, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    auto* helmet = qobject_cast<workspace::HSDWorkspace*>(state.workspace.data());
    if (!helmet)
        return fail("the helmet workspace is not open");
    ui::CranialTimelineBarWidget* bar = helmet->timelineBar();
    settle(500);
    // Must be read before the import, since a stored scan is what makes the strip appear.
    out.hiddenBeforeStored = !bar->isVisible();

    if (!fendral::test::importThroughOpenDialog(shell, state, scanPath, "the head scan", &why))
        return fail(why);
    // Storing runs on after the import call returns, so the entries are polled for up to a minute.
    // The calls to back() below rely on this wait, as they need a non-empty list.
    if (!waitUntil([&] { return !bar->entries().empty(); }, 60000))
        return fail("the stored scan never reached the timeline");
    settle(600);
    out.cardsAfterLoad = static_cast<int>(bar->entries().size());
    out.barShown = bar->isVisible();
    out.cardIsTheDesignedScan = bar->entries().back().marker == 0;
    const QImage before = timelineScreenshot(shell, "1_stored");
    // Turns the newest card's rectangle from the bar's own coordinates into picture pixels. If a
    // bar 1000 wide covers 1500 pixels, the scale is 1.5, and a card at x 10 and 200 wide lands 15
    // pixels from the bar's left edge, 300 wide. A bar of zero width falls back to scale 1.0
    // instead of dividing by zero.
    auto cardBox = [&](const QImage& picture) {
        const QRect barBox = fendral::test::deviceRectIn(picture, bar);
        const double scale = bar->width() > 0 ? double(barBox.width()) / bar->width() : 1.0;
        const QRect card = bar->cardRect(static_cast<int>(bar->entries().size()) - 1);
        return QRect(barBox.topLeft() + card.topLeft() * scale, card.size() * scale);
    };

    if (!fendral::test::clickStep(state, shell, QStringLiteral("hsd_cranial"), &why))
        return fail(why);
    // Opening the cranial step is the only action taken here before the CVAI is awaited; no
    // measure button is pressed.
    if (!waitUntil([&] { return bar->entries().back().hasCvai; }, 120000))
        return fail("the measured CVAI never reached the visit's card");
    settle(600);
    const QImage after = timelineScreenshot(shell, "2_measured");
    out.cardHasCvai = true;
    out.cvai = bar->entries().back().cvai;
    // The colour depends on the measured value, so the picture taken before measuring can be
    // judged only now. Both pictures are searched for the same colour with the same tolerance,
    // which makes the two shares comparable.
    out.severity = reports::cranialreport::classifyCvaiSeverity(out.cvai, reports::cranialreport::Lang::English).colour;
    out.inkBeforeMeasure = fendral::test::shareOfColour(before, cardBox(before), out.severity, 30.0);
    out.inkAfterMeasure = fendral::test::shareOfColour(after, cardBox(after), out.severity, 30.0);

    auto* panel = shell->findChild<ui::CrossSectionPanel*>();
    if (!panel)
        return fail("the cranial step shows no cross-section panel");
    QLabel* halves = panel->volumeHalvesLabel();
    // The label holds a lone em dash until there are volumes to show, so any other text ends the
    // wait.
    if (!waitUntil([&] { return halves->text() != QStringLiteral("\u2014"); }, 60000))
        return fail("the scan's left and right volumes never reached the panel");
    settle(600);
    const QImage volumes = timelineScreenshot(shell, "3_volumes");
    out.volumeHalves = halves->text();
    out.volumeInk =
        fendral::test::shareOfColour(volumes, fendral::test::deviceRectIn(volumes, halves), QColor("#0f172a"), 60.0);
    shell->close();
}

} // namespace

TEST(HelmetTimelineEndToEnd, TheStoredScanIsThePatientsVisitAndShowsItsCvai)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const std::string email = "helmet-timeline-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("flattened_head.ply"), fendral::test::plagiocephalicHead(60, 96, 0.12, 44u, true), email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath); }, out.failures));

    EXPECT_TRUE(out.hiddenBeforeStored) << "a new patient has no visit yet";
    EXPECT_EQ(out.cardsAfterLoad, 1);
    EXPECT_TRUE(out.barShown);
    EXPECT_TRUE(out.cardIsTheDesignedScan);
    // Stops here when no CVAI arrived, because the value, the severity colour and both ink shares
    // mean nothing without it.
    ASSERT_TRUE(out.cardHasCvai);
    EXPECT_GT(out.cvai, 3.5) << "a flattened back quadrant is asymmetric";
    // The two limits leave a gap: on a card of 20000 pixels, fewer than 40 may match before
    // measuring and more than 80 must match after.
    EXPECT_LT(out.inkBeforeMeasure, 0.002) << "no CVAI is shown before the head is measured";
    EXPECT_GT(out.inkAfterMeasure, 0.004) << "the CVAI shows on the card in its severity colour";
    // The unit comes from the program's own formatting, so the check does not tie itself to one
    // spelling.
    EXPECT_TRUE(out.volumeHalves.contains(core::measure::volumeUnit())) << out.volumeHalves.toStdString();
    EXPECT_GT(out.volumeInk, 0.03) << "the volumes are drawn: " << out.volumeHalves.toStdString();
}

} // namespace helmet_timeline_e2e
