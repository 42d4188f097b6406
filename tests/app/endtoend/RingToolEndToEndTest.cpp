// A clinician opens a limb scan in "Lower Extremity", goes to the ring step, switches the ring
// tool on, places the ring group with a click on the limb (its labels must stand apart on the
// screen, each readable in its own box), selects the top ring in the table,
// sets 20 % with the keyboard, applies the constriction and takes it back with Undo; then
// picks a sharp transition, more softness and no smoothing passes on the page and applies
// again. A second road sets the top ring to 7 % and the next to 0 % with the keyboard, applies,
// and measures both circumferences on the surface with a section of its own. The pictures come
// from the X screen.
#include "EndToEndSession.h"
#include "ScanCorpus.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/commands/CommandManager.h"
#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "geometry/limb/LimbToolIds.h"
#include "mesh/Mesh.h"
#include "mesh/MeshModule.h"
#include "mesh/Ring.h"
#include "mesh/RingHandler.h"
#include "mesh/geom/ConvexEnvelope.h"
#include "support/ScreenPicture.h"
#include "support/SectionGirth.h"
#include "support/TestEnvironment.h"
#include "tools/limb/ring/RingLabel.h"
#include "tools/limb/ring/VtkRingTool.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/RingTool.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <vtkCaptionActor2D.h>
#include <vtkCellArray.h>
#include <vtkCoordinate.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkIdList.h>
#include <vtkPolyData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>

#include <array>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

namespace ring_tool_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;
using fendral::test::widgetPointOf;

void ringScreenshot(AppShellWindow* shell, const char* name)
{
    fendral::test::grabScreen(shell, QStringLiteral("ring_tool_e2e_") + QLatin1String(name));
}

struct RingOutcome {
    std::vector<std::string> failures;
    int ringsPlaced = -1;
    int placementEntries = -1;
    int selectedRing = -1;
    double selectedPercent = -1.0;
    QString statusAfterApply;
    QString expectedStatus;
    bool surfaceChanged = false;
    double narrowedShare = 0.0; // final over initial perimeter of the selected ring
    bool surfaceExactAfterUndo = false;
    bool ringsUnappliedAfterUndo = false;
    bool picturesTaken = false;
    std::string defaultSettings; // the ring tool's settings key after the first apply
    std::string changedSettings; // after the transition controls were changed on the page
    bool changedResultDiffers = false; // the second apply's surface is not the first's
    std::vector<QRect> labelBoxes; // each ring label's text box as drawn, in the picture's pixels
    std::vector<int> labelInkPixels; // pixels inside each box that the label changes on the screen
    std::vector<int> ringRows; // the picture row through each ring's label point
    int movedLabels = 0; // labels drawn away from their ring, with a leader
};

std::vector<vtkCaptionActor2D*> ringCaptions(const mesh::RingHandler& rings)
{
    std::vector<vtkCaptionActor2D*> captions;
    for (const auto& [id, ring] : rings.rings)
        if (ring && ring->tube)
            for (const auto& attachment : ring->tube->attachments)
                if (const auto* label = dynamic_cast<const tools::limb::Label*>(attachment.get()))
                    captions.push_back(label->caption());
    return captions;
}

