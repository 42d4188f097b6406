// A clinician designing a helmet opens a head scan (open at the neck, one back quadrant
// flattened), clicks its ears and nasion on the alignment page and aligns it, and builds the
// helmet target on the cranial page. Then, by clicks on the step strip and the pages: on the
// zones page the active minimum is typed up to 3 mm, which pushes the active maximum with it,
// and the zones are applied and coloured on the target; on the shell page the liner offset
// and the solid shell are built and the trim line is drawn; back on the zones step, the tool
// bar's Undo takes the zones back. On the same road the vent step refuses while no shell is
// built (never cutting the head scan) and, once it is, cuts its vents through the shell's wall,
// which stays one closed solid. Clicks and keys are real events; the pages' texts are the
// handlers' answers; the pictures come from the X screen.
#include "EndToEndSession.h"
#include "PlagiocephalicHead.h"
#include "ScanCorpus.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModelStores.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "tools/helmet/DesignSession.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetTargetEvents.h"
#include "tools/shellfeatures/holes/HoleEvents.h"
#include "tools/trimlines/TrimLineEvents.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/CrossSectionPanel.h"
#include "ui/panels/HeadAlignmentTool.h"
#include "ui/panels/HelmetShellPageEvents.h"
#include "ui/panels/HelmetShellTool.h"
#include "ui/panels/HelmetZonesTool.h"
#include "ui/panels/HsdHoleTool.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/HSDWorkspace.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace helmet_shell_pages_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

struct Outcome {
    std::vector<std::string> failures;
    bool targetGenerated = false;
    std::vector<ui::HelmetZonesApplyRequestedEvent> zoneRequests;
    std::vector<ui::ZoneClearanceParamsEvent> zoneParams;
    std::vector<tools::helmet::HelmetZonesAppliedEvent> zoneAnswers;
    std::vector<ui::InnerSurfaceApplyRequestedEvent> offsetRequests;
    std::vector<tools::helmet::InnerSurfaceFinishedEvent> offsetAnswers;
    std::vector<ui::ShellBuildRequestedEvent> buildRequests;
    std::vector<tools::helmet::ShellBuildFinishedEvent> buildAnswers;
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
    QString zonesStatus;
    QString zonesStatusAfterUndo;
    QString shellStatusAfterOffset;
    QString shellStatusAfterBuild;
    QString shellStatusAfterTrim;
    // Share of the 3D view's pixels on the screen in clear colours, with the zones applied and
    // after their undo (the shell built meanwhile then covers the target).
    double mapShareWithZones = 0.0;
    double mapShareAfterUndo = 0.0;
    bool innerSurfaceShown = false;
    bool shellShown = false;
    bool zonesInSessionAfterUndo = true;
    std::string targetColoursAfterUndo; // the array the target is coloured by, empty for none
    // Share of the offset button's pixels on the screen in the primary button colours.
    double offsetButtonPrimaryShare = 0.0;
};

// What the vent step answered on its page and did to the meshes, once.
struct VentRun {
    std::vector<tools::shellfeatures::HsdHolePreviewReadyEvent> previews;
    std::vector<tools::shellfeatures::HsdHoleApplyFinishedEvent> applied;
    QString previewStatus;
    QString appliedStatus;
    double statusChangedOnScreen = 0.0;
    std::vector<double> scanBefore;
    std::vector<double> scanAfter;
    vtkSmartPointer<vtkPolyData> shellBefore;
    vtkSmartPointer<vtkPolyData> shellAfter;
    // The step's mark after the cut, after the tool bar's Undo and after its Redo, and the
    // shell after each.
    bool markedAfterCut = false;
    bool markedAfterUndo = true;
    bool markedAfterRedo = false;
    vtkSmartPointer<vtkPolyData> shellAfterUndo;
    vtkSmartPointer<vtkPolyData> shellAfterRedo;
};

// Share of the rectangle's pixels within a small distance of any of the colours.
double shareNear(const QImage& picture, const QRect& box, const std::vector<QRgb>& colours, double within)
{
    int near = 0;
    int total = 0;
    const QRect inside = box.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            ++total;
            for (QRgb colour : colours) {
                if (fendral::test::pixelDistance(pixel, colour) < within) {
                    ++near;
                    break;
                }
            }
        }
    }
    return total > 0 ? static_cast<double>(near) / total : 0.0;
}

