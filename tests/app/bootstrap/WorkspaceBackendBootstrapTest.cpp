/*
 * Builds complete workspaces through WorkspaceBackendBootstrap and checks what a build wires up,
 * announces on the bus and leaves behind when it ends. BootstrapTest owns the shell window, the
 * controller hub, the tool system, the state and one bus shared by them, and writes selected bus
 * events into a list of strings. A build is only requested by run() and happens on later turns of
 * the event loop, so build() and openThroughTheShell() wait until the newest entry is the
 * "selected" event; only then may a test read the state. Many tests then click real widgets, and
 * some compare pictures of the screen, so the whole fixture needs an X display and is skipped
 * without one.
 */
#include "app/bootstrap/WorkspaceBackendBootstrap.h"

#include "PlagiocephalicHead.h"
#include "ScanCorpus.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/connections/CropConnectionBinder.h"
#include "app/connections/FeatureRegistration.h"
#include "app/controllers/AppSessionController.h"
#include "app/controllers/ControllerHub.h"
#include "app/events/BootstrapEvents.h"
#include "app/shell/AppShellWindow.h"
#include "core/commands/CommandEvents.h"
#include "core/commands/CommandManager.h"
#include "core/events/BusSubscriptions.h"
#include "core/events/EventBus.h"
#include "core/events/HeadAlignmentHistoryEvents.h"
#include "core/events/StorageEvents.h"
#include "core/i18n/Lang.h"
#include "geometry/head/HeadToolIds.h"
#include "geometry/helmet/HelmetToolIds.h"
#include "geometry/limb/LimbToolIds.h"
#include "geometry/region/RegionToolIds.h"
#include "geometry/shellfeatures/SymmetryField.h"
#include "mesh/Mesh.h"
#include "mesh/MeshFileLoader.h"
#include "mesh/MeshFileStore.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "mesh/NeighbourEvents.h"
#include "mesh/commands/TranslateMeshCommand.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "tools/alignmenthistory/HeadAlignmentHistorySyncService.h"
#include "tools/head/AlignmentHandler.h"
#include "tools/helmet/CranialDeformityBridge.h"
#include "tools/helmet/HelmetSmoothTool.h"
#include "tools/helmet/HelmetSmoothingEvents.h"
#include "tools/helmet/HsdDeformityHandler.h"
#include "tools/region/RegionPushBridge.h"
#include "tools/shellfeatures/cranial/CranialSliceEvents.h"
#include "tools/shellfeatures/layers/HsdLayersBridge.h"
#include "tutorial/TrainingCaseRegistry.h"
#include "ui/QtMainThreadDispatcher.h"
#include "ui/QuickItemSearch.h"
#include "ui/UiTestSupport.h"
#include "ui/components/CranialTimelineBarWidget.h"
#include "ui/panels/AlignTool.h"
#include "ui/panels/CropTool.h"
#include "ui/panels/HsdHoleTool.h"
#include "ui/panels/RingTool.h"
#include "ui/panels/scoliosis/ScoliosisBraceMapWidget.h"
#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/HSDWorkspace.h"
#include "workspace/ToolContainer.h"
#include "workspace/ToolManager.h"
#include "workspace/ToolSystem.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceEvents.h"
#include "workspace/WorkspaceFactory.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkPLYWriter.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>

#include <algorithm>
#include <cstdlib>
#include <map>

using namespace fendral;
using namespace fendral::app;

namespace {

// Building a workspace creates its 3D view and every tool; on a loaded machine that takes
// far longer than the usual wait.
constexpr int kBuildTimeoutMs = 60000;

// Carries nothing. Publishing it shows which subscriptions are alive at that moment.
struct ProbeEvent { };

// Runs a callable once, right before the next subscription is made.
class ProbeBus : public core::EventBus {
public:
    // Empty means no probe is armed. A test sets it from inside a teardown handler, so that the
    // next subscription is the new build's first.
    std::function<void()> beforeNextSubscription;

protected:
    std::uint64_t subscribeImpl(std::type_index type, std::shared_ptr<void> handler, HandlerCall call,
                                core::SubscriptionLifetime lifetime) override
    {
        if (beforeNextSubscription) {
            // The callable is taken out and the member cleared before it runs. A probe that
            // subscribes comes back into this method and would otherwise start itself again. The
            // explicit nullptr is needed because a moved-from std::function may still hold a
            // target.
            auto probe = std::move(beforeNextSubscription);
            beforeNextSubscription = nullptr;
            // Runs before the new handler is stored, so an event published by the probe reaches
            // just the subscriptions that existed already.
            probe();
        }
        return core::EventBus::subscribeImpl(type, std::move(handler), call, lifetime);
    }
};

class BootstrapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping leaves SetUp at once with the pointers still null. TearDown runs all the same,
        // and resetting an empty pointer does nothing.
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "the 3D view needs an X display";
        // Pictures are taken from the screen: no window of a test running beside may cover them.
        fendral::test::usePrivateXServer();
        // Must come after the choice of the X server, because Qt connects to the display when the
        // application object is made. The widgets below in turn need that application.
        fendral::test::guiApp(true);
        // Done before the shell is made, so that the window does not start from settings an
        // earlier test wrote.
        fendral::test::useFreshSettings();
        shell = std::make_unique<AppShellWindow>();
        hub = std::make_unique<ControllerHub>(bus.get());
        toolSystem = std::make_unique<workspace::ToolSystem>(bus.get());
        // Apart from the shared bus these are plain pointers to objects the fixture owns, which
        // therefore have to outlive the bootstrap.
        WorkspaceBackendBootstrap::Dependencies deps;
        deps.toolSystem = toolSystem.get();
        deps.bus = bus;
        deps.shell = shell.get();
        deps.hub = hub.get();
        // The address of the owning pointer is passed, not a dispatcher: the fixture leaves it
        // empty and the bootstrap can put one there.
        deps.dispatcher = &dispatcher;
        deps.alignmentHistorySync = alignmentHistorySync.get();
        bootstrap = std::make_unique<WorkspaceBackendBootstrap>(&state, deps);
        // The recording handlers use the application lifetime. With the default one they would be
        // dropped along with the first workspace, and the second build of a test would leave no
        // traffic to wait for.
        bus->subscribe<workspace::WorkspaceTeardownEvent>([this](auto&) { traffic.push_back("teardown"); },
                                                          core::SubscriptionLifetime::Application);
        bus->subscribe<core::BackgroundTaskStartedEvent>([this](auto&) { traffic.push_back("started"); },
                                                         core::SubscriptionLifetime::Application);
        bus->subscribe<TrimLineKindSelectedEvent>(
            [this](TrimLineKindSelectedEvent& e) { traffic.push_back("trim " + std::to_string(int(e.kind))); },
            core::SubscriptionLifetime::Application);
        bus->subscribe<core::BackgroundTaskFinishedEvent>(
            [this](core::BackgroundTaskFinishedEvent& e) {
                // The two outcomes get different texts. The expected lists below say plain
                // "finished", so they also pin the success flag of the closing event.
                traffic.push_back(e.succeeded ? "finished ok" : "finished");
            },
            core::SubscriptionLifetime::Application);
        // The last entry of a completed build, which both waiting helpers look for.
        bus->subscribe<workspace::WorkspaceSelectedEvent>(
            [this](workspace::WorkspaceSelectedEvent& e) { traffic.push_back("selected " + e.name); },
            core::SubscriptionLifetime::Application);
    }

    // The bootstrap goes first because it points at the state, the hub and the shell. The state
    // lets go of its objects while the shell window still exists. The bus is released last, with
    // the members, since it is declared before everything that uses it.
    void TearDown() override
    {
        bootstrap.reset();
        hub.reset();
        state.releaseOwnedObjects();
        shell.reset();
    }

    // Without a workspace the usual product workspace for the name is made. A test passes its own
    // when it needs the pointer afterwards, wants to build the same one twice, or uses a name that
    // is no product. False means the build did not finish in time.
    bool build(const QString& name, workspace::WorkspaceTemplate* workspace = nullptr)
    {
        if (!workspace)
            workspace = workspace::createProductWorkspace(name, bus.get(), nullptr, QString(),
                                                          app::familyToolPages(app::featureFamilies()));
        // Cleared before the request: a "selected" entry left from an earlier build would satisfy
        // the wait at once.
        traffic.clear();
        bootstrap->run(workspace, name);
        // rfind with position 0 asks whether the text starts with the word, so "selected Insoles"
        // ends the wait and "finished" does not. Looking at the newest entry alone means nothing
        // recorded came after it.
        return fendral::test::waitUntil([&] { return !traffic.empty() && traffic.back().rfind("selected", 0) == 0; },
                                        kBuildTimeoutMs);
    }

    // Opens the product for the patient as the shell does when a workspace is chosen, the
    // build running on the shell's request; whether the build finished.
    bool openThroughTheShell(const QString& product, const QString& patientId, const QString& variant = QString())
    {
        // The factory and the connection are set up once per fixture. Connecting again on the
        // second opening would run the bootstrap twice for one request.
        if (!shellBuilds) {
            shellBuilds = true;
            shell->setWorkspaceFactory([this](const QString& name, const QString&) {
                return workspace::createProductWorkspace(name, bus.get(), nullptr, QString(),
                                                         app::familyToolPages(app::featureFamilies()));
            });
            QObject::connect(shell.get(), &AppShellWindow::setupBackendRequested,
                             [this](workspace::WorkspaceTemplate* workspace, const QString& name) {
                                 // The same clearing as in build(), done at the moment the shell
                                 // asks, so that the wait below sees the traffic of this opening.
                                 traffic.clear();
                                 bootstrap->run(workspace, name);
                             });
        }
        shell->onOpenWidgetWorkspace(product, patientId, variant);
        return fendral::test::waitUntil([&] { return !traffic.empty() && traffic.back().rfind("selected", 0) == 0; },
                                        kBuildTimeoutMs);
    }

    // The same bus object under two types: this one lets a test arm the probe, and the base type
    // below is what the program's classes receive.
    std::shared_ptr<ProbeBus> probeBus = std::make_shared<ProbeBus>();
    std::shared_ptr<core::EventBus> bus = probeBus;
    std::unique_ptr<AppShellWindow> shell;
    std::unique_ptr<ControllerHub> hub;
    std::unique_ptr<workspace::ToolSystem> toolSystem;
    std::unique_ptr<ui::QtMainThreadDispatcher> dispatcher;
    // Made with the fixture and kept over all builds of a test. It takes the bus in its
    // initializer, so the bus has to be declared above it.
    std::unique_ptr<tools::alignmenthistory::HeadAlignmentHistorySyncService> alignmentHistorySync =
        std::make_unique<tools::alignmenthistory::HeadAlignmentHistorySyncService>(bus.get());
    WorkspaceState state;
    std::unique_ptr<WorkspaceBackendBootstrap> bootstrap;
    std::vector<std::string> traffic;
    bool shellBuilds = false;
};

