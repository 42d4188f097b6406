// The helmet workspace's timeline bar filled by the program's own path: the storage service
// (against the local backend) stores and lists the patient's head scans, the timeline's
// handler asks it and the bar shows one visit card per stored scan.
#include "app/connections/CranialTimelineBinder.h"

#include "app/connections/FeatureRegistration.h"
#include "core/events/EventBus.h"
#include "core/events/StorageEvents.h"
#include "core/i18n/Lang.h"
#include "mesh/MeshEvents.h"
#include "mesh/NeighbourEvents.h"
#include "services/ServiceEvents.h"
#include "services/StorageManagerImpl.h"
#include "services/UserManager.h"
#include "support/LocalBackendHarness.h"
#include "support/TestEnvironment.h"
#include "tools/helmet/CranialTimelineHandler.h"
#include "tools/helmet/DesignSession.h"
#include "tools/shellfeatures/cranial/CranialSliceEvents.h"
#include "ui/components/CranialTimelineBarWidget.h"
#include "workspace/HSDWorkspace.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

using namespace fendral;
using fendral::test::LocalBackendHarness;
using fendral::test::waitUntil;

namespace {

const QString kPassword = QStringLiteral("correct horse battery");

// Signs a user of one clinic in, runs the storage service against the local backend and counts the
// service's answers. Uploads and date changes finish asynchronously, so the helpers publish a
// request and wait until the matching count has grown.
class CranialTimelineFromStorage : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::guiApp();
        core::Lang::setPublishedLanguage(QStringLiteral("en"));
        // A fatal failure in SetUp keeps the test body from running, so a backend that does not
        // start is reported here and not as a long wait later.
        ASSERT_TRUE(backend_.start());
        const QString email = QStringLiteral("timeline@klinik.test");
        const QString userId = backend_.addUser(email, kPassword, QStringLiteral("Kuzey Klinik"));
        const test::HttpAnswer answer = backend_.send(
            "POST", QStringLiteral("/auth/v1/token?grant_type=password"),
            QJsonDocument(QJsonObject{{"email", email}, {"password", kPassword}}).toJson(QJsonDocument::Compact));
        // The token from the password sign-in is needed twice: to add the patients as this user
        // and, inside the User object, for the service's own requests.
        const std::string token = answer.json().value("access_token").toString().toStdString();
        ASSERT_FALSE(token.empty());
        patient_ = backend_.addPatient(QString::fromStdString(token), QStringLiteral("Ada")).toStdString();
        otherPatient_ = backend_.addPatient(QString::fromStdString(token), QStringLiteral("Bora")).toStdString();
        ASSERT_FALSE(patient_.empty() || otherPatient_.empty());
        // Published before the storage service exists. users_ is already built on the bus at this
        // point, and the service is handed users_ to find the signed-in user.
        bus_.publish(services::UserLoggedInEvent{std::make_shared<services::User>(
            userId.toStdString(), "timeline@klinik.test", token, "", "", std::vector<std::string>{})});
        storage_ = std::make_unique<services::StorageManagerImpl>(
            &bus_, nullptr, &users_, services::BackendConnection{backend_.baseUrl(), backend_.anonKey()},
            services::StorageTrainingGuard{}, services::StorageTimings{2000, 20, 50, 20, 50});
        // Without this call the upload and date requests published below would find no one to
        // answer them.
        storage_->subscribeToEvents();
        bus_.subscribe<core::MeshUploadedEvent>([this](core::MeshUploadedEvent& e) { uploads_.push_back(e); },
                                                core::SubscriptionLifetime::Application);
        bus_.subscribe<core::MeshScanDateUpdatedEvent>([this](core::MeshScanDateUpdatedEvent&) { ++datesSet_; },
                                                       core::SubscriptionLifetime::Application);
    }

    // Stores a scan file for the patient as the mesh file store asks for it; its row's id.
    std::string store(const QString& name, const std::string& patientId, const QByteArray& bytes)
    {
        const QString path = files_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing writes out buffered bytes; the size read for the request and the file read by
        // the service would otherwise fall short.
        file.close();
        // Counted before publishing, so that an answer arriving during the publish call is still
        // seen as new.
        const std::size_t before = uploads_.size();
        bus_.publish(core::MeshUploadRequestedEvent{path.toStdString(), name.toStdString(), "", QFileInfo(path).size(),
                                                    patientId, "head_scan"});
        EXPECT_TRUE(waitUntil([&] { return uploads_.size() > before; }, 30000));
        // After a timeout the last entry may belong to an earlier, successful upload, so the count
        // is checked again before back() is trusted. An empty id stands for failure: googletest's
        // ASSERT macros cannot be used in a function that returns a value, so the callers assert
        // on the id.
        if (uploads_.size() <= before || !uploads_.back().success)
            return {};
        return uploads_.back().meshUuid;
    }

    void dateScan(const std::string& uuid, QDate date)
    {
        // The wait ends with the next date event, whichever scan it concerns, so dates have to be
        // set one at a time.
        const int before = datesSet_;
        bus_.publish(core::MeshScanDateUpdateRequestedEvent{QString::fromStdString(uuid), date});
        EXPECT_TRUE(waitUntil([&] { return datesSet_ > before; }, 30000));
    }

    core::EventBus bus_;
    services::UserManager users_{&bus_};
    LocalBackendHarness backend_;
    // Declared after the bus, the user manager and the backend, so it is destroyed before them; it
    // holds pointers to the first two.
    std::unique_ptr<services::StorageManagerImpl> storage_;
    std::vector<core::MeshUploadedEvent> uploads_;
    int datesSet_ = 0;
    QTemporaryDir files_;
    std::string patient_; // the server's ids of the clinic's two patients
    std::string otherPatient_;
};