// Share of the rectangle's pixels with a clear colour (channels spread by more than 60): the
// clearance map's oranges and blues; the grey scan, the white target and the blue-grey
// background stay below it.
double colouredShare(const QImage& picture, const QRect& box)
{
    int coloured = 0;
    int total = 0;
    const QRect inside = box.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            const int high = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
            const int low = std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
            ++total;
            coloured += high - low > 60 ? 1 : 0;
        }
    }
    return total > 0 ? static_cast<double>(coloured) / total : 0.0;
}

void typeInto(ui::LengthSpinBox* box, const QString& text)
{
    QLineEdit* editor = box->findChild<QLineEdit*>();
    QTest::mouseClick(editor, Qt::LeftButton);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
}

// By clicks, as the clinician prepares the head: on the alignment page the ears at the head's
// sides and the nasion in front, at its widest level 75 mm below its top wherever the program
// put the scan, then Align; on the cranial page Build, which makes the helmet target.
void prepareTarget(WorkspaceState& state, AppShellWindow* shell, Outcome& out)
{
    std::string why;
    auto* align = fendral::test::clickStepPage<ui::HeadAlignmentTool>(shell, state, QStringLiteral("head_align"), &why);
    mesh::Mesh* scan = state.context->meshModule->meshHandler()->getMesh("default");
    if (!align || !scan || !scan->polyData)
        return out.failures.push_back(align ? "no scan was loaded" : why);
    settle(300);
    double b[6];
    scan->polyData->GetBounds(b);
    const double earLevel = b[5] - 75.0;
    const double cx = (b[0] + b[1]) / 2.0;
    const double cy = (b[2] + b[3]) / 2.0;
    const struct {
        int type;
        double at[3];
        double normal[3];
    } landmarks[] = {{3, {b[0], cy, earLevel}, {-1.0, 0.0, 0.0}},
                     {4, {b[1], cy, earLevel}, {1.0, 0.0, 0.0}},
                     {5, {cx, b[3], earLevel}, {0.0, 1.0, 0.0}}};
    const double up[3] = {0.0, 0.0, 1.0};
    for (const auto& landmark : landmarks) {
        QTest::mouseClick(align->landmarkButton(landmark.type), Qt::LeftButton);
        settle(100);
        if (!fendral::test::clickHeadLandmark(state, landmark.at, landmark.normal, up))
            return out.failures.push_back("landmark " + std::to_string(landmark.type) + " was not placed");
        settle(200);
    }
    const std::vector<double> before = fendral::test::workingCoordinates(state);
    QTest::mouseClick(align->alignToggle(), Qt::LeftButton);
    if (!waitUntil([&] { return fendral::test::workingCoordinates(state) != before; }, 30000))
        return out.failures.push_back("Align did not move the head into its frame");
    settle(500);

    if (!fendral::test::clickStep(state, shell, QStringLiteral("hsd_cranial"), &why))
        return out.failures.push_back(why);
    auto* cranial = shell->findChild<ui::CrossSectionPanel*>();
    if (!cranial || !waitUntil([&] { return cranial->isVisible() && cranial->prepReady(); }, 120000))
        return out.failures.push_back("the cranial step never measured the head");
    settle(400);
    QTest::mouseClick(cranial->applyButton(), Qt::LeftButton);
    if (!waitUntil([&] { return out.targetGenerated; }, 180000))
        out.failures.push_back("Build made no helmet target: " + cranial->statusLabel()->text().toStdString());
}

ui::HelmetZonesTool* showZones(WorkspaceState& state, AppShellWindow* shell, Outcome& out)
{
    std::string why;
    if (!fendral::test::clickStep(state, shell, QStringLiteral("hsd_zones"), &why)) {
        out.failures.push_back(why);
        return nullptr;
    }
    ui::HelmetZonesTool* page = nullptr;
    if (!waitUntil(
            [&] {
                page = shell->findChild<ui::HelmetZonesTool*>();
                return page && page->isVisible();
            },
            30000)) {
        out.failures.push_back("the zones page is not shown");
        return nullptr;
    }
    settle(400);
    return page;
}

