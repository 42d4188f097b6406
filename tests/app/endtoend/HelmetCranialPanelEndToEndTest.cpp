// A clinician designing a helmet imports a head scan with a flattened back quadrant and clicks
// the cranial step on the step rail. The side panel shows the cross-section panel instead of
// the toolbox: once the step has measured the head, the panel shows its CVAI and cephalic
// index in their severity colours and the head's section at mid height with its circumference.
// Dragging the panel's height slider with the mouse moves the section: the green line on the
// head, the drawn section and the circumference follow. Clicks are real events; pictures come
// from the X screen.
#include "EndToEndSession.h"
#include "PlagiocephalicHead.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/i18n/Lang.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "ui/components/SliceContourView.h"
#include "ui/panels/CrossSectionPanel.h"
#include "viewport/VtkWidget.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <string>
#include <vector>

namespace helmet_cranial_panel_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::shareOfColour;
using fendral::test::waitUntil;

using fendral::test::kHelmetProduct;
const QString kDash = QStringLiteral("\u2014");

QImage cranialScreenshot(AppShellWindow* shell, const char* name)
{
    return fendral::test::grabScreen(shell, QStringLiteral("helmet_cranial_panel_e2e_") + QLatin1String(name));
}

// The light theme's colour of a CVAI level (3 high, 2 raised, 1 normal) and of a CI level
// (2 outside the normal band, 1 inside).
QColor cvaiColour(int level)
{
    return QColor(level == 3 ? "#b91c1c" : level == 2 ? "#b45309" : "#0f172a");
}

QColor ciColour(int level)
{
    return QColor(level == 2 ? "#b45309" : "#0f172a");
}

// Where the slider's handle is, as its style places it.
QPoint handleCentre(QSlider* slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.subControls = QStyle::SC_All;
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    option.upsideDown =
        slider->orientation() == Qt::Vertical ? !slider->invertedAppearance() : slider->invertedAppearance();
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
}

// Where a shown QML item of the window lies in a picture of the window; empty when hidden.
QRect itemRectIn(const QImage& picture, QWidget* window, const QString& name)
{
    QQuickWidget* view = nullptr;
    QQuickItem* item = fendral::test::findInWindow(window, name, &view);
    if (!item || !view || !item->isVisible() || item->width() <= 0 || item->height() <= 0)
        return {};
    const QPointF topLeft = item->mapToScene(QPointF(0, 0));
    const QPoint inWindow = view->mapTo(window, topLeft.toPoint());
    const double ratio = window->devicePixelRatioF();
    return QRect(int(std::lround(inWindow.x() * ratio)), int(std::lround(inWindow.y() * ratio)),
                 int(std::lround(item->width() * ratio)), int(std::lround(item->height() * ratio)))
        .intersected(picture.rect());
}

// Share of the box's pixels that are near white: the statistics' letters cover a small part of
// their dark plate, a white card drawn over it almost all.
double nearWhiteShare(const QImage& picture, const QRect& box)
{
    if (box.isEmpty())
        return 0.0;
    long long white = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb p = picture.pixel(x, y);
            white += qRed(p) >= 230 && qGreen(p) >= 230 && qBlue(p) >= 230 ? 1 : 0;
        }
    }
    return double(white) / double(box.width() * box.height());
}

