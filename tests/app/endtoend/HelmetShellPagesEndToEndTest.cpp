// A clinician designing a helmet opens a head scan and sets the zone bands and the shell
// thicknesses. The helmet design's step list does not show the zones and shell pages, so the
// test adds their steps to the workspace and reaches each page by clicking its bubble in the
// step strip. On the zones page the active minimum is typed up to 3 mm, which pushes the
// active maximum with it, the colours are switched off and the zones applied; on the shell
// page the liner offset, shell build and trim line are asked for. Clicks and keys are real
// events; the requests are read on the workspace bus; the pictures come from the X screen.
#include "EndToEndSession.h"
#include "ScanCorpus.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "tools/trimlines/TrimLineEvents.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/HelmetShellPageEvents.h"
#include "ui/panels/HelmetShellTool.h"
#include "ui/panels/HelmetZonesTool.h"
#include "workspace/GlobalContext.h"
#include "workspace/HSDWorkspace.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

struct Outcome {
    std::vector<std::string> failures;
    std::vector<ui::HelmetZonesApplyRequestedEvent> zoneRequests;
    std::vector<ui::ZoneClearanceParamsEvent> zoneParams;
    std::vector<bool> colourToggles;
    std::vector<ui::InnerSurfaceApplyRequestedEvent> offsetRequests;
    std::vector<ui::ShellBuildRequestedEvent> buildRequests;
    int trimRequests = 0;
    std::vector<std::string> trimAnswers;
    double shownActiveMax = 0.0;
    QString zonesLegendLow;
    // Whether each legend label has the height its whole text needs at its width.
    bool legendLabelsWhole = false;
    QString applyText;
    // Distances of the legend bar's two ends on the screen from the clearance map's end colours.
    double legendLowEndDistance = 1e9;
    double legendHighEndDistance = 1e9;
    QString shellStatusAfterBuild;
    QString shellStatusAfterTrim;
    // Share of the offset button's pixels on the screen in the primary button colours.
    double offsetButtonPrimaryShare = 0.0;
};

// Share of the rectangle's pixels within a small distance of either colour.
double shareNear(const QImage& picture, const QRect& box, QRgb first, QRgb second)
{
    int near = 0;
    int total = 0;
    const QRect inside = box.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            ++total;
            if (fendral::test::pixelDistance(pixel, first) < 25.0 || fendral::test::pixelDistance(pixel, second) < 25.0)
                ++near;
        }
    }
    return total > 0 ? static_cast<double>(near) / total : 0.0;
}

void typeInto(ui::LengthSpinBox* box, const QString& text)
{
    QLineEdit* editor = box->findChild<QLineEdit*>();
    QTest::mouseClick(editor, Qt::LeftButton);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
}

void driveZones(WorkspaceState& state, AppShellWindow* shell, Outcome& out)
{
    std::string why;
    if (!fendral::test::clickStep(state, shell, QStringLiteral("hsd_zones"), &why))
        return out.failures.push_back(why);
    ui::HelmetZonesTool* page = nullptr;
    if (!waitUntil(
            [&] {
                page = shell->findChild<ui::HelmetZonesTool*>();
                return page && page->isVisible();
            },
            30000))
        return out.failures.push_back("the zones page is not shown");
    settle(400);
    typeInto(page->activeMinBox(), QStringLiteral("3"));
    QTest::mouseClick(page->colorsCheck(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(8, page->colorsCheck()->height() / 2));
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    settle(300);
    out.shownActiveMax = page->activeMaxBox()->value();
    out.zonesLegendLow = page->legendLowLabel()->text();
    out.applyText = page->applyButton()->text();
    out.legendLabelsWhole = true;
    for (QLabel* label : {page->legendLowLabel(), page->legendHighLabel()})
        out.legendLabelsWhole = out.legendLabelsWhole && label->isVisible() &&
                                label->minimumSizeHint().width() <= label->width() &&
                                label->heightForWidth(label->width()) <= label->height() &&
                                label->visibleRegion().boundingRect() == label->rect();

    const QImage picture = fendral::test::grabScreen(shell, QStringLiteral("helmet_shell_pages_e2e_1_zones"));
    const QRect bar = fendral::test::deviceRectIn(picture, page->legendBar());
    const int row = bar.center().y();
    out.legendLowEndDistance = fendral::test::pixelDistance(picture.pixel(bar.left() + 3, row), qRgb(0xb3, 0x58, 0x06));
    out.legendHighEndDistance =
        fendral::test::pixelDistance(picture.pixel(bar.right() - 3, row), qRgb(0x21, 0x66, 0xac));
}

void driveShell(WorkspaceState& state, AppShellWindow* shell, Outcome& out)
{
    std::string why;
    if (!fendral::test::clickStep(state, shell, QStringLiteral("hsd_shell"), &why))
        return out.failures.push_back(why);
    ui::HelmetShellTool* page = nullptr;
    if (!waitUntil(
            [&] {
                page = shell->findChild<ui::HelmetShellTool*>();
                return page && page->isVisible();
            },
            30000))
        return out.failures.push_back("the shell page is not shown");
    settle(400);
    QTest::mouseClick(page->offsetButton(), Qt::LeftButton);
    QTest::mouseClick(page->buildButton(), Qt::LeftButton);
    settle(100);
    out.shellStatusAfterBuild = page->statusLabel()->text();
    QTest::mouseClick(page->trimButton(), Qt::LeftButton);
    waitUntil([&] { return !out.trimAnswers.empty(); }, 30000);
    settle(300);
    out.shellStatusAfterTrim = page->statusLabel()->text();

    // The pointer away from the buttons, so none shows its hover colour.
    QTest::mouseMove(page->statusLabel());
    settle(200);
    const QImage picture = fendral::test::grabScreen(shell, QStringLiteral("helmet_shell_pages_e2e_2_shell"));
    out.offsetButtonPrimaryShare = shareNear(picture, fendral::test::deviceRectIn(picture, page->offsetButton()),
                                             qRgb(0x4a, 0x90, 0xe2), qRgb(0x5a, 0x9f, 0xe5));
}

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword,
                                            QStringLiteral("Vava Vuvavi Rodezi"), scanPath, &why)) {
        out.failures.push_back(why);
        return;
    }
    WorkspaceState& state = app.workspaceState();
    shell->showNormal();
    shell->resize(1600, 1000);
    settle(500);
    core::EventBus* bus = state.context->eventBus;
    std::vector<std::uint64_t> subscriptions;
    const auto listen = [&](auto handler) {
        subscriptions.push_back(bus->subscribe(std::function(handler), core::SubscriptionLifetime::Application));
    };
    listen([&out](ui::HelmetZonesApplyRequestedEvent& e) { out.zoneRequests.push_back(e); });
    listen([&out](ui::ZoneClearanceParamsEvent& e) { out.zoneParams.push_back(e); });
    listen([&out](ui::HelmetZoneColorsToggleEvent& e) { out.colourToggles.push_back(e.on); });
    listen([&out](ui::InnerSurfaceApplyRequestedEvent& e) { out.offsetRequests.push_back(e); });
    listen([&out](ui::ShellBuildRequestedEvent& e) { out.buildRequests.push_back(e); });
    listen([&out](tools::trimlines::TrimLineGenerateRequestedEvent&) { ++out.trimRequests; });
    listen([&out](tools::trimlines::TrimLineReadyEvent& e) { out.trimAnswers.push_back(e.statusKey); });

    state.workspace->setSteps(workspace::HSDWorkspace::steps() +
                              QStringList{QStringLiteral("hsd_zones"), QStringLiteral("hsd_shell")});
    settle(500);
    driveZones(state, shell, out);
    driveShell(state, shell, out);
    for (std::uint64_t id : subscriptions)
        bus->unsubscribe(id);
    shell->close();
}

} // namespace

