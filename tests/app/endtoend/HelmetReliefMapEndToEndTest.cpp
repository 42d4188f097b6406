// A clinician builds the helmet target of a head whose right back is flattened on the cranial
// step, whose clearance map switch starts ticked: the target shows its relief at once, room
// to grow (blue) behind the flat quarter and little (orange)
// where the target keeps close to the head; unticked the colours go, ticked again they return.
// Clicks are real events; pictures come from the X screen.
#include "EndToEndSession.h"
#include "PlagiocephalicHead.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "tools/helmet/HelmetTargetHandler.h"
#include "ui/panels/CrossSectionPanel.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>

#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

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
};

ReliefColours reliefColoursIn(const QImage& picture, const QRect& box)
{
    ReliefColours shares;
    int counted = 0;
    for (int y = box.top(); y <= box.bottom(); y += 2) {
        for (int x = box.left(); x <= box.right(); x += 2) {
            if (!picture.rect().contains(x, y))
                continue;
            const QRgb p = picture.pixel(x, y);
            ++counted;
            const int r = qRed(p);
            const int g = qGreen(p);
            const int b = qBlue(p);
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
}