// The labels' text boxes as the text actors drew them in a fresh frame, turned into the
// picture's pixels, and how many pixels of each box change when the labels are hidden.
void measureRingLabels(WorkspaceState& state, AppShellWindow* shell, const mesh::RingHandler& rings, RingOutcome& out)
{
    state.vtkWidget->renderWindow()->Render();
    settle(300);
    const QImage shown = fendral::test::grabScreen(shell, QStringLiteral("ring_tool_e2e_1a_labels"));
    vtkRenderer* overlay = state.vtkWidget->overlayRenderingHandler()->renderer();
    const QRect view = fendral::test::deviceRectIn(shown, state.vtkWidget);
    const int height = overlay->GetRenderWindow()->GetSize()[1];
    const std::vector<vtkCaptionActor2D*> captions = ringCaptions(rings);
    for (vtkCaptionActor2D* caption : captions) {
        // The text actor's box is given from its anchor: the corner of the caption's frame.
        double box[4] = {0, 0, 0, 0};
        caption->GetTextActor()->GetBoundingBox(overlay, box);
        const int* anchor = caption->GetPositionCoordinate()->GetComputedDisplayValue(overlay);
        const auto toPicture = [&](double x, double y) {
            return QPoint(view.x() + int(std::lround(anchor[0] + x)),
                          view.y() + height - 1 - int(std::lround(anchor[1] + y)));
        };
        out.labelBoxes.push_back(QRect(toPicture(box[0], box[3]), toPicture(box[1], box[2])));
        const double* ring = caption->GetAttachmentPointCoordinate()->GetComputedDoubleDisplayValue(overlay);
        out.ringRows.push_back(view.y() + height - 1 - int(std::lround(ring[1])));
        out.movedLabels += caption->GetLeader() ? 1 : 0;
    }
    for (vtkCaptionActor2D* caption : captions)
        caption->VisibilityOff();
    state.vtkWidget->renderWindow()->Render();
    settle(300);
    const QImage bare = fendral::test::grabScreen(shell, QStringLiteral("ring_tool_e2e_1b_labels_hidden"));
    for (vtkCaptionActor2D* caption : captions)
        caption->VisibilityOn();
    state.vtkWidget->renderWindow()->Render();
    settle(300);
    for (const QRect& box : out.labelBoxes) {
        int ink = 0;
        const QRect inside = box.intersected(shown.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                ink += fendral::test::pixelDistance(shown.pixel(x, y), bare.pixel(x, y)) > 60.0 ? 1 : 0;
        out.labelInkPixels.push_back(ink);
    }
}

void driveRings(ApplicationManager& app, RingOutcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    auto* page =
        fendral::test::openScanAtStep<ui::RingTool>(app, shell, email, QStringLiteral("Lower Extremity"), scanPath,
                                                    QStringLiteral("ring"), fendral::test::StepEntry::Moved, &why);
    WorkspaceState& state = app.workspaceState();
    if (!page)
        return fail(why);
    mesh::RingHandler* rings = state.meshModule ? state.meshModule->ringHandler() : nullptr;
    if (!rings)
        return fail("the workspace has no ring store");

    // Entering the step turned the ring tool on.
    if (!page->activateButton()->isChecked())
        return fail("entering the ring step did not turn the ring tool on");
    settle(300);
    const std::vector<double> original = fendral::test::workingCoordinates(state);
    vtkPolyData* surface = fendral::test::workingMesh(state)->polyData;
    const double* bounds = surface->GetBounds();
    const double centre[3] = {(bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2,
                              bounds[4] + 0.75 * (bounds[5] - bounds[4])};
    const std::size_t entriesBefore = state.commandManager->undoStack().size();
    QTest::mouseClick(state.vtkWidget, Qt::LeftButton, Qt::NoModifier, widgetPointOf(state.vtkWidget, centre));
    waitUntil([&] { return !rings->rings.empty(); }, 30000);
    settle(300);
    out.ringsPlaced = static_cast<int>(rings->rings.size());
    out.placementEntries = static_cast<int>(state.commandManager->undoStack().size() - entriesBefore);
    const QImage placed = fendral::test::grabScreen(shell, QStringLiteral("ring_tool_e2e_1_rings_placed"));
    if (rings->rings.empty())
        return fail("the click placed no ring");
    measureRingLabels(state, shell, *rings, out);

    QTableWidget* table = page->table();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualItemRect(table->item(0, 0)).center());
    settle(200);
    out.selectedRing = rings->currentRingId;
    page->percentSlider()->setFocus();
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(page->percentSlider(), Qt::Key_Right);
    settle(200);
    const auto selected = rings->rings.find(rings->currentRingId);
    out.selectedPercent = selected != rings->rings.end() ? selected->second->constrictionPercent : -1.0;

    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    waitUntil([&] { return page->statusLabel()->isVisible(); }, 30000);
    settle(300);
    out.statusAfterApply = page->statusLabel()->text();
    out.expectedStatus =
        core::Lang::counted("ring_status_applied", qint64(rings->rings.size())).arg(rings->rings.size());
    out.surfaceChanged = fendral::test::workingCoordinates(state) != original;
    const auto top = rings->rings.find(out.selectedRing);
    if (top != rings->rings.end() && top->second->initialPerimeter > 0.0)
        out.narrowedShare = mesh::geom::tapeCircumference(top->second->shapedPoints) / top->second->initialPerimeter;
    const QImage applied = fendral::test::grabScreen(shell, QStringLiteral("ring_tool_e2e_2_constriction_applied"));
    auto* ringTool = state.toolContainer->getTool<tools::limb::VtkRingTool>(core::ToolConstriction);
    if (!ringTool)
        return fail("the workspace has no ring tool");
    out.defaultSettings = ringTool->settingsKey();
    const std::vector<double> firstResult = fendral::test::workingCoordinates(state);

    state.workspace->model()->requestUndo();
    settle(300);
    out.surfaceExactAfterUndo = fendral::test::workingCoordinates(state) == original;
    out.ringsUnappliedAfterUndo = !rings->rings.empty();
    for (const auto& [id, ring] : rings->rings)
        out.ringsUnappliedAfterUndo = out.ringsUnappliedAfterUndo && !ring->constrictionApplied;
    ringScreenshot(shell, "3_constriction_undone");
    out.picturesTaken = !placed.isNull() && !applied.isNull() && placed != applied;

    // The transition style, softness and smoothing passes, changed with the keyboard on the
    // page, reach the ring tool and change what the next apply makes. A short window scrolls
    // the page to them.
    if (auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("ringScrollArea")))
        scroll->ensureWidgetVisible(page->smoothingBox());
    page->falloffTypeBox()->setFocus();
    QTest::keyClick(page->falloffTypeBox(), Qt::Key_Down);
    QTest::keyClick(page->falloffTypeBox(), Qt::Key_Down);
    page->softnessSlider()->setFocus();
    for (int i = 0; i < 30; ++i)
        QTest::keyClick(page->softnessSlider(), Qt::Key_Right);
    page->smoothingBox()->setFocus();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(page->smoothingBox(), Qt::Key_Down);
    settle(200);
    ringScreenshot(shell, "4_transition_controls_changed");
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    waitUntil([&] { return fendral::test::workingCoordinates(state) != original; }, 30000);
    settle(300);
    out.changedSettings = ringTool->settingsKey();
    const std::vector<double> secondResult = fendral::test::workingCoordinates(state);
    out.changedResultDiffers = secondResult != original && secondResult != firstResult;
    ringScreenshot(shell, "5_constriction_with_changed_transition");
    shell->close();
}

