#include "ui/QmlBridge.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "services/AuthManager.h"
#include "services/ServiceEvents.h"
#include "support/TestEnvironment.h"
#include "ui/QmlPatientService.h"
#include "ui/QmlSettingsService.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>

#include <memory>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::ui;

namespace {

// Records what the bridge asks of the authentication service.
class RecordingAuthManager : public services::AuthManager {
public:
    explicit RecordingAuthManager(std::vector<std::string>& journal)
        : services::AuthManager(nullptr)
        , journal_(journal)
    { }

    void login(const std::string& email, const std::string& password) override
    {
        journal_.push_back("login " + email + " " + password);
    }
    void logout() override { journal_.push_back("auth.logout"); }

private:
    std::vector<std::string>& journal_;
};

class QmlBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::guiApp();
        fendral::test::useFreshSettings();
        bridge = std::make_unique<QmlBridge>();
    }

    std::unique_ptr<QmlBridge> bridge;
    std::vector<std::string> journal;
};

} // namespace

TEST_F(QmlBridgeTest, SignInGuardsComeInOrder)
{
    QSignalSpy failed(bridge.get(), &QmlBridge::loginFailed);

    bridge->login("alice", "secret");
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.takeFirst().at(0).toString(), "Authentication manager not initialized");

    RecordingAuthManager auth(journal);
    bridge->setAuthManager(&auth);
    bridge->login("", "");
    EXPECT_EQ(failed.takeFirst().at(0).toString(), core::Lang::s("error_enter_username"))
        << "the user name is asked first";
    bridge->login("alice", "");
    EXPECT_EQ(failed.takeFirst().at(0).toString(), core::Lang::s("error_enter_password"));
    bridge->login(" ", "x");
    EXPECT_TRUE(failed.isEmpty()) << "the bridge trims nothing";

    bridge->login(QString::fromUtf8("zeynep@klinik.tr"), QString::fromUtf8("şifre"));
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[1], "login zeynep@klinik.tr \xC5\x9F"
                          "ifre")
        << "texts reach the service as UTF-8";
    EXPECT_FALSE(bridge->isAuthenticated()) << "nothing changes until the outcome arrives";
}

TEST_F(QmlBridgeTest, SignInOutcomeSignalsInOrder)
{
    std::vector<std::string> order;
    QObject::connect(bridge.get(), &QmlBridge::sessionRestorePendingChanged, [&] { order.push_back("pending"); });
    QObject::connect(bridge.get(), &QmlBridge::currentUserChanged,
                     [&](const QString& u) { order.push_back("user " + u.toStdString()); });
    QObject::connect(bridge.get(), &QmlBridge::isAuthenticatedChanged,
                     [&](bool a) { order.push_back(a ? "auth true" : "auth false"); });
    QObject::connect(bridge.get(), &QmlBridge::loginSucceeded, [&] { order.push_back("succeeded"); });
    QObject::connect(bridge.get(), &QmlBridge::loginFailed,
                     [&](const QString& e) { order.push_back("failed " + e.toStdString()); });

    bridge->handleLoginFailed("wrong password");
    EXPECT_TRUE(bridge->sessionRestorePending()) << "a failure leaves the pending flag";
    bridge->handleLoginSuccess("alice");
    bridge->handleLoginSuccess("bob");

    const std::vector<std::string> expected = {"auth false", "failed wrong password",
                                               "pending",    "user alice",
                                               "auth true",  "succeeded",
                                               "user bob",   "auth true",
                                               "succeeded"};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(bridge->currentUser(), "bob");
    EXPECT_FALSE(bridge->sessionRestorePending());
    EXPECT_TRUE(fendral::test::waitUntil([] { return true; }, 50));
    EXPECT_FALSE(bridge->platformAdmin()) << "administrator rights are never assumed";
}

TEST_F(QmlBridgeTest, SignOutRunsItsStepsInOrder)
{
    auto bus = std::make_shared<core::EventBus>();
    auto processBus = std::make_shared<core::EventBus>();
    core::setGlobalEventBus(processBus);
    processBus->subscribe<services::LogoutRequestedEvent>(
        [this](services::LogoutRequestedEvent&) { journal.push_back("stray event"); },
        core::SubscriptionLifetime::Application);
    RecordingAuthManager auth(journal);
    bridge->setAuthManager(&auth);
    bridge->setEventBus(bus.get());
    bus->subscribe<services::LogoutRequestedEvent>(
        [this](services::LogoutRequestedEvent&) { journal.push_back("event"); },
        core::SubscriptionLifetime::Application);
    QObject::connect(bridge.get(), &QmlBridge::currentUserChanged,
                     [this](const QString& u) { journal.push_back("user '" + u.toStdString() + "'"); });
    QObject::connect(bridge.get(), &QmlBridge::currentWorkspaceChanged,
                     [this](const QString& w) { journal.push_back("workspace '" + w.toStdString() + "'"); });
    QObject::connect(bridge.get(), &QmlBridge::isAuthenticatedChanged,
                     [this](bool a) { journal.push_back(a ? "auth true" : "auth false"); });
    QObject::connect(bridge.get(), &QmlBridge::currentStepChanged,
                     [this](int s) { journal.push_back("step " + std::to_string(s)); });

    bridge->handleLoginSuccess("alice");
    bridge->loadWorkspace("Splint");
    bridge->nextStep();
    bridge->saveSettings();
    ASSERT_TRUE(QSettings().contains("user/lastUser"));
    journal.clear();

    bridge->logout();
    const std::vector<std::string> expected = {"auth.logout",  "event",      "user ''",
                                               "workspace ''", "auth false", "step 0"};
    EXPECT_EQ(journal, expected);
    EXPECT_FALSE(QSettings().contains("user/lastUser"));
    EXPECT_FALSE(QSettings().contains("workspace/last"));
    EXPECT_TRUE(QSettings().contains("ui/darkMode")) << "only the session keys go";

    journal.clear();
    bridge->logout();
    EXPECT_EQ(journal, expected) << "signing out while signed out runs the whole sequence";
    bridge->setEventBus(nullptr);
    core::setGlobalEventBus(nullptr);
}