TEST_F(BootstrapTest, BusTrafficOfOneBuildAndTheTrimLineKindByProduct)
{
    ASSERT_TRUE(build("Insoles"));
    // The whole list is compared, so an extra, missing or reordered event fails. The teardown is
    // announced even for the first build, when no workspace was open before. The number after
    // "trim" is the kind as an integer.
    EXPECT_EQ(traffic, (std::vector<std::string>{"teardown", "started", "trim 3", "finished", "selected Insoles"}));
    ASSERT_TRUE(build("Lower Extremity"));
    EXPECT_EQ(traffic,
              (std::vector<std::string>{"teardown", "started", "trim 2", "finished", "selected Lower Extremity"}));
    ASSERT_TRUE(build("Scoliosis"));
    // No trim line kind is announced for this product, so there is no entry between "started" and
    // "finished".
    EXPECT_EQ(traffic, (std::vector<std::string>{"teardown", "started", "finished", "selected Scoliosis"}));
    // A plain template is handed over, so that the product factory is not asked for a product it
    // does not know.
    ASSERT_TRUE(build("Custom", new workspace::WorkspaceTemplate(bus.get())));
    EXPECT_EQ(traffic, (std::vector<std::string>{"teardown", "started", "trim 0", "finished", "selected Custom"}))
        << "an unknown product gets every connector group";
}

TEST_F(BootstrapTest, TheScoliosisPanelSitsInTheSidePanelAndFollowsTheStep)
{
    // Made here and not inside build(), because the test searches this very widget for its panel
    // and builds it a second time at the end.
    workspace::WorkspaceTemplate* brace = workspace::createProductWorkspace(
        "Scoliosis", bus.get(), nullptr, QString(), app::familyToolPages(app::featureFamilies()));
    ASSERT_TRUE(build("Scoliosis", brace));
    auto* panel = brace->findChild<scoliosis::ui::ScoliosisClinicalPanel*>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->parentWidget(), brace->sidePanel());
    EXPECT_EQ(panel->currentStep(), 0);
    brace->model()->gotoStep(1);
    EXPECT_EQ(panel->currentStep(), 1);
    // A jump over step 2: the panel has to take the step it is given, not count forward by one.
    brace->model()->gotoStep(3);
    EXPECT_EQ(panel->currentStep(), 3);
    // The panel takes the workspace's light or dark style (its text colour token), then follows it.
    EXPECT_TRUE(panel->styleSheet().contains(QStringLiteral("color: #0f172a"))) << "light workspace, dark panel";
    brace->setDarkMode(true);
    EXPECT_TRUE(panel->styleSheet().contains(QStringLiteral("color: #f8fafc")));
    brace->setDarkMode(false);
    EXPECT_TRUE(panel->styleSheet().contains(QStringLiteral("color: #0f172a")));
    // The same widget goes through a second build, where the panel of the first one is already
    // among its children.
    ASSERT_TRUE(build("Scoliosis", brace));
    EXPECT_EQ(brace->findChildren<scoliosis::ui::ScoliosisClinicalPanel*>().size(), 1)
        << "a second build added a panel";
}

// A control of the clinical panel by its tour id, or by the text of its form row's label.
template <typename W> W* panelControl(QWidget* root, const char* tutorialId)
{
    // Searches by type first and then by the property, so a label carrying the same id is not
    // returned for a spin box. The first match wins, and null comes back when there is none.
    for (W* w : root->findChildren<W*>())
        if (w->property("tutorialId").toString() == QLatin1String(tutorialId))
            return w;
    return nullptr;
}

// Finds a field by what the user reads beside it. The key is translated first, so the search works
// in whichever language is active.
template <typename W> W* panelRow(QWidget* root, const char* labelKey)
{
    for (QFormLayout* form : root->findChildren<QFormLayout*>())
        for (int row = 0; row < form->rowCount(); ++row) {
            auto* label = form->itemAt(row, QFormLayout::LabelRole);
            auto* value = form->itemAt(row, QFormLayout::FieldRole);
            // itemAt gives null for a role that has no item, as in a row without a label. The cast
            // to QLabel is tested here, which is what makes the static_cast in the same condition
            // valid.
            if (label && value && qobject_cast<QLabel*>(label->widget()) &&
                static_cast<QLabel*>(label->widget())->text() == core::Lang::s(labelKey))
                return qobject_cast<W*>(value->widget());
        }
    return nullptr;
}

