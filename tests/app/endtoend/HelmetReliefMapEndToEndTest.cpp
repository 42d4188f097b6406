// A clinician builds the helmet target of a head whose right back is flattened on the cranial
// step, whose clearance map switch starts ticked: the target shows its relief at once, room
// to grow (blue) behind the flat quarter and little (orange)
// where the target keeps close to the head; unticked the colours go, ticked again they return.
// The zones step then paints its clearance over the target, and the tool bar's Undo there gives
// the relief map back. Clicks are real events; pictures come from the X screen.
#include "EndToEndSession.h"
#include "PlagiocephalicHead.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/events/EventBus.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "mesh/commands/HeadMarkerPlacement.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetTargetHandler.h"
#include "ui/panels/CrossSectionPanel.h"
#include "ui/panels/HelmetZonesTool.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>

#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace helmet_relief_map_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

constexpr int kWorkMs = 180000;

// Shares of the 3D view's pixels in the relief ramp's two ends, as a person tells them apart:
// blue where the target leaves room, orange where it leaves none.
struct ReliefColours {
    double blue = 0.0;
    double orange = 0.0;
    // Over the coloured pixels (the map, not the grey background or unmapped surface), how
    // far red outweighs blue: about 0.6 at the holding end of the ramp, -0.5 at the growth end.
    double warmth = 0.0;
};

ReliefColours reliefColoursIn(const QImage& picture, const QRect& box)
{
    ReliefColours shares;
    int counted = 0;
    int coloured = 0;
    for (int y = box.top(); y <= box.bottom(); y += 2) {
        for (int x = box.left(); x <= box.right(); x += 2) {
            if (!picture.rect().contains(x, y))
                continue;
            const QRgb p = picture.pixel(x, y);
            ++counted;
            const int r = qRed(p);
            const int g = qGreen(p);
            const int b = qBlue(p);
            if (std::max({r, g, b}) - std::min({r, g, b}) > 40) {
                shares.warmth += (r - b) / 255.0;
                ++coloured;
            }
            if (b > r + 40 && b >= g)
                shares.blue += 1.0;
            else if (r > b + 60 && r > g + 15)
                shares.orange += 1.0;
        }
    }
    if (counted > 0) {
        shares.blue /= counted;
        shares.orange /= counted;
    }
    if (coloured > 0)
        shares.warmth /= coloured;
    return shares;
}

// A click on the check box's square, where a person ticks it: the box may be far wider than
// its text, and a click beside the text does nothing.
void clickCheckBox(QCheckBox* box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect square = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, square.center());
}

