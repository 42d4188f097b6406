#include "app/connections/CranialCaptureConnectionBinder.h"
#include "app/connections/CranialPhotoCaptureConnector.h"
#include "core/events/CranialCaptureEvents.h"
#include "core/events/EventBus.h"
#include "mesh/HeadAnalysisEvents.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "support/ScanCorpus.h"
#include "support/TestEnvironment.h"
#include "tools/head/CranialCaptureHandler.h"
#include "tools/head/CranialViewCapture.h"
#include "ui/components/tools/CranialPhotoCaptureTool.h"
#include "ui/panels/HeadSlicerTool.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <vtkPolyData.h>

using namespace fendral;
using namespace fendral::app;

namespace {

QImage snapshot(Qt::GlobalColor colour = Qt::darkCyan)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A stand-in for the head slicer page: the three signals the capture page drives.
class FakeSlicerPage : public QObject {
    Q_OBJECT
public:
    explicit FakeSlicerPage(QStringList* log)
        : log_(log)
    {
        connect(this, &FakeSlicerPage::addLayerRequested, this,
                [this](double z) { log_->append("slicer add " + QString::number(z)); });
        connect(this, &FakeSlicerPage::focusSliceRequested, this,
                [this](double z) { log_->append("slicer focus " + QString::number(z)); });
        connect(this, &FakeSlicerPage::unfocusSliceRequested, this, [this]() { log_->append("slicer unfocus"); });
    }
signals:
    void addLayerRequested(double zHeight);
    void focusSliceRequested(double zHeight);
    void unfocusSliceRequested();

private:
    QStringList* log_;
};

struct CaptureWidgetsNeedAnApplication {
    CaptureWidgetsNeedAnApplication() { test::guiApp(); }
};

struct CaptureWiringFixture : ::testing::Test, CaptureWidgetsNeedAnApplication {
    CaptureWiringFixture()
    {
        bus.subscribe<core::CranialPhotoCaptureRequestedEvent>([this](core::CranialPhotoCaptureRequestedEvent& e) {
            log << QStringLiteral("bus capture %1 retake %2").arg(e.key).arg(e.retake);
        });
        bus.subscribe<core::CranialCustomSliceConfigureRequestedEvent>(
            [this](core::CranialCustomSliceConfigureRequestedEvent& e) {
                log << "bus configure " + QString::number(e.heightMm);
            });
        bus.subscribe<core::CranialCameraPresetRequestedEvent>(
            [this](core::CranialCameraPresetRequestedEvent& e) { log << "bus preset " + e.key; });
        bus.subscribe<core::CranialManualPhotosStagedEvent>([this](core::CranialManualPhotosStagedEvent& e) {
            log << "bus staged " + QStringList(e.manualPhotos.keys()).join(',');
        });
        bus.subscribe<core::CranialSaveDialogRequestedEvent>(
            [this](core::CranialSaveDialogRequestedEvent&) { log << "bus save dialog"; });
        bus.subscribe<core::CranialCaptureTabChangedEvent>(
            [this](core::CranialCaptureTabChangedEvent& e) { log << "bus tab " + QString::number(e.tabIndex); });
        page = new ui::CranialPhotoCaptureTool(workspace.get());
        CranialCaptureConnectionBinder::bind(page, &slicer, &bus, workspace.get());
        CranialPhotoCaptureConnector::wirePhotoCaptureFlow(page, workspace.get(), &bus, workspace.get());
    }

    QStringList take()
    {
        QStringList taken = log;
        log.clear();
        return taken;
    }

    core::EventBus bus;
    QStringList log;
    std::unique_ptr<QWidget> workspace = std::make_unique<QWidget>();
    FakeSlicerPage slicer{&log};
    ui::CranialPhotoCaptureTool* page = nullptr;
};

} // namespace

TEST_F(CaptureWiringFixture, ASliceCaptureSetsUpTheSlicerBeforeTheViewTurnsToTheTop)
{
    page->requestCustomSliceConfigure(0); // a height without a check still passes through
    take();
    page->requestCapture("slice62");
    EXPECT_EQ(take(), (QStringList{"slicer add 62", "slicer focus 62", "bus configure 62",
                                   "bus capture slice62 retake 0", "slicer unfocus"}));
    emit page->customSliceConfigureRequested(62.5);
    EXPECT_EQ(take(), (QStringList{"slicer add 62.5", "slicer focus 62.5", "bus configure 62.5"}));
    page->requestRetake("left");
    page->requestCameraPreset("top");
    EXPECT_EQ(take(), (QStringList{"bus capture left retake 1", "bus preset top"}));
}

TEST_F(CaptureWiringFixture, TheSaveButtonStagesTheManualPhotosThenAsksForTheDialog)
{
    page->addManualPhoto("Left ear", snapshot());
    page->addManualPhoto("Crown", snapshot());
    EXPECT_EQ(take(), (QStringList{"bus staged Left ear", "bus staged Crown,Left ear"}));
    auto* save = page->findChild<QPushButton*>(QStringLiteral("cranialCapture.saveButton"));
    ASSERT_NE(save, nullptr);
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(take(), (QStringList{"bus staged Crown,Left ear", "bus save dialog"}));
    page->removeManualPhoto("manual_1");
    EXPECT_EQ(take(), QStringList{"bus staged Crown"});
}

