#include "services/HeadAlignmentHistoryManager.h"

#include "core/events/EventBus.h"
#include "core/events/HeadAlignmentHistoryEvents.h"
#include "core/i18n/Lang.h"
#include "services/ServiceEvents.h"
#include "services/UserManager.h"
#include "support/LocalBackendHarness.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <memory>
#include <optional>
#include <string>

using namespace fendral;
using namespace fendral::services;
using fendral::test::LocalBackendHarness;
using fendral::test::waitUntil;

namespace {

const QString kHistoryPassword = QStringLiteral("correct horse battery");
const std::string kIdentity = "[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]";
const std::string kShifted = "[1,0,0,12.5,0,1,0,-3,0,0,1,40,0,0,0,1]";

std::string operations(double tx)
{
    return QJsonDocument(QJsonArray{QJsonObject{{"type", "TRANSLATE_MESH"}, {"tx", tx}, {"ty", 0.0}, {"tz", 0.0}},
                                    QJsonObject{{"type", "APPLY_HEAD_ALIGNMENT"}}})
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

// One clinician signed in on their own bus, with their own history client.
struct HistoryClinician {
    core::EventBus bus;
    UserManager users{&bus};
    std::string userId;
    std::string token;
    std::unique_ptr<HeadAlignmentHistoryManager> histories;

    HistoryClinician(const QString& baseUrl, const QString& anonKey, const std::string& id,
                     const std::string& accessToken)
        : userId(id)
        , token(accessToken)
    {
        if (!id.empty()) {
            bus.publish(UserLoggedInEvent{
                std::make_shared<User>(id, "u@klinik.test", accessToken, "", "", std::vector<std::string>{})});
        }
        histories = std::make_unique<HeadAlignmentHistoryManager>(&bus, &users, BackendConnection{baseUrl, anonKey});
        histories->subscribeToEvents();
    }

    // Saves through the bus and waits for the outcome: empty on success, else the reason.
    std::string save(const std::string& meshId, const std::string& fileName, const std::string& patientId,
                     const std::string& ops, const std::string& transform = {})
    {
        std::optional<std::string> outcome;
        bus.publish(core::HeadAlignmentHistorySaveRequestedEvent{
            meshId, fileName, patientId, ops, transform,
            [&outcome](const std::string& failure) { outcome = failure; }});
        EXPECT_TRUE(waitUntil([&outcome] { return outcome.has_value(); }, 30000));
        // Rows are ordered by their millisecond timestamps: keep consecutive saves apart.
        QThread::msleep(3);
        return outcome.value_or("no answer");
    }

    core::HeadAlignmentHistoryLoadedEvent fetch(const std::string& meshId, const std::string& fileName,
                                                const std::string& patientId,
                                                const std::string& requester = "compare_workspace")
    {
        std::optional<core::HeadAlignmentHistoryLoadedEvent> answer;
        const std::uint64_t id = bus.subscribe<core::HeadAlignmentHistoryLoadedEvent>(
            [&answer](core::HeadAlignmentHistoryLoadedEvent& event) { answer = event; },
            core::SubscriptionLifetime::Application);
        bus.publish(core::HeadAlignmentHistoryFetchRequestedEvent{meshId, fileName, patientId, requester});
        EXPECT_TRUE(waitUntil([&answer] { return answer.has_value(); }, 30000));
        bus.unsubscribe(id);
        return answer.value_or(core::HeadAlignmentHistoryLoadedEvent{});
    }
};

class HeadAlignmentHistoryManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::coreApp();
        backend_ = std::make_unique<LocalBackendHarness>();
        ASSERT_TRUE(backend_->start());
        north_ = clinician(QStringLiteral("north@klinik.test"), QStringLiteral("Kuzey Klinik"));
        south_ = clinician(QStringLiteral("south@klinik.test"), QStringLiteral("Guney Klinik"));
        patientA_ = backend_->addPatient(QString::fromStdString(north_->token), QStringLiteral("Ada")).toStdString();
        patientB_ = backend_->addPatient(QString::fromStdString(north_->token), QStringLiteral("Bora")).toStdString();
    }