TEST(HelmetShellPagesEndToEnd, ZoneAndShellRequestsLeaveThePagesAsTyped)
{
    if (const std::string skip = fendral::test::endToEndSkipReason(); !skip.empty())
        GTEST_SKIP() << skip;
    QTemporaryDir files;
    const QString scanPath = files.filePath(QStringLiteral("head_scan.ply"));
    auto scan = corpus::ellipsoid(60.0, 70.0, 65.0, 48, 96);
    corpus::addScanNoise(scan, 0.1, 0.05, 5);
    ASSERT_TRUE(fendral::test::writeScanFile(scan, scanPath));
    const std::string email = "helmet-shell-pages-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { drive(app, out, email, scanPath); }, out.failures));

    // Zones: 3 typed into the active minimum pushed the active maximum to 3.
    EXPECT_DOUBLE_EQ(out.shownActiveMax, 3.0);
    ASSERT_EQ(out.zoneRequests.size(), 1u);
    const ui::HelmetZonesApplyRequestedEvent& zones = out.zoneRequests.front();
    EXPECT_EQ(zones.requestId.rfind("helmet-zones-", 0), 0u) << zones.requestId;
    EXPECT_DOUBLE_EQ(zones.activeMinMm, 3.0);
    EXPECT_DOUBLE_EQ(zones.activeMaxMm, 3.0);
    EXPECT_DOUBLE_EQ(zones.passiveMinMm, 6.0);
    EXPECT_DOUBLE_EQ(zones.passiveMaxMm, 8.0);
    EXPECT_DOUBLE_EQ(zones.smoothSigmaMm, 8.0);
    ASSERT_EQ(out.zoneParams.size(), 1u);
    EXPECT_DOUBLE_EQ(out.zoneParams.front().activeMaxMm, 3.0);
    EXPECT_EQ(out.colourToggles, std::vector<bool>{false});
    EXPECT_TRUE(out.zonesLegendLow.startsWith(QStringLiteral("3.0 mm"))) << out.zonesLegendLow.toStdString();
    EXPECT_TRUE(out.legendLabelsWhole) << "a legend label is cut";
    EXPECT_TRUE(QKeySequence::mnemonic(out.applyText).isEmpty()) << out.applyText.toStdString();
    EXPECT_LT(out.legendLowEndDistance, 30.0) << "the legend's orange end is not on the screen";
    EXPECT_LT(out.legendHighEndDistance, 30.0) << "the legend's blue end is not on the screen";

    // Shell: the defaults went out in millimetres; the trim line's answer is the status.
    ASSERT_EQ(out.offsetRequests.size(), 1u);
    EXPECT_DOUBLE_EQ(out.offsetRequests.front().linerMm, 10.0);
    EXPECT_TRUE(out.offsetRequests.front().fromShellPage);
    ASSERT_EQ(out.buildRequests.size(), 1u);
    EXPECT_DOUBLE_EQ(out.buildRequests.front().wallMm, 4.0);
    EXPECT_TRUE(out.buildRequests.front().buildFlag);
    EXPECT_EQ(out.shellStatusAfterBuild, core::Lang::s("hsd_shell_status_build"));
    EXPECT_EQ(out.trimRequests, 1);
    ASSERT_FALSE(out.trimAnswers.empty()) << "the trim-line tool did not answer";
    EXPECT_EQ(out.shellStatusAfterTrim, core::Lang::s(QString::fromStdString(out.trimAnswers.back())));
    EXPECT_GT(out.offsetButtonPrimaryShare, 0.5) << "the shell page's offset button is not on the screen";
}