TEST_F(BootstrapTest, TheScoliosisPagesShapeTheBraceByClicksWithTheHandlersAnswersFedBack)
{
    using scoliosis::ui::ScoliosisBraceMapWidget;
    using scoliosis::ui::ScoliosisClinicalPanel;
    workspace::WorkspaceTemplate* brace = workspace::createProductWorkspace(
        "Scoliosis", bus.get(), nullptr, QString(), app::familyToolPages(app::featureFamilies()));
    ASSERT_TRUE(build("Scoliosis", brace));
    auto* panel = brace->findChild<ScoliosisClinicalPanel*>();
    ASSERT_TRUE(panel);
    // The workspace sits inside the shell after the build, so this is the top-level window, which
    // has to be shown for its children to be visible and to receive focus.
    QWidget* window = brace->window();
    window->resize(1500, 1000);
    window->show();
    // Keys, clicks and screen pictures need a window the X server has really put up, not one that
    // was merely asked to show.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    // Analysis: one clinical record 350 ms after the last key.
    brace->model()->gotoStep(2);
    auto* mainCobb = panelControl<QDoubleSpinBox>(panel, "tutorial.scoliosis.rxMainCobb");
    ASSERT_TRUE(mainCobb && mainCobb->isVisible());
    // Watching starts before the first key, so a record sent too early is counted too. The two
    // digits and Return must end in one record, not three.
    QSignalSpy clinical(panel, &ScoliosisClinicalPanel::clinicalDataChanged);
    mainCobb->setFocus();
    mainCobb->selectAll();
    QTest::keyClicks(mainCobb, QStringLiteral("30"));
    QTest::keyClick(mainCobb, Qt::Key_Return);
    QElapsedTimer sinceLastKey;
    sinceLastKey.start();
    ASSERT_TRUE(clinical.wait(2000));
    // 20 ms below the 350 ms delay, because the clock here starts shortly after the last key was
    // handled.
    EXPECT_GE(sinceLastKey.elapsed(), 330);
    // Longer than the delay, so a second record set off by the same keys would have arrived before
    // the count is taken.
    QTest::qWait(400);
    ASSERT_EQ(clinical.size(), 1);
    ASSERT_EQ(clinical.at(0).at(0).value<scoliosis::ClinicalData>().radiographCurves.size(), 1u);

    // The handler's design and map, as its wiring hands them over.
    ScoliosisClinicalPanel::DesignPayload answer;
    // Marked valid and given one pad at angle -90 with its centre at height 1000. The drag below
    // starts from that height, and its result is compared with that angle.
    answer.design.valid = true;
    scoliosis::BracePad pad;
    pad.angle = -90;
    answer.design.pads.push_back(pad);
    answer.padCentreZ = {1000.0};
    panel->setDesign(answer);
    auto map = std::make_shared<scoliosis::BraceMapData>();
    map->valid = true;
    // The sizes must agree: 72 columns by 60 rows make 4320 values, and there is one radius for
    // each row. Heights run from 700 to 1300, so the pad at 1000 lies in the middle, between the
    // trim lines at 800 and 1200.
    map->deviation.columns = 72;
    map->deviation.rows = 60;
    map->deviation.zMin = 700;
    map->deviation.zMax = 1300;
    map->deviation.values.assign(72 * 60, 0.0f);
    map->rowRadius.assign(60, 150.0);
    map->baseTrim.upper.fill(1200);
    map->baseTrim.lower.fill(800);
    panel->setMapData(map);

    // Pads: previews while dragging, one commit on release.
    brace->model()->gotoStep(4);
    ScoliosisBraceMapWidget* padsMap = panel->padsMap();
    ASSERT_TRUE(padsMap->isVisible());
    // Created after the design and the map were handed over, so it holds edits made by the mouse
    // and none from setting the panel up.
    QSignalSpy edited(panel, &ScoliosisClinicalPanel::designEdited);
    const QPoint start = padsMap->mapToPixel(0, 1000).toPoint();
    QTest::mousePress(padsMap, Qt::LeftButton, {}, start);
    // Three moves of 10 pixels right and 8 up end at 30 right and 24 up, where the button is
    // released. The pause after each move gives it a preview of its own.
    for (int step = 1; step <= 3; ++step) {
        QTest::mouseMove(padsMap, start + QPoint(10 * step, -8 * step));
        QTest::qWait(220);
    }
    QTest::mouseRelease(padsMap, Qt::LeftButton, {}, start + QPoint(30, -24));
    QList<bool> flags;
    for (const auto& call : edited)
        flags << call.at(1).toBool();
    // The second argument of each edit tells a commit from a preview: one preview for each of the
    // three moves, then a single commit from the release.
    EXPECT_EQ(flags, (QList<bool>{false, false, false, true}));
    const QImage dragged = fendral::test::settledScreenPictureOf(window, QStringLiteral("scoliosis-workspace-pads"));
    const QRect mapOnScreen = fendral::test::deviceRectIn(dragged, padsMap);
    // The patch is centred 6 pixels left of the drop point. It is 5 by 5 pixels, so a share above
    // 0.6 asks for at least 16 of the 25 in the pad's colour.
    const QPoint droppedAt = mapOnScreen.topLeft() + start + QPoint(30 - 6, -24);
    EXPECT_GT(
        fendral::test::shareOfColour(dragged, QRect(droppedAt - QPoint(2, 2), QSize(5, 5)), QColor(219, 162, 161), 30),
        0.6)
        << "the pad is drawn where it was dropped, in the workspace on the screen";
    // Kept whole, since the next part compares the design after an undone drag with this one.
    const scoliosis::BraceDesign dropped = edited.last().at(0).value<scoliosis::BraceDesign>();
    EXPECT_GT(dropped.pads[0].angle, -90.0);

    // A drag back to its start commits nothing on release; the last preview's commit carries
    // the design as it was, which the handler does not record.
    edited.clear();
    const QPoint now = start + QPoint(30, -24);
    // Press, move away, move back and release follow each other without a pause, so the pointer
    // ends on the pixel where it began.
    QTest::mousePress(padsMap, Qt::LeftButton, {}, now);
    QTest::mouseMove(padsMap, now + QPoint(15, 0));
    QTest::mouseMove(padsMap, now);
    QTest::mouseRelease(padsMap, Qt::LeftButton, {}, now);
    for (const auto& call : edited)
        EXPECT_FALSE(call.at(1).toBool()) << "no commit on the release";
    // The commit comes later by itself. The further wait after it lets trailing edits arrive, so
    // that the last entry read below really is the last.
    ASSERT_TRUE(edited.wait(1500));
    QTest::qWait(900);
    ASSERT_FALSE(edited.isEmpty());
    EXPECT_TRUE(edited.last().at(1).toBool());
    EXPECT_TRUE(edited.last().at(0).value<scoliosis::BraceDesign>() == dropped);

    // Trim: dragging one sector point changes only that offset.
    brace->model()->gotoStep(5);
    ScoliosisBraceMapWidget* trimMap = panel->trimMap();
    ASSERT_TRUE(trimMap->isVisible());
    edited.clear();
    // The handle of sector 2 on the upper edge, taken from the widget itself so the press hits it
    // whatever size the map has.
    const QPoint sector = trimMap->trimPoint(2, true).toPoint();
    QTest::mousePress(trimMap, Qt::LeftButton, {}, sector);
    QTest::mouseMove(trimMap, sector + QPoint(0, -20));
    QTest::mouseRelease(trimMap, Qt::LeftButton, {}, sector + QPoint(0, -20));
    ASSERT_FALSE(edited.isEmpty());
    const scoliosis::BraceTrim trim = edited.last().at(0).value<scoliosis::BraceDesign>().trim;
    // All eight sectors of both edges are looked at: the lower ones must all be zero, the upper
    // ones all but number 2. The comparison allows no drift, so an untouched sector must not pick
    // up a small value from the drag.
    for (int k = 0; k < 8; ++k) {
        EXPECT_DOUBLE_EQ(trim.lowerOffsets[std::size_t(k)], 0.0);
        if (k != 2)
            EXPECT_DOUBLE_EQ(trim.upperOffsets[std::size_t(k)], 0.0);
    }
    // 20 pixels upwards have to raise the edge by more than 10, which settles the direction as
    // well as the fact that it moved.
    EXPECT_GT(trim.upperOffsets[2], 10.0);

    // Final: the wall edit goes out before the build, and a fresh edit before the STL export.
    brace->model()->gotoStep(7);
    panel->setValidation({}, false, false);
    auto* wall = panelRow<QDoubleSpinBox>(panel, "scg_wall_thickness");
    auto* build = panelControl<QPushButton>(panel, "tutorial.scoliosis.buildShellButton");
    auto* stl = panelControl<QPushButton>(panel, "tutorial.scoliosis.exportStlButton");
    ASSERT_TRUE(wall && build && stl && build->isVisible());
    // Collects commits and button requests in one list, so that their order can be checked and not
    // merely that each happened. Previews are left out.
    QStringList order;
    QObject::connect(panel, &ScoliosisClinicalPanel::designEdited, [&](const scoliosis::BraceDesign& d, bool commit) {
        if (commit)
            order << QStringLiteral("commit %1").arg(d.shell.wall);
    });
    QObject::connect(panel, &ScoliosisClinicalPanel::buildShellRequested, [&] { order << QStringLiteral("build"); });
    QObject::connect(panel, &ScoliosisClinicalPanel::exportStlRequested, [&] { order << QStringLiteral("stl"); });
    wall->setFocus();
    wall->selectAll();
    QTest::keyClicks(wall, QStringLiteral("4.0"));
    QTest::keyClick(wall, Qt::Key_Return);
    QTest::qWait(250);
    QTest::mouseClick(build, Qt::LeftButton);
    // The typed 4.0 prints as 4 through arg(). One commit must stand before the build request,
    // because the shell is built with the wall thickness of the design.
    EXPECT_EQ(order, (QStringList{QStringLiteral("commit 4"), QStringLiteral("build")}));
    order.clear();
    wall->selectAll();
    QTest::keyClicks(wall, QStringLiteral("4.5"));
    QTest::keyClick(wall, Qt::Key_Return);
    // Much shorter than the pause before the build click, so the export is asked for while the
    // edit is still fresh.
    QTest::qWait(50);
    // The export asks for its file; this road only checks what goes out first, so it cancels.
    auto* cancelDialog = new QTimer(window);
    // The dialog is closed from a timer because the timer still fires when the dialog holds up the
    // click with an event loop of its own. Only visible file dialogs are rejected, so the
    // workspace window stays open.
    QObject::connect(cancelDialog, &QTimer::timeout, [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(top); dialog && dialog->isVisible())
                dialog->reject();
    });
    // Fires every 100 ms until it is stopped, so a dialog that appears late is caught as well.
    cancelDialog->start(100);
    QTest::mouseClick(stl, Qt::LeftButton);
    cancelDialog->stop();
    EXPECT_EQ(order, (QStringList{QStringLiteral("commit 4.5"), QStringLiteral("stl")}));
    window->hide();
}

TEST_F(BootstrapTest, TheOpeningsPatientReachesTheServicesTheBuildCreated)
{
    // The product stays the same in all three openings, so a changed id can come only from the
    // patient or the variant.
    const auto openAndBuild = [&](const QString& patientId, const QString& variant) {
        return openThroughTheShell(QStringLiteral("Insoles"), patientId, variant);
    };
    ASSERT_TRUE(openAndBuild(QStringLiteral("p-3"), QString()));
    ASSERT_TRUE(state.meshFileStore);
    EXPECT_EQ(state.meshFileStore->currentPatientId(), "p-3");
    ASSERT_TRUE(openAndBuild(QStringLiteral("p-3"), QStringLiteral("training")));
    // The training variant replaces the patient: the files of a training case are not kept under
    // p-3.
    EXPECT_EQ(state.meshFileStore->currentPatientId(), "training");
    ASSERT_TRUE(openAndBuild(QStringLiteral("DEV"), QString()));
    // The patient DEV leaves the store with an empty id.
    EXPECT_EQ(state.meshFileStore->currentPatientId(), "");
    // The training case is not held by the fixture, so it is ended by hand before the next test
    // starts.
    tutorial::endTrainingCase();
}

// Stands in for the storage service on the bus: an upload becomes the patient's newest row,
// stored today, and a list of head scans is answered with the patient's rows, each on a
// later turn of the event loop as the service answers. Its subscriptions and pending answers
// go with it.
class HeadScanStorageStandIn {
public:
    explicit HeadScanStorageStandIn(core::EventBus* bus)
        : bus_(bus)
    {
        const auto application = core::SubscriptionLifetime::Application;
        subscriptions_.add(bus, bus->subscribe<core::MeshUploadRequestedEvent>(
                                    [this](core::MeshUploadRequestedEvent& e) { store(e); }, application));
        subscriptions_.add(bus, bus->subscribe<core::FetchMeshRecordsRequestedEvent>(
                                    [this](core::FetchMeshRecordsRequestedEvent& e) {
                                        // Requests for other kinds of scan get no answer from this
                                        // class.
                                        if (e.scanType == "head_scan")
                                            later([this, patient = e.patientId]() { answer(patient); });
                                    },
                                    application));
    }

    // Publishes at once, without the delay, so a test can also send a patient's list at a moment
    // of its choosing. An unknown patient gets an empty list marked as a success, since looking it
    // up in the map adds an empty entry.
    void answer(const std::string& patientId)
    {
        core::MeshRecordsReceivedEvent received;
        received.patientId = patientId;
        received.records = rows[patientId];
        received.success = true;
        bus_->publish(received);
    }

    // The newest row stands first in each patient's list. Tests fill it before the workspace
    // opens, so that the first request already finds the earlier visits.
    std::map<std::string, std::vector<core::CloudMeshRecord>> rows;

private:
    void store(const core::MeshUploadRequestedEvent& e)
    {
        core::CloudMeshRecord row;
        // The counter runs over all patients, so no id repeats: two uploads for p-first become
        // p-first-upload-1 and p-first-upload-2.
        row.meshUuid = e.patientId + "-upload-" + std::to_string(++uploads_);
        row.fileName = e.fileName;
        row.scanType = e.scanType;
        row.scanDate = QDate::currentDate();
        rows[e.patientId].insert(rows[e.patientId].begin(), row);
        core::MeshUploadedEvent uploaded;
        uploaded.fileName = e.fileName;
        uploaded.meshUuid = row.meshUuid;
        uploaded.patientId = e.patientId;
        // The row is in the list already when the upload is announced, so a list fetched in reply
        // to the announcement contains it.
        later([this, uploaded]() { bus_->publish(uploaded); });
    }