    std::unique_ptr<HistoryClinician> clinician(const QString& email, const QString& clinic)
    {
        const QString userId = backend_->addUser(email, kHistoryPassword, clinic);
        const fendral::test::HttpAnswer answer =
            backend_->send("POST", QStringLiteral("/auth/v1/token?grant_type=password"),
                           QJsonDocument(QJsonObject{{"email", email}, {"password", kHistoryPassword}})
                               .toJson(QJsonDocument::Compact));
        const std::string token = answer.json().value("access_token").toString().toStdString();
        EXPECT_FALSE(token.empty());
        return std::make_unique<HistoryClinician>(backend_->baseUrl(), backend_->anonKey(), userId.toStdString(),
                                                  token);
    }

    std::unique_ptr<LocalBackendHarness> backend_;
    std::unique_ptr<HistoryClinician> north_;
    std::unique_ptr<HistoryClinician> south_;
    std::string patientA_; // north's patients
    std::string patientB_;
};

TEST_F(HeadAlignmentHistoryManagerTest, FetchByMeshIdAnswersTheNewestSavedHistory)
{
    ASSERT_EQ(north_->save("mesh-1", "head.vtp", patientA_, operations(1.0), kIdentity), "");
    ASSERT_EQ(north_->save("mesh-1", "head.vtp", patientA_, operations(2.5), kShifted), "");
    ASSERT_EQ(north_->save("mesh-2", "other.vtp", patientA_, operations(9.0)), "");

    const core::HeadAlignmentHistoryLoadedEvent newest = north_->fetch("mesh-1", "head.vtp", patientA_);
    EXPECT_TRUE(newest.requestFinished);
    EXPECT_TRUE(newest.historyFound);
    EXPECT_EQ(newest.operationsJson, operations(2.5));
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(newest.finalTransformJson)),
              QJsonDocument::fromJson(QByteArray::fromStdString(kShifted)));
    EXPECT_EQ(newest.meshId, "mesh-1");
    EXPECT_EQ(newest.key, "head.vtp");
    EXPECT_EQ(newest.requester, "compare_workspace");

    // Saved without a transform: the answer carries none rather than a stand-in.
    const core::HeadAlignmentHistoryLoadedEvent second = north_->fetch("mesh-2", {}, {}, {});
    EXPECT_TRUE(second.historyFound);
    EXPECT_EQ(second.operationsJson, operations(9.0));
    EXPECT_EQ(second.finalTransformJson, "");
    EXPECT_EQ(second.requester, "");

    const core::HeadAlignmentHistoryLoadedEvent unknown = north_->fetch("mesh-3", {}, {});
    EXPECT_TRUE(unknown.requestFinished);
    EXPECT_FALSE(unknown.historyFound);
    EXPECT_EQ(unknown.operationsJson, "");
}

TEST_F(HeadAlignmentHistoryManagerTest, FetchByFileNameIsNarrowedByPatient)
{
    ASSERT_EQ(north_->save({}, "scan & co.vtp", patientA_, operations(1.0)), "");
    ASSERT_EQ(north_->save({}, "scan & co.vtp", patientB_, operations(2.0)), "");
    ASSERT_EQ(north_->save({}, "scan.vtp", patientA_, operations(3.0)), "");

    EXPECT_EQ(north_->fetch({}, "scan & co.vtp", patientA_).operationsJson, operations(1.0));
    EXPECT_EQ(north_->fetch({}, "scan & co.vtp", patientB_).operationsJson, operations(2.0));
    // Without a patient the newest row of that file name counts.
    EXPECT_EQ(north_->fetch({}, "scan & co.vtp", {}).operationsJson, operations(2.0));

    const core::HeadAlignmentHistoryLoadedEvent otherPatient = north_->fetch({}, "scan & co.vtp", "patient-c");
    EXPECT_TRUE(otherPatient.requestFinished);
    EXPECT_FALSE(otherPatient.historyFound);
}

