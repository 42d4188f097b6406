#include "ui/components/dialogs/CloudMeshSelectionDialog.h"

#include "core/events/EventBus.h"
#include "core/events/StorageEvents.h"
#include "support/TestEnvironment.h"
#include "ui/QmlBridge.h"
#include "ui/QmlSettingsService.h"
#include "ui/QuickItemSearch.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWidget>

using namespace fendral;
using namespace fendral::ui;

namespace {

core::CloudMeshRecord record(const std::string& id, const std::string& path, std::int64_t size)
{
    core::CloudMeshRecord r;
    r.meshUuid = id;
    r.fileName = path.substr(path.rfind('/') + 1);
    r.storagePath = path;
    r.fileSize = size;
    r.uploadedAt = "2025-03-05T14:07:00";
    return r;
}

class CloudMeshSelectionDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::guiApp();
        fendral::test::useFreshSettings();
        QmlBridge::instance()->settingsService()->setLanguage("en");
        bus_.subscribe<core::FetchMeshRecordsRequestedEvent>(
            [this](core::FetchMeshRecordsRequestedEvent& event) { requests_.push_back(event); },
            core::SubscriptionLifetime::Application);
    }

    core::EventBus bus_;
    std::vector<core::FetchMeshRecordsRequestedEvent> requests_;
};

TEST_F(CloudMeshSelectionDialogTest, AsksOnOpenAndShowsTheAnswerForItsPatientOnly)
{
    CloudMeshSelectionDialog dialog(&bus_, "P-1", "head_scan", nullptr);
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_.front().patientId, "P-1");
    EXPECT_EQ(requests_.front().scanType, "head_scan");
    EXPECT_TRUE(dialog.isLoading());
    EXPECT_EQ(dialog.dialogTitle(), QStringLiteral("Patient's cloud files"));

    core::CloudMeshRecord dated = record("m1", "u/P-1/a.ply", 1572864);
    dated.scanDate = QDate(2024, 12, 1);
    dated.isProcessed = true;
    const core::CloudMeshRecord undated = record("m2", "u/P-1/b.stl", 0);
    bus_.publish(core::MeshRecordsReceivedEvent{"P-2", {undated}, true, {}});
    bus_.publish(core::MeshRecordsReceivedEvent{"P-1", {dated, undated}, true, {}});
    // Applied on a later turn of the event loop, never inside publish.
    EXPECT_TRUE(dialog.isLoading());
    ASSERT_TRUE(fendral::test::waitUntil([&] { return !dialog.isLoading(); }, 30000));
    fendral::test::waitUntil([] { return false; }, 50);

    const QVariantList maps = dialog.meshRecords();
    ASSERT_EQ(maps.size(), 2);
    const QVariantMap first = maps.at(0).toMap();
    EXPECT_EQ(first.value("fileSizeMb").toString(), QStringLiteral("1.50 MB"));
    EXPECT_EQ(first.value("uploadedAt").toString(), QStringLiteral("01/12/2024"));
    EXPECT_EQ(first.value("status").toString(), QStringLiteral("Processed"));
    EXPECT_EQ(first.value("scanType").toString(), QStringLiteral("-"));
    EXPECT_EQ(maps.at(1).toMap().value("uploadedAt").toString(), QStringLiteral("05/03/2025 14:07 (upload)"));
    EXPECT_EQ(dialog.statusText(), QStringLiteral("2 files found."));

    core::CloudMeshRecord odd = record("m3", "u/x.ply", 1);
    odd.uploadedAt = "yesterday";
    EXPECT_EQ(CloudMeshSelectionDialog::recordMap(odd).value("uploadedAt").toString(),
              QStringLiteral("yesterday (upload)"));

    // The list on screen has the two rows.
    QQuickItem* root = dialog.view()->rootObject();
    ASSERT_NE(root, nullptr);
    EXPECT_NE(fendral::test::findQuickItem(root, QStringLiteral("cloudMeshRow_1")), nullptr);

    // A failure empties the list and says why.
    dialog.requestRefresh();
    ASSERT_EQ(requests_.size(), 2u);
    bus_.publish(core::MeshRecordsReceivedEvent{"P-1", {}, false, "Sign in first"});
    ASSERT_TRUE(fendral::test::waitUntil([&] { return !dialog.isLoading(); }, 30000));
    EXPECT_TRUE(dialog.meshRecords().isEmpty());
    EXPECT_EQ(dialog.statusText(), QStringLiteral("Error: Sign in first"));
}

TEST_F(CloudMeshSelectionDialogTest, AcceptTakesTheMatchedRecordsDates)
{
    CloudMeshSelectionDialog dialog(&bus_, "", "", nullptr);
    EXPECT_EQ(dialog.dialogTitle(), QStringLiteral("All my cloud files"));
    core::CloudMeshRecord a = record("m1", "u/a.ply", 1);
    a.scanDate = QDate(2024, 1, 2);
    core::CloudMeshRecord b = record("m2", "u/b.ply", 1);
    b.scanDate = QDate(2024, 5, 6);
    bus_.publish(core::MeshRecordsReceivedEvent{"", {a, b}, true, {}});
    ASSERT_TRUE(fendral::test::waitUntil([&] { return !dialog.isLoading(); }, 30000));

    dialog.doAccept("url", "", "u/b.ply", "b.ply");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.selectedScanDate(), QDate(2024, 5, 6));
    EXPECT_EQ(dialog.selectedUploadedAt(), QDateTime(QDate(2025, 3, 5), QTime(14, 7)));
    // An id that matches nothing is not rescued by the storage path.
    dialog.doAccept("url", "nope", "u/b.ply", "b.ply");
    EXPECT_FALSE(dialog.selectedScanDate().isValid());
    EXPECT_FALSE(dialog.selectedUploadedAt().isValid());
    EXPECT_EQ(dialog.selectedMeshUuid(), QStringLiteral("nope"));
    dialog.doAccept("url", "m1", "u/b.ply", "a.ply");
    EXPECT_EQ(dialog.selectedScanDate(), QDate(2024, 1, 2));

    // Without a bus it stays loading and asks nobody.
    CloudMeshSelectionDialog alone(nullptr, "  ", "", nullptr);
    EXPECT_TRUE(alone.isLoading());
    EXPECT_EQ(alone.dialogTitle(), QStringLiteral("Patient's cloud files"));
}

} // namespace
