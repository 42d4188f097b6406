// A clinician cuts ventilation holes inside a drawn region of a hand splint. On the hole step
// they switch region drawing on, click four points on the shell and close the loop by
// clicking the first point again (the first loop on the marker itself, the second a few pixels
// beside it), finish each region and preview the holes inside them. Clicks are real mouse
// events in the 3D view; pictures come from the X screen.
#include "EndToEndSession.h"
#include "HoleStep.h"
#include "ScanCorpus.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/MarkerHandler.h"
#include "mesh/Mesh.h"
#include "mesh/MeshModule.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "tools/shellfeatures/holes/HoleEvents.h"
#include "ui/panels/HsdHoleTool.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <vtkCamera.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <string>
#include <vector>

namespace splint_hole_region_e2e {

using namespace fendral;
using namespace fendral::app;
namespace shell = fendral::tools::shellfeatures;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

// Both marker counts are taken relative to the number of markers present when this loop was begun,
// so a correct loop gives 4 even if markers of an earlier loop are still there. The region count
// is not relative: it is the total from the latest list event, so the loops should give 1 and then
// 2.
struct LoopOutcome {
    std::size_t markersBeforeClose = 0;
    std::size_t markersAfterClose = 0;
    bool closed = false;
    int regionsAfterFinish = 0;
};

// The three event vectors are filled through the bus subscriptions made in drive. Its waits poll
// their sizes, and the test reads them after the program run has ended.
struct Outcome {
    std::vector<std::string> failures;
    std::vector<shell::HsdHoleRegionLoopStateChangedEvent> loopStates;
    std::vector<shell::HsdHoleRegionListChangedEvent> lists;
    std::vector<shell::HsdHolePreviewReadyEvent> previews;
    LoopOutcome onMarker;
    LoopOutcome besideMarker;
    // Share of the 3D view's pixels that differ between the picture before any clicks and the one
    // with the first loop closed.
    double loopShownShare = 0.0;
};

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    // It returns nothing, so a void function can record a reason and leave in one statement. The
    // test prints the first recorded reason.
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* window = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Splint"),
                                            scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    core::EventBus* bus = state.context->eventBus;
    // Recording starts before the hole page is opened, so events sent while it opens are kept too.
    // The ids are needed to unsubscribe at the end.
    const auto loopsId = fendral::test::recordEvents(bus, &out.loopStates);
    const auto listsId = fendral::test::recordEvents(bus, &out.lists);
    const auto previewsId = fendral::test::recordEvents(bus, &out.previews);
    settle(500);

    ui::HsdHoleTool* page = fendral::test::clickHoleStep(state, window, &why);
    if (!page)
        return fail(why);
    QTest::mouseClick(page->regionToggle(), Qt::LeftButton);
    if (!waitUntil([&] { return page->regionToggle()->isChecked(); }, 5000))
        return fail("region drawing did not switch on");
    settle(300);