TEST_F(CaptureWiringFixture, AnswersOfTheHandlerAndTheSlicerReachThePage)
{
    bus.publish(core::CranialPhotoCapturedEvent{"front", snapshot()});
    EXPECT_TRUE(page->hasImage("front"));
    EXPECT_TRUE(page->hasUnsavedChanges());
    bus.publish(core::CranialAllImagesSavedEvent{});
    EXPECT_FALSE(page->hasUnsavedChanges());

    mesh::HeadSlicerSlicesReadyEvent ready;
    ready.slices.resize(2);
    ready.slices[0].heightAboveZMinMm = 40.2;
    ready.slices[1].heightAboveZMinMm = 70.0;
    bus.publish(ready);
    ASSERT_EQ(page->customSlices().size(), 2);
    EXPECT_EQ(page->customSlices()[1].key, "slice70");

    // A new scan file: the old scan's pictures and photos must not go with it.
    page->addManualPhoto("Crown", snapshot());
    take();
    bus.publish(mesh::DefaultMeshLoadedEvent{"/scans/next.ply", {}});
    EXPECT_TRUE(page->collectPhotos().isEmpty());
    EXPECT_TRUE(page->manualPhotos().isEmpty());
    EXPECT_EQ(take(), QStringList{"bus staged "});

    // A gone page makes the answers do nothing.
    delete page;
    bus.publish(core::CranialPhotoCapturedEvent{"front", snapshot()});
    bus.publish(ready);
}

TEST_F(CaptureWiringFixture, WithoutASlicerPageOrAPageNothingIsConnected)
{
    core::EventBus other;
    QStringList seen;
    other.subscribe<core::CranialCustomSliceConfigureRequestedEvent>(
        [&seen](core::CranialCustomSliceConfigureRequestedEvent& e) { seen << QString::number(e.heightMm); });
    ui::CranialPhotoCaptureTool lonely;
    CranialCaptureConnectionBinder::bind(&lonely, nullptr, &other, nullptr);
    CranialCaptureConnectionBinder::bind(nullptr, nullptr, &other, nullptr);
    CranialPhotoCaptureConnector::wirePhotoCaptureFlow(nullptr, workspace.get(), &other, workspace.get());
    lonely.requestCapture("slice30");
    EXPECT_EQ(seen, QStringList{"30"});
    EXPECT_TRUE(take().isEmpty());
}

namespace {

// The 3D view as the capture handler sees it: only the turn to the top view is recorded.
class TopViewRecorder : public tools::ICranialViewCapture {
public:
    explicit TopViewRecorder(QStringList* log)
        : log_(log)
    { }
    vtkCamera* activeCamera() override { return nullptr; }
    void render() override { }
    void applyNamedCameraView(vtkPolyData*, const QString&) override { }
    void setStandardTopView(vtkPolyData* mesh) override
    {
        log_->append(QStringLiteral("view top of %1 points").arg(mesh->GetNumberOfPoints()));
    }
    QImage captureViewportImage(vtkActor*, const std::vector<vtkSmartPointer<vtkProp>>&) override { return {}; }

private:
    QStringList* log_;
};

} // namespace

TEST(CranialCustomSliceRoad, AHeightReachesTheSlicerPageBeforeTheHandlerTurnsTheViewToTheTop)
{
    test::guiApp();
    QStringList log;
    core::EventBus bus;
    mesh::MeshModule meshes;
    meshes.createHandlers();
    meshes.meshHandler()->setMesh("default", mesh::Mesh(corpus::ellipsoid(70, 90, 75, 16, 24)));
    const vtkIdType headPoints = meshes.meshHandler()->getMesh("default")->polyData->GetNumberOfPoints();
    QWidget workspace;
    TopViewRecorder view(&log);
    tools::CranialCaptureDeps deps;
    deps.bus = &bus;
    deps.view = &view;
    deps.viewContext = &workspace;
    deps.meshModule = &meshes;
    tools::CranialCaptureHandler handler(deps);
    handler.subscribeEvents();

    auto* page = new ui::CranialPhotoCaptureTool(&workspace);
    auto* slicer = new ui::HeadSlicerTool(&workspace);
    QObject::connect(slicer, &ui::HeadSlicerTool::addLayerRequested,
                     [&log](double z) { log << "slicer add " + QString::number(z); });
    QObject::connect(slicer, &ui::HeadSlicerTool::focusSliceRequested,
                     [&log](double z) { log << "slicer focus " + QString::number(z); });
    QObject::connect(slicer, &ui::HeadSlicerTool::unfocusSliceRequested, [&log]() { log << "slicer unfocus"; });
    CranialCaptureConnectionBinder::bind(page, slicer, &bus, &workspace);

    emit page->customSliceConfigureRequested(62.5);
    const QString topView = QStringLiteral("view top of %1 points").arg(headPoints);
    EXPECT_EQ(log, (QStringList{"slicer add 62.5", "slicer focus 62.5", topView}));

    // The camera preset of a slice slot takes the same road, with its whole height.
    log.clear();
    page->requestCameraPreset("slice120");
    EXPECT_EQ(log, (QStringList{"slicer add 120", "slicer focus 120", topView}));

    // Without a working scan the slicer still gets its slice, and the view stays.
    meshes.meshHandler()->removeMesh("default");
    log.clear();
    emit page->customSliceConfigureRequested(40.0);
    EXPECT_EQ(log, (QStringList{"slicer add 40", "slicer focus 40"}));
}

#include "CranialPhotoCaptureWiringTest.moc"