void driveZones(WorkspaceState& state, AppShellWindow* shell, Outcome& out)
{
    ui::HelmetZonesTool* page = showZones(state, shell, out);
    if (!page)
        return;
    typeInto(page->activeMinBox(), QStringLiteral("3"));
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    if (!waitUntil([&] { return !out.zoneAnswers.empty(); }, 60000))
        return out.failures.push_back("the zones were not answered");
    settle(500);
    out.zonesStatus = page->statusLabel()->text();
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
    out.mapShareWithZones = colouredShare(picture, fendral::test::deviceRectIn(picture, state.vtkWidget));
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
    if (!waitUntil([&] { return !out.offsetAnswers.empty(); }, 60000))
        return out.failures.push_back("the liner offset was not answered");
    settle(300);
    out.shellStatusAfterOffset = page->statusLabel()->text();
    const auto shown = [&](const char* name) {
        mesh::Mesh* made = state.context->meshModule->meshHandler()->getMesh(name);
        return made && made->actor && state.vtkWidget->sceneView()->hasProp(made->actor);
    };
    out.innerSurfaceShown = shown("helmetShellInner");
    fendral::test::grabScreen(shell, QStringLiteral("helmet_shell_pages_e2e_2_liner_offset"));

    QTest::mouseClick(page->buildButton(), Qt::LeftButton);
    if (!waitUntil([&] { return !out.buildAnswers.empty(); }, 180000))
        return out.failures.push_back("the shell build was not answered");
    settle(300);
    out.shellStatusAfterBuild = page->statusLabel()->text();
    out.shellShown = shown("helmetShell");
    fendral::test::grabScreen(shell, QStringLiteral("helmet_shell_pages_e2e_3_shell_build"));

    QTest::mouseClick(page->trimButton(), Qt::LeftButton);
    waitUntil([&] { return !out.trimAnswers.empty(); }, 30000);
    settle(300);
    out.shellStatusAfterTrim = page->statusLabel()->text();

    // The pointer away from the buttons, so none shows its hover colour.
    QTest::mouseMove(page->statusLabel());
    settle(200);
    const QImage picture = fendral::test::grabScreen(shell, QStringLiteral("helmet_shell_pages_e2e_4_trim"));
    out.offsetButtonPrimaryShare = shareNear(picture, fendral::test::deviceRectIn(picture, page->offsetButton()),
                                             {qRgb(0x4a, 0x90, 0xe2), qRgb(0x5a, 0x9f, 0xe5)}, 25.0);
}

std::vector<double> coordinatesOf(mesh::Mesh* mesh)
{
    std::vector<double> xyz;
    if (!mesh || !mesh->polyData)
        return xyz;
    for (vtkIdType i = 0; i < mesh->polyData->GetNumberOfPoints(); ++i) {
        double p[3];
        mesh->polyData->GetPoint(i, p);
        xyz.insert(xyz.end(), p, p + 3);
    }
    return xyz;
}

vtkSmartPointer<vtkPolyData> copyOf(mesh::Mesh* mesh)
{
    if (!mesh || !mesh->polyData)
        return nullptr;
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh->polyData);
    return copy;
}

