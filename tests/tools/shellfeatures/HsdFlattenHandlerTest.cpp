#include "tools/shellfeatures/flatten/HsdFlattenHandler.h"

#include "ScanCorpus.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/ManualDispatcher.h"
#include "support/TestEnvironment.h"
#include "tools/shellfeatures/flatten/FlattenEvents.h"
#include "workspace/WorkspaceEvents.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>

using namespace fendral;
using namespace fendral::tools::shellfeatures;
using namespace commandtest;

namespace {

vtkSmartPointer<vtkPolyData> flattenHandlerTestShell()
{
    auto shell = corpus::helmetShell(100.0, 94.0, 12, 48);
    corpus::addScanNoise(shell, 0.2, 0.2, 61u);
    return shell;
}

class HsdFlattenHandlerTest : public ::testing::Test {
protected:
    explicit HsdFlattenHandlerTest(vtkSmartPointer<vtkPolyData> surface = flattenHandlerTestShell())
        : workspace(surface, events.bus.get())
        , handler(HsdFlattenHandlerDeps{events.bus.get(), &workspace.module, &dispatcher})
    {
        test::guiApp();
        handler.subscribeToEvents();
        handler.subscribeToEvents(); // a second call must not subscribe twice
    }

    void generateAndWait(HsdFlattenGenerateRequestedEvent request = {})
    {
        events.bus->publish(request);
        handler.waitForTask();
        dispatcher.runAll();
    }

    HsdFlattenSavedEvent save(const QString& path)
    {
        events.bus->publish(HsdFlattenSaveRequestedEvent{path.toStdString()});
        return saved->empty() ? HsdFlattenSavedEvent{} : saved->back();
    }

    TestBus events;
    Workspace workspace;
    test::ManualDispatcher dispatcher;
    HsdFlattenHandler handler;
    std::shared_ptr<std::vector<HsdFlattenStartedEvent>> started = events.record<HsdFlattenStartedEvent>();
    std::shared_ptr<std::vector<HsdFlattenReadyEvent>> ready = events.record<HsdFlattenReadyEvent>();
    std::shared_ptr<std::vector<HsdFlattenSavedEvent>> saved = events.record<HsdFlattenSavedEvent>();
    QTemporaryDir folder;
};

class HsdFlattenHandlerWithoutMeshTest : public HsdFlattenHandlerTest {
protected:
    HsdFlattenHandlerWithoutMeshTest()
        : HsdFlattenHandlerTest(nullptr)
    { }
};

} // namespace

TEST_F(HsdFlattenHandlerTest, GenerateKeepsATemplateThatSavesAsA300DpiPng)
{
    generateAndWait();
    ASSERT_EQ(started->size(), 1u);
    ASSERT_EQ(ready->size(), 1u);
    const HsdFlattenReadyEvent& result = ready->front();
    ASSERT_TRUE(result.ok) << result.statusKey;
    EXPECT_EQ(result.statusKey, "hsd_flatten_status_ready");
    EXPECT_GT(result.widthMm, 150.0);
    EXPECT_GT(result.meanDistortionPercent, 0.0);
    EXPECT_FALSE(result.preview.isNull());
    EXPECT_FALSE(handler.busy());

    const QString path = folder.filePath("pattern.png");
    const HsdFlattenSavedEvent written = save(path);
    EXPECT_TRUE(written.ok);
    EXPECT_EQ(written.statusKey, "hsd_flatten_status_saved");
    EXPECT_EQ(written.path, path.toStdString());
    const QImage reread(path);
    ASSERT_FALSE(reread.isNull());
    EXPECT_EQ(reread.size(), handler.lastImage().size());
    EXPECT_NEAR(reread.dotsPerMeterX(), 11811, 1);

    const HsdFlattenSavedEvent refused = save(folder.filePath("missing-folder/pattern.png"));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.statusKey, "hsd_flatten_err_save");
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("missing-folder")));
}

TEST_F(HsdFlattenHandlerTest, RequestWhileBusyIsDroppedAndTeardownCancelsAndClears)
{
    events.bus->publish(HsdFlattenGenerateRequestedEvent{});
    events.bus->publish(HsdFlattenGenerateRequestedEvent{}); // dropped: no event at all
    events.bus->publish(workspace::WorkspaceTeardownEvent{});
    handler.waitForTask();
    EXPECT_TRUE(handler.busy()); // until the result is handled on the GUI thread
    dispatcher.runAll();
    EXPECT_EQ(started->size(), 1u);
    ASSERT_EQ(ready->size(), 1u);
    EXPECT_FALSE(ready->front().ok);
    EXPECT_EQ(ready->front().statusKey, "hsd_flatten_err_cancelled");
    EXPECT_FALSE(handler.busy());

    generateAndWait();
    ASSERT_EQ(ready->size(), 2u);
    ASSERT_TRUE(ready->back().ok);
    events.bus->publish(workspace::WorkspaceTeardownEvent{});
    const HsdFlattenSavedEvent afterTeardown = save(folder.filePath("after.png"));
    EXPECT_FALSE(afterTeardown.ok);
    EXPECT_EQ(afterTeardown.statusKey, "hsd_flatten_err_nothing");
}

TEST_F(HsdFlattenHandlerTest, FailedGenerateLeavesNothingToSave)
{
    generateAndWait();
    ASSERT_TRUE(ready->back().ok);
    // The working mesh becomes a single open sheet: no wall behind its faces.
    workspace.module.meshHandler()->setMesh("default", mesh::Mesh(corpus::openDome(94.0, 10, 40)));
    generateAndWait();
    ASSERT_EQ(ready->size(), 2u);
    EXPECT_FALSE(ready->back().ok);
    EXPECT_EQ(ready->back().statusKey, "hsd_flatten_err_no_inner");
    EXPECT_EQ(ready->back().widthMm, 0.0);
    EXPECT_EQ(save(folder.filePath("none.png")).statusKey, "hsd_flatten_err_nothing");
}

TEST_F(HsdFlattenHandlerWithoutMeshTest, WithoutAModelAnswersAtOnceWithoutStarting)
{
    events.bus->publish(HsdFlattenGenerateRequestedEvent{});
    EXPECT_TRUE(started->empty());
    ASSERT_EQ(ready->size(), 1u);
    EXPECT_FALSE(ready->front().ok);
    EXPECT_EQ(ready->front().statusKey, "hsd_flatten_err_no_mesh");
    EXPECT_FALSE(handler.busy());
    const HsdFlattenSavedEvent nothing = save(folder.filePath("x.png"));
    EXPECT_FALSE(nothing.ok);
    EXPECT_EQ(nothing.statusKey, "hsd_flatten_err_nothing");
    EXPECT_EQ(nothing.path, folder.filePath("x.png").toStdString());
}