TEST_F(HeadAlignmentHistoryManagerTest, AnotherClinicNeitherReadsNorWritesTheRows)
{
    ASSERT_EQ(north_->save("mesh-1", "head.vtp", patientA_, operations(1.0)), "");

    const core::HeadAlignmentHistoryLoadedEvent seenBySouth = south_->fetch("mesh-1", "head.vtp", patientA_);
    EXPECT_TRUE(seenBySouth.requestFinished);
    EXPECT_FALSE(seenBySouth.historyFound);

    // Asked directly, without the client's own user filter, the table shows nothing either.
    const fendral::test::HttpAnswer all =
        backend_->send("GET", QStringLiteral("/rest/v1/operation_histories?select=id,user_id"), {},
                       QString::fromStdString(south_->token));
    EXPECT_EQ(all.status, 200);
    EXPECT_EQ(QJsonDocument::fromJson(all.body).array().size(), 0);

    // A row may not be written in another user's name.
    const fendral::test::HttpAnswer forged =
        backend_->send("POST", QStringLiteral("/rest/v1/operation_histories"),
                       QJsonDocument(QJsonObject{{"user_id", QString::fromStdString(north_->userId)},
                                                 {"workspace", "head"},
                                                 {"mesh_uuid", "mesh-1"},
                                                 {"operations", QJsonArray{}}})
                           .toJson(QJsonDocument::Compact),
                       QString::fromStdString(south_->token));
    EXPECT_EQ(forged.status, 403);
    EXPECT_EQ(north_->fetch("mesh-1", {}, {}).operationsJson, operations(1.0));
}

TEST_F(HeadAlignmentHistoryManagerTest, FailuresAreAnsweredAsFailuresNotAsEmptyHistories)
{
    // Operations that are no list are refused before anything is sent.
    EXPECT_EQ(north_->save("mesh-1", "head.vtp", patientA_, "{\"type\":\"ROTATE_MESH\"}"),
              core::Lang::s("sys_alignment_history_not_a_list").toStdString());
    EXPECT_FALSE(north_->fetch("mesh-1", {}, {}).historyFound);

    // Nobody signed in.
    HistoryClinician nobody(backend_->baseUrl(), backend_->anonKey(), {}, {});
    EXPECT_EQ(nobody.save("mesh-1", "head.vtp", patientA_, operations(1.0)),
              core::Lang::s("sys_alignment_history_login_required").toStdString());
    EXPECT_FALSE(nobody.fetch("mesh-1", {}, {}).requestFinished);

    // The backend is gone.
    backend_->stop();
    EXPECT_NE(north_->save("mesh-1", "head.vtp", patientA_, operations(1.0)), "");
    const core::HeadAlignmentHistoryLoadedEvent unanswered = north_->fetch("mesh-1", {}, {});
    EXPECT_FALSE(unanswered.requestFinished);
    EXPECT_FALSE(unanswered.historyFound);
    EXPECT_EQ(unanswered.meshId, "mesh-1");
}

TEST_F(HeadAlignmentHistoryManagerTest, TrainingModeAnswersNoHistoryWithoutAskingTheServer)
{
    ASSERT_EQ(north_->save("mesh-1", "head.vtp", patientA_, operations(1.0), kShifted), "");
    bool training = true;
    north_->histories->setTrainingMode([&training] { return training; });

    std::optional<core::HeadAlignmentHistoryLoadedEvent> answer;
    const std::uint64_t id = north_->bus.subscribe<core::HeadAlignmentHistoryLoadedEvent>(
        [&answer](core::HeadAlignmentHistoryLoadedEvent& event) { answer = event; },
        core::SubscriptionLifetime::Application);
    north_->bus.publish(core::HeadAlignmentHistoryFetchRequestedEvent{"mesh-1", "head.vtp", patientA_, {}});
    north_->bus.unsubscribe(id);
    // Answered before the request returned: nothing went over the network.
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->requestFinished);
    EXPECT_FALSE(answer->historyFound);
    EXPECT_EQ(answer->operationsJson, "");
    EXPECT_EQ(answer->finalTransformJson, "");
    EXPECT_EQ(answer->meshId, "mesh-1");

    training = false;
    EXPECT_EQ(north_->fetch("mesh-1", {}, {}).operationsJson, operations(1.0));
}

TEST_F(HeadAlignmentHistoryManagerTest, ASessionTheBackendRefusesIsAFailure)
{
    HistoryClinician forged(backend_->baseUrl(), backend_->anonKey(), north_->userId, "not-a-token");
    EXPECT_NE(forged.save("mesh-1", "head.vtp", patientA_, operations(1.0)), "");
    EXPECT_FALSE(forged.fetch("mesh-1", {}, {}).requestFinished);
}

} // namespace