// The vent step by clicks: Generate (Preview), then Apply; the page's answers and the head scan
// and the shell before and after.
// bridgeGap, when not empty, is typed into the page's bridge gap box first (fewer, wider-spaced
// vents cut sooner).
void driveVents(WorkspaceState& state, AppShellWindow* shell, Outcome& out, VentRun& run, const char* picture,
                const QString& bridgeGap = {})
{
    std::string why;
    if (!fendral::test::clickStep(state, shell, QStringLiteral("hsd_hole"), &why))
        return out.failures.push_back(why);
    ui::HsdHoleTool* page = state.workspace->toolbox()
                                ? state.workspace->toolbox()->panelAs<ui::HsdHoleTool>(QStringLiteral("hsd_hole"))
                                : nullptr;
    if (!page || !waitUntil([&] { return page->isVisible(); }, 30000))
        return out.failures.push_back("the vent step does not show its page");
    if (!bridgeGap.isEmpty()) {
        if (!page->advancedPanel()->isVisible())
            QTest::mouseClick(page->advancedToggle(), Qt::LeftButton);
        if (!waitUntil([&] { return page->bridgeGapBox()->isVisible(); }, 10000))
            return out.failures.push_back("the vent page's advanced settings do not open");
        typeInto(page->bridgeGapBox(), bridgeGap);
        settle(300);
    }
    core::EventBus* bus = state.context->eventBus;
    const auto previewsId = bus->subscribe<tools::shellfeatures::HsdHolePreviewReadyEvent>(
        [&run](tools::shellfeatures::HsdHolePreviewReadyEvent& e) { run.previews.push_back(e); },
        core::SubscriptionLifetime::Application);
    const auto appliedId = bus->subscribe<tools::shellfeatures::HsdHoleApplyFinishedEvent>(
        [&run](tools::shellfeatures::HsdHoleApplyFinishedEvent& e) { run.applied.push_back(e); },
        core::SubscriptionLifetime::Application);
    mesh::MeshHandler* meshes = state.context->meshModule->meshHandler();
    run.scanBefore = coordinatesOf(meshes->getMesh("default"));
    run.shellBefore = copyOf(meshes->getMesh("helmetShell"));
    settle(300);
    const QImage idle = fendral::test::grabScreen(shell, QStringLiteral("helmet_shell_pages_e2e_vents_idle"));

    QTest::mouseClick(page->generateButton(), Qt::LeftButton);
    waitUntil([&] { return !run.previews.empty(); }, 60000);
    settle(200);
    run.previewStatus = page->statusLabel()->text();
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    waitUntil([&] { return !run.applied.empty() && page->applyButton()->isEnabled(); }, 240000);
    settle(500);
    run.appliedStatus = page->statusLabel()->text();
    const QImage done = fendral::test::grabScreen(shell, QLatin1String(picture));
    run.statusChangedOnScreen =
        fendral::test::changedShare(idle, done, fendral::test::deviceRectIn(done, page->statusLabel()));
    run.scanAfter = coordinatesOf(meshes->getMesh("default"));
    run.shellAfter = copyOf(meshes->getMesh("helmetShell"));
    bus->unsubscribe(previewsId);
    bus->unsubscribe(appliedId);
}

// The tool bar's Undo, then its Redo, in the vent step after its cut.
void undoAndRedoVents(WorkspaceState& state, AppShellWindow* shell, Outcome& out, VentRun& run)
{
    mesh::MeshHandler* meshes = state.context->meshModule->meshHandler();
    // The shell's triangle count: the vents' tubes add triangles, so it tells the two apart.
    const auto shellCells = [meshes]() {
        mesh::Mesh* made = meshes->getMesh("helmetShell");
        return made && made->polyData ? made->polyData->GetNumberOfCells() : vtkIdType(-1);
    };
    workspace::WorkspaceModel* model = state.workspace->model();
    run.markedAfterCut = model->isStepDone(QStringLiteral("hsd_hole"));
    const vtkIdType cut = shellCells();
    if (!fendral::test::clickShownItem(shell, QStringLiteral("toolbarUndoButton")))
        return out.failures.push_back("the tool bar has no Undo button");
    if (!waitUntil([&] { return shellCells() != cut; }, 30000))
        return out.failures.push_back("Undo in the vent step did not take the vents back");
    settle(300);
    run.markedAfterUndo = model->isStepDone(QStringLiteral("hsd_hole"));
    run.shellAfterUndo = copyOf(meshes->getMesh("helmetShell"));
    if (!fendral::test::clickShownItem(shell, QStringLiteral("toolbarRedoButton")))
        return out.failures.push_back("the tool bar has no Redo button");
    if (!waitUntil([&] { return shellCells() == cut; }, 30000))
        return out.failures.push_back("Redo in the vent step did not bring the vents back");
    settle(300);
    run.markedAfterRedo = model->isStepDone(QStringLiteral("hsd_hole"));
    run.shellAfterRedo = copyOf(meshes->getMesh("helmetShell"));
}

void undoZones(WorkspaceState& state, AppShellWindow* shell, Outcome& out)
{
    ui::HelmetZonesTool* page = showZones(state, shell, out);
    if (!page)
        return;
    const std::size_t answers = out.zoneAnswers.size();
    if (!fendral::test::clickShownItem(shell, QStringLiteral("toolbarUndoButton")))
        return out.failures.push_back("the tool bar has no Undo button");
    if (!waitUntil([&] { return out.zoneAnswers.size() > answers; }, 30000))
        return out.failures.push_back("Undo in the zones step did not take the zones back");
    settle(500);
    out.zonesStatusAfterUndo = page->statusLabel()->text();
    out.zonesInSessionAfterUndo = fendral::test::helmetDesign(state).zonesApplied;
    const QImage picture = fendral::test::grabScreen(shell, QStringLiteral("helmet_shell_pages_e2e_5_zones_undone"));
    out.mapShareAfterUndo = colouredShare(picture, fendral::test::deviceRectIn(picture, state.vtkWidget));
    mesh::Mesh* target = state.context->meshModule->meshHandler()->getMesh("helmetTarget");
    if (target && target->mapper && target->mapper->GetScalarVisibility() && target->mapper->GetArrayName())
        out.targetColoursAfterUndo = target->mapper->GetArrayName();
}