TEST_F(QmlBridgeTest, StepAndWorkspaceSignals)
{
    QSignalSpy step(bridge.get(), &QmlBridge::currentStepChanged);
    QSignalSpy active(bridge.get(), &QmlBridge::workspaceActiveChanged);
    QSignalSpy loaded(bridge.get(), &QmlBridge::workspaceLoaded);

    bridge->prevStep();
    bridge->setCurrentStep(0);
    bridge->setWorkspaceActive(false);
    EXPECT_EQ(step.count(), 0);
    EXPECT_EQ(active.count(), 0);

    bridge->nextStep();
    bridge->nextStep();
    bridge->loadWorkspace("AFO");
    bridge->loadWorkspace("AFO");
    EXPECT_EQ(bridge->currentStep(), 0);
    EXPECT_EQ(loaded.count(), 2) << "loading the same workspace again signals again";
    EXPECT_EQ(step.count(), 4);

    QSignalSpy requested(bridge.get(), &QmlBridge::widgetWorkspaceRequested);
    bridge->openWidgetWorkspace("AFO", "p1");
    ASSERT_EQ(requested.count(), 1);
    EXPECT_EQ(requested.at(0).at(2).toString(), "");
}

TEST_F(QmlBridgeTest, TrainingCaseOfferedOnlyWhereItsFirstCaseTourShips)
{
    // As the welcome screen asks it, through the meta-object.
    auto ask = [&](const QString& product) {
        bool offered = false;
        EXPECT_TRUE(QMetaObject::invokeMethod(bridge.get(), "hasTrainingCase", Q_RETURN_ARG(bool, offered),
                                              Q_ARG(QString, product)));
        return offered;
    };
    EXPECT_FALSE(ask("Splint")); // no "splint-first-case-flow" ships
    EXPECT_FALSE(ask("Selection"));
    EXPECT_FALSE(ask(""));
    EXPECT_EQ(ask("Zazo Duroda Zezezozi"), QFile::exists(":/src/resources/tutorial/hsc-first-case-flow.json"));
}

TEST_F(QmlBridgeTest, TranslationTableAndBuildFlag)
{
    EXPECT_FALSE(bridge->debugBuild());
    EXPECT_EQ(bridge->property("translations").toMap().value("en").toMap().value("ok").toString(), "OK");
}

TEST_F(QmlBridgeTest, GenericSettingsCallsAreLimitedToTheScreensKeys)
{
    QSettings store;
    store.setValue("report/anonymiseSalt", "secret-salt");

    EXPECT_EQ(bridge->loadSettings("report/anonymiseSalt", "none").toString(), "none");
    bridge->saveSettings("report/anonymiseSalt", "overwritten");
    EXPECT_EQ(store.value("report/anonymiseSalt").toString(), "secret-salt");
    bridge->saveSettings("ui/appShellGeometry", "x");
    EXPECT_FALSE(store.contains("ui/appShellGeometry"));

    bridge->saveSettings("workspace/last", "Insoles");
    EXPECT_EQ(bridge->loadSettings("workspace/last", "").toString(), "Insoles");
    EXPECT_EQ(bridge->loadSettings("user/lastUser", "nobody").toString(), "nobody");

    store.setValue("ui/darkMode", true);
    bridge->loadSettings();
    EXPECT_TRUE(bridge->settingsService()->darkMode());
}

