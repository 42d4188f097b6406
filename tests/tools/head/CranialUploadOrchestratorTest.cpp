/*
 * Follows single upload runs from the published request to the final callbacks. The fixture
 * collects the request events, and the tests call onFinished on them in the role of the receiver.
 * The outcome must then reach the status and completion callbacks only once the event loop runs,
 * and on the application's thread.
 */
#include "tools/head/CranialUploadOrchestrator.h"

#include "core/events/EventBus.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <thread>

using namespace fendral;
using namespace fendral::tools;

namespace {

QImage picture(QRgb colour)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

struct Recorded {
    QList<QPair<QString, bool>> statuses;
    int allSaved = 0;
    // Thread of the latest status callback; null as long as none has run.
    QThread* callbackThread = nullptr;
};

struct UploadFixture : ::testing::Test {
    UploadFixture()
    {
        test::coreApp();
        bus.subscribe<core::CranialImagesUploadRequestedEvent>(
            [this](core::CranialImagesUploadRequestedEvent& e) { requests.append(e); });
    }

    // Starts one run with a fixed name, uuid and smoothing flag. The orchestrator is a temporary
    // that is gone when this returns, so the later answer must work without it. With withStatus
    // false the status callback is left empty.
    void run(QMap<QString, QImage> photos, QMap<QString, QImage> manual, QList<core::HeadSlicerSliceRow> rows,
             bool withStatus = true)
    {
        CranialUploadOrchestrator::ImageStatusCallback onStatus;
        if (withStatus) {
            onStatus = [this](const QString& key, bool saved) {
                recorded.statuses.append({key, saved});
                recorded.callbackThread = QThread::currentThread();
            };
        }
        CranialUploadOrchestrator().run(bus, std::move(photos), std::move(manual), std::move(rows), "scan ü.stl",
                                        "uuid-1", true, onStatus, [this]() { ++recorded.allSaved; });
    }

    core::EventBus bus;
    QList<core::CranialImagesUploadRequestedEvent> requests;
    Recorded recorded;
};

} // namespace

TEST_F(UploadFixture, FailureReportsEveryImageKeyInOrderAndNoCompletion)
{
    run({{"front", picture(qRgb(1, 2, 3))}, {"back", picture(qRgb(4, 5, 6))}}, {{"manual_1", picture(qRgb(7, 8, 9))}},
        {});
    ASSERT_EQ(requests.size(), 1);
    const core::CranialImagesUploadRequestedEvent& request = requests.front();
    EXPECT_EQ(request.meshFileName, QString::fromUtf8("scan ü.stl"));
    EXPECT_EQ(request.meshUuid, "uuid-1");
    EXPECT_TRUE(request.isSmoothingApplied);
    EXPECT_EQ(request.images.size(), 2);
    EXPECT_EQ(request.manualImages.size(), 1);

    request.onFinished(false);
    // The statuses never run inside the answer's call.
    EXPECT_TRUE(recorded.statuses.isEmpty());
    QCoreApplication::processEvents();
    // The views come in the key order of the QMap, so "back" precedes "front" although it was
    // given second, and the manual photo follows.
    const QList<QPair<QString, bool>> expected{{"back", false}, {"front", false}, {"manual_1", false}};
    EXPECT_EQ(recorded.statuses, expected);
    EXPECT_EQ(recorded.allSaved, 0);
}

TEST_F(UploadFixture, RowsAloneAreUploadedAndCompleteWithoutStatuses)
{
    core::HeadSlicerSliceRow row;
    row.nominalMm = 40;
    run({}, {}, {row});
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.front().sliceRows.size(), 1);
    requests.front().onFinished(true);
    QCoreApplication::processEvents();
    // Rows have no image key, so success shows in the completion callback alone.
    EXPECT_TRUE(recorded.statuses.isEmpty());
    EXPECT_EQ(recorded.allSaved, 1);
}

TEST_F(UploadFixture, NothingToUploadPublishesNothing)
{
    run({}, {}, {});
    QCoreApplication::processEvents();
    EXPECT_TRUE(requests.isEmpty());
    // An empty run does not count as a completed one either.
    EXPECT_EQ(recorded.allSaved, 0);
}

TEST_F(UploadFixture, AnAnswerFromAWorkerThreadIsReportedOnTheGuiThread)
{
    run({{"front", picture(qRgb(1, 1, 1))}}, {}, {}, true);
    ASSERT_EQ(requests.size(), 1);
    std::thread worker([finished = requests.front().onFinished]() { finished(true); });
    // Joining first makes sure the answer has been given in full before the events are processed.
    worker.join();
    QCoreApplication::processEvents();
    ASSERT_EQ(recorded.statuses.size(), 1);
    EXPECT_EQ(recorded.callbackThread, QCoreApplication::instance()->thread());
    EXPECT_EQ(recorded.allSaved, 1);

    requests.clear();
    // Resets the counter, so the 1 expected below belongs to this run, which must complete
    // although it has no status callback.
    recorded = {};
    run({{"front", picture(qRgb(1, 1, 1))}}, {}, {}, false);
    requests.front().onFinished(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(recorded.allSaved, 1);
}