struct Outcome {
    std::vector<std::string> failures;
    bool tickedAtFirst = false;
    bool mapShownAtFirst = false;
    bool mapHidden = false;
    bool mapShownAgain = false;
    ReliefColours backWithMap;
    ReliefColours frontWithMap;
    ReliefColours backPlain;
    ReliefColours backWithMapAgain;
    // The zones applied over it, then undone by the tool bar in the zones step.
    bool zonesApplied = false;
    bool zonesUndone = false;
    ReliefColours backOnZonesPage; // the relief, in the zones step's view, before the zones
    ReliefColours backWithZones;
    ReliefColours fullBackWithZones; // the unflattened left back, with the zones
    ReliefColours backAfterZonesUndo;
    std::string colourArrayAfterUndo;
    bool reliefValuesKept = false;
};

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, fendral::test::kHelmetProduct,
                                            scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    settle(500);
    if (!fendral::test::clickStep(state, shell, QStringLiteral("hsd_cranial"), &why))
        return fail(why);
    auto* panel = shell->findChild<ui::CrossSectionPanel*>();
    if (!panel || !waitUntil([&] { return panel->isVisible() && panel->prepReady(); }, 120000))
        return fail("the cranial step never measured the head");
    settle(300);
    QTest::mouseClick(panel->applyButton(), Qt::LeftButton);
    if (!waitUntil([&] { return panel->commitButton()->isEnabled(); }, kWorkMs))
        return fail("Build made no helmet target: " + panel->statusLabel()->text().toStdString());
    settle(500);
    mesh::MeshHandler* meshes = state.meshModule ? state.meshModule->meshHandler() : nullptr;
    mesh::Mesh* target = meshes ? meshes->getMesh(tools::helmet::kTargetMeshName) : nullptr;
    if (!target || !target->polyData)
        return fail("no helmet target in the scene");
    double b[6];
    target->polyData->GetBounds(b);
    const core::Vec3 centre{(b[0] + b[1]) / 2, (b[2] + b[3]) / 2, (b[4] + b[5]) / 2};
    const double distance = 4.0 * std::max(b[1] - b[0], b[3] - b[2]);
    // The flattened quarter faces +x and -y (the right back), its opposite the left front.
    const core::Vec3 rightBack{std::sqrt(0.5), -std::sqrt(0.5), 0.0};
    const core::Vec3 leftFront{-std::sqrt(0.5), std::sqrt(0.5), 0.0};
    const core::Vec3 leftBack{-std::sqrt(0.5), -std::sqrt(0.5), 0.0};
    const core::Vec3 up{0.0, 0.0, 1.0};
    const auto look = [&](const core::Vec3& from, const char* name) {
        fendral::test::lookAt(state, centre, from, up, distance, 600);
        const QImage picture = fendral::test::grabScreen(shell, QStringLiteral("helmet_relief_map_e2e_") + name);
        return reliefColoursIn(picture, fendral::test::deviceRectIn(picture, state.vtkWidget));
    };

    // The page's switch starts ticked, with its legend: the map is on the target at once.
    out.tickedAtFirst = panel->clearanceCheck()->isChecked() && panel->legendBox()->isVisible();
    out.mapShownAtFirst = target->mapper && target->mapper->GetScalarVisibility();
    out.backWithMap = look(rightBack, "1_back_map");
    out.frontWithMap = look(leftFront, "2_front_map");
    clickCheckBox(panel->clearanceCheck());
    out.mapHidden = waitUntil([&] { return target->mapper && !target->mapper->GetScalarVisibility(); }, 5000);
    out.backPlain = look(rightBack, "3_back_plain");
    clickCheckBox(panel->clearanceCheck());
    out.mapShownAgain = waitUntil([&] { return target->mapper && target->mapper->GetScalarVisibility(); }, 5000);
    out.backWithMapAgain = look(rightBack, "4_back_map_again");

    std::vector<double> reliefBefore;
    if (vtkDataArray* relief = target->polyData->GetPointData()->GetArray("HelmetReliefMm"))
        for (vtkIdType i = 0; i < relief->GetNumberOfTuples(); ++i)
            reliefBefore.push_back(relief->GetComponent(i, 0));
    // The zones need the ears and the nasion; the cranial step does not place them. They go
    // at the head's widest level, 75 mm below its top, wherever the program put the scan.
    const double earLevel = b[5] - 75.0;
    mesh::HeadMarkerHandler* markers = state.meshModule->headMarkerHandler();
    mesh::placeHeadMarker(*markers, 3, b[0], centre[1], earLevel);
    mesh::placeHeadMarker(*markers, 4, b[1], centre[1], earLevel);
    mesh::placeHeadMarker(*markers, 5, centre[0], b[3], earLevel);
    std::vector<tools::helmet::HelmetZonesAppliedEvent> answers;
    const std::uint64_t listening = state.context->eventBus->subscribe(
        std::function([&answers](tools::helmet::HelmetZonesAppliedEvent& e) { answers.push_back(e); }),
        core::SubscriptionLifetime::Application);
    const auto driveZones = [&]() -> std::string {
        if (!fendral::test::clickStep(state, shell, QStringLiteral("hsd_zones"), &why))
            return why;
        ui::HelmetZonesTool* page = nullptr;
        if (!waitUntil(
                [&] {
                    page = shell->findChild<ui::HelmetZonesTool*>();
                    return page && page->isVisible();
                },
                30000))
            return "the zones page is not shown";
        settle(400);
        out.backOnZonesPage = look(rightBack, "5_back_zones_page");
        QTest::mouseClick(page->applyButton(), Qt::LeftButton);
        if (!waitUntil([&] { return !answers.empty(); }, 60000))
            return "the zones were not answered";
        out.zonesApplied = answers.back().success;
        settle(500);
        mesh::Mesh* zoned = meshes->getMesh(tools::helmet::kTargetMeshName);
        if (!zoned)
            return "the zones took the target away";
        target = zoned;
        out.backWithZones = look(rightBack, "6_back_zones");
        out.fullBackWithZones = look(leftBack, "6b_left_back_zones");
        if (!fendral::test::clickShownItem(shell, QStringLiteral("toolbarUndoButton")))
            return "the tool bar has no Undo button";
        if (!waitUntil([&] { return answers.size() > 1; }, 30000))
            return "Undo in the zones step did not take the zones back";
        out.zonesUndone = answers.back().undo;
        settle(500);
        return {};
    };
    const std::string zonesFailure = driveZones();
    state.context->eventBus->unsubscribe(listening);
    if (!zonesFailure.empty())
        return fail(zonesFailure);
    target = meshes->getMesh(tools::helmet::kTargetMeshName);
    if (!target || !target->polyData || !target->mapper)
        return fail("no helmet target after the zones' undo");
    out.backAfterZonesUndo = look(rightBack, "7_back_zones_undone");
    if (target->mapper->GetScalarVisibility() && target->mapper->GetArrayName())
        out.colourArrayAfterUndo = target->mapper->GetArrayName();
    vtkDataArray* relief = target->polyData->GetPointData()->GetArray("HelmetReliefMm");
    out.reliefValuesKept = relief && relief->GetNumberOfTuples() == static_cast<vtkIdType>(reliefBefore.size());
    for (vtkIdType i = 0; out.reliefValuesKept && i < relief->GetNumberOfTuples(); ++i) {
        const double now = relief->GetComponent(i, 0);
        const double before = reliefBefore[static_cast<std::size_t>(i)];
        out.reliefValuesKept = now == before || (std::isnan(now) && std::isnan(before));
    }
    shell->close();
}

} // namespace

