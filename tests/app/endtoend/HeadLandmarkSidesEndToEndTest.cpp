// A clinician opens a tilted head scan in the head measuring product and, on the alignment
// page, clicks the left-ear marker onto the patient's right ear and the right-ear marker onto
// the left one, then the nasion. The page does not say that all markers are placed: it says
// the markers would turn the head upside down, and Align leaves the scan where it is. After
// Reset markers the ears are clicked on their own sides: the page says all are placed, and
// Align stands the head upright, its vault above the ear plane. Clicks are real events.
#include "EndToEndSession.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/i18n/Lang.h"
#include "geometry/head/HeadLandmarkFrame.h"
#include "mesh/IMeshModule.h"
#include "mesh/Mesh.h"
#include "mesh/MeshModelStores.h"
#include "mesh/MeshModule.h"
#include "support/TestEnvironment.h"
#include "tools/head/HeadTestMeshes.h"
#include "ui/panels/HeadAlignmentTool.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <vtkPolyData.h>

#include <array>
#include <string>
#include <vector>

namespace head_landmark_sides_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;
using Vec = std::array<double, 3>;

const std::array<double, 16> kTilt = test::rigidMotion(-25.0, 10.0, 7.0, 0.0, 0.0, 0.0);

// The tilt turns about the origin: points and directions alike.
Vec turned(const Vec& p)
{
    return geometry::head::transformPoint(kTilt, p);
}

std::array<double, 6> boundsOf(vtkPolyData* surface)
{
    std::array<double, 6> b{};
    surface->GetBounds(b.data());
    return b;
}

struct Outcome {
    std::vector<std::string> failures;
    QString guideSwapped;
    bool swappedToggleLeftOff = false;
    bool swappedScanUnmoved = false;
    QString guideAfterReset;
    QString guidePlacedRight;
    bool movedPlacedRight = false;
    std::array<double, 6> alignedBounds{};
};

struct Road {
    app::WorkspaceState& state;
    ui::HeadAlignmentTool* page;
    const test::RaisedHead& head;
    Vec shift; // where the import moved the scan

    // Picks the landmark button, then clicks the head at a point of the untilted head.
    bool place(int type, const Vec& point) const
    {
        QTest::mouseClick(page->landmarkButton(type), Qt::LeftButton);
        settle(100);
        Vec at = turned(point);
        for (int k = 0; k < 3; ++k)
            at[k] += shift[k];
        const Vec normal = turned(head.normalAt(point));
        const Vec up = turned({0.0, 0.0, 1.0});
        const bool placed = fendral::test::clickHeadLandmark(state, at.data(), normal.data(), up.data());
        settle(200);
        return placed;
    }
};

void drive(ApplicationManager& app, const test::RaisedHead& head, const Vec& scanCentre, Outcome& out,
           const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword,
                                            QStringLiteral("Zazo Duroda Zezezozi"), scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    settle(500);
    auto* page = fendral::test::showStepPage<ui::HeadAlignmentTool>(shell, state, QStringLiteral("head_align"), &why);
    if (!page)
        return fail(why);
    const auto box = boundsOf(fendral::test::workingMesh(state)->polyData);
    const Road road{state,
                    page,
                    head,
                    {(box[0] + box[1]) / 2 - scanCentre[0], (box[2] + box[3]) / 2 - scanCentre[1],
                     (box[4] + box[5]) / 2 - scanCentre[2]}};

    // Left for right.
    if (!road.place(3, head.rightEar) || !road.place(4, head.leftEar) || !road.place(5, head.nasion))
        return fail("a swapped landmark was not placed");
    waitUntil([&] { return page->guideLabel()->text() == core::Lang::s("hel_align_guide_sides_wrong"); }, 5000);
    out.guideSwapped = page->guideLabel()->text();
    fendral::test::grabScreen(shell, QStringLiteral("head_sides_e2e_1_swapped"));
    const std::vector<double> scan = fendral::test::workingCoordinates(state);
    QTest::mouseClick(page->alignToggle(), Qt::LeftButton);
    settle(1500);
    out.swappedToggleLeftOff = !page->alignToggle()->isChecked();
    out.swappedScanUnmoved = fendral::test::workingCoordinates(state) == scan;

    QTest::mouseClick(page->resetButton(), Qt::LeftButton);
    if (!waitUntil([&] { return state.meshModule->headMarkerHandler()->markers.empty(); }, 5000))
        return fail("Reset markers left markers on the head");
    out.guideAfterReset = page->guideLabel()->text();

    // Each ear on its own side.
    if (!road.place(3, head.leftEar) || !road.place(4, head.rightEar) || !road.place(5, head.nasion))
        return fail("a landmark was not placed");
    waitUntil([&] { return page->guideLabel()->text() == core::Lang::s("hel_align_guide_all_placed"); }, 5000);
    out.guidePlacedRight = page->guideLabel()->text();
    QTest::mouseClick(page->alignToggle(), Qt::LeftButton);
    out.movedPlacedRight = waitUntil([&] { return fendral::test::workingCoordinates(state) != scan; }, 30000);
    settle(500);
    out.alignedBounds = boundsOf(fendral::test::workingMesh(state)->polyData);
    fendral::test::grabScreen(shell, QStringLiteral("head_sides_e2e_2_aligned"));
    shell->close();
}

} // namespace

TEST(HeadLandmarkSidesEndToEnd, EarsPlacedLeftForRightAreRefusedBeforeAlignAndAlignOnceRight)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const test::RaisedHead head;
    auto scan = test::transformedCopy(head.surface(), kTilt);
    const auto box = boundsOf(scan);
    const Vec scanCentre{(box[0] + box[1]) / 2, (box[2] + box[3]) / 2, (box[4] + box[5]) / 2};
    const std::string email = "head-sides-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("head_scan.ply"), scan, email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, head, scanCentre, out, email, scanPath); },
        out.failures));

    EXPECT_EQ(out.guideSwapped, core::Lang::s("hel_align_guide_sides_wrong"));
    EXPECT_NE(out.guideSwapped, core::Lang::s("hel_align_guide_all_placed"));
    EXPECT_TRUE(out.swappedToggleLeftOff) << "a refused Align leaves its toggle off";
    EXPECT_TRUE(out.swappedScanUnmoved) << "Align with the ears swapped moved the scan";
    EXPECT_NE(out.guideAfterReset, core::Lang::s("hel_align_guide_sides_wrong"));
    EXPECT_EQ(out.guidePlacedRight, core::Lang::s("hel_align_guide_all_placed"));
    EXPECT_TRUE(out.movedPlacedRight);
    // Upright in the landmark frame: the vertex 95 mm above the ear plane, the chin side 35 below.
    EXPECT_NEAR(out.alignedBounds[5], test::RaisedHead::kLift + 65.0, 2.0);
    EXPECT_NEAR(out.alignedBounds[4], test::RaisedHead::kLift - 65.0, 2.0);
    EXPECT_NEAR(out.alignedBounds[2], -70.0, 2.0);
    EXPECT_NEAR(out.alignedBounds[3], 70.0, 2.0);
}

} // namespace head_landmark_sides_e2e