// The length of the surface's section by the horizontal plane z = height: the sum of the
// segments the plane cuts from the triangles it crosses (one closed loop on a limb).
double sectionLength(vtkPolyData* surface, double height)
{
    double length = 0.0;
    vtkCellArray* polys = surface->GetPolys();
    vtkNew<vtkIdList> ids;
    for (polys->InitTraversal(); polys->GetNextCell(ids);) {
        if (ids->GetNumberOfIds() != 3)
            continue;
        double p[3][3];
        for (int c = 0; c < 3; ++c)
            surface->GetPoint(ids->GetId(c), p[c]);
        std::vector<std::array<double, 3>> cuts;
        for (int c = 0; c < 3; ++c) {
            const double* a = p[c];
            const double* b = p[(c + 1) % 3];
            const double da = a[2] - height;
            const double db = b[2] - height;
            if ((da < 0.0) == (db < 0.0))
                continue;
            const double t = da / (da - db);
            cuts.push_back({a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), height});
        }
        if (cuts.size() == 2)
            length += std::hypot(cuts[0][0] - cuts[1][0], cuts[0][1] - cuts[1][1]);
    }
    return length;
}

double ringHeight(const mesh::Ring& ring)
{
    double bounds[6];
    ring.tube->polyData->GetBounds(bounds);
    return 0.5 * (bounds[4] + bounds[5]);
}

struct MeasuredRoad {
    std::vector<std::string> failures;
    double topPercent = -1.0;
    double secondPercent = -1.0;
    QString statusAfterApply;
    QString expectedStatus;
    // The girth (the test's own tape) at each of the two rings' heights before and after the apply.
    double topBefore = 0.0, topAfter = 0.0;
    double secondBefore = 0.0, secondAfter = 0.0;
    // The program's own final circumference of the top ring.
    double topShown = 0.0;
};

// Clicks the table's row and presses Home, then Right `percent` times, on the percentage slider.
void setRowPercent(ui::RingTool* page, int row, int percent)
{
    QTableWidget* table = page->table();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualItemRect(table->item(row, 0)).center());
    settle(200);
    page->percentSlider()->setFocus();
    QTest::keyClick(page->percentSlider(), Qt::Key_Home);
    for (int i = 0; i < percent; ++i)
        QTest::keyClick(page->percentSlider(), Qt::Key_Right);
    settle(200);
}

