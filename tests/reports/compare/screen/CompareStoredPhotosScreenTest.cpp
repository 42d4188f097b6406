// A cloud scan picked on the compare screen brings the views and clinical photographs stored
// with it: its record says which pictures exist, and only then are they fetched; they belong to
// that scan alone. Driven by clicks on the real screen; pictures come from the X server.
#include "core/events/EventBus.h"
#include "core/events/StorageEvents.h"
#include "core/i18n/Lang.h"
#include "reports/ModelCompareWorkspace.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <vector>

namespace compare_stored_photos {

namespace test = fendral::test;
namespace core = fendral::core;
using fendral::reports::ModelCompareWorkspace;

// The X server is chosen before the application is created, because Qt connects to its display at
// that moment. The published language is global, so the destructor clears it again for the tests
// that follow.
struct CompareStoredPhotos : ::testing::Test {
    CompareStoredPhotos()
    {
        test::usePrivateXServer();
        test::guiApp(true);
        core::Lang::setPublishedLanguage(QStringLiteral("en"));
    }
    ~CompareStoredPhotos() override { core::Lang::clearPublishedLanguage(); }
};

// What the screen asks the storage service for, in order.
struct StorageRequests {
    // The handler keeps a pointer to this object, so it must stay where it is for as long as the
    // bus publishes. Requests are copied into the vector in the order they come in.
    explicit StorageRequests(core::EventBus& bus)
    {
        bus.subscribe<core::CranialImagesDownloadRequestedEvent>(
            [this](core::CranialImagesDownloadRequestedEvent& e) { snapshots.push_back(e); },
            core::SubscriptionLifetime::Application);
    }
    std::vector<core::CranialImagesDownloadRequestedEvent> snapshots;
};

// The values are matched to the fields by position: address, id, storage path, file name, date and
// time. The date stays null; the time alone says when the scan was made. For "visit1.ply" the
// storage path is "u/P-1/visit1.ply".
ModelCompareWorkspace::CloudChoice cloudScan(const QString& id, const QString& fileName)
{
    return {QStringLiteral("https://cloud/") + fileName, id, QStringLiteral("u/P-1/") + fileName, fileName, {},
            QDateTime(QDate(2025, 3, 5), QTime(14, 7))};
}

// One colour throughout, so a single pixel such as (10, 10) is enough to tell which picture
// arrived.
QImage filled(const QColor& colour)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The reply is taken by value because handlers receive a reference they could write to; the
// caller's event stays untouched. The condition below never holds, so the wait lasts its full 50
// ms.
void answer(core::EventBus& bus, core::CranialImagesDownloadedEvent reply)
{
    bus.publish(reply);
    test::waitUntil([] { return false; }, 50); // the screen takes it on its next turn
}

// Plays the storage service by hand: each click or answer may add a request, and the test replies
// to it by its slot index. The counts build on each other, so an extra request anywhere shifts all
// later indexes into the list.
TEST_F(CompareStoredPhotos, ARecordWithPhotosHasThemFetchedForItsScanOnly)
{
    core::EventBus bus;
    // Listens before the workspace exists, so no request can be missed.
    StorageRequests storage(bus);
    ModelCompareWorkspace workspace(&bus, "P-1");
    workspace.resize(1400, 800);
    workspace.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&workspace));

    workspace.setCloudChooser([] { return cloudScan("m-a", "visit1.ply"); });
    QTest::mouseClick(workspace.panelCloudButton(0), Qt::LeftButton);
    // Checked without waiting: the request has to go out during the click itself.
    ASSERT_EQ(storage.snapshots.size(), 1u);
    // A copy, not a reference, since the vector may move its elements when later requests are
    // added.
    const core::CranialImagesDownloadRequestedEvent record = storage.snapshots[0];
    EXPECT_TRUE(record.metadataOnly) << "first only what the record holds, not the photographs";

    core::CranialImagesDownloadedEvent meta;
    // The slot index ties an answer to its request, so it is taken from the request and not made
    // up.
    meta.slotIndex = record.slotIndex;
    meta.imageKeys = {"front", "top"};
    meta.found = true;
    answer(bus, meta);
    ASSERT_EQ(storage.snapshots.size(), 2u) << "a record with photographs has them fetched";
    const core::CranialImagesDownloadRequestedEvent photos = storage.snapshots[1];
    EXPECT_FALSE(photos.metadataOnly);
    EXPECT_FALSE(photos.slicesOnly) << "the photographs, not only the measurements";
    EXPECT_EQ(photos.meshUuid, "m-a");
    EXPECT_EQ(photos.meshFileName, "visit1.ply");
    // Record and photographs of one scan use different slots, so the two answers cannot be
    // mistaken for each other.
    EXPECT_NE(photos.slotIndex, record.slotIndex);
    EXPECT_NE(photos.slotIndex, 0) << "slot 0 is the working scan to the other listeners";

    // The second panel's scan has a record without photographs: nothing more is asked.
    workspace.setCloudChooser([] { return cloudScan("m-b", "visit2.ply"); });
    // The first scan's photographs are still outstanding here, so two scans wait for answers at
    // once and the slots must keep them apart.
    QTest::mouseClick(workspace.panelCloudButton(1), Qt::LeftButton);
    ASSERT_EQ(storage.snapshots.size(), 3u);
    // No image keys are set, which is what a record without photographs looks like. The request
    // count therefore stays at 3.
    core::CranialImagesDownloadedEvent bare;
    bare.slotIndex = storage.snapshots[2].slotIndex;
    answer(bus, bare);
    EXPECT_EQ(storage.snapshots.size(), 3u);

    // The answer to the first panel's request comes after the second panel has been filled. It
    // must still reach "m-a", not the scan chosen last.
    core::CranialImagesDownloadedEvent stored;
    stored.key = "m-a";
    stored.slotIndex = photos.slotIndex;
    // The null "broken" picture checks the filter: two of these three may end up among the views.
    stored.images = {{"front", filled(Qt::red)}, {"top", filled(Qt::green)}, {"broken", QImage()}};
    stored.manualImages = {{"wound", filled(Qt::blue)}};
    stored.found = true;
    answer(bus, stored);
    ASSERT_GE(workspace.loadedScans().size(), 2u);
    const ModelCompareWorkspace::LoadedScan& first = workspace.loadedScans()[0];
    // The record's pose captures are the scan's views, the pictures added by hand its photographs.
    EXPECT_EQ(first.storedViews.keys(), (QStringList{"front", "top"})) << "an empty picture is not kept";
    EXPECT_EQ(first.storedViews.value("front").pixelColor(10, 10), QColor(Qt::red));
    const QMap<QString, QImage> firstPhotos = workspace.scanData().find(first.scanId)->photos;
    EXPECT_EQ(firstPhotos.keys(), QStringList{"wound"});
    EXPECT_EQ(firstPhotos.value("wound").pixelColor(10, 10), QColor(Qt::blue));
    // Photographs from storage enter the store at the cloud's rank, so pictures from the local
    // tools can still replace them.
    EXPECT_EQ(workspace.scanData().find(first.scanId)->photosRank, fendral::reports::compare::DataSourceRank::cloud);
    EXPECT_TRUE(workspace.scanData().find(workspace.loadedScans()[1].scanId)->photos.isEmpty())
        << "visit2 gets none of visit1's photographs";
    EXPECT_TRUE(workspace.loadedScans()[1].storedViews.isEmpty());

    // A late answer for a scan the panel no longer holds goes nowhere.
    workspace.setCloudChooser([] { return cloudScan("m-c", "visit3.ply"); });
    // "m-c" takes the place of "m-a" in panel 0, and its record is answered so that a request for
    // its photographs is under way.
    QTest::mouseClick(workspace.panelCloudButton(0), Qt::LeftButton);
    ASSERT_EQ(storage.snapshots.size(), 4u);
    core::CranialImagesDownloadedEvent meta3;
    meta3.slotIndex = storage.snapshots[3].slotIndex;
    meta3.imageKeys = {"front"};
    answer(bus, meta3);
    ASSERT_EQ(storage.snapshots.size(), 5u);
    // Kept now, because the next click gives the panel to "m-d" while this request is still open.
    const int visit3Photos = storage.snapshots[4].slotIndex;
    workspace.setCloudChooser([] { return cloudScan("m-d", "visit4.ply"); });
    QTest::mouseClick(workspace.panelCloudButton(0), Qt::LeftButton);
    // No key is set, so the slot is all that links this answer to visit3. The record of "m-d" is
    // never answered, so any view found in panel 0 could only have come from here.
    core::CranialImagesDownloadedEvent late;
    late.slotIndex = visit3Photos;
    late.images = {{"front", filled(Qt::yellow)}};
    answer(bus, late);
    EXPECT_EQ(workspace.loadedScans()[0].scanId, "m-d");
    EXPECT_TRUE(workspace.loadedScans()[0].storedViews.isEmpty()) << "visit3's views are not visit4's";

    // The screen must still be able to draw itself after the stray answer; what the picture shows
    // is not compared.
    const QImage shown = test::settledScreenPictureOf(&workspace, QStringLiteral("compare_stored_photos"));
    EXPECT_FALSE(shown.isNull());
}

} // namespace compare_stored_photos