    void later(std::function<void()> work) { QTimer::singleShot(0, &timerContext_, std::move(work)); }

    core::EventBus* bus_;
    int uploads_ = 0;
    QObject timerContext_;
    core::BusSubscriptions subscriptions_;
};

core::CloudMeshRecord storedHeadScan(const std::string& uuid, QDate date)
{
    core::CloudMeshRecord row;
    row.meshUuid = uuid;
    row.fileName = uuid + ".ply";
    row.scanType = "head_scan";
    row.scanDate = date;
    return row;
}

// The helmet workspace's timeline follows what the clinician opened and loaded: the patient's
// stored head scans, the loaded scan as the filled card with its CVAI, a second scan starting
// without the first's CVAI, and the next patient's opening showing none of the first's visits,
// not even when a late list of them arrives.
TEST_F(BootstrapTest, TheHelmetTimelineShowsTheOpenedPatientAndTheLoadedScanOnly)
{
    // Placed before the first opening so that the build's own request for stored scans finds a
    // listener. As a local it ends before the fixture takes the workspace down.
    HeadScanStorageStandIn storage(bus.get());
    storage.rows["p-first"] = {storedHeadScan("first-earlier", QDate(2026, 1, 5))};
    storage.rows["p-second"] = {storedHeadScan("second-earlier", QDate(2026, 2, 7))};
    const QString helmetProduct = QStringLiteral("Vava Vuvavi Rodezi");
    const auto openHelmetFor = [&](const QString& patientId) -> ui::CranialTimelineBarWidget* {
        // Null stands for both a build that did not finish and a workspace of another type; the
        // caller's assertion covers the two.
        if (!openThroughTheShell(helmetProduct, patientId))
            return nullptr;
        auto* helmet = qobject_cast<workspace::HSDWorkspace*>(state.workspace.data());
        return helmet ? helmet->timelineBar() : nullptr;
    };
    // Turned into ISO text so that a mismatch prints dates a reader can compare.
    const auto dates = [](const ui::CranialTimelineBarWidget* bar) {
        std::vector<std::string> shown;
        for (const ui::CranialTimelineEntry& entry : bar->entries())
            shown.push_back(entry.date.toString(Qt::ISODate).toStdString());
        return shown;
    };
    const auto cvaiCards = [](const ui::CranialTimelineBarWidget* bar) {
        return std::count_if(bar->entries().begin(), bar->entries().end(),
                             [](const ui::CranialTimelineEntry& entry) { return entry.hasCvai; });
    };
    // A head of an infant's size, so that loading it asks nothing about its size.
    QTemporaryDir files;
    const std::string scanPath = files.filePath(QStringLiteral("head.ply")).toStdString();
    auto writer = vtkSmartPointer<vtkPLYWriter>::New();
    writer->SetFileName(scanPath.c_str());
    writer->SetInputData(fendral::test::plagiocephalicHead(30, 48, 0.12, 5u, true));
    // The VTK writer returns 1 on success. Without this check a failed write would appear later as
    // a scan that does not load.
    ASSERT_EQ(writer->Write(), 1);

    // A guarded pointer, because opening the next patient replaces the workspace this bar belongs
    // to.
    QPointer<ui::CranialTimelineBarWidget> first = openHelmetFor(QStringLiteral("p-first"));
    ASSERT_TRUE(first);
    ASSERT_TRUE(fendral::test::waitUntil([&] { return first->entries().size() == 1; }));
    EXPECT_EQ(dates(first), std::vector<std::string>{"2026-01-05"});

    // The loaded scan is stored for the patient and becomes the filled card; the cranial
    // step's measure shows on it.
    ASSERT_TRUE(state.meshFileLoader->loadMesh(scanPath, "", "head_scan").value);
    // The upload and its announcement come back through the event loop, so the second card is
    // waited for: the stored visit of January plus today's upload.
    ASSERT_TRUE(fendral::test::waitUntil([&] { return first->entries().size() == 2; }, 30000));
    EXPECT_EQ(first->entries().back().marker, 0);
    // Published by hand in place of the cranial measurement. Its first number, 8.4, is the CVAI
    // that has to appear on the loaded scan's card and on no other.
    bus->publish(tools::shellfeatures::HsdCranialClassificationReadyEvent{8.4, 88.0, 0.0, 140.0, 129.1, true});
    ASSERT_EQ(cvaiCards(first), 1);
    EXPECT_DOUBLE_EQ(first->entries().back().cvai, 8.4);

    // A second scan: no card keeps the first scan's CVAI, and the new upload is the filled card.
    ASSERT_TRUE(state.meshFileLoader->loadMesh(scanPath, "", "head_scan").value);
    // Read right after loading, before the new upload has come back. The old value must be gone by
    // then, or it would stand for a head it was not measured on.
    EXPECT_EQ(cvaiCards(first), 0);
    ASSERT_TRUE(fendral::test::waitUntil([&] { return first->entries().size() == 3; }, 30000));
    EXPECT_EQ(cvaiCards(first), 0);
    EXPECT_EQ(first->entries().back().marker, 0);
    // Counted over the whole bar: the first upload was filled until now and has to give the marker
    // up when the second takes it.
    EXPECT_EQ(std::count_if(first->entries().begin(), first->entries().end(),
                            [](const ui::CranialTimelineEntry& entry) { return entry.marker == 0; }),
              1);

    // The next patient's opening: that patient's visit only, also after a late list of the first's.
    QPointer<ui::CranialTimelineBarWidget> second = openHelmetFor(QStringLiteral("p-second"));
    ASSERT_TRUE(second);
    // The second opening has a bar of its own, so the checks that follow do not read the first
    // patient's bar again.
    ASSERT_NE(second.data(), first.data());
    ASSERT_TRUE(fendral::test::waitUntil([&] { return second->entries().size() == 1; }));
    EXPECT_EQ(dates(second), std::vector<std::string>{"2026-02-07"});
    EXPECT_EQ(cvaiCards(second), 0);
    EXPECT_NE(second->entries().front().marker, 0) << "nothing is loaded in the new workspace";
    storage.answer("p-first");
    // The late list was published in the line before without a delay, so no wait is needed for a
    // wrong card to show.
    EXPECT_EQ(dates(second), std::vector<std::string>{"2026-02-07"});
}

TEST_F(BootstrapTest, TwoQuickRequestsBuildOnlyTheSecond)
{
    // Guarded because the test expects this workspace to be deleted without having been built.
    QPointer<workspace::WorkspaceTemplate> first = workspace::createProductWorkspace(
        "Insoles", bus.get(), nullptr, QString(), app::familyToolPages(app::featureFamilies()));
    workspace::WorkspaceTemplate* second = workspace::createProductWorkspace(
        "Lower Extremity", bus.get(), nullptr, QString(), app::familyToolPages(app::featureFamilies()));
    bootstrap->run(first, QStringLiteral("Insoles"));
    // No event is processed between the two calls, so the first build has not begun when the
    // second request replaces it.
    bootstrap->run(second, QStringLiteral("Lower Extremity"));
    ASSERT_TRUE(fendral::test::waitUntil(
        [&] { return !traffic.empty() && traffic.back() == "selected Lower Extremity"; }, kBuildTimeoutMs));
    // Gives a leftover of the first request time to run and show up in the traffic.
    QTest::qWait(100);
    // One teardown means that one build ran; the first request did not reach even its opening
    // event.
    EXPECT_EQ(std::count(traffic.begin(), traffic.end(), "teardown"), 1);
    EXPECT_EQ(state.workspace, second);
    EXPECT_EQ(state.workspaceName, QStringLiteral("Lower Extremity"));
    EXPECT_TRUE(fendral::test::waitUntil([&] {
        // Objects given to deleteLater() go when the event loop gets to them. Sending the deferred
        // deletions by hand makes the check independent of how deeply the loops are nested.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return first.isNull();
    }));
    EXPECT_EQ(bootstrap->pendingWorkspace(), nullptr);
}

