/*
 * Drives a real ImportHandler through opening a file, previewing hole repairs and accepting them
 * all, while a StepCompletionWatcher on the same bus records the tokens. Requests go in as bus
 * events, and the handler's state is polled between them because the work does not finish inside
 * publish. The bus, module, manager and loader are declared before the handler and so outlive it.
 */
#include "app/tutorial/CompletionTokenRegistries.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "mesh/Mesh.h"
#include "mesh/MeshFileLoader.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "mesh/import/ImportTestMeshes.h"
#include "support/TestEnvironment.h"
#include "tools/import/ImportEvents.h"
#include "tools/import/ImportHandler.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QThreadPool>

#include <vtkPLYWriter.h>

#include <algorithm>
#include <memory>

using namespace fendral;

namespace {

// The import step's real handler shows its hole-filling controls and hides them again when
// Accept All has closed every hole; the tour hears "shown" once, then "hidden".
TEST(ImportTourTokens, TheHoleFillingControlsReportShownThenHidden)
{
    fendral::test::guiApp();
    auto bus = std::make_shared<core::EventBus>();
    mesh::MeshModule module{bus.get()};
    core::CommandManager manager{bus.get()};
    mesh::MeshFileLoader loader{bus.get(), nullptr};
    // Loading only emits a signal; this connection is what puts the loaded mesh into the module
    // under "default".
    QObject::connect(&loader, &mesh::MeshFileLoader::fileLoaded,
                     [&module](const std::string&, vtkSmartPointer<vtkPolyData> polyData) {
                         module.meshHandler()->setMesh("default", mesh::Mesh(polyData));
                     });
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("three_holes.ply"));
    auto writer = vtkSmartPointer<vtkPLYWriter>::New();
    writer->SetFileName(path.toStdString().c_str());
    writer->SetInputData(importtest::scanWithThreeHoles());
    writer->Write();

    tools::ImportHandlerDeps deps;
    deps.meshModule = &module;
    deps.commandManager = &manager;
    deps.eventBus = bus.get();
    deps.fileLoader = &loader;
    deps.chooseModelFile = [path]() { return path; };
    auto handler = std::make_unique<tools::ImportHandler>(deps);
    handler->registerEvents();
    handler->configureForWorkspace("Zazo Duroda Zezezozi");

    // The watcher has to be listening before the open request below, or it would miss FileLoaded.
    tutorial::StepCompletionWatcher watcher(bus, tutorial::completionTokenRegistries());
    std::vector<std::string> reported;
    watcher.setCompletionCallback([&](const std::string& token) { reported.push_back(token); });
    watcher.setAwaitedTokens({"FillHolesPreviewControlsShown", "FillHolesPreviewControlsHidden", "FileLoaded"});

    bus->publish(tools::OpenFileRequestedEvent{});
    ASSERT_TRUE(
        fendral::test::waitUntil([&] { return !handler->loadInProgress() && !loader.isLoadingInBackground(); }, 60000));
    bus->publish(tools::FillHolesRepairRequestedEvent{true});
    // Accept All is sent only once a patch exists, so that there is a preview to accept.
    ASSERT_TRUE(fendral::test::waitUntil([&] { return handler->currentPatch() != nullptr; }, 60000));
    bus->publish(tools::FillHolesAcceptAllRequestedEvent{});
    ASSERT_TRUE(fendral::test::waitUntil([&] { return !handler->previewActive(); }, 60000));

    // std::unique drops only neighbouring repeats: shown, shown, hidden shrinks to shown, hidden,
    // while shown, hidden, shown keeps its three entries and fails.
    reported.erase(std::unique(reported.begin(), reported.end()), reported.end());
    EXPECT_EQ(reported, (std::vector<std::string>{"FileLoaded", "FillHolesPreviewControlsShown",
                                                  "FillHolesPreviewControlsHidden"}));
    // The handler goes first, then the global pool is drained, while the loader, module and bus
    // still exist for any task that is finishing.
    handler.reset();
    QThreadPool::globalInstance()->waitForDone();
}

} // namespace