// Signs in, opens the helmet design on the scan and records the pages' requests and the
// pipeline's answers into out until the returned subscriptions are dropped; null on failure.
WorkspaceState* openDesign(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath,
                           std::vector<std::uint64_t>& subscriptions)
{
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, fendral::test::kHelmetProduct,
                                            scanPath, &why)) {
        out.failures.push_back(why);
        return nullptr;
    }
    WorkspaceState& state = app.workspaceState();
    shell->showNormal();
    shell->resize(1600, 1000);
    settle(500);
    core::EventBus* bus = state.context->eventBus;
    const auto listen = [&](auto handler) {
        subscriptions.push_back(bus->subscribe(std::function(handler), core::SubscriptionLifetime::Application));
    };
    listen([&out](tools::helmet::TargetShapeGeneratedEvent& e) {
        out.targetGenerated = out.targetGenerated || e.success;
    });
    listen([&out](ui::HelmetZonesApplyRequestedEvent& e) { out.zoneRequests.push_back(e); });
    listen([&out](ui::ZoneClearanceParamsEvent& e) { out.zoneParams.push_back(e); });
    listen([&out](tools::helmet::HelmetZonesAppliedEvent& e) { out.zoneAnswers.push_back(e); });
    listen([&out](ui::InnerSurfaceApplyRequestedEvent& e) { out.offsetRequests.push_back(e); });
    listen([&out](tools::helmet::InnerSurfaceFinishedEvent& e) { out.offsetAnswers.push_back(e); });
    listen([&out](ui::ShellBuildRequestedEvent& e) { out.buildRequests.push_back(e); });
    listen([&out](tools::helmet::ShellBuildFinishedEvent& e) { out.buildAnswers.push_back(e); });
    listen([&out](tools::trimlines::TrimLineGenerateRequestedEvent&) { ++out.trimRequests; });
    listen([&out](tools::trimlines::TrimLineReadyEvent& e) { out.trimAnswers.push_back(e.statusKey); });
    return &state;
}

void closeDesign(ApplicationManager& app, const std::vector<std::uint64_t>& subscriptions)
{
    for (std::uint64_t id : subscriptions)
        app.workspaceState().context->eventBus->unsubscribe(id);
    app.shellWindow()->close();
}

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    std::vector<std::uint64_t> subscriptions;
    WorkspaceState* state = openDesign(app, out, email, scanPath, subscriptions);
    if (!state)
        return;
    AppShellWindow* shell = app.shellWindow();
    prepareTarget(*state, shell, out);
    if (out.failures.empty()) {
        driveZones(*state, shell, out);
        driveShell(*state, shell, out);
        undoZones(*state, shell, out);
    }
    closeDesign(app, subscriptions);
}

// The road to a built shell with the vent step tried before and after the build.
void driveVentsAroundTheShell(ApplicationManager& app, Outcome& out, VentRun& early, VentRun& cut,
                              const std::string& email, const QString& scanPath)
{
    std::vector<std::uint64_t> subscriptions;
    WorkspaceState* state = openDesign(app, out, email, scanPath, subscriptions);
    if (!state)
        return;
    AppShellWindow* shell = app.shellWindow();
    prepareTarget(*state, shell, out);
    if (out.failures.empty())
        driveZones(*state, shell, out);
    if (out.failures.empty())
        driveVents(*state, shell, out, early, "helmet_shell_pages_e2e_vents_refused");
    if (out.failures.empty())
        driveShell(*state, shell, out);
    if (out.failures.empty())
        driveVents(*state, shell, out, cut, "helmet_shell_pages_e2e_vents_cut", QStringLiteral("12"));
    if (out.failures.empty() && !cut.applied.empty() && cut.applied.front().ok)
        undoAndRedoVents(*state, shell, out, cut);
    closeDesign(app, subscriptions);
}

} // namespace