// Compare Models takes the shell window and deletes the workspace's widget with its 3D view:
// the workspace ends first, so no tool, history or subscription of it outlives the view.
TEST_F(BootstrapTest, CompareModelsEndsTheWorkspaceWhileItsViewLivesAndTheNextBuildStartsClean)
{
    // Connects the shell's notice to the bootstrap for this test: the fixture leaves the signal
    // unconnected, and without it the shell would drop the widget with the backend still running.
    QObject::connect(shell.get(), &AppShellWindow::productWorkspaceEnding, [this]() { bootstrap->endWorkspace(); });
    std::vector<core::HeadAlignmentHistorySaveRequestedEvent> saves;
    bus->subscribe<core::HeadAlignmentHistorySaveRequestedEvent>(
        [&saves](core::HeadAlignmentHistorySaveRequestedEvent& event) { saves.push_back(event); },
        core::SubscriptionLifetime::Application);
    const std::string scan = fendral::test::dataFile("mesh/tetra_binary.ply").toStdString();

    ASSERT_TRUE(build("Insoles"));
    ASSERT_TRUE(state.meshFileLoader->loadMesh(scan, "", "scan").value);
    // Guarded pointers turn null when the object dies, which is how the test tells the deletion of
    // the view from that of the workspace widget.
    const QPointer<viewport::VtkWidget> firstView = state.vtkWidget.data();
    const QPointer<workspace::WorkspaceTemplate> firstWorkspace = state.workspace.data();
    int oldHandlerRuns = 0;
    // Subscribed with the default lifetime, so it belongs to the open workspace and has to end
    // with it.
    bus->subscribe<ProbeEvent>([&](auto&) { ++oldHandlerRuns; });
    bool viewShownAtTeardown = false;
    // Looks at the moment of the teardown itself: the view must still exist and the shell must
    // still show the old workspace, because tools that clean up may need the view.
    bus->subscribe<workspace::WorkspaceTeardownEvent>(
        [&](auto&) { viewShownAtTeardown = firstView && shell->workspaceWidget() == firstWorkspace; },
        core::SubscriptionLifetime::Application);

    traffic.clear();
    shell->onOpenWidgetWorkspace(QStringLiteral("Compare Models"), QStringLiteral("p-1"));
    EXPECT_EQ(std::count(traffic.begin(), traffic.end(), "teardown"), 1);
    EXPECT_TRUE(viewShownAtTeardown) << "the workspace ends before the compare screen replaces it";
    // Checked without letting the event loop run: the view is gone when the call returns. The
    // workspace widget may follow later and is waited for below.
    EXPECT_TRUE(firstView.isNull());
    EXPECT_FALSE(state.toolContainer || state.toolManager || state.context || state.markerObject);
    EXPECT_FALSE(state.meshModule || state.commandManager || state.meshFileLoader || state.meshFileStore);
    // The tool system and the session controller outlive the workspace. References they kept would
    // point at deleted objects.
    EXPECT_EQ(toolSystem->workspace().tools, nullptr);
    EXPECT_EQ(toolSystem->workspace().view, nullptr);
    EXPECT_EQ(hub->sessionController()->deps().vtkWidget, nullptr);
    EXPECT_EQ(hub->sessionController()->deps().commandManager, nullptr);
    EXPECT_NE(shell->workspaceWidget(), nullptr);
    EXPECT_NE(shell->workspaceWidget(), firstWorkspace);
    bus->publish(ProbeEvent{});
    EXPECT_EQ(oldHandlerRuns, 0) << "the ended workspace's subscriptions are gone";
    EXPECT_EQ(alignmentHistorySync->fileName(), "");
    bus->publish(workspace::HeadAlignmentPersistRequestedEvent{});
    // The history service lives on as well. It still hears the request but has no file and no
    // history to write.
    EXPECT_TRUE(saves.empty()) << "nothing is saved from the released history";
    EXPECT_TRUE(fendral::test::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return firstWorkspace.isNull();
    }));

    // Ending again, with nothing open, announces nothing.
    bootstrap->endWorkspace();
    // The traffic was not cleared since the teardown above, so a count of 1 means the second call
    // added none.
    EXPECT_EQ(std::count(traffic.begin(), traffic.end(), "teardown"), 1);

    // The product opened again builds afresh, and the services ended with the first one serve it once.
    ASSERT_TRUE(build("Insoles"));
    // The checks from here on repeat the work of the first workspace on the second: loading,
    // executing a command and saving, each through objects made by the new build.
    ASSERT_TRUE(state.hasBackend());
    EXPECT_EQ(state.context->vtkWidget, state.vtkWidget);
    EXPECT_EQ(shell->workspaceWidget(), state.workspace);
    ASSERT_TRUE(state.meshFileLoader->loadMesh(scan, "", "scan").value);
    ASSERT_NE(state.meshModule->meshHandler()->getMesh("default"), nullptr);
    // The service names the history after the loaded file, with the extension vtp in place of ply.
    EXPECT_EQ(alignmentHistorySync->fileName(), "tetra_binary.vtp");
    ASSERT_TRUE(state.commandManager->executeCommand(std::make_unique<mesh::TranslateMeshCommand>(
        state.meshModule.get(), state.vtkWidget->sceneView(), &state.vtkWidget->bodyPreview(), 3.0, 0.0, 0.0)));
    bus->publish(workspace::HeadAlignmentPersistRequestedEvent{});
    // Exactly one save for one request. A second would mean that the history service had been
    // connected twice.
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_NE(saves[0].operationsJson.find("\"tx\":3"), std::string::npos) << saves[0].operationsJson;
}

// Ending the workspace while a build is still under way stops it: still posted, its workspace
// is never shown; between its two phases, its half-made view goes and its preparation is
// reported as not done.
TEST_F(BootstrapTest, EndingTheWorkspaceStopsABuildStillPostedOrHalfDone)
{
    const QPointer<workspace::WorkspaceTemplate> posted = workspace::createProductWorkspace(
        "Insoles", bus.get(), nullptr, QString(), app::familyToolPages(app::featureFamilies()));
    // Only posted: no event has been handled when the next line ends the workspace.
    bootstrap->run(posted, QStringLiteral("Insoles"));
    bootstrap->endWorkspace();
    // Long enough for a posted build to begin if the request had not been withdrawn.
    QTest::qWait(300);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(traffic, std::vector<std::string>{}) << "the posted build neither tore down nor started";
    EXPECT_TRUE(posted.isNull());
    EXPECT_EQ(bootstrap->pendingWorkspace(), nullptr);
    EXPECT_FALSE(state.vtkWidget || state.toolContainer);

    const QPointer<workspace::WorkspaceTemplate> halfDone = workspace::createProductWorkspace(
        "Insoles", bus.get(), nullptr, QString(), app::familyToolPages(app::featureFamilies()));
    QPointer<viewport::VtkWidget> halfView;
    bool hadHalfView = false;
    bool ended = false;
    // The start of the background task falls between the two phases: the 3D view has been made,
    // the tools have not. Ending the workspace from inside this handler stops the build at exactly
    // that point.
    bus->subscribe<core::BackgroundTaskStartedEvent>(
        [&](auto&) {
            if (ended)
                return;
            // Set before the workspace is ended, so a start event published on the way cannot lead
            // back in here. The wait below watches the same flag.
            ended = true;
            // Taken before ending, since afterwards the state no longer holds the view and its
            // deletion could not be followed.
            halfView = state.vtkWidget.data();
            hadHalfView = !halfView.isNull();
            bootstrap->endWorkspace();
        },
        core::SubscriptionLifetime::Application);
    bootstrap->run(halfDone, QStringLiteral("Insoles"));
    ASSERT_TRUE(fendral::test::waitUntil([&] { return ended; }, kBuildTimeoutMs));
    QTest::qWait(300);
    EXPECT_TRUE(hadHalfView);
    EXPECT_TRUE(halfView.isNull());
    // The first teardown opens the build and the second comes from ending it. "finished" without
    // "ok" closes the background task, so that whoever shows its progress is told it is over. No
    // "selected" follows.
    EXPECT_EQ(traffic, (std::vector<std::string>{"teardown", "started", "teardown", "finished"}));
    EXPECT_FALSE(state.vtkWidget || state.toolContainer || state.context);
    EXPECT_EQ(toolSystem->workspace().tools, nullptr);
}

TEST_F(BootstrapTest, TheOldWorkspacesSubscriptionsAreGoneBeforeTheNewOnesSubscribe)
{
    ASSERT_TRUE(build("Insoles"));
    QPointer<viewport::VtkWidget> oldView = state.vtkWidget.data();
    bool oldHandlerRan = false;
    int applicationHandlerRuns = 0;
    // Two handlers for the same event that differ in lifetime alone. The first goes with the
    // workspace, the second has to outlive it.
    bus->subscribe<ProbeEvent>([&](auto&) { oldHandlerRan = true; });
    bus->subscribe<ProbeEvent>([&](auto&) { ++applicationHandlerRuns; }, core::SubscriptionLifetime::Application);
    bool probed = false;
    // Arms the probe at the teardown. The next subscription on the bus is the first of the new
    // build, and just before it the probe publishes the event, so a handler left from the old
    // workspace would run at that moment.
    bus->subscribe<workspace::WorkspaceTeardownEvent>(
        [&](auto&) {
            probeBus->beforeNextSubscription = [&]() {
                probed = true;
                bus->publish(ProbeEvent{});
            };
        },
        core::SubscriptionLifetime::Application);

    ASSERT_TRUE(build("Lower Extremity"));
    EXPECT_TRUE(probed);
    EXPECT_FALSE(oldHandlerRan);
    // One run, from the probe. It also proves that the event was delivered, without which the
    // silence of the old handler would mean nothing.
    EXPECT_EQ(applicationHandlerRuns, 1);
    bus->publish(ProbeEvent{});
    EXPECT_EQ(applicationHandlerRuns, 2) << "application subscriptions survive the build";
    EXPECT_TRUE(oldView.isNull()) << "the previous 3D view is deleted";
}

TEST_F(BootstrapTest, TheBuiltWorkspaceIsWiredToTheControllersAndTheContext)
{
    ASSERT_TRUE(build("Lower Extremity"));
    ASSERT_TRUE(state.hasBackend());
    // The context holds plain pointers to what the state owns. Each must name the object of this
    // build, because tools reach the view, the container and the bus through it.
    workspace::GlobalContext* context = state.context.get();
    EXPECT_EQ(context->eventBus, bus.get());
    EXPECT_EQ(context->vtkWidget, state.vtkWidget);
    EXPECT_EQ(context->toolContainer, state.toolContainer.get());
    EXPECT_EQ(context->toolManager, state.toolManager.get());
    EXPECT_EQ(context->markerObject, state.markerObject.get());
    EXPECT_EQ(context->dispatcher, dispatcher.get());
    EXPECT_EQ(state.vtkWidget->objectName(), QStringLiteral("tutorial.vtk.mainPanel"));
    EXPECT_EQ(shell->workspaceWidget(), state.workspace);
    EXPECT_EQ(shell->windowTitle(), core::Lang::s("product_lower_extremity"))
        << "the product's translated name; the platform adds the program's name";

    const ControllerDeps& deps = hub->sessionController()->deps();
    EXPECT_EQ(deps.commandManager, state.commandManager.get());
    EXPECT_EQ(deps.vtkWidget, state.vtkWidget);
    EXPECT_EQ(deps.workspace, state.workspace);
    EXPECT_NE(deps.sceneView, nullptr);
    EXPECT_EQ(hub->sessionController()->workspaceName(), QStringLiteral("Lower Extremity"));

    const workspace::ToolSystem::WorkspaceRefs& refs = toolSystem->workspace();
    EXPECT_EQ(refs.tools, state.toolContainer.get());
    EXPECT_EQ(refs.toolManager, state.toolManager.get());
    EXPECT_EQ(refs.view, state.vtkWidget);
    EXPECT_EQ(refs.commandManager, state.commandManager.get());
    // The tool system keeps this reference untyped, so it is compared as an address.
    EXPECT_EQ(refs.headClinical, static_cast<void*>(hub->headClinicalController()));
    // Clears the references of the tool system while the state keeps its objects alive, so the
    // nulls below come from the detaching and not from a deletion.
    detachToolSystemContext(&state, toolSystem.get());
    EXPECT_EQ(toolSystem->workspace().view, nullptr);
    EXPECT_EQ(toolSystem->workspace().tools, nullptr);
}