TEST_F(QmlBridgeTest, MeshCacheGuardAndClearing)
{
    const QString cache = QmlBridge::meshCacheDirectory();
    ASSERT_TRUE(cache.endsWith("/fendral_meshes"));
    EXPECT_TRUE(QmlBridge::isMeshCacheDirectory(cache + "/"));
    EXPECT_TRUE(QmlBridge::isMeshCacheDirectory(cache + "/sub/.."));
    EXPECT_FALSE(QmlBridge::isMeshCacheDirectory(cache + "/sub"));
    EXPECT_FALSE(QmlBridge::isMeshCacheDirectory(cache.toUpper()));

    QDir().mkpath(cache + "/nested/empty");
    auto write = [](const QString& path, int bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'x'));
    };
    write(cache + "/a.vtp", 1024);
    write(cache + "/nested/b.vtp", 2048);
    const QString outside = QDir(cache).absoluteFilePath("../outside.vtp");
    write(outside, 4096);
    ASSERT_TRUE(QFile::link(outside, cache + "/link.vtp"));

    EXPECT_DOUBLE_EQ(bridge->meshCacheGb(), 3072.0 / 1073741824.0) << "links are not counted";
    bridge->clearMeshCache();
    EXPECT_FALSE(QFile::exists(cache + "/a.vtp"));
    EXPECT_FALSE(QFile::exists(cache + "/nested/b.vtp"));
    EXPECT_TRUE(QFile::exists(outside)) << "a file reached through a link is not deleted";
    EXPECT_TRUE(QDir(cache + "/nested/empty").exists()) << "folders stay";
    QFile::remove(cache + "/link.vtp");
    QFile::remove(outside);
}

TEST_F(QmlBridgeTest, AdministratorFunctionsAreRefusedToOthers)
{
    QSignalSpy finished(bridge.get(), &QmlBridge::clientLogsFinished);
    QSignalSpy error(bridge.get(), &QmlBridge::errorOccurred);
    bridge->downloadClientLogs("", 7);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_EQ(finished.at(0).at(3).toString(), core::Lang::s("st_accountpanel_logs_err_not_admin"));

    bridge->openLogViewer();
    ASSERT_EQ(error.count(), 1);
    EXPECT_EQ(error.at(0).at(0).toString(), core::Lang::s("st_accountpanel_logs_err_not_admin"));
}

TEST_F(QmlBridgeTest, SessionRestoreFlagFallsOnce)
{
    QSignalSpy spy(bridge.get(), &QmlBridge::sessionRestorePendingChanged);
    bridge->clearSessionRestorePending();
    bridge->clearSessionRestorePending();
    bridge->handleLoginSuccess("alice");
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(QmlBridgeTest, PatientIdentifiersFollowTheLanguage)
{
    EXPECT_TRUE(bridge->isValidPatientId("tr", "10000000146"));
    EXPECT_FALSE(bridge->isValidPatientId("tr", "10000000147"));
    EXPECT_EQ(bridge->normalizePatientId("de", " 100.000-001 46 "), "10000000146");
    EXPECT_EQ(bridge->normalizePatientId("it", "rss mra 85t10 a562s"), "RSSMRA85T10A562S");
    EXPECT_TRUE(bridge->isValidPatientId("en", QString(32, 'x')));
    EXPECT_FALSE(bridge->isValidPatientId("en", QString(33, 'x')));
}

TEST_F(QmlBridgeTest, PatientCallsWithoutAManagerAnswerAtOnce)
{
    QmlPatientService* patients = bridge->patientService();
    QSignalSpy recentError(patients, &QmlPatientService::recentPatientsError);
    QSignalSpy notes(patients, &QmlPatientService::patientNotesLoaded);
    QSignalSpy search(patients, &QmlPatientService::patientSearchResults);
    patients->getRecentPatients(5);
    patients->getPatientNotes("p1");
    patients->searchPatients("ay");
    ASSERT_EQ(recentError.count(), 1);
    EXPECT_EQ(recentError.at(0).at(0).toString(), core::Lang::s("patients_unavailable"))
        << "no server was asked, so no network error";
    ASSERT_EQ(notes.count(), 1);
    EXPECT_EQ(notes.at(0).at(1).toString(), "");
    EXPECT_EQ(search.count(), 1);
}

// The account panel's "Last workspace": the product the shell opened, in the user's words,
// still there after a restart and gone with the sign-out.
TEST_F(QmlBridgeTest, TheOpenedWorkspaceIsKeptForTheNextRun)
{
    EXPECT_EQ(bridge->currentWorkspace(), QString());
    QSignalSpy changed(bridge.get(), &QmlBridge::currentWorkspaceChanged);
    bridge->recordOpenedWorkspace("Lower Extremity");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(bridge->currentWorkspace(), "Lower Extremity");

    bridge.reset();
    bridge = std::make_unique<QmlBridge>();
    EXPECT_EQ(bridge->currentWorkspace(), "Lower Extremity") << "the next run shows it";
    core::Lang::setPublishedLanguage("tr");
    EXPECT_EQ(bridge->productTitle("Lower Extremity"), core::Lang::sFor("tr", "product_lower_extremity"));
    EXPECT_NE(bridge->productTitle("Lower Extremity"), "Lower Extremity");
    core::Lang::clearPublishedLanguage();

    bridge->logout();
    EXPECT_EQ(bridge->currentWorkspace(), QString());
    EXPECT_FALSE(QSettings().contains("workspace/last"));
}
