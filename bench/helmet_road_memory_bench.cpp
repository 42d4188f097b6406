// The resident memory of the whole program along the helmet road on a scan-like infant head of
// about 200,000 triangles (0.3 mm of noise, a sliver fan at the crown, a wandering neck rim),
// driven by clicks as a clinician goes: Align, the cranial step's Build, the zones, the liner
// offset and the shell's build, the crop's helmet lines with the band kept (which builds the
// shell again), Build once more, the lid's Create Locks and Apply Cut, the vents' Generate and
// Apply, and the volume step's Apply, which fuses the lid's locks onto the shell. Everything the
// program holds counts: the scene and its render copies, the histories' snapshots, the pages'
// previews, the handlers' and jobs' copies.
// For each step it prints the process's resident memory (VmRSS) before and after and the peak
// (VmHWM) while the step ran, the peak started again before each; the volume step's peak is the
// figure the goal of 1,500 MB stands for, printed with the threads VTK's pool and Qt's pool ran on.
// With the scan loaded, before the volume step and after it, it prints where the resident memory
// sits: the heap's blocks in use and the free ones the allocator keeps, the scene's surfaces
// shown and hidden, the other drawn surfaces and what the histories say they keep; and at the end
// a fingerprint of the fused shell's bytes, which a change to how memory is held must leave alone
// (compare it at one and at two threads, taskset -c 0 and -c 0-1, where each gives the same bytes
// each run).
// Needs an X display and a D-Bus session with an unlocked keyring, as the end-to-end tests do
// (scripts/test.sh shows how); the local backend is started in a process of its own.

// clang-format off
// First: TBB behind vtkSMPTools must not see Qt's emit macro.
#include <vtkSMPTools.h>
// clang-format on

#include "CrownCircleCrop.h"
#include "EndToEndSession.h"
#include "ProcessMemory.h"
#include "ShellFingerprint.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "mesh/IMeshModule.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/commands/HeadMarkerPlacement.h"
#include "support/ScanLikeInfantHead.h"
#include "support/TestEnvironment.h"
#include "tools/crop/CropHandler.h"
#include "tools/helmet/DesignSession.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetShellPipelineHandler.h"
#include "tools/shellfeatures/holes/HoleEvents.h"
#include "tools/shellfeatures/lid/LidEvents.h"
#include "tools/volume/VolumeEvents.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/CropTool.h"
#include "ui/panels/CrossSectionPanel.h"
#include "ui/panels/HeadAlignmentTool.h"
#include "ui/panels/HelmetShellTool.h"
#include "ui/panels/HelmetZonesTool.h"
#include "ui/panels/HsdHoleTool.h"
#include "ui/panels/HsdLidTool.h"
#include "ui/panels/VolumeTool.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include <vtkActor.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkMapper.h>
#include <vtkPolyData.h>
#include <vtkProp.h>
#include <vtkPropCollection.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace fendral;
using fendral::test::settle;
using fendral::test::waitUntil;