TEST_F(BootstrapTest, ALoadedFileBecomesTheWorkingMeshAndTheStepRailUndoesThroughTheSession)
{
    ASSERT_TRUE(build("Lower Extremity"));
    const auto result =
        state.meshFileLoader->loadMesh(fendral::test::dataFile("mesh/tetra_binary.ply").toStdString(), "dev", "scan");
    ASSERT_TRUE(result.value) << result.errorKey;
    // The mesh stored under "default" is the working one, which the commands and the other tests
    // here use too.
    mesh::Mesh* working = state.meshModule->meshHandler()->getMesh("default");
    ASSERT_NE(working, nullptr);
    EXPECT_TRUE(state.loadedPath.endsWith(QStringLiteral("tetra_binary.ply")));

    // The file's own first coordinate is the reference, so the test does not depend on where the
    // model lies.
    double before[3];
    working->polyData->GetPoint(0, before);
    ASSERT_TRUE(state.commandManager->executeCommand(std::make_unique<mesh::TranslateMeshCommand>(
        state.meshModule.get(), state.vtkWidget->sceneView(), &state.vtkWidget->bodyPreview(), 5.0, 0.0, 0.0)));
    // Fetches the mesh anew on each call, because a command or its undoing may replace the mesh or
    // its points, and a kept pointer would then show old values.
    const auto x = [&] {
        double p[3];
        state.meshModule->meshHandler()->getMesh("default")->polyData->GetPoint(0, p);
        return p[0];
    };
    EXPECT_NEAR(x(), before[0] + 5.0, 1e-9);
    // Goes through the workspace model, as the step rail does, and not straight to the command
    // manager. The connection between the two is what is being tested.
    state.workspace->model()->requestUndo();
    EXPECT_NEAR(x(), before[0], 1e-9);
    state.workspace->model()->requestRedo();
    EXPECT_NEAR(x(), before[0] + 5.0, 1e-9);
}

TEST_F(BootstrapTest, EachBuildHandsTheAlignmentHistorySyncItsHistoryAndLoader)
{
    std::vector<core::HeadAlignmentHistorySaveRequestedEvent> saves;
    bus->subscribe<core::HeadAlignmentHistorySaveRequestedEvent>(
        [&saves](core::HeadAlignmentHistorySaveRequestedEvent& event) { saves.push_back(event); },
        core::SubscriptionLifetime::Application);
    const std::string scan = fendral::test::dataFile("mesh/tetra_binary.ply").toStdString();
    // A lambda without a return value, as ASSERT_TRUE requires. It loads nothing itself and first
    // checks that the service already knows the file.
    const auto alignAndLeaveTheStep = [&](double tx) {
        EXPECT_EQ(alignmentHistorySync->fileName(), "tetra_binary.vtp");
        ASSERT_TRUE(state.commandManager->executeCommand(std::make_unique<mesh::TranslateMeshCommand>(
            state.meshModule.get(), state.vtkWidget->sceneView(), &state.vtkWidget->bodyPreview(), tx, 0.0, 0.0)));
        bus->publish(workspace::HeadAlignmentPersistRequestedEvent{});
    };

    ASSERT_TRUE(build("Insoles"));
    ASSERT_TRUE(state.meshFileLoader->loadMesh(scan, "", "scan").value);
    alignAndLeaveTheStep(5.0);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].fileName, "tetra_binary.vtp");
    // Looks for a piece of the stored operations, so other fields may change without breaking the
    // test. The distance 5 tells this alignment from the 7 used after the next build.
    EXPECT_NE(saves[0].operationsJson.find("\"tx\":5"), std::string::npos) << saves[0].operationsJson;

    // The next build's history and loader replace the old ones, and its subscriptions are
    // made once: one request per persist.
    ASSERT_TRUE(build("Insoles"));
    // The new build has loaded nothing yet, so the file name of the previous workspace must be
    // gone.
    EXPECT_EQ(alignmentHistorySync->fileName(), "");
    ASSERT_TRUE(state.meshFileLoader->loadMesh(scan, "", "scan").value);
    alignAndLeaveTheStep(7.0);
    // One save from each build. Had the first build's subscription stayed, the second request
    // would have brought the total to three.
    ASSERT_EQ(saves.size(), 2u);
    // The move by 5 belongs to the first workspace's history and must not be written into the
    // second one's file.
    EXPECT_EQ(saves[1].operationsJson.find("\"tx\":5"), std::string::npos) << saves[1].operationsJson;
    EXPECT_NE(saves[1].operationsJson.find("\"tx\":7"), std::string::npos) << saves[1].operationsJson;
}

// The opening step was never announced, so its history was dropped at the first visit of
// another step: the hole filling of the import step could not be undone any more.
TEST_F(BootstrapTest, WhatIsDoneInTheOpeningStepStaysUndoableThereAfterOtherSteps)
{
    ASSERT_TRUE(build("Lower Extremity"));
    ASSERT_TRUE(
        state.meshFileLoader->loadMesh(fendral::test::dataFile("mesh/tetra_binary.ply").toStdString(), "dev", "scan")
            .value);
    workspace::WorkspaceModel* model = state.workspace->model();
    ASSERT_EQ(model->currentStep(), 0);
    // The command manager has to know the opening step without a step change having taken place,
    // or commands done there would belong to no step.
    EXPECT_EQ(state.commandManager->currentStep(), 0);
    const auto x = [&] {
        double p[3];
        state.meshModule->meshHandler()->getMesh("default")->polyData->GetPoint(0, p);
        return p[0];
    };
    const double opened = x();
    ASSERT_TRUE(state.commandManager->executeCommand(std::make_unique<mesh::TranslateMeshCommand>(
        state.meshModule.get(), state.vtkWidget->sceneView(), &state.vtkWidget->bodyPreview(), 5.0, 0.0, 0.0)));

    model->gotoStep(3);
    // The undo history is kept per step: at step 3 the move made at step 0 is not offered.
    EXPECT_FALSE(state.commandManager->canUndo());
    model->gotoStep(0);
    // Back at step 0 the same move can be undone, and the point returns to the coordinate read
    // after loading.
    model->requestUndo();
    EXPECT_NEAR(x(), opened, 1e-9);
}

