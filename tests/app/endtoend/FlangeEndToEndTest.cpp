// A clinician opens an open arm-like scan for an upper-extremity shell, goes to the flange
// step by its step bubble, presses Select Edges and sees the rim and the flange preview,
// presses Apply Flange and gets the flange merged into the shell, then undoes it and has the
// scan back exactly. Clicks are real events; pictures come from the X screen.
#include "EndToEndSession.h"
#include "ScanCorpus.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/i18n/Lang.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "support/TestEnvironment.h"
#include "ui/components/CurveEditorWidget.h"
#include "ui/components/CurvePlotGeometry.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/FlangeTool.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <vtkCamera.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <string>
#include <vector>

namespace flange_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

QImage screenshot(AppShellWindow* shell, const char* name)
{
    return fendral::test::grabScreen(shell, QStringLiteral("flange_e2e_") + QLatin1String(name));
}

// Pixels that differ clearly between two pictures of the same size.
int changedPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    int changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 60)
                ++changed;
        }
    }
    return changed;
}

struct Outcome {
    std::vector<std::string> failures;
    int previewPixels = 0;
    vtkIdType cellsBefore = 0;
    vtkIdType cellsFlanged = 0;
    double heightBefore = 0.0;
    double heightFlanged = 0.0;
    bool undoExact = false;
    // The bending-profile chart after wheeling the card down: wholly inside the card's view,
    // and its title and axis texts inside the chart.
    bool chartReached = false;
    bool chartTextsFit = false;
};

// Wheels the scroll area holding `widget` down, as a person would over the card, until the
// widget lies wholly inside its view or the card scrolls no further.
bool wheelIntoView(QWidget* widget)
{
    QScrollArea* area = nullptr;
    for (QWidget* up = widget->parentWidget(); up && !area; up = up->parentWidget())
        area = qobject_cast<QScrollArea*>(up);
    const auto inView = [&] {
        if (!area)
            return widget->isVisible();
        const QRect shown(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
        return area->viewport()->rect().contains(shown);
    };
    for (int step = 0; step < 40 && area && !inView(); ++step) {
        const int before = area->verticalScrollBar()->value();
        const QPointF at = area->viewport()->rect().center();
        QWheelEvent wheel(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area->viewport(), &wheel);
        settle(100);
        if (area->verticalScrollBar()->value() == before)
            break;
    }
    return inView();
}

// The chart's title and the axis texts as it draws them, in its own font, inside its width.
bool chartTextsFit(ui::CurveEditorWidget* chart)
{
    QFont label = chart->font();
    label.setPointSize(std::max(7, label.pointSize() - 1));
    QFont title = label;
    title.setWeight(QFont::Bold);
    title.setPointSize(label.pointSize() + 1);
    const QFontMetrics labels(label);
    const QFontMetrics titles(title);
    // The title in every language the program speaks (units filled as the page fills them).
    for (const QString& language : core::Lang::supportedLanguages())
        if (titles.horizontalAdvance(core::Lang::sFor(language, "bending_profile_title")) > chart->width())
            return false;
    // The value texts are drawn right-aligned to x = 40 and must not start left of the chart;
    // the position texts centred on the grid lines must end inside it.
    for (const QString& text : ui::curveplot::valueLabels(chart->curve().minValue, chart->curve().maxValue, true))
        if (labels.horizontalAdvance(text) > 40)
            return false;
    const QStringList positions = ui::curveplot::positionLabels();
    const double right = ui::curveplot::plotRect(chart->size()).right();
    return right + labels.horizontalAdvance(positions.back()) / 2.0 <= chart->width();
}

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Upper Extremity"),
                                            scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    auto working = [&]() -> vtkPolyData* {
        mesh::Mesh* mesh = fendral::test::workingMesh(state);
        return mesh ? mesh->polyData.GetPointer() : nullptr;
    };
    settle(500);
    const std::vector<double> scan = fendral::test::workingCoordinates(state);
    if (!working())
        return fail("no working mesh");
    out.cellsBefore = working()->GetNumberOfCells();
    double bounds[6];
    working()->GetBounds(bounds);
    out.heightBefore = bounds[5];

    if (!fendral::test::clickStep(state, shell, QStringLiteral("flange"), &why))
        return fail(why);
    auto* page = fendral::test::showStepPage<workspace::FlangeTool>(shell, state, QStringLiteral("flange"), &why);
    if (!page)
        return fail(why);
    // The whole scan, seen a little from above so that the rim shows.
    state.vtkWidget->resetCameraToScene();
    state.vtkWidget->mainRenderingHandler()->renderer()->GetActiveCamera()->Elevation(35.0);
    state.vtkWidget->mainRenderingHandler()->renderer()->ResetCameraClippingRange();
    state.vtkWidget->sceneView()->render();
    settle(500);
    const QImage before = screenshot(shell, "1_flange_page");

    QTest::mouseClick(page->selectEdgesButton(), Qt::LeftButton);
    settle(800);
    const QImage selected = screenshot(shell, "2_edges_selected");
    out.previewPixels = changedPixels(before, selected);
    // The bending profile lies below the region's sliders: the card wheels down to it.
    out.chartReached = page->curveEditor()->isVisible() && wheelIntoView(page->curveEditor());
    out.chartTextsFit = chartTextsFit(page->curveEditor());
    screenshot(shell, "2b_bending_profile");
    if (auto* area = [&]() -> QScrollArea* {
            for (QWidget* up = page->parentWidget(); up; up = up->parentWidget())
                if (auto* found = qobject_cast<QScrollArea*>(up))
                    return found;
            return nullptr;
        }())
        area->verticalScrollBar()->setValue(0);
    settle(200);

    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    if (!waitUntil([&] { return working() && working()->GetNumberOfCells() != out.cellsBefore; }, 120000)) {
        shell->close();
        return fail("the flange was not applied");
    }
    settle(800);
    screenshot(shell, "3_flanged");
    out.cellsFlanged = working()->GetNumberOfCells();
    working()->GetBounds(bounds);
    out.heightFlanged = bounds[5];

    state.workspace->model()->requestUndo();
    settle(500);
    out.undoExact = fendral::test::workingCoordinates(state) == scan;
    screenshot(shell, "4_undone");
    shell->close();
}

} // namespace

TEST(FlangeEndToEnd, SelectTheRimApplyTheFlangeAndUndoIt)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    auto scan = corpus::openCylinder(40.0, 120.0, 60, 120);
    corpus::addScanNoise(scan, 0.1, 0.05, 7);
    const std::string email = "flange-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("arm_scan.ply"), scan, email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath); }, out.failures));

    EXPECT_GT(out.previewPixels, 2000) << "the rim and the flange preview show in the view";
    EXPECT_GT(out.cellsFlanged, out.cellsBefore + 120 * 12 * 2) << "the flange solid joins the shell";
    EXPECT_GT(out.heightFlanged, out.heightBefore + 2.0) << "the flange rises over the rim";
    EXPECT_TRUE(out.undoExact) << "undo restores every point of the scan exactly";
    EXPECT_TRUE(out.chartReached) << "the bending-profile chart can be wheeled wholly into the card's view";
    EXPECT_TRUE(out.chartTextsFit) << "the chart's title and axis texts fit inside it";
}

} // namespace flange_e2e