    mesh::MarkerHandler* markers = state.meshModule->markerHandler();
    viewport::VtkWidget* view = state.vtkWidget;
    // The shell stands upright in the view: the loops are drawn round its middle, one above
    // the other.
    double bounds[6];
    // The middle of the bounding box need not lie on the curved shell. Only its projection to a
    // widget pixel is used, and each click then lands on whatever the view shows there.
    fendral::test::workingMesh(state)->polyData->GetBounds(bounds);
    const double middle[3] = {(bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2, (bounds[4] + bounds[5]) / 2};
    const QPoint centre = fendral::test::widgetPointOf(view, middle);
    // Taken before the first click, this is the picture the closed loop is compared with. The
    // rectangle limits that comparison to the 3D view, so changes on the tool page do not count.
    const QImage before = fendral::test::grabScreen(window, QStringLiteral("splint_hole_region_e2e_1_page"));
    const QRect viewRect = fendral::test::deviceRectIn(before, view);

    // The corners form a square of 60 pixels round the origin, listed in order round its edge.
    // With origins 90 pixels above and below the centre, the squares span -120 to -60 and 60 to
    // 120 vertically, which leaves 120 pixels between the loops.
    const auto drawLoop = [&](QPoint origin, QPoint closingOffset, LoopOutcome& loop, const char* picture) {
        const std::vector<QPoint> corners = {origin + QPoint(-30, -30), origin + QPoint(30, -30),
                                             origin + QPoint(30, 30), origin + QPoint(-30, 30)};
        const std::size_t start = markers->markers.size();
        for (const QPoint& corner : corners) {
            // The count is read again for each corner, and the next click waits for exactly one
            // more marker, so two clicks are never in flight together.
            const std::size_t count = markers->markers.size();
            QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, corner);
            if (!waitUntil([&] { return markers->markers.size() == count + 1; }, 10000))
                return fail("a click on the shell placed no marker");
        }
        loop.markersBeforeClose = markers->markers.size() - start;
        // The closed event of the first loop stays in the vector, so for the second loop the last
        // entry could already say closed. Only an event that arrives after this size was taken is
        // accepted.
        const std::size_t closedBefore = out.loopStates.size();
        // An offset of (0, 0) hits the first corner itself; (7, 5) lands about 8.6 pixels away
        // from it.
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, corners.front() + closingOffset);
        waitUntil([&] { return out.loopStates.size() > closedBefore && out.loopStates.back().closed; }, 10000);
        // The condition is evaluated again instead of stopping on a timeout, so the marker count
        // and the picture are still recorded for a loop that stayed open.
        loop.closed = out.loopStates.size() > closedBefore && out.loopStates.back().closed;
        loop.markersAfterClose = markers->markers.size() - start;
        settle(300);
        const QImage closed = fendral::test::grabScreen(window, QLatin1String(picture));
        // The picture before the clicks holds no loop at all, so only the first loop can be
        // measured against it alone.
        if (&loop == &out.onMarker)
            out.loopShownShare = fendral::test::changedShare(before, closed, viewRect);
        const std::size_t listsBefore = out.lists.size();
        QTest::mouseClick(page->finishRegionButton(), Qt::LeftButton);
        waitUntil([&] { return out.lists.size() > listsBefore; }, 10000);
        loop.regionsAfterFinish = out.lists.empty() ? 0 : out.lists.back().count;
    };
    drawLoop(centre + QPoint(0, -90), QPoint(0, 0), out.onMarker, "splint_hole_region_e2e_2_loop_on_marker");
    drawLoop(centre + QPoint(0, 90), QPoint(7, 5), out.besideMarker, "splint_hole_region_e2e_3_loop_beside_marker");

    QTest::mouseClick(page->generateButton(), Qt::LeftButton);
    // A preview that reports a failure ends this wait as well; the test then checks its ok flag
    // and status key.
    waitUntil([&] { return !out.previews.empty(); }, 60000);
    settle(300);
    fendral::test::grabScreen(window, QStringLiteral("splint_hole_region_e2e_4_preview"));
    // The recorders write into vectors owned by the test's outcome, so they are detached before
    // the window closes.
    bus->unsubscribe(loopsId);
    bus->unsubscribe(listsId);
    bus->unsubscribe(previewsId);
    window->close();
}

} // namespace

TEST(SplintHoleRegionEndToEnd, ClickingTheFirstPointClosesTheRegionLoop)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    auto shellScan = corpus::curvedPalmPlate(160.0, 40.0, 100.0, 3.0, 80, 80);
    corpus::addScanNoise(shellScan, 0.1, 0.1, 4);
    const std::string email = "splint-hole-region-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("splint_shell.ply"), shellScan, email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath); }, out.failures));
    // Checked before the measurements, because a run that stopped early leaves them at their
    // defaults and would bury the real reason under later failures.
    ASSERT_TRUE(out.failures.empty()) << out.failures.front();

    for (const LoopOutcome* loop : {&out.onMarker, &out.besideMarker}) {
        // Five clicks are made for each loop, and four markers must remain.
        EXPECT_EQ(loop->markersBeforeClose, 4u);
        EXPECT_TRUE(loop->closed) << "the click on the first point closes the loop";
        EXPECT_EQ(loop->markersAfterClose, 4u) << "the closing click adds no marker";
    }
    EXPECT_EQ(out.onMarker.regionsAfterFinish, 1);
    EXPECT_EQ(out.besideMarker.regionsAfterFinish, 2);
    EXPECT_GT(out.loopShownShare, 0.001) << "the loop shows in the view";

    ASSERT_FALSE(out.previews.empty());
    // Checked apart from the ok flag, so a preview that still asks for a closed region is told
    // from other failures.
    EXPECT_NE(out.previews.back().statusKey, "hsd_hole_status_close_region");
    EXPECT_TRUE(out.previews.back().ok) << out.previews.back().statusKey;
}

} // namespace splint_hole_region_e2e