// Opens the scan in Lower Extremity at the ring step (by its bubble), turns the ring tool on
// when entering did not, and clicks the limb at 70 % of its height, which places the clicked
// ring and those below it; null, with the reason, unless at least `atLeast` rings came.
ui::RingTool* ringsPlacedByAClick(ApplicationManager& app, const std::string& email, const QString& scanPath,
                                  std::size_t atLeast, mesh::RingHandler*& rings, std::string& why)
{
    auto* page = fendral::test::openScanAtStep<ui::RingTool>(
        app, app.shellWindow(), email, QStringLiteral("Lower Extremity"), scanPath, QStringLiteral("ring"),
        fendral::test::StepEntry::Clicked, &why);
    WorkspaceState& state = app.workspaceState();
    if (!page)
        return nullptr;
    rings = state.meshModule ? state.meshModule->ringHandler() : nullptr;
    if (!rings) {
        why = "the workspace has no ring store";
        return nullptr;
    }
    if (!page->activateButton()->isChecked())
        QTest::mouseClick(page->activateButton(), Qt::LeftButton);
    settle(300);
    vtkPolyData* surface = fendral::test::workingMesh(state)->polyData;
    const double* bounds = surface->GetBounds();
    const double clicked[3] = {(bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2,
                               bounds[4] + 0.7 * (bounds[5] - bounds[4])};
    QTest::mouseClick(state.vtkWidget, Qt::LeftButton, Qt::NoModifier, widgetPointOf(state.vtkWidget, clicked));
    if (!waitUntil([&] { return rings->rings.size() >= atLeast; }, 30000)) {
        why = "the click placed fewer than " + std::to_string(atLeast) + " rings";
        return nullptr;
    }
    settle(300);
    return page;
}

void driveMeasuredRings(ApplicationManager& app, MeasuredRoad& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    mesh::RingHandler* rings = nullptr;
    ui::RingTool* page = ringsPlacedByAClick(app, email, scanPath, 2, rings, why);
    if (!page)
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    const auto ring = [&](int id) -> const mesh::Ring* {
        const auto found = rings->rings.find(id);
        return found != rings->rings.end() && found->second && found->second->tube ? found->second.get() : nullptr;
    };
    if (!ring(1) || !ring(2))
        return fail("rings 1 and 2 are not both placed");
    const double topHeight = ringHeight(*ring(1));
    const double secondHeight = ringHeight(*ring(2));
    out.topBefore = fendral::test::sectionGirth(fendral::test::workingMesh(state)->polyData, topHeight);
    out.secondBefore = fendral::test::sectionGirth(fendral::test::workingMesh(state)->polyData, secondHeight);

    setRowPercent(page, 0, 7);
    setRowPercent(page, 1, 0);
    out.topPercent = ring(1)->constrictionPercent;
    out.secondPercent = ring(2)->constrictionPercent;
    ringScreenshot(shell, "measured_1_percentages_set");
    const std::vector<double> before = fendral::test::workingCoordinates(state);
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    waitUntil([&] { return fendral::test::workingCoordinates(state) != before && page->statusLabel()->isVisible(); },
              60000);
    settle(300);
    out.statusAfterApply = page->statusLabel()->text();
    out.expectedStatus =
        core::Lang::counted("ring_status_applied", qint64(rings->rings.size())).arg(rings->rings.size());
    ringScreenshot(shell, "measured_2_applied");
    vtkPolyData* narrowed = fendral::test::workingMesh(state)->polyData;
    out.topAfter = fendral::test::sectionGirth(narrowed, topHeight);
    out.secondAfter = fendral::test::sectionGirth(narrowed, secondHeight);
    if (ring(1))
        out.topShown = mesh::geom::tapeCircumference(ring(1)->shapedPoints);
    shell->close();
}
struct TypedTargetRoad {
    std::vector<std::string> failures;
    double ringHeight = 0.0;
    double tapeBefore = 0.0; // the test's own tape round the scan at the ring
    double outlineBefore = 0.0; // the section's outline, every notch of noise included
    double shownInitial = 0.0; // the table's initial circumference of the selected ring
    QString shownInitialText;
    double typedTarget = 0.0;
    double percentAfterTyping = -1.0;
    double tapeAfter = 0.0;
};

// Places rings by a click, selects the top one in the table, types a tape value as its target
// circumference and applies the constriction.
void driveTypedTarget(ApplicationManager& app, TypedTargetRoad& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    mesh::RingHandler* rings = nullptr;
    ui::RingTool* page = ringsPlacedByAClick(app, email, scanPath, 1, rings, why);
    if (!page)
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    QTableWidget* table = page->table();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualItemRect(table->item(0, 0)).center());
    settle(200);
    const auto top = rings->rings.find(rings->currentRingId);
    if (top == rings->rings.end() || !top->second || !top->second->tube)
        return fail("clicking the table's first row selected no ring");
    out.ringHeight = ringHeight(*top->second);
    vtkPolyData* scan = fendral::test::workingMesh(state)->polyData;
    out.tapeBefore = fendral::test::sectionGirth(scan, out.ringHeight);
    out.outlineBefore = sectionLength(scan, out.ringHeight);
    out.shownInitialText = table->item(0, 1)->text();
    out.shownInitial = out.shownInitialText.toDouble();

    out.typedTarget = std::round(0.92 * out.shownInitial * 10.0) / 10.0;
    ui::LengthSpinBox* target = page->targetBox();
    if (!target->isEnabled())
        return fail("the target circumference box is disabled with a ring selected");
    QTest::mouseClick(target, Qt::LeftButton);
    target->selectAll();
    QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(target, QString::number(out.typedTarget, 'f', 1));
    QTest::keyClick(target, Qt::Key_Return);
    settle(200);
    out.percentAfterTyping = top->second->constrictionPercent;
    ringScreenshot(shell, "typed_target_1_set");

    const std::vector<double> before = fendral::test::workingCoordinates(state);
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    waitUntil([&] { return fendral::test::workingCoordinates(state) != before && page->statusLabel()->isVisible(); },
              60000);
    settle(300);
    ringScreenshot(shell, "typed_target_2_applied");
    out.tapeAfter = fendral::test::sectionGirth(fendral::test::workingMesh(state)->polyData, out.ringHeight);
    shell->close();
}
} // namespace