TEST(HelmetShellPagesEndToEnd, ZonesLinerOffsetAndShellBuildAnswerThePagesAndTheZonesUndo)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const std::string email = "helmet-shell-pages-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("head_scan.ply"), test::plagiocephalicHead(60, 120, 0.1, 5, true), email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath); }, out.failures));
    ASSERT_TRUE(out.targetGenerated);

    // Zones: 3 typed into the active minimum pushed the active maximum to 3; the pipeline
    // applied them and the page says so; the target shows the holding colours.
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
    ASSERT_FALSE(out.zoneAnswers.empty());
    EXPECT_TRUE(out.zoneAnswers.front().success) << out.zoneAnswers.front().failureReasonKey;
    EXPECT_EQ(out.zonesStatus, core::Lang::s("hsd_zones_status_ok"));
    EXPECT_TRUE(out.zonesLegendLow.startsWith(QStringLiteral("3.0 mm"))) << out.zonesLegendLow.toStdString();
    EXPECT_TRUE(out.legendLabelsWhole) << "a legend label is cut";
    EXPECT_TRUE(QKeySequence::mnemonic(out.applyText).isEmpty()) << out.applyText.toStdString();
    EXPECT_LT(out.legendLowEndDistance, 30.0) << "the legend's orange end is not on the screen";
    EXPECT_LT(out.legendHighEndDistance, 30.0) << "the legend's blue end is not on the screen";
    EXPECT_GT(out.mapShareWithZones, 0.03) << "no clearance colours in the 3D view";

    // Shell: the defaults went out in millimetres; the liner offset and the shell build were
    // answered, shown in the view and reported on the page with the build's vents and checks.
    ASSERT_EQ(out.offsetRequests.size(), 1u);
    EXPECT_DOUBLE_EQ(out.offsetRequests.front().linerMm, 10.0);
    EXPECT_TRUE(out.offsetRequests.front().fromShellPage);
    ASSERT_EQ(out.offsetAnswers.size(), 1u);
    EXPECT_TRUE(out.offsetAnswers.front().success) << out.offsetAnswers.front().failureReasonKey;
    EXPECT_EQ(out.shellStatusAfterOffset, core::Lang::s("hsd_shell_status_offset_ok"));
    EXPECT_TRUE(out.innerSurfaceShown);
    ASSERT_EQ(out.buildRequests.size(), 1u);
    EXPECT_DOUBLE_EQ(out.buildRequests.front().wallMm, 4.0);
    EXPECT_TRUE(out.buildRequests.front().buildFlag);
    ASSERT_EQ(out.buildAnswers.size(), 1u);
    const tools::helmet::ShellBuildFinishedEvent& built = out.buildAnswers.front();
    EXPECT_TRUE(built.success) << built.failureReasonKey;
    EXPECT_TRUE(out.shellShown);
    const QString vents = QString::number(built.ventCount);
    // The ok text, or the checks text with the failed checks after its vent count.
    const QString checksLead =
        core::Lang::s("hsd_shell_status_build_checks").arg(vents, QStringLiteral("\u0001")).section(QChar(1), 0, 0);
    EXPECT_TRUE(
        out.shellStatusAfterBuild == core::Lang::s("hsd_shell_status_build_ok").arg(vents) ||
        (out.shellStatusAfterBuild.startsWith(checksLead) && out.shellStatusAfterBuild.size() > checksLead.size()))
        << out.shellStatusAfterBuild.toStdString();
    EXPECT_EQ(out.trimRequests, 1);
    ASSERT_FALSE(out.trimAnswers.empty()) << "the trim-line tool did not answer";
    EXPECT_EQ(out.shellStatusAfterTrim, core::Lang::s(QString::fromStdString(out.trimAnswers.back())));
    EXPECT_GT(out.offsetButtonPrimaryShare, 0.5) << "the shell page's offset button is not on the screen";

    // Undo in the zones step took the zones back: the page says so, the session dropped the
    // stage and the zones' colours left the view; the target shows its relief map again, as
    // before the zones.
    ASSERT_GE(out.zoneAnswers.size(), 2u);
    EXPECT_TRUE(out.zoneAnswers.back().undo);
    EXPECT_EQ(out.zonesStatusAfterUndo, core::Lang::s("hsd_zones_status_undone"));
    EXPECT_FALSE(out.zonesInSessionAfterUndo);
    EXPECT_LT(out.mapShareAfterUndo, 0.5 * out.mapShareWithZones);
    EXPECT_EQ(out.targetColoursAfterUndo, "HelmetReliefMm");
}