// The step the workspace moves to reaches the tools through the bus: every listener of a
// step change hears the workspace's own step change, in the order the tools rely on.
TEST_F(BootstrapTest, AStepChangeOfTheWorkspaceTurnsTheLimbToolsOnAndOff)
{
    ASSERT_TRUE(build("Lower Extremity"));
    ASSERT_TRUE(
        state.meshFileLoader->loadMesh(fendral::test::dataFile("mesh/tetra_binary.ply").toStdString(), "dev", "scan")
            .value);
    std::vector<std::string> seen;
    // Both events go into one list, so their order relative to each other can be checked as well
    // as their number.
    bus->subscribe<mesh::workspaceStepChangedEvent>([&](auto&) { seen.push_back("step changed"); },
                                                    core::SubscriptionLifetime::Application);
    bus->subscribe<workspace::WorkflowStepEnteredEvent>(
        [&](workspace::WorkflowStepEnteredEvent& e) { seen.push_back(e.productCode + " " + e.stepKey); },
        core::SubscriptionLifetime::Application);
    workspace::WorkspaceModel* model = state.workspace->model();
    workspace::Toolbox* toolbox = state.workspace->toolbox();
    auto* aligner = state.toolContainer->getTool<tools::headanalysis::AlignmentHandler>(core::ToolAlignment);
    ASSERT_NE(aligner, nullptr);
    // Steps are found by key, because the position of a page depends on the product. A missing key
    // would give -1.
    const auto stepOf = [&](const char* key) { return model->stepKeys().indexOf(QLatin1String(key)); };

    model->gotoStep(stepOf("alignment"));
    EXPECT_EQ(state.toolManager->activeTool(), core::ToolAlignment) << "the alignment page activates its tool";
    EXPECT_TRUE(aligner->ringsShown());
    // The text of the button is brought up to date on a later turn of the event loop, while the
    // active tool has changed already.
    QTest::qWait(50);
    EXPECT_EQ(toolbox->alignTool()->activateButton()->text(), core::Lang::s("align_tool_active"));
    // Apply ends the tool and the page says so; Activate brings both back.
    QTest::mouseClick(toolbox->alignTool()->applyButton(), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(state.toolManager->activeTool(), core::ToolNone);
    EXPECT_EQ(toolbox->alignTool()->activateButton()->text(), core::Lang::s("activate_align_tool"));
    QTest::mouseClick(toolbox->alignTool()->activateButton(), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_TRUE(aligner->ringsShown());
    EXPECT_EQ(toolbox->alignTool()->activateButton()->text(), core::Lang::s("align_tool_active"));

    model->gotoStep(stepOf("ring"));
    // The rings are drawn in the view, so they would stay over the ring step's own tool if leaving
    // the page did not switch them off.
    EXPECT_FALSE(aligner->ringsShown()) << "leaving the step turns its tool off";
    EXPECT_TRUE(toolbox->panelAs<ui::RingTool>("ring")->activateButton()->isChecked());
    EXPECT_EQ(state.toolManager->activeTool(), core::ToolRing);

    model->gotoStep(stepOf("crop"));
    // The crop page turns on no tool by itself, and the ring tool of the step before must not stay
    // active.
    EXPECT_EQ(state.toolManager->activeTool(), core::ToolNone);
    EXPECT_FALSE(toolbox->panelAs<ui::RingTool>("ring")->activateButton()->isChecked());
    QTest::qWait(50);
    EXPECT_EQ(toolbox->alignTool()->activateButton()->text(), core::Lang::s("activate_align_tool"));

    // Each of the three moves gives the general event first and then the named step with the
    // product code LE. The Apply and Activate clicks in between add nothing, as they do not change
    // the step.
    EXPECT_EQ(seen, (std::vector<std::string>{"step changed", "LE alignment", "step changed", "LE ring", "step changed",
                                              "LE crop"}));
}

TEST_F(BootstrapTest, TheHelmetCranialStepIsAnnouncedActiveBeforeItsToolAndInactiveWhenLeft)
{
    ASSERT_TRUE(build("Vava Vuvavi Rodezi"));
    std::vector<std::string> seen;
    bus->subscribe<tools::shellfeatures::HsdCranialStepActiveChangedEvent>(
        [&](tools::shellfeatures::HsdCranialStepActiveChangedEvent& e) {
            seen.push_back(e.active ? "cranial on" : "cranial off");
        },
        core::SubscriptionLifetime::Application);
    bus->subscribe<core::ActiveToolChangedEvent>(
        [&](core::ActiveToolChangedEvent& e) {
            // Other tools may be switched on or off along the way; just the slice tool matters for
            // the order.
            if (e.toolId == core::ToolHsdSlice)
                seen.push_back("slice tool");
        },
        core::SubscriptionLifetime::Application);
    workspace::WorkspaceModel* model = state.workspace->model();
    const int cranial = model->stepKeys().indexOf(QStringLiteral("hsd_cranial"));
    ASSERT_GT(cranial, 0);
    model->gotoStep(cranial);
    model->gotoStep(cranial + 1);
    // The step is announced before its tool, so what listens for the step is ready when the tool
    // starts. Going one step further announces the end once.
    EXPECT_EQ(seen, (std::vector<std::string>{"cranial on", "slice tool", "cranial off"}));
}

// The hole page of the helmet speaks of the ears among the edges; the AFO's and the
// splint's pages, on a limb, only of the edges.
TEST_F(BootstrapTest, TheHolePageNamesTheEarsOnlyInTheHelmet)
{
    const struct {
        const char* product;
        const char* readyKey;
    } cases[] = {{"Vava Vuvavi Rodezi", "hsd_hole_status_ready"},
                 {"AFO", "hsd_hole_status_ready_edges"},
                 {"Splint", "hsd_hole_status_ready_edges"}};
    // The three products are built one after another in one fixture, so each page must take its
    // text from its own product and not keep the previous one's.
    for (const auto& c : cases) {
        ASSERT_TRUE(build(QString::fromLatin1(c.product))) << c.product;
        ui::HsdHoleTool* page = state.workspace->toolbox()->panelAs<ui::HsdHoleTool>(QStringLiteral("hsd_hole"));
        ASSERT_NE(page, nullptr) << c.product;
        EXPECT_EQ(page->statusLabel()->text(), core::Lang::s(c.readyKey)) << c.product;
        EXPECT_EQ(page->readyText(), core::Lang::s(c.readyKey)) << c.product;
    }
    // If the two keys had the same text, the loop above would pass whichever of them a page used.
    EXPECT_NE(core::Lang::s("hsd_hole_status_ready_edges"), core::Lang::s("hsd_hole_status_ready"));
}

} // namespace

namespace {

TEST_F(BootstrapTest, TheHelmetProductMakesTheDeformityHandlerAndTheCropPagesSmoothingAnswers)
{
    ASSERT_TRUE(build("Vava Vuvavi Rodezi"));
    ASSERT_TRUE(state.hasBackend());
    EXPECT_NE(state.toolContainer->getTool<tools::HsdDeformityHandler>(core::ToolHsdDeformity), nullptr);
    ASSERT_NE(state.toolContainer->getTool<tools::HelmetSmoothTool>(core::ToolHelmetSmooth), nullptr);

    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetRadius(80.0);
    sphere->SetThetaResolution(60);
    sphere->SetPhiResolution(40);
    sphere->Update();
    // A copy, because the output belongs to the sphere source and would be overwritten when the
    // source runs again.
    auto bumpy = vtkSmartPointer<vtkPolyData>::New();
    bumpy->DeepCopy(sphere->GetOutput());
    // Pushes each third point out by 2 percent, from radius 80 to 81.6, so that smoothing has
    // something to remove. Point 0 is among them, and its height is compared at the end.
    for (vtkIdType i = 0; i < bumpy->GetNumberOfPoints(); i += 3) {
        double p[3];
        bumpy->GetPoint(i, p);
        bumpy->GetPoints()->SetPoint(i, p[0] * 1.02, p[1] * 1.02, p[2] * 1.02);
    }
    // Set directly as the working mesh, so this test needs neither a file nor the loader.
    state.meshModule->meshHandler()->setMesh("default", mesh::Mesh(bumpy));
    const double before = bumpy->GetPoint(0)[2];

    std::vector<bool> finished;
    bus->subscribe<tools::HelmetSmoothBusyEvent>(
        [&](tools::HelmetSmoothBusyEvent& e) {
            // The event is sent at the start and at the end of the work. The end alone is
            // recorded, together with whether it succeeded.
            if (!e.busy)
                finished.push_back(e.succeeded);
        },
        core::SubscriptionLifetime::Application);
    ui::CropTool* crop = CropConnectionBinder::cropPanelOf(state.workspace);
    ASSERT_NE(crop, nullptr);
    QPushButton* smooth = nullptr;
    // The button has no accessor used here, so it is found by its translated text. An unchanged
    // null pointer afterwards means the page does not offer it.
    for (QPushButton* button : crop->findChildren<QPushButton*>()) {
        if (button->text() == core::Lang::s("dlg_crop_helmet_smooth"))
            smooth = button;
    }
    ASSERT_NE(smooth, nullptr);
    // Enabled by hand, since a click on a disabled button does nothing and the wait below would
    // then run into its time limit.
    smooth->setEnabled(true);
    QTest::mouseClick(smooth, Qt::LeftButton);
    ASSERT_TRUE(fendral::test::waitUntil([&] { return !finished.empty(); }, kBuildTimeoutMs));
    EXPECT_EQ(finished, std::vector<bool>{true});
    const mesh::Mesh* working = state.meshModule->meshHandler()->getMesh("default");
    ASSERT_TRUE(working && working->polyData);
    EXPECT_NE(working->polyData->GetPoint(0)[2], before) << "the smoothed surface is the working one";
    // The result went in as a command, so the user can return to the surface before smoothing.
    EXPECT_TRUE(state.commandManager->canUndo());
}

} // namespace

namespace {

// Fetches an object the QML overlay sees under the given name. Null covers a missing view, a
// missing overlay, a name that was not set and an object of another type, so the callers'
// assertions catch a bridge that was not registered.
template <typename Bridge> Bridge* chromeBridge(viewport::VtkWidget* view, const char* name)
{
    QQuickWidget* chrome = view ? view->chromeOverlay() : nullptr;
    return chrome ? qobject_cast<Bridge*>(chrome->rootContext()->contextProperty(QLatin1String(name)).value<QObject*>())
                  : nullptr;
}

TEST_F(BootstrapTest, TheHelmetChromeBridgesFollowTheStepsAndReachTheirTools)
{
    ASSERT_TRUE(build("Vava Vuvavi Rodezi"));
    auto* layers = chromeBridge<tools::shellfeatures::HsdLayersBridge>(state.vtkWidget, "hsdLayers");
    auto* push = chromeBridge<tools::RegionPushBridge>(state.vtkWidget, "regionPush");
    auto* deformity = chromeBridge<tools::CranialDeformityBridge>(state.vtkWidget, "cranialDeformity");
    ASSERT_NE(layers, nullptr);
    ASSERT_NE(push, nullptr);
    ASSERT_NE(deformity, nullptr);

    // The layer panel shows while the cranial step is the current one.
    workspace::WorkspaceModel* model = state.workspace->model();
    const int cranial = model->stepKeys().indexOf(QStringLiteral("hsd_cranial"));
    ASSERT_GT(cranial, 0);
    // Checked before the first step change too: the panel must not be active from the start.
    EXPECT_FALSE(layers->active());
    model->gotoStep(cranial);
    EXPECT_TRUE(layers->active());
    model->gotoStep(cranial + 1);
    EXPECT_FALSE(layers->active());

    // Entering the push step switches the tool manager to the push tool, leaving it back to
    // the cranial slice tool.
    push->activate();
    EXPECT_EQ(state.toolManager->activeTool(), core::ToolRegionPush);
    push->deactivate();
    // Leaving the push tool returns to the slice tool and not to no tool at all, since pushing is
    // done from within the cranial step.
    EXPECT_EQ(state.toolManager->activeTool(), core::ToolHsdSlice);

    // The deformity card's refresh is answered by the workspace's deformity handler.
    state.meshModule->meshHandler()->setMesh("default", mesh::Mesh(corpus::ellipsoid(70.0, 85.0, 75.0, 80, 160)));
    deformity->refresh();
    // Read straight after refresh(), so the request and the answer must both have passed over the
    // bus within that call.
    EXPECT_TRUE(deformity->valid());
    EXPECT_GT(deformity->ci(), 50.0);
}

TEST_F(BootstrapTest, TheLayerPanelsSymmetrySwitchColoursTheHeadByItsDeviationOnTheScreenAndOffAgain)
{
    shell->resize(1400, 900);
    shell->show();
    ASSERT_TRUE(build("Vava Vuvavi Rodezi"));
    QQuickWidget* chrome = state.vtkWidget->chromeOverlay();
    ASSERT_NE(chrome, nullptr);
    state.meshModule->meshHandler()->setMesh("default",
                                             mesh::Mesh(fendral::test::plagiocephalicHead(120, 240, 0.12, 3)));
    mesh::Mesh* working = state.meshModule->meshHandler()->getMesh("default");
    ASSERT_TRUE(working && working->actor && working->mapper);
    // A neutral grey, where red and blue are equal, so the colours of the map can be told from the
    // head's own.
    working->actor->GetProperty()->SetColor(0.75, 0.75, 0.75);
    vtkRenderer* renderer = state.vtkWidget->mainRenderingHandler()->renderer();
    // The mesh was put into the handler directly, so its actor is added to the view by hand.
    renderer->AddActor(working->actor);
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->SetFocalPoint(0.0, 0.0, 40.0);
    camera->SetPosition(0.0, 0.0, 800.0);
    camera->SetViewUp(0.0, 1.0, 0.0);
    // Keeps the direction set above, from the positive z side with y upwards, and changes the
    // distance so that the head fills the view.
    renderer->ResetCamera();

    workspace::WorkspaceModel* model = state.workspace->model();
    model->gotoStep(model->stepKeys().indexOf(QStringLiteral("hsd_cranial")));
    QQuickItem* toggle =
        fendral::test::findQuickItem(chrome->rootObject(), QStringLiteral("workspace.chrome.layers.symmetry"));
    ASSERT_NE(toggle, nullptr);
    ASSERT_TRUE(fendral::test::waitUntil([&] { return toggle->isVisible() && chrome->isVisible(); }));
    // The view as the X screen shows it. Windows of tests running beside share the screen: the
    // shell is raised and the picture taken again until the layer panel's first swatch shows
    // in it, so the picture is of this window.
    QQuickItem* layersPanel =
        fendral::test::findQuickItem(chrome->rootObject(), QStringLiteral("workspace.chrome.layers"));
    ASSERT_NE(layersPanel, nullptr);
    // Takes the picture again and again until the swatch is found, then cuts out the 3D view. All
    // three pictures are framed alike, which the comparison pixel by pixel depends on.
    const auto viewPicture = [&](const QString& name) {
        QImage picture;
        fendral::test::waitUntil([&] {
            shell->raise();
            picture = fendral::test::settledScreenPictureOf(shell.get(), name);
            const QRect chromeRect = fendral::test::deviceRectIn(picture, chrome);
            const qreal scale = chrome->devicePixelRatioF();
            const QPointF swatch = layersPanel->mapToItem(chrome->rootObject(), QPointF(22.0, 56.0));
            const QPoint onScreen(chromeRect.x() + int(swatch.x() * scale), chromeRect.y() + int(swatch.y() * scale));
            // The point is tested against the picture's bounds first, because reading a pixel
            // outside it gives no usable colour. A distance below 60 leaves room for smoothing at
            // the edges of the swatch.
            return picture.rect().contains(onScreen) &&
                   fendral::test::pixelDistance(picture.pixel(onScreen), QColor("#2563eb").rgb()) < 60.0;
        });
        return picture.copy(fendral::test::deviceRectIn(picture, state.vtkWidget));
    };
    // The share of the view's pixels that turned bluer (flatter than the mirror image) or redder
    // (fuller) than in the first picture, by more than a faint shading difference.
    const auto tintedShare = [](const QImage& first, const QImage& second, int towardsBlue) {
        int tinted = 0;
        int all = 0;
        for (int y = 0; y < std::min(first.height(), second.height()); y += 2) {
            // Each second pixel in each direction is read, a quarter of the view, which is enough
            // for a share and much quicker.
            for (int x = 0; x < std::min(first.width(), second.width()); x += 2) {
                const QColor a = first.pixelColor(x, y);
                const QColor b = second.pixelColor(x, y);
                // Measures how far blue gained on red. Grey 190, 190, 190 turning to 150, 170, 210
                // gives 60 and counts as bluer; with -1 the same pixel gives -60 and does not
                // count as redder. Brighter or darker grey gives 0 both ways.
                const int shift = towardsBlue * ((b.blue() - b.red()) - (a.blue() - a.red()));
                tinted += shift > 30 ? 1 : 0;
                ++all;
            }
        }
        return all > 0 ? double(tinted) / all : 0.0;
    };
    const QImage before = viewPicture(QStringLiteral("hsd_symmetry_map_before"));

    const QPointF onSwitch = toggle->mapToItem(chrome->rootObject(), QPointF(15.0, 8.0));
    QTest::mouseClick(chrome, Qt::LeftButton, Qt::NoModifier, onSwitch.toPoint());
    // All three have to hold: scalars shown, an array chosen, and that array the symmetry one. The
    // name is tested for null before it becomes a string, which may not be built from null.
    const auto colouredByDeviation = [&] {
        return working->mapper->GetScalarVisibility() && working->mapper->GetArrayName() &&
               std::string(working->mapper->GetArrayName()) == geometry::shellfeatures::kCranialSymmetryArray;
    };
    ASSERT_TRUE(fendral::test::waitUntil(colouredByDeviation, kBuildTimeoutMs)) << "the deviation came back coloured";
    const QImage mapped = viewPicture(QStringLiteral("hsd_symmetry_map_on"));
    // More than 1 percent of the view must turn blue but just 0.1 percent red, so the test asks
    // for both signs of the deviation without requiring equal areas.
    EXPECT_GT(tintedShare(before, mapped, 1), 0.01) << "the flattened quarter turns blue on the screen";
    EXPECT_GT(tintedShare(before, mapped, -1), 0.001) << "its fuller mirror side red";

    // The same point on the switch as before, so the second click has to undo the first.
    QTest::mouseClick(chrome, Qt::LeftButton, Qt::NoModifier, onSwitch.toPoint());
    ASSERT_TRUE(fendral::test::waitUntil([&] { return !working->mapper->GetScalarVisibility(); }));
    const QImage unmapped = viewPicture(QStringLiteral("hsd_symmetry_map_off"));
    // Both directions together stay below 0.2 percent. That is not zero, because two pictures of
    // the same scene may differ in a few pixels.
    EXPECT_LT(tintedShare(before, unmapped, 1) + tintedShare(before, unmapped, -1), 0.002) << "its own colour again";
}

} // namespace

namespace {

TEST_F(BootstrapTest, TheLayerPanelShowsOnTheScreenInTheCranialStepAndItsPlusCopiesTheLayer)
{
    shell->resize(1400, 900);
    shell->show();
    ASSERT_TRUE(build("Vava Vuvavi Rodezi"));
    auto* layers = chromeBridge<tools::shellfeatures::HsdLayersBridge>(state.vtkWidget, "hsdLayers");
    ASSERT_NE(layers, nullptr);
    QQuickWidget* chrome = state.vtkWidget->chromeOverlay();
    ASSERT_NE(chrome, nullptr);
    QQuickItem* panel = fendral::test::findQuickItem(chrome->rootObject(), QStringLiteral("workspace.chrome.layers"));
    ASSERT_NE(panel, nullptr);
    // The panel item exists from the build on and is merely hidden, which is why it can be looked
    // up before the step is reached.
    EXPECT_FALSE(panel->isVisible()) << "only in the cranial step";

    workspace::WorkspaceModel* model = state.workspace->model();
    model->gotoStep(model->stepKeys().indexOf(QStringLiteral("hsd_cranial")));
    ASSERT_TRUE(fendral::test::waitUntil([&] { return panel->isVisible() && chrome->isVisible(); }));

    // The first row's swatch in the first layer colour, as the X screen shows it. On a loaded
    // machine the side panel of the step can still be laying out when the first picture
    // settles, so the swatch is looked for again in later pictures.
    QRgb swatchPixel = 0;
    // The last pixel read is kept outside the lambda, so a failure can print the colour found in
    // place of the swatch.
    const bool swatchShown = fendral::test::waitUntil([&] {
        const QImage picture = fendral::test::settledScreenPictureOf(shell.get(), QStringLiteral("hsd_layers_panel"));
        const QRect chromeRect = fendral::test::deviceRectIn(picture, chrome);
        const qreal scale = chrome->devicePixelRatioF();
        const QPointF swatch = panel->mapToItem(chrome->rootObject(), QPointF(22.0, 56.0));
        // Positions in the overlay are logical units and the picture has device pixels, so they
        // are scaled before being added: at a scale of 2, an offset of 22 by 56 becomes 44 by 112.
        const QPoint onScreen(chromeRect.x() + int(swatch.x() * scale), chromeRect.y() + int(swatch.y() * scale));
        if (!picture.rect().contains(onScreen))
            return false;
        swatchPixel = picture.pixel(onScreen);
        return fendral::test::pixelDistance(swatchPixel, QColor("#2563eb").rgb()) < 60.0;
    });
    EXPECT_TRUE(swatchShown) << "swatch pixel " << QColor(swatchPixel).name().toStdString();

    QQuickItem* add = fendral::test::findQuickItem(chrome->rootObject(), QStringLiteral("workspace.chrome.layers.add"));
    ASSERT_NE(add, nullptr);
    // The centre of the button in the coordinates of the overlay's root item, which is where the
    // click on the overlay is aimed. The button may move in the panel without breaking the test.
    const QPointF centre = add->mapToItem(chrome->rootObject(), QPointF(add->width() / 2, add->height() / 2));
    QTest::mouseClick(chrome, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    ASSERT_TRUE(fendral::test::waitUntil([&] { return layers->layers().size() == 2; }));
    // The copy becomes the active layer, so the next edit goes to it and not to the layer it was
    // copied from.
    EXPECT_EQ(layers->activeId(), 2);

    model->gotoStep(model->stepKeys().indexOf(QStringLiteral("hsd_cranial")) + 1);
    // Waited for, since the item may be hidden a little after the step has changed.
    EXPECT_TRUE(fendral::test::waitUntil([&] { return !panel->isVisible(); }));
}

} // namespace