namespace {

constexpr double kGoalMb = 1500.0;
constexpr int kWorkMs = 240000;

double statusMb(const char* field)
{
    return static_cast<double>(bench::statusKb(field)) / 1024.0;
}

// Where the resident memory sits at a moment: the heap's blocks in use and the free ones the
// allocator keeps, the scene's surfaces (shown or hidden, each counted once however many
// meshes or actors share it), the other drawn surfaces (previews, overlays), and the bytes
// the undo histories say they keep (surfaces the scene shows counted there too).
void printHoldings(const char* when, app::WorkspaceState& state)
{
    const struct mallinfo2 heap = mallinfo2();
    const double inUseMb = static_cast<double>(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
    const double keptFreeMb = static_cast<double>(heap.fordblks) / (1024.0 * 1024.0);
    const auto megabytes = [](vtkDataObject* data) {
        return static_cast<double>(data->GetActualMemorySize()) / 1024.0;
    };

    std::set<vtkProp*> drawn;
    std::set<vtkDataObject*> drawnInputs;
    viewport::VtkWidget* view = state.context->vtkWidget;
    vtkRendererCollection* renderers = view && view->renderWindow() ? view->renderWindow()->GetRenderers() : nullptr;
    double otherDrawnMb = 0.0;
    int otherDrawn = 0;
    std::map<vtkDataObject*, bool> sceneSurfaces; // surface, shown
    std::map<vtkDataObject*, std::string> names;
    for (const auto& [name, mesh] : state.context->meshModule->meshHandler()->meshes()) {
        if (mesh && mesh->polyData) {
            sceneSurfaces[mesh->polyData] = false;
            names[mesh->polyData] += (names[mesh->polyData].empty() ? "" : "=") + name;
        }
    }
    if (renderers) {
        renderers->InitTraversal();
        while (vtkRenderer* renderer = renderers->GetNextItem()) {
            vtkPropCollection* props = renderer->GetViewProps();
            props->InitTraversal();
            while (vtkProp* prop = props->GetNextProp()) {
                auto* actor = vtkActor::SafeDownCast(prop);
                vtkDataObject* input =
                    actor && actor->GetMapper() ? actor->GetMapper()->GetInputDataObject(0, 0) : nullptr;
                if (!input || !actor->GetVisibility())
                    continue;
                if (auto found = sceneSurfaces.find(input); found != sceneSurfaces.end()) {
                    found->second = true;
                } else if (drawnInputs.insert(input).second) {
                    otherDrawnMb += megabytes(input);
                    ++otherDrawn;
                }
            }
        }
    }
    double shownMb = 0.0;
    double hiddenMb = 0.0;
    std::string each;
    for (const auto& [surface, isShown] : sceneSurfaces) {
        (isShown ? shownMb : hiddenMb) += megabytes(surface);
        char line[160];
        std::snprintf(line, sizeof line, " %s %.0f MB%s;", names[surface].c_str(), megabytes(surface),
                      isShown ? "" : " hidden");
        each += line;
    }
    std::printf("  held %s: resident %.0f MB; heap in use %.0f MB, free kept by the allocator %.0f MB; the scene's "
                "%d surfaces %.0f MB shown + %.0f MB hidden; %d other drawn surfaces %.0f MB; the histories say "
                "%.0f MB (shared surfaces included)\n   scene:%s\n",
                when, statusMb("VmRSS"), inUseMb, keptFreeMb, static_cast<int>(sceneSurfaces.size()), shownMb, hiddenMb,
                otherDrawn, otherDrawnMb,
                static_cast<double>(state.context->commandManager->historyBytes()) / (1024.0 * 1024.0), each.c_str());
    std::fflush(stdout);
}

struct StepMemory {
    std::string step;
    double beforeMb = 0.0;
    double peakMb = 0.0;
    double afterMb = 0.0;
    double seconds = 0.0;
};

// What the road's events said, as the pages' answers come in.
struct Answers {
    int shellBuilds = 0;
    bool lastBuildOk = false;
    int lidPreviews = 0;
    int lidCuts = 0;
    int ventPreviews = 0;
    int ventCuts = 0;
    int volumes = 0;
    bool volumeOk = false;
    QString volumeText;
};

struct Road {
    app::WorkspaceState& state;
    app::AppShellWindow* window;
    Answers answers;
    std::vector<StepMemory> memory;
    std::string why;

    // Runs one step, its resident memory sampled before and after and its peak started again
    // before it; false (with the reason in why) when the step did not do its work.
    bool step(const char* name, const std::function<bool()>& run)
    {
        StepMemory sample;
        sample.step = name;
        sample.beforeMb = statusMb("VmRSS");
        bench::resetPeak();
        QElapsedTimer clock;
        clock.start();
        const bool ok = run();
        sample.seconds = static_cast<double>(clock.elapsed()) / 1000.0;
        sample.peakMb = statusMb("VmHWM");
        sample.afterMb = statusMb("VmRSS");
        memory.push_back(sample);
        std::printf("%-22s before %6.0f MB, peak %6.0f MB, after %6.0f MB, %5.1f s%s\n", name, sample.beforeMb,
                    sample.peakMb, sample.afterMb, sample.seconds, ok ? "" : "  (failed)");
        std::fflush(stdout);
        if (!ok && why.empty()) {
            why = std::string(name) + " did not finish";
        }
        return ok;
    }

    template <typename Page> Page* page(const char* key)
    {
        return test::clickStepPage<Page>(window, state, QLatin1String(key), &why);
    }

    bool clickAndWait(QPushButton* button, const std::function<bool()>& answered, const char* what)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        if (!waitUntil(answered, kWorkMs)) {
            why = std::string(what) + " was not answered";
            return false;
        }
        settle(300);
        return true;
    }
};

bool align(Road& road)
{
    auto* page = road.page<ui::HeadAlignmentTool>("head_align");
    if (!page)
        return false;
    settle(300);
    QTest::mouseClick(page->alignToggle(), Qt::LeftButton);
    return waitUntil([&] { return road.state.workspace->model()->isStepDone(QStringLiteral("head_align")); }, 30000);
}

bool buildTarget(Road& road)
{
    if (!test::clickStep(road.state, road.window, QStringLiteral("hsd_cranial"), &road.why))
        return false;
    auto* panel = road.window->findChild<ui::CrossSectionPanel*>();
    if (!panel || !waitUntil([&] { return panel->isVisible() && panel->prepReady(); }, 120000))
        return false;
    settle(300);
    return road.clickAndWait(
        panel->applyButton(), [&] { return panel->commitButton()->isEnabled(); }, "Build of the target");
}

bool applyZones(Road& road)
{
    auto* page = road.page<ui::HelmetZonesTool>("hsd_zones");
    return page && road.clickAndWait(
                       page->applyButton(), [&] { return test::helmetDesign(road.state).zonesApplied; }, "the zones");
}

bool offsetLiner(Road& road)
{
    auto* page = road.page<ui::HelmetShellTool>("hsd_shell");
    return page && road.clickAndWait(
                       page->offsetButton(), [&] { return test::helmetDesign(road.state).innerReady; }, "the liner");
}

bool buildShell(Road& road)
{
    auto* page = road.page<ui::HelmetShellTool>("hsd_shell");
    if (!page)
        return false;
    settle(300);
    const int builds = road.answers.shellBuilds;
    return road.clickAndWait(
               page->buildButton(), [&] { return road.answers.shellBuilds > builds; }, "Build Shell") &&
           road.answers.lastBuildOk;
}

// The helmet lines, Apply Crop, the band (the piece reaching highest) kept and confirmed, which
// builds the shell again from it.
bool cropTheBand(Road& road)
{
    test::CropStep step;
    if (!test::goToCropStep(road.state, road.window, step, road.why))
        return false;
    QPushButton* lines = step.page->helmetToggle();
    if (!waitUntil([&] { return lines->isVisible() && lines->isEnabled(); }, 30000))
        return false;
    QTest::mouseClick(lines, Qt::LeftButton);
    if (!waitUntil([&] { return step.handler->loopClosed() && step.handler->circleActive(); }, 30000))
        return false;
    settle(300);
    if (!test::applyCrop(step.page, &road.why) || step.handler->pieceCount() < 2)
        return false;
    int band = 0;
    for (int k = 0; k < step.handler->pieceCount(); ++k) {
        if (step.handler->piece(k)->GetBounds()[5] > step.handler->piece(band)->GetBounds()[5])
            band = k;
    }
    QPushButton* toggle = step.page->selectionPage()->findChildren<QPushButton*>().value(0);
    for (int k = 0; k < step.handler->pieceCount() && step.handler->selectedIndex() != band; ++k) {
        QTest::mouseClick(toggle, Qt::LeftButton);
        settle(200);
    }
    const int builds = road.answers.shellBuilds;
    return road.clickAndWait(
               step.page->findChild<QPushButton*>(QStringLiteral("tutorial.insoles.crop.confirmButton")),
               [&] { return road.answers.shellBuilds > builds; }, "Confirm of the crop") &&
           road.answers.lastBuildOk;
}

bool cutTheLid(Road& road)
{
    workspace::Toolbox* toolbox = road.state.workspace->toolbox();
    auto* page = toolbox ? toolbox->panelAs<ui::HsdLidTool>(QStringLiteral("hsd_lid")) : nullptr;
    if (!page || !test::clickStep(road.state, road.window, QStringLiteral("hsd_lid"), &road.why) ||
        !waitUntil([&] { return page->isVisible(); }, 30000))
        return false;
    settle(300);
    if (!road.clickAndWait(
            page->previewButton(), [&] { return road.answers.lidPreviews > 0; }, "Create Locks") ||
        !waitUntil([&] { return page->applyButton()->isEnabled(); }, 10000))
        return false;
    return road.clickAndWait(
        page->applyButton(), [&] { return road.answers.lidCuts > 0; }, "Apply Cut");
}

// Generate and Apply with 6 mm bridges, as the vented road of the end-to-end tests cuts them.
bool cutVents(Road& road)
{
    workspace::Toolbox* toolbox = road.state.workspace->toolbox();
    auto* page = toolbox ? toolbox->panelAs<ui::HsdHoleTool>(QStringLiteral("hsd_hole")) : nullptr;
    if (!page || !test::clickStep(road.state, road.window, QStringLiteral("hsd_hole"), &road.why) ||
        !waitUntil([&] { return page->isVisible(); }, 30000))
        return false;
    settle(300);
    if (!page->advancedPanel()->isVisible())
        QTest::mouseClick(page->advancedToggle(), Qt::LeftButton);
    if (!waitUntil([&] { return page->bridgeGapBox()->isVisible(); }, 10000))
        return false;
    page->bridgeGapBox()->selectAll();
    QTest::keyClicks(page->bridgeGapBox(), QStringLiteral("6"));
    QTest::keyClick(page->bridgeGapBox(), Qt::Key_Return);
    settle(200);
    return road.clickAndWait(
               page->generateButton(), [&] { return road.answers.ventPreviews > 0; }, "Generate") &&
           road.clickAndWait(
               page->applyButton(), [&] { return road.answers.ventCuts > 0 && page->applyButton()->isEnabled(); },
               "Apply of the vents");
}

bool addTheLocks(Road& road)
{
    auto* page = road.page<ui::VolumeTool>("volume");
    if (!page)
        return false;
    settle(300);
    printHoldings("before the volume step", road.state);
    return road.clickAndWait(
               page->applyButton(), [&] { return road.answers.volumes > 0; }, "the volume step") &&
           road.answers.volumeOk;
}

// The peak around the volume step and the whole road's, beside the goal and the threads.
void printSummary(const Road& road, const std::string& failure, vtkIdType scanTriangles)
{
    double roadPeakMb = 0.0;
    double volumePeakMb = 0.0;
    double beforeVolumeMb = 0.0;
    for (const StepMemory& sample : road.memory) {
        roadPeakMb = std::max(roadPeakMb, sample.peakMb);
        if (sample.step == "volume (locks)") {
            volumePeakMb = sample.peakMb;
            beforeVolumeMb = sample.beforeMb;
        }
    }
    std::printf("%lld triangles in the scan; the volume step said: %s\n", static_cast<long long>(scanTriangles),
                road.answers.volumeText.simplified().toUtf8().constData());
    mesh::Mesh* shell = road.state.context->meshModule->meshHandler()->getMesh(tools::helmet::kShellMeshName);
    std::printf("the shell's fingerprint %016llx (%lld triangles)\n",
                static_cast<unsigned long long>(bench::fingerprintOf(shell ? shell->polyData.Get() : nullptr)),
                static_cast<long long>(shell && shell->polyData ? shell->polyData->GetNumberOfCells() : 0));
    std::printf("whole program: peak around the volume step %.0f MB (%.0f MB held before it), whole road's peak %.0f "
                "MB (goal %.0f MB), on %d VTK threads and %d Qt pool threads%s%s\n",
                volumePeakMb, beforeVolumeMb, roadPeakMb, kGoalMb, vtkSMPTools::GetEstimatedNumberOfThreads(),
                QThreadPool::globalInstance()->maxThreadCount(),
                failure.empty() ? "" : "; the road stopped: ", failure.c_str());
}

// Returns false with the reason in failure when the road did not reach the volume step's end.
bool drive(app::ApplicationManager& app, const std::string& email, const QString& scanPath, std::string& failure)
{
    app::AppShellWindow* window = app.shellWindow();
    const double startedMb = statusMb("VmRSS");
    if (!test::openProductWithScan(app, email, test::kTestPassword, test::kHelmetProduct, scanPath, &failure))
        return false;
    app::WorkspaceState& state = app.workspaceState();
    window->showNormal();
    window->resize(1600, 1000);
    settle(500);
    std::printf("program signed in %.0f MB, the helmet product open with the scan loaded %.0f MB\n", startedMb,
                statusMb("VmRSS"));
    printHoldings("with the scan loaded", state);
    auto road = std::make_unique<Road>(Road{state, window, {}, {}, {}});
    core::EventBus* bus = state.context->eventBus;
    Answers& answers = road->answers;
    std::vector<std::uint64_t> subscriptions;
    const auto listen = [&](auto handler) {
        subscriptions.push_back(bus->subscribe(std::function(handler), core::SubscriptionLifetime::Application));
    };
    listen([&answers](tools::helmet::ShellBuildFinishedEvent& e) {
        ++answers.shellBuilds;
        answers.lastBuildOk = e.success;
    });
    listen([&answers](tools::shellfeatures::HsdLidSeamReadyEvent&) { ++answers.lidPreviews; });
    listen([&answers](tools::shellfeatures::HsdLidSeamCutFinishedEvent&) { ++answers.lidCuts; });
    listen([&answers](tools::shellfeatures::HsdHolePreviewReadyEvent&) { ++answers.ventPreviews; });
    listen([&answers](tools::shellfeatures::HsdHoleApplyFinishedEvent&) { ++answers.ventCuts; });
    listen([&answers](tools::volume::VolumeApplyFinishedEvent& e) {
        ++answers.volumes;
        answers.volumeOk = e.success;
        answers.volumeText = e.message;
    });

    // The ears at the sides of the head's widest level (75 mm under its top) and the nasion in
    // front at that level, as the alignment step places them.
    mesh::Mesh* scan = state.context->meshModule->meshHandler()->getMesh("default");
    const vtkIdType scanTriangles = scan->polyData->GetNumberOfCells();
    double bounds[6];
    scan->polyData->GetBounds(bounds);
    const double earLevel = bounds[5] - 75.0;
    mesh::HeadMarkerHandler* markers = state.context->meshModule->headMarkerHandler();
    mesh::placeHeadMarker(*markers, 3, bounds[0], (bounds[2] + bounds[3]) / 2.0, earLevel);
    mesh::placeHeadMarker(*markers, 4, bounds[1], (bounds[2] + bounds[3]) / 2.0, earLevel);
    mesh::placeHeadMarker(*markers, 5, (bounds[0] + bounds[1]) / 2.0, bounds[3], earLevel);

    const bool done = road->step("align", [&] { return align(*road); }) &&
                      road->step("cranial target", [&] { return buildTarget(*road); }) &&
                      road->step("zones", [&] { return applyZones(*road); }) &&
                      road->step("liner offset", [&] { return offsetLiner(*road); }) &&
                      road->step("shell build", [&] { return buildShell(*road); }) &&
                      road->step("crop band", [&] { return cropTheBand(*road); }) &&
                      road->step("shell built again", [&] { return buildShell(*road); }) &&
                      road->step("lid cut", [&] { return cutTheLid(*road); }) &&
                      road->step("vents", [&] { return cutVents(*road); }) &&
                      road->step("volume (locks)", [&] { return addTheLocks(*road); }) &&
                      road->step("settled after", [&] {
                          settle(3000);
                          return true;
                      });
    if (!done)
        failure = road->why.empty() ? "the road stopped" : road->why;
    printHoldings("after the volume step", state);
    printSummary(*road, failure, scanTriangles);
    for (std::uint64_t id : subscriptions)
        bus->unsubscribe(id);
    window->close();
    return done;
}

} // namespace

int main(int argc, char** argv)
{
    test::rememberCommandLine(argc, argv);
    test::isolateUserFiles();
    if (const std::string skip = test::endToEndSkipReason(); !skip.empty()) {
        std::printf("not run: %s\n", skip.c_str());
        return 0;
    }
    QTemporaryDir files;
    const std::string email = "helmet-road-memory-bench@clinic.test";
    std::string failure;
    bool done = false;
    const ::testing::AssertionResult ran = test::runProgramOnScan(
        files, QStringLiteral("head_scan.ply"), test::scanLikeInfantHead(250, 400, 7), email,
        [&](app::ApplicationManager& app, const QString& scanPath) { done = drive(app, email, scanPath, failure); },
        {});
    // Background work the road left running ends before the statics it uses are destroyed.
    if (QCoreApplication::instance())
        QThreadPool::globalInstance()->waitForDone(60000);
    test::shutdownApp();
    if (!ran) {
        std::printf("the program did not run: %s\n", ran.message());
        return 1;
    }
    if (!done) {
        std::printf("the road stopped: %s\n", failure.c_str());
        return 1;
    }
    return 0;
}