TEST(HelmetShellPagesEndToEnd, VentsAreRefusedBeforeTheShellAndThenCutThroughItsWall)
{
    if (const std::string skip = fendral::test::endToEndSkipReason(); !skip.empty())
        GTEST_SKIP() << skip;
    QTemporaryDir files;
    const QString scanPath = files.filePath(QStringLiteral("head_scan.ply"));
    ASSERT_TRUE(fendral::test::writeScanFile(test::plagiocephalicHead(60, 120, 0.1, 7, true), scanPath));
    const std::string email = "helmet-shell-vents-e2e@clinic.test";
    Outcome out;
    VentRun early;
    VentRun cut;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { driveVentsAroundTheShell(app, out, early, cut, email, scanPath); },
        out.failures));
    ASSERT_TRUE(out.targetGenerated);
    for (const std::string& failure : out.failures)
        ADD_FAILURE() << failure;

    // Zones applied, no shell yet: both buttons are refused with the reason, on the page, and
    // the head scan is not touched.
    const QString noShell = core::Lang::s("hsd_hole_status_no_shell");
    ASSERT_EQ(early.previews.size(), 1u);
    EXPECT_FALSE(early.previews.front().ok);
    EXPECT_EQ(early.previews.front().statusKey, "hsd_hole_status_no_shell");
    ASSERT_EQ(early.applied.size(), 1u);
    EXPECT_FALSE(early.applied.front().ok);
    EXPECT_EQ(early.appliedStatus, noShell);
    EXPECT_GT(early.statusChangedOnScreen, 0.01) << "the reason reaches the screen";
    EXPECT_EQ(early.scanAfter, early.scanBefore);

    // The shell built: the vents go through its wall, the head scan stays as it was.
    ASSERT_FALSE(out.buildAnswers.empty());
    ASSERT_TRUE(out.buildAnswers.back().success) << out.buildAnswers.back().failureReasonKey;
    ASSERT_TRUE(cut.shellBefore);
    ASSERT_EQ(cut.previews.size(), 1u);
    ASSERT_TRUE(cut.previews.front().ok) << cut.previews.front().statusKey;
    ASSERT_GT(cut.previews.front().holeCount, 0);
    ASSERT_EQ(cut.applied.size(), 1u);
    EXPECT_TRUE(cut.applied.front().ok) << cut.applied.front().statusKey;
    EXPECT_EQ(cut.appliedStatus, core::Lang::s("hsd_hole_status_applied"));
    EXPECT_EQ(cut.scanAfter, cut.scanBefore) << "no vent is cut into the head scan";
    ASSERT_TRUE(cut.shellAfter);
    const corpus::EdgeCounts before = corpus::countEdges(cut.shellBefore);
    const corpus::EdgeCounts after = corpus::countEdges(cut.shellAfter);
    EXPECT_EQ(after.boundary, before.boundary) << "the vents leave no open edge";
    EXPECT_EQ(after.nonManifold, before.nonManifold);
    EXPECT_EQ(corpus::countShells(cut.shellAfter), corpus::countShells(cut.shellBefore));
    // Every vent is a through-opening: one more handle of the solid each (Euler falls by two).
    const std::int64_t newHandles =
        (corpus::eulerCharacteristic(cut.shellBefore) - corpus::eulerCharacteristic(cut.shellAfter)) / 2;
    EXPECT_GT(newHandles, 0);
    EXPECT_LE(newHandles, cut.previews.front().holeCount);
    EXPECT_GE(newHandles, cut.previews.front().holeCount * 9 / 10) << "most previewed vents are cut";
    EXPECT_LT(corpus::enclosedVolume(cut.shellAfter), corpus::enclosedVolume(cut.shellBefore));

    // Undo takes the vents and the step's mark back; Redo brings both again.
    EXPECT_TRUE(cut.markedAfterCut);
    EXPECT_FALSE(cut.markedAfterUndo);
    EXPECT_TRUE(cut.markedAfterRedo);
    ASSERT_TRUE(cut.shellAfterUndo && cut.shellAfterRedo);
    EXPECT_EQ(corpus::eulerCharacteristic(cut.shellAfterUndo), corpus::eulerCharacteristic(cut.shellBefore));
    EXPECT_EQ(corpus::eulerCharacteristic(cut.shellAfterRedo), corpus::eulerCharacteristic(cut.shellAfter));
}

} // namespace helmet_shell_pages_e2e