TEST(RingToolEndToEnd, PlaceRingsByClickApplyAConstrictionAndUndoIt)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    auto scan = corpus::ellipsoid(45.0, 45.0, 200.0, 120, 96);
    corpus::addScanNoise(scan, 0.1, 0.05, 3);
    const std::string email = "ring-tool-e2e@clinic.test";
    RingOutcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("limb_scan.ply"), scan, email,
        [&](ApplicationManager& app, const QString& scanPath) { driveRings(app, out, email, scanPath); },
        out.failures));

    EXPECT_GE(out.ringsPlaced, 3) << "one click places the clicked ring and those below it on the limb";
    EXPECT_EQ(out.placementEntries, 1) << "the whole group is one undo step";
    ASSERT_EQ(out.labelBoxes.size(), static_cast<std::size_t>(out.ringsPlaced)) << "one label per ring";
    for (std::size_t i = 0; i < out.labelBoxes.size(); ++i) {
        const QRect& a = out.labelBoxes[i];
        EXPECT_GE(a.width(), 40) << "label " << i;
        EXPECT_GE(a.height(), 20) << "label " << i << ": a name and a length";
        for (std::size_t r = 0; r < out.ringRows.size(); ++r)
            EXPECT_FALSE(a.top() <= out.ringRows[r] && out.ringRows[r] <= a.bottom())
                << "label " << i << " lies across ring " << r << " (row " << out.ringRows[r] << ")";
        EXPECT_GE(out.labelInkPixels[i], 40) << "label " << i << " is drawn inside its box on the screen";
        for (std::size_t j = i + 1; j < out.labelBoxes.size(); ++j) {
            const QRect& b = out.labelBoxes[j];
            EXPECT_FALSE(a.intersects(b))
                << "labels " << i << " and " << j << " overlap: (" << a.x() << "," << a.y() << " " << a.width() << "x"
                << a.height() << ") and (" << b.x() << "," << b.y() << " " << b.width() << "x" << b.height() << ")";
        }
    }
    EXPECT_GE(out.movedLabels, 1) << "rings 10 mm apart: some labels stand off their ring with a leader";
    EXPECT_EQ(out.selectedRing, 1) << "the table's first row is the top ring";
    EXPECT_DOUBLE_EQ(out.selectedPercent, 20.0);
    EXPECT_EQ(out.statusAfterApply.toStdString(), out.expectedStatus.toStdString());
    EXPECT_TRUE(out.surfaceChanged);
    EXPECT_NEAR(out.narrowedShare, 0.8, 0.03) << "the top ring's section shrank by its 20 %";
    EXPECT_TRUE(out.surfaceExactAfterUndo) << "undo restores every point";
    EXPECT_TRUE(out.ringsUnappliedAfterUndo);
    EXPECT_TRUE(out.picturesTaken) << "the screen shows the narrowed limb differently";
    EXPECT_NE(out.defaultSettings.find("|smooth=3|falloff=1|soft=0.5000|"), std::string::npos) << out.defaultSettings;
    EXPECT_NE(out.changedSettings.find("|smooth=0|falloff=3|soft=0.8000|"), std::string::npos) << out.changedSettings;
    EXPECT_TRUE(out.changedResultDiffers) << "a sharp transition without smoothing narrows the limb differently";
}

