/*
 * Drives a CranialCaptureHandler through events on a real EventBus and checks the events that come
 * back, with a fake view and an ellipsoid as the loaded head. The fixture fills the dependencies
 * first, and the handler is built from them at the first call of handler(). Requests are answered
 * inside the publish call, while the delayed row save, the tutorial dialog and the results of an
 * upload need Qt's event loop to run. In those cases a test pumps the loop and then reads the
 * lists the fixture's subscriptions filled. The tests also play the receiver of an upload by
 * calling its onFinished themselves.
 */
#include "tools/head/CranialCaptureHandler.h"

#include "core/events/EventBus.h"
#include "mesh/HeadAnalysisEvents.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "support/ScanCorpus.h"
#include "support/TestEnvironment.h"
#include "tools/head/CranialViewCapture.h"
#include "tutorial/TutorialEvents.h"
#include "workspace/WorkspaceEvents.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkNew.h>
#include <vtkPolyData.h>

using namespace fendral;
using namespace fendral::tools;

namespace {

// A view whose camera is a plain vtkCamera; a capture paints the image in a colour that
// tells which camera position it was taken from, and remembers the extra props.
class FakeView : public ICranialViewCapture {
public:
    vtkCamera* activeCamera() override { return camera; }
    void render() override { ++renders; }
    void applyNamedCameraView(vtkPolyData*, const QString& key) override
    {
        presets.append(key);
        // The x coordinate names the preset in the picture: 0 for "front" and 5 for other keys, so
        // the red channel becomes 10 or 15.
        camera->SetPosition(key == "front" ? 0.0 : 5.0, -500.0, 0.0);
    }
    void setStandardTopView(vtkPolyData*) override { ++topViews; }
    QImage captureViewportImage(vtkActor* actor, const std::vector<vtkSmartPointer<vtkProp>>& extra) override
    {
        capturedActor = actor;
        // Recorded before the failure check, so a failed capture still updates the actor and the
        // prop count.
        lastExtraProps = extra.size();
        if (failCapture)
            return {};
        QImage image(8, 8, QImage::Format_RGB32);
        // Red is the camera's x plus 10 and green is the running number of the picture, from 0.
        // The user's camera at x = 100 therefore gives red 110, and the second picture has green
        // 1. A failed capture returns earlier and uses up no number.
        image.fill(qRgb(int(camera->GetPosition()[0]) + 10, captures++, 0));
        return image;
    }

    vtkNew<vtkCamera> camera;
    QStringList presets;
    int renders = 0;
    int topViews = 0;
    int captures = 0;
    size_t lastExtraProps = 0;
    vtkActor* capturedActor = nullptr;
    bool failCapture = false;
};

struct CaptureFixture : ::testing::Test {
    CaptureFixture()
    {
        test::coreApp();
        meshes.createHandlers();
        meshes.meshHandler()->setMesh("default", mesh::Mesh(corpus::ellipsoid(70, 90, 75, 16, 24)));
        // No preset uses this position, so a camera left on a preset (x = 0 or 5) can be told from
        // one given back to the user.
        view.camera->SetPosition(100.0, 200.0, 300.0);
        deps.bus = &bus;
        deps.view = &view;
        deps.viewContext = &viewWidget;
        deps.meshModule = &meshes;
        // Reads the member when it is called, so a test can change context while the handler
        // already exists.
        deps.uploadContext = [this]() { return context; };
        deps.sliceActors = []() {
            return std::vector<vtkSmartPointer<vtkProp>>{
                vtkSmartPointer<vtkActor>::New(), vtkSmartPointer<vtkActor>::New(), vtkSmartPointer<vtkActor>::New()};
        };
        // Both delays are short against the waits of 40 and 80 ms with which tests show that
        // nothing more happens; raise the waits along with them.
        deps.autoSaveDelayMs = 20;
        deps.tutorialSaveDialogDelayMs = 10;
        bus.subscribe<core::CranialPhotoCapturedEvent>(
            [this](core::CranialPhotoCapturedEvent& e) { captured.append(e.key); });
        bus.subscribe<core::CranialPhotosSyncEvent>([this](core::CranialPhotosSyncEvent& e) { synced = e.photos; });
        bus.subscribe<core::CranialSaveToServerDialogShowEvent>(
            [this](core::CranialSaveToServerDialogShowEvent& e) { dialogs.append(e); });
        bus.subscribe<core::CranialImagesUploadRequestedEvent>(
            [this](core::CranialImagesUploadRequestedEvent& e) { uploads.append(e); });
        bus.subscribe<core::CranialImageSaveStatusEvent>([this](core::CranialImageSaveStatusEvent& e) {
            statuses.append({e.key, e.saved});
        });
        bus.subscribe<core::CranialAllImagesSavedEvent>([this](core::CranialAllImagesSavedEvent&) { ++allSaved; });
    }