TEST(HelmetReliefMapEndToEnd, TheTickedClearanceMapShowsTheRoomBehindTheFlatQuarterAtOnce)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const std::string email = "helmet-relief-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("flattened_head.ply"), fendral::test::plagiocephalicHead(60, 96, 0.12, 44u, true), email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath); }, out.failures));

    EXPECT_TRUE(out.tickedAtFirst);
    EXPECT_TRUE(out.mapShownAtFirst) << "the page says the map is on";
    EXPECT_TRUE(out.mapHidden);
    EXPECT_TRUE(out.mapShownAgain);
    // Seen from the right back, the map paints room to grow where the head is flat; from the
    // left front, where the target keeps close to the head, mostly none.
    EXPECT_GT(out.backWithMap.blue, 0.01);
    EXPECT_GT(out.backWithMap.blue, 2.0 * out.frontWithMap.blue);
    EXPECT_GT(out.frontWithMap.orange, out.backWithMap.orange);
    EXPECT_GT(out.backWithMap.orange, out.backPlain.orange + 0.01);
    EXPECT_NEAR(out.backWithMapAgain.blue, out.backWithMap.blue, 0.002);
    EXPECT_NEAR(out.backWithMapAgain.orange, out.backWithMap.orange, 0.002);

    // The zones' colours replace the relief on the screen; their undo gives it back, from the
    // same values, as the zones step showed it before them.
    EXPECT_TRUE(out.zonesApplied);
    EXPECT_TRUE(out.zonesUndone);
    EXPECT_EQ(out.colourArrayAfterUndo, "HelmetReliefMm");
    EXPECT_TRUE(out.reliefValuesKept);
    EXPECT_GT(out.backOnZonesPage.blue, 0.01);
    EXPECT_GT(std::abs(out.backWithZones.blue - out.backOnZonesPage.blue) +
                  std::abs(out.backWithZones.orange - out.backOnZonesPage.orange),
              0.01)
        << "the zones' colours are not on the screen";
    // The zones' map tells the flat right back, where the target leaves the head room to grow,
    // from the full left back, where the foam holds it.
    std::printf("zones: right back blue %.3f orange %.3f warmth %.3f; left back blue %.3f orange %.3f warmth %.3f\n",
                out.backWithZones.blue, out.backWithZones.orange, out.backWithZones.warmth, out.fullBackWithZones.blue,
                out.fullBackWithZones.orange, out.fullBackWithZones.warmth);
    EXPECT_LT(out.backWithZones.warmth, out.fullBackWithZones.warmth - 0.1);
    EXPECT_GT(out.fullBackWithZones.orange, out.backWithZones.orange);
    EXPECT_NEAR(out.backAfterZonesUndo.blue, out.backOnZonesPage.blue, 0.002);
    EXPECT_NEAR(out.backAfterZonesUndo.orange, out.backOnZonesPage.orange, 0.002);
}

} // namespace helmet_relief_map_e2e