// Follows one bar through its changes of content: one earlier scan, a second one stored while the
// design is open, a measurement, another patient and finally no patient.
TEST_F(CranialTimelineFromStorage, EveryStoredHeadScanOfThePatientIsAVisitCard)
{
    // The contents are filler, not a readable mesh: the timeline needs the stored row, not the
    // geometry.
    const std::string earlier = store(QStringLiteral("first visit.ply"), patient_, QByteArray(4000, 'a'));
    ASSERT_FALSE(earlier.empty());
    dateScan(earlier, QDate(2026, 3, 2));
    // Stored before the bar first asks, so the single entry expected below proves that the list is
    // limited to the patient.
    ASSERT_FALSE(store(QStringLiteral("other patient.ply"), otherPatient_, QByteArray(4000, 'b')).empty());

    auto design = std::make_shared<tools::helmet::session::DesignSession>();
    workspace::HSDWorkspace workspace(&bus_, nullptr, app::familyToolPages(app::featureFamilies()));
    workspace.resize(1400, 900);
    workspace.show();
    ui::CranialTimelineBarWidget* bar = workspace.timelineBar();
    EXPECT_FALSE(bar->isVisible()) << "nothing stored is known before the service answers";
    // Bound before the handler subscribes, so that the first list the handler announces already
    // finds the bar connected.
    app::CranialTimelineBinder::bind(&workspace, &bus_);
    tools::helmet::CranialTimelineHandler timeline(&bus_, patient_, design);
    timeline.subscribeToEvents();

    ASSERT_TRUE(waitUntil([&] { return bar->entries().size() == 1; }, 30000));
    EXPECT_TRUE(bar->isVisible());
    // Taken as a copy, since the bar's entries are replaced when later answers arrive.
    const ui::CranialTimelineEntry first = bar->entries().front();
    EXPECT_EQ(first.kind, 1);
    EXPECT_EQ(first.date, QDate(2026, 3, 2));
    // Visit numbers shown to the user start at 1, while the index checked further down starts at
    // 0: the second card has index 1.
    EXPECT_EQ(first.title, core::Lang::s("cranial_timeline_visit").arg(1));
    EXPECT_FALSE(first.hasCvai);

    // The scan loaded for this design is stored by the service: the bar asks again and gets it.
    bus_.publish(mesh::DefaultMeshLoadedEvent{QStringLiteral("today.ply"), QStringLiteral("today.ply")});
    // The same file name was announced as the loaded mesh just before. No further request is made
    // to the timeline: the finished upload has to make it ask again, and the list grows from 1 to
    // 2.
    const std::string today = store(QStringLiteral("today.ply"), patient_, QByteArray(5000, 'c'));
    ASSERT_FALSE(today.empty());
    ASSERT_TRUE(waitUntil([&] { return bar->entries().size() == 2; }, 30000));
    const ui::CranialTimelineEntry now = bar->entries().back();
    EXPECT_EQ(now.index, 1);
    EXPECT_EQ(now.marker, 0) << "the scan being designed is the filled card";
    // This scan is not given a date by the test, unlike the first one, so the card shows the day
    // it was stored.
    EXPECT_EQ(now.date, QDate::currentDate());
    EXPECT_TRUE(now.detailA.startsWith(QLatin1Char('+'))) << now.detailA.toStdString();
    // The earlier scan's marker differs from the 0 of the current card, so only one of the two
    // cards stands for the scan being designed.
    EXPECT_EQ(bar->entries().front().marker, 4);

    // The cranial step measures the scan: its card shows the CVAI, the earlier one none.
    bus_.publish(tools::shellfeatures::HsdCranialClassificationReadyEvent{8.4, 88.0, 0.0, 140.0, 129.1, true});
    // Checked without waiting: the measurement goes to the last card directly and needs no answer
    // from the server.
    EXPECT_TRUE(bar->entries().back().hasCvai);
    EXPECT_DOUBLE_EQ(bar->entries().back().cvai, 8.4);
    EXPECT_FALSE(bar->entries().front().hasCvai);

    // Another patient opened: that patient's scans only.
    bus_.publish(mesh::CurrentPatientChangedEvent{otherPatient_});
    // The old list has two cards and one of them carries a CVAI, so the condition cannot be met
    // before the new list arrives. Asking for no CVAI also rules out the measured card being the
    // one that is left.
    ASSERT_TRUE(waitUntil([&] { return bar->entries().size() == 1 && !bar->entries().front().hasCvai; }, 30000));
    // No patient (the developer id): the storage service would list every scan; the bar empties.
    bus_.publish(mesh::CurrentPatientChangedEvent{"dev"});
    // No wait here either: the bar must empty during the publish call, because no storage answer
    // is expected for this id.
    EXPECT_TRUE(bar->entries().empty());
    EXPECT_FALSE(bar->isVisible());
}

} // namespace