    // Builds and subscribes the handler on the first call and returns the same one afterwards.
    // Tests that need other dependencies change deps before that call, or reset handler_ and call
    // this again. Tests call it first for its effect alone, since without it nobody would answer
    // the published requests.
    CranialCaptureHandler& handler()
    {
        if (!handler_) {
            handler_ = std::make_unique<CranialCaptureHandler>(deps);
            handler_->subscribeEvents();
        }
        return *handler_;
    }

    // Keeps Qt's event loop turning for at least ms milliseconds, so that timers and queued calls
    // are delivered; a plain sleep would hold them back. It serves to show that something does not
    // happen, while things that must happen are awaited with test::waitUntil and a generous limit.
    static void wait(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    static QImage photo()
    {
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(Qt::red);
        return image;
    }

    core::EventBus bus;
    mesh::MeshModule meshes;
    FakeView view;
    // Stands for the lifetime of the view: tests put a QObject of their own in deps.viewContext
    // and destroy it to make the view go away.
    QObject viewWidget;
    CranialCaptureDeps deps;
    // Scan name, stored name, uuid and smoothing flag, in that order. With the stored name empty,
    // uploads carry the scan name.
    CranialUploadContext context{"head.stl", "", "uuid-7", false};
    // Declared after the bus, the meshes, the view and the widget, so it is destroyed before these
    // objects that deps points to.
    std::unique_ptr<CranialCaptureHandler> handler_;
    QStringList captured;
    core::CranialPhotoMap synced;
    QList<core::CranialSaveToServerDialogShowEvent> dialogs;
    QList<core::CranialImagesUploadRequestedEvent> uploads;
    QList<QPair<QString, bool>> statuses;
    int allSaved = 0;
};

} // namespace

TEST_F(CaptureFixture, CaptureUsesThePresetAndGivesTheUserHisCameraBack)
{
    handler();
    // The flag tells a retake: false moves the camera to the preset for the picture, true leaves
    // it where it is.
    bus.publish(core::CranialPhotoCaptureRequestedEvent{"front", false});
    EXPECT_EQ(view.presets, QStringList{"front"});
    ASSERT_EQ(captured, QStringList{"front"});
    // Taken from the front preset (x = 0), then the camera is back where the user left it.
    EXPECT_EQ(qRed(handler().capturedPhotos().value("front").pixel(0, 0)), 10);
    EXPECT_DOUBLE_EQ(view.camera->GetPosition()[0], 100.0);
    EXPECT_DOUBLE_EQ(view.camera->GetPosition()[2], 300.0);
    // The fake counts render() calls and not captures, so the handler must have asked for a redraw
    // itself.
    EXPECT_GE(view.renders, 1);
    EXPECT_EQ(view.capturedActor, meshes.meshHandler()->getMesh("default")->actor.Get());

    // A retake renders the view as it stands.
    bus.publish(core::CranialPhotoCaptureRequestedEvent{"left", true});
    EXPECT_EQ(view.presets, QStringList{"front"});
    // 110 is the user's x of 100 plus 10, so the retake used the restored camera and not the front
    // preset.
    EXPECT_EQ(qRed(handler().capturedPhotos().value("left").pixel(0, 0)), 110);
    // The sync event carries the whole set of pictures so far, not just the latest.
    EXPECT_EQ(synced.keys(), (QStringList{"front", "left"}));
}

TEST_F(CaptureFixture, SliceCapturesShowEverySliceActorAndKeysAreCaseSensitive)
{
    handler();
    bus.publish(core::CranialPhotoCaptureRequestedEvent{"slice60", false});
    EXPECT_EQ(view.lastExtraProps, 3u);
    // With a capital S the key no longer counts as a slice. The picture is still taken: had the
    // request been ignored, the count would have stayed at 3.
    bus.publish(core::CranialPhotoCaptureRequestedEvent{"Slice60", false});
    EXPECT_EQ(view.lastExtraProps, 0u);
}

TEST_F(CaptureFixture, RecapturingAKeyReplacesItAndANullPictureChangesNothing)
{
    handler();
    bus.publish(core::CranialPhotoCaptureRequestedEvent{"back", false});
    bus.publish(core::CranialPhotoCaptureRequestedEvent{"back", false});
    EXPECT_EQ(captured, (QStringList{"back", "back"}));
    ASSERT_EQ(handler().capturedPhotos().size(), 1);
    // Green 1 marks the second picture; the replaced first one had green 0.
    EXPECT_EQ(qGreen(handler().capturedPhotos().value("back").pixel(0, 0)), 1);

    view.failCapture = true;
    bus.publish(core::CranialPhotoCaptureRequestedEvent{"top", false});
    EXPECT_EQ(captured.size(), 2);
    EXPECT_FALSE(handler().capturedPhotos().contains("top"));
    // The camera is given back even when the capture yields no picture.
    EXPECT_DOUBLE_EQ(view.camera->GetPosition()[0], 100.0);

    meshes.meshHandler()->removeMesh("default");
    view.failCapture = false;
    // Pictures work again here, so it is the missing mesh alone that stops this request and keeps
    // the custom slice from setting the top view.
    bus.publish(core::CranialPhotoCaptureRequestedEvent{"right", false});
    bus.publish(core::CranialCustomSliceConfigureRequestedEvent{62.5});
    EXPECT_EQ(captured.size(), 2);
    EXPECT_EQ(view.topViews, 0);
}

TEST_F(CaptureFixture, ManualPhotosGoToOneDialogAndANewScanDropsOnlyTheViews)
{
    handler();
    bus.publish(core::CranialPhotoCaptureRequestedEvent{"front", false});
    bus.publish(core::CranialManualPhotosStagedEvent{{{"m1", photo()}, {"m2", photo()}}});
    bus.publish(core::CranialSaveDialogRequestedEvent{});
    // The first dialog takes the staged manual photos with it, so the second one opens without
    // them.
    bus.publish(core::CranialSaveDialogRequestedEvent{});
    ASSERT_EQ(dialogs.size(), 2);
    EXPECT_EQ(dialogs[0].manualPhotos.keys(), (QStringList{"m1", "m2"}));
    EXPECT_EQ(dialogs[0].photos.keys(), QStringList{"front"});
    EXPECT_TRUE(dialogs[1].manualPhotos.isEmpty());

    core::HeadSlicerSliceRow row;
    row.nominalMm = 50;
    bus.publish(core::CranialAccumulatedSlicesUpdatedEvent{{row}});
    bus.publish(core::CranialManualPhotosStagedEvent{{{"m3", photo()}}});
    // Loading a new default mesh empties the captured views but keeps the manual photo staged
    // since the last dialog and the slice rows; the save below shows both.
    bus.publish(mesh::DefaultMeshLoadedEvent{"/tmp/next.ply", {}});
    EXPECT_TRUE(handler().capturedPhotos().isEmpty());
    // This save is not delayed: the upload request is out when publish returns.
    bus.publish(workspace::CranialAutoSaveRequestedEvent{});
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_TRUE(uploads[0].images.isEmpty());
    EXPECT_EQ(uploads[0].manualImages.keys(), QStringList{"m3"});
    EXPECT_EQ(uploads[0].sliceRows.size(), 1);
    EXPECT_EQ(uploads[0].meshFileName, "head.stl");
    EXPECT_EQ(uploads[0].meshUuid, "uuid-7");
}

TEST_F(CaptureFixture, SlicerResultsSaveOnlyTheRowsOnceAfterABurst)
{
    // Long enough that a loaded machine's pauses between the burst's results stay below it.
    deps.autoSaveDelayMs = 1000;
    handler();
    bus.publish(core::CranialPhotoCaptureRequestedEvent{"front", false});
    bus.publish(core::CranialManualPhotosStagedEvent{{{"m1", photo()}}});
    // A burst of slicer results (each slice added by hand) restarts the one pending save.
    for (int count = 1; count <= 5; ++count) {
        mesh::HeadSlicerSlicesReadyEvent ready;
        ready.slices.resize(count);
        for (int i = 0; i < count; ++i)
            ready.slices[i].nominalMm = 40 + 10 * i;
        bus.publish(ready);
        EXPECT_TRUE(handler().sliceRowsSavePending());
        wait(5);
    }
    // A new result replaces the rows. Appending them would have left 1 + 2 + 3 + 4 + 5 = 15.
    EXPECT_EQ(handler().sliceRows().size(), 5);
    EXPECT_TRUE(uploads.isEmpty());
    ASSERT_TRUE(test::waitUntil([this]() { return !uploads.isEmpty(); }, 30000));
    // Had each result started a save of its own, these would come due about 5 ms apart, so a
    // second upload would show up within this wait.
    wait(80);
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_FALSE(handler().sliceRowsSavePending());
    EXPECT_EQ(uploads[0].sliceRows.size(), 5);
    // The photos were neither asked for nor approved for upload.
    EXPECT_TRUE(uploads[0].images.isEmpty());
    EXPECT_TRUE(uploads[0].manualImages.isEmpty());

    // A stored row set is not a saved photo: the page keeps its unsaved mark.
    uploads[0].onFinished(true);
    // The outcome of an upload is reported through the event loop, so it has to run before the
    // lists can be trusted to be empty.
    wait(40);
    EXPECT_EQ(allSaved, 0);
    EXPECT_TRUE(statuses.isEmpty());

    // Leaving the step is the user's action: then the photos go too.
    bus.publish(workspace::CranialAutoSaveRequestedEvent{});
    ASSERT_EQ(uploads.size(), 2);
    EXPECT_EQ(uploads[1].images.keys(), QStringList{"front"});
    EXPECT_EQ(uploads[1].manualImages.keys(), QStringList{"m1"});
    uploads[1].onFinished(true);
    ASSERT_TRUE(test::waitUntil([this]() { return allSaved == 1; }, 30000));
    EXPECT_EQ(statuses, (QList<QPair<QString, bool>>{{"front", true}, {"m1", true}}));

    // An empty result empties the rows, and with no row there is nothing to save.
    bus.publish(mesh::HeadSlicerSlicesReadyEvent{});
    EXPECT_TRUE(handler().sliceRows().isEmpty());
    wait(80);
    EXPECT_EQ(uploads.size(), 2);
}

TEST_F(CaptureFixture, APendingRowSaveDiesWithTheViewOrTheHandler)
{
    auto widget = std::make_unique<QObject>();
    deps.viewContext = widget.get();
    handler();
    mesh::HeadSlicerSlicesReadyEvent ready;
    ready.slices.resize(1);
    bus.publish(ready);
    widget.reset();
    // The flag drops as soon as the view is gone, before the event loop has run again.
    EXPECT_FALSE(handler().sliceRowsSavePending());
    wait(80);
    EXPECT_TRUE(uploads.isEmpty());

    deps.viewContext = &viewWidget;
    // The handler is rebuilt so that it works with the living widget; otherwise the next save
    // would be dropped for the old reason.
    handler_.reset();
    handler();
    bus.publish(ready);
    // Destroyed while the save is pending. The loop then runs well past the 20 ms at which it was
    // due, and nothing may be uploaded.
    handler_.reset();
    wait(80);
    EXPECT_TRUE(uploads.isEmpty());
}

TEST_F(CaptureFixture, UploadsAreKeyedByTheStoredNameElseTheScanName)
{
    context = {"", "", "", false};
    handler();
    bus.publish(core::CranialPhotoCaptureRequestedEvent{"front", false});
    bus.publish(workspace::CranialAutoSaveRequestedEvent{});
    // There is a picture to save, but with neither a stored name nor a scan name the automatic
    // save sends nothing.
    EXPECT_TRUE(uploads.isEmpty());
    // An explicit upload start still runs without any name.
    bus.publish(core::CranialUploadStartRequestedEvent{{{"front", photo()}}, {}, {}});
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_TRUE(uploads[0].meshFileName.isEmpty());

    context = {"scan.stl", "stored_123.stl", "", true};
    // The same handler now finds a name, because the context is asked for again at this save. The
    // first upload was never answered and does not hold this one back.
    bus.publish(workspace::CranialAutoSaveRequestedEvent{});
    ASSERT_EQ(uploads.size(), 2);
    EXPECT_EQ(uploads[1].meshFileName, "stored_123.stl");
    EXPECT_TRUE(uploads[1].isSmoothingApplied);

    uploads[1].onFinished(false);
    ASSERT_TRUE(test::waitUntil([this]() { return !statuses.isEmpty(); }, 30000));
    // A failed upload still reports each picture, marked as not saved, and the completion event
    // stays out.
    EXPECT_EQ(statuses, (QList<QPair<QString, bool>>{{"front", false}}));
    wait(20);
    EXPECT_EQ(allSaved, 0);
}

TEST_F(CaptureFixture, OnlyTheExactTutorialStepOpensTheDialogAndNotAfterTheViewIsGone)
{
    handler();
    // Begins with the real step's name, so a comparison by prefix would wrongly open the dialog.
    bus.publish(tutorial::TutorialStepActivatedEvent{"hsc.cranial_capture.save.extra"});
    EXPECT_FALSE(handler().tutorialDialogPending());
    // Two activations in a row open one dialog.
    bus.publish(tutorial::TutorialStepActivatedEvent{"hsc.cranial_capture.save"});
    bus.publish(tutorial::TutorialStepActivatedEvent{"hsc.cranial_capture.save"});
    EXPECT_TRUE(dialogs.isEmpty());
    ASSERT_TRUE(test::waitUntil([this]() { return !dialogs.isEmpty(); }, 30000));
    // Four times the dialog delay of 10 ms, so a second dialog from the repeated activation would
    // have opened by now.
    wait(40);
    EXPECT_EQ(dialogs.size(), 1);

    auto widget = std::make_unique<QObject>();
    deps.viewContext = widget.get();
    handler_.reset();
    handler();
    bus.publish(tutorial::TutorialStepActivatedEvent{"hsc.cranial_capture.save"});
    // The view goes away between the activation and the delayed opening, so the count must stay at
    // the one dialog from before.
    widget.reset();
    wait(40);
    EXPECT_EQ(dialogs.size(), 1);
}

TEST_F(CaptureFixture, APdfRequestHandsOverCopiesOfEverything)
{
    QList<core::CranialSinglePdfFlowRequestedEvent> flows;
    bus.subscribe<core::CranialSinglePdfFlowRequestedEvent>(
        [&flows](core::CranialSinglePdfFlowRequestedEvent& e) { flows.append(e); });
    handler();
    bus.publish(core::CranialPhotoCaptureRequestedEvent{"front", false});
    bus.publish(core::CranialManualPhotosStagedEvent{{{"m1", photo()}}});
    bus.publish(core::CranialSinglePdfExportRequestedEvent{});
    ASSERT_EQ(flows.size(), 1);
    EXPECT_EQ(flows[0].photos.keys(), QStringList{"front"});
    EXPECT_EQ(flows[0].manualPhotos.keys(), QStringList{"m1"});
    // The manual photos stay for the save dialog.
    EXPECT_EQ(handler().manualPhotos().size(), 1);
}