struct Outcome {
    std::vector<std::string> failures;
    // In a window of 1575 x 885: the statistics' and the layers card's places on the screen,
    // and the share of near-white pixels over the statistics' lower and upper halves.
    QRect statisticsOnScreen;
    QRect layersOnScreen;
    double statisticsLowerWhite = -1.0;
    double statisticsUpperWhite = -1.0;
    bool toolboxHidden = false;
    QString cvaiText;
    QString ciText;
    int cvaiLevel = 0;
    int ciLevel = 0;
    double cvaiInkOnScreen = 0.0;
    double ciInkOnScreen = 0.0;
    double sectionGreenOnScreen = 0.0;
    QString circumferenceBefore;
    QString circumferenceAfter;
    double perimeterBefore = 0.0;
    double perimeterAfter = 0.0;
    int sliderBefore = 0;
    int sliderAfter = 0;
    double viewChangedByDrag = 0.0;
    double measuresChangedByDrag = 0.0;
};

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, kHelmetProduct, scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    settle(500);
    if (!fendral::test::clickStep(state, shell, QStringLiteral("hsd_cranial"), &why))
        return fail(why);
    auto* panel = shell->findChild<ui::CrossSectionPanel*>();
    if (!panel || !waitUntil([&] { return panel->isVisible(); }, 30000))
        return fail("the cross-section panel is not shown on the cranial step");
    out.toolboxHidden = !state.workspace->toolbox()->isVisible();
    if (!waitUntil([&] { return panel->prepReady() && panel->cvaiValueLabel()->text() != kDash; }, 120000))
        return fail("the cranial step never finished measuring the head (prep ready " +
                    std::to_string(panel->prepReady()) + ", CVAI " + panel->cvaiValueLabel()->text().toStdString() +
                    ")");
    if (!waitUntil([&] { return panel->sectionMeasure().perimeterMm > 0.0; }, 30000))
        return fail("no section of the scan reached the panel");
    settle(600);
    const QImage measured = cranialScreenshot(shell, "1_measured");
    out.cvaiText = panel->cvaiValueLabel()->text();
    out.ciText = panel->ciValueLabel()->text();
    out.cvaiLevel = panel->cvaiLevel();
    out.ciLevel = panel->ciLevel();
    out.cvaiInkOnScreen = shareOfColour(measured, fendral::test::deviceRectIn(measured, panel->cvaiValueLabel()),
                                        cvaiColour(out.cvaiLevel));
    out.ciInkOnScreen =
        shareOfColour(measured, fendral::test::deviceRectIn(measured, panel->ciValueLabel()), ciColour(out.ciLevel));
    const QRect sectionBox = fendral::test::deviceRectIn(measured, panel->sectionView());
    out.sectionGreenOnScreen = shareOfColour(measured, sectionBox, QColor("#16a34a"));
    out.circumferenceBefore = panel->circumferenceLabel()->text();
    out.perimeterBefore = panel->sectionMeasure().perimeterMm;

    // Drag the height slider's handle a quarter of its track upwards with the mouse.
    QSlider* slider = panel->heightSlider();
    out.sliderBefore = slider->value();
    const QPoint handle = handleCentre(slider);
    std::vector<QPoint> path;
    for (int step = 0; step <= 20; ++step)
        path.push_back(handle - QPoint(0, step * slider->height() / 80));
    fendral::test::dragThrough(slider, path);
    out.sliderAfter = slider->value();
    waitUntil([&] { return panel->circumferenceLabel()->text() != out.circumferenceBefore; }, 20000);
    settle(800);
    const QImage dragged = cranialScreenshot(shell, "2_height_dragged");
    out.circumferenceAfter = panel->circumferenceLabel()->text();
    out.perimeterAfter = panel->sectionMeasure().perimeterMm;
    out.viewChangedByDrag =
        fendral::test::changedShare(measured, dragged, fendral::test::deviceRectIn(dragged, state.vtkWidget));
    QRect measures = fendral::test::deviceRectIn(dragged, panel->circumferenceLabel());
    measures = measures.united(fendral::test::deviceRectIn(dragged, panel->depthLabel()));
    out.measuresChangedByDrag = fendral::test::changedShare(measured, dragged, measures);

    // A laptop's maximised window: the layers card beside the statistics, both whole.
    shell->showNormal();
    shell->setGeometry(0, 0, 1575, 885);
    waitUntil([&] { return shell->size() == QSize(1575, 885); }, 10000);
    settle(1200);
    const QImage small = cranialScreenshot(shell, "3_laptop_window");
    out.statisticsOnScreen = itemRectIn(small, shell, QStringLiteral("workspace.chrome.statistics"));
    out.layersOnScreen = itemRectIn(small, shell, QStringLiteral("workspace.chrome.layers"));
    const QRect stats = out.statisticsOnScreen;
    const int half = stats.height() / 2;
    out.statisticsUpperWhite = nearWhiteShare(small, QRect(stats.x(), stats.y(), stats.width(), half));
    out.statisticsLowerWhite =
        nearWhiteShare(small, QRect(stats.x(), stats.y() + half, stats.width(), stats.height() - half));
    shell->close();
}

} // namespace

TEST(HelmetCranialPanelEndToEnd, TheCranialStepShowsTheHeadsMeasuresAndTheSectionFollowsTheHeightSlider)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const std::string email = "helmet-cranial-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("flattened_head.ply"), fendral::test::plagiocephalicHead(60, 96, 0.12, 44u, true), email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath); }, out.failures));

    EXPECT_TRUE(out.toolboxHidden) << "the panel takes the side panel's place";
    EXPECT_TRUE(out.cvaiText.endsWith(QStringLiteral(" %"))) << out.cvaiText.toStdString();
    EXPECT_TRUE(out.ciText.endsWith(QStringLiteral(" %"))) << out.ciText.toStdString();
    EXPECT_GE(out.cvaiLevel, 2) << "a flattened back quadrant is asymmetric: " << out.cvaiText.toStdString();
    EXPECT_EQ(out.ciLevel, 1) << "140 / 170 is inside the normal band: " << out.ciText.toStdString();
    EXPECT_GT(out.cvaiInkOnScreen, 0.02) << "the CVAI shows in its severity colour";
    EXPECT_GT(out.ciInkOnScreen, 0.02) << "the CI shows in its colour";
    EXPECT_GT(out.sectionGreenOnScreen, 0.002) << "the scan's section is drawn";
    EXPECT_GT(out.sliderAfter, out.sliderBefore) << "the drag moved the slider up";
    EXPECT_NE(out.circumferenceAfter, out.circumferenceBefore) << "the circumference follows";
    EXPECT_LT(out.perimeterAfter, out.perimeterBefore) << "a higher section of a head is shorter";
    EXPECT_GT(out.viewChangedByDrag, 0.0005) << "the line on the head moved";
    EXPECT_GT(out.measuresChangedByDrag, 0.01) << "the new measures reach the screen";

    // Both lines of the statistics show beside the layers card: the card lies below them and
    // neither half of their plate is covered by its white.
    ASSERT_FALSE(out.statisticsOnScreen.isEmpty()) << "the statistics are shown";
    ASSERT_FALSE(out.layersOnScreen.isEmpty()) << "the layers card is shown";
    EXPECT_FALSE(out.statisticsOnScreen.intersects(out.layersOnScreen))
        << "statistics at y " << out.statisticsOnScreen.top() << ".." << out.statisticsOnScreen.bottom()
        << ", layers card from y " << out.layersOnScreen.top();
    EXPECT_LT(out.statisticsUpperWhite, 0.5);
    EXPECT_LT(out.statisticsLowerWhite, 0.5) << "the second line (holes) is covered";
}

} // namespace helmet_cranial_panel_e2e