TEST(RingToolEndToEnd, ASevenPercentRingNarrowsBySevenAndAZeroPercentRingKeepsItsCircumference)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    auto scan = corpus::ellipsoid(45.0, 45.0, 200.0, 120, 96);
    corpus::addScanNoise(scan, 0.1, 0.05, 5);
    const std::string email = "ring-measured-e2e@clinic.test";
    MeasuredRoad out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("limb_scan.ply"), scan, email,
        [&](ApplicationManager& app, const QString& scanPath) { driveMeasuredRings(app, out, email, scanPath); },
        out.failures));

    EXPECT_DOUBLE_EQ(out.topPercent, 7.0);
    EXPECT_DOUBLE_EQ(out.secondPercent, 0.0);
    EXPECT_EQ(out.statusAfterApply.toStdString(), out.expectedStatus.toStdString());
    ASSERT_GT(out.topBefore, 100.0);
    ASSERT_GT(out.secondBefore, 100.0);
    const double narrowing = 100.0 * (1.0 - out.topAfter / out.topBefore);
    std::cout << "[ note ] ring 1: " << out.topBefore << " -> " << out.topAfter << " mm (" << narrowing
              << " %), ring 2: " << out.secondBefore << " -> " << out.secondAfter << " mm, ring 1 shown "
              << out.topShown << " mm\n";
    EXPECT_NEAR(narrowing, 7.0, 0.5) << "the 7 % ring's circumference narrows by 7 %";
    EXPECT_NEAR(out.secondAfter, out.secondBefore, 0.2) << "the 0 % ring keeps its circumference";
    EXPECT_NEAR(out.topShown, out.topAfter, 0.01 * out.topAfter)
        << "the ring's own final circumference is the surface's";
}

// A clinician reads the limb with a tape and types the tape value she wants as the ring's
// target: the table shows the girth a tape reads on the noisy scan (not its zig-zag outline),
// and the applied constriction leaves the limb at the typed tape value.
TEST(RingToolEndToEnd, ATargetTypedAsATapeValueConstrictsToThatTapeValue)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    // A finely sampled limb (about 0.7 mm between points round it) with 0.3 mm of depth noise,
    // as a structured-light scanner gives it.
    auto scan = corpus::ellipsoid(45.0, 45.0, 200.0, 240, 400);
    corpus::addScanNoise(scan, 0.1, 0.3, 17);
    const std::string email = "ring-typed-target-e2e@clinic.test";
    TypedTargetRoad out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("limb_scan.ply"), scan, email,
        [&](ApplicationManager& app, const QString& scanPath) { driveTypedTarget(app, out, email, scanPath); },
        out.failures));

    std::cout << "[ note ] ring at " << out.ringHeight << " mm: tape " << out.tapeBefore << " mm, outline "
              << out.outlineBefore << " mm, shown " << out.shownInitialText.toStdString() << "; typed "
              << out.typedTarget << " mm (" << out.percentAfterTyping << " %), tape after " << out.tapeAfter << " mm\n";
    ASSERT_GT(out.tapeBefore, 100.0);
    EXPECT_GT(out.outlineBefore, 1.015 * out.tapeBefore) << "the scan's noise lengthens its outline";
    EXPECT_NEAR(out.shownInitial, out.tapeBefore, 0.005 * out.tapeBefore)
        << "the table shows the girth as a tape reads it";
    EXPECT_NEAR(out.percentAfterTyping, 8.0, 0.1);
    EXPECT_NEAR(out.tapeAfter, out.typedTarget, 0.005 * out.typedTarget)
        << "the constricted limb measures the typed tape value";
}

} // namespace ring_tool_e2e
