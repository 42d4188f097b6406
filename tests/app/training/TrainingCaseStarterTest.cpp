/*
 * Drives a TrainingCaseStarter with short time limits to check which sample it requests, when it
 * loads it and when it asks the user about a retry. The fixture holds the workspace state, a fake
 * media store and a question callback that records its texts and answers with retryAnswer. Tests
 * choose the order of events: a sample is cached before the start or arrives later through the
 * listeners, and buildBackend runs before the start, after it or too late. One test uses a real
 * media store and a local server instead of the fake. Training mode and the current training case
 * are process-wide, so SetUp resets them.
 */
#include "app/training/TrainingCaseStarter.h"

#include "app/bootstrap/WorkspaceState.h"
#include "core/i18n/Lang.h"
#include "mesh/MeshFileLoader.h"
#include "mesh/MeshFileStore.h"
#include "support/CapturedLog.h"
#include "support/LocalBackendHarness.h"
#include "support/TestEnvironment.h"
#include "tutorial/SupabaseTutorialMediaStore.h"
#include "tutorial/TrainingCaseRegistry.h"
#include "tutorial/TutorialMediaStore.h"
#include "ui/UiTestSupport.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

#include <cstdlib>
#include <map>

using namespace fendral;
using namespace fendral::app;

namespace {

// The store as the starter sees it: samples arrive when the test says so.
class FakeMediaStore : public tutorial::ITutorialMediaStore {
public:
    using Listener = std::function<void(const std::string&)>;
    // What resolve can find. An id without an entry counts as not yet downloaded.
    std::map<QString, tutorial::TutorialMedia> cached;
    // Current subscriptions by id. Tests read its size to see whether the starter is still waiting
    // for a sample.
    std::map<int, Listener> listeners;
    // Ids passed to fetch, in call order and with repeats, so a retry shows up as a second entry.
    QStringList fetchedFirst;
    QStringList prefetched;
    QStringList resolved;
    int nextListener = 1;

    // Records the id before the lookup, so misses are listed too and a test can prove that a
    // sample was not even looked for.
    std::optional<tutorial::TutorialMedia> resolve(const std::string& id) override
    {
        resolved.append(QString::fromStdString(id));
        const auto it = cached.find(QString::fromStdString(id));
        return it == cached.end() ? std::nullopt : std::optional<tutorial::TutorialMedia>(it->second);
    }
    // Only takes notes. Nothing arrives until the test calls arrive.
    void prefetch(const std::vector<std::string>& ids) override
    {
        for (const std::string& id : ids)
            prefetched.append(QString::fromStdString(id));
    }
    bool isAvailable(const std::string&) override { return true; }
    void fetch(const std::string& id) override { fetchedFirst.append(QString::fromStdString(id)); }
    int addListener(Listener listener) override
    {
        listeners[nextListener] = std::move(listener);
        // Ids count up from 1 and are not reused after a removal, so an old id can't remove a
        // newer listener.
        return nextListener++;
    }
    void removeListener(int id) override { listeners.erase(id); }
    // Gives the same answer for any id. While it is empty, the starter has only the time limit to
    // report as the reason.
    std::optional<tutorial::TutorialMediaFailure> lastFailure(const std::string&) override { return failure; }
    std::optional<tutorial::TutorialMediaFailure> failure;

    // Adds a sample without telling the listeners, as if it had been downloaded before the start.
    void cache(const QString& id, const QString& path)
    {
        tutorial::TutorialMedia media;
        media.id = id.toStdString();
        media.localPath = path.toStdString();
        cached[id] = media;
    }

    // Plays the end of a download. The entry is stored before the listeners run, so a listener
    // that calls resolve finds the sample.
    void arrive(const QString& id, const QString& path, std::vector<double> numbers = {})
    {
        tutorial::TutorialMedia media;
        media.id = id.toStdString();
        media.localPath = path.toStdString();
        media.alignment = std::move(numbers);
        cached[id] = media;
        // A listener may call removeListener while it runs, which would erase the map entry being
        // visited. Iterating over a copy keeps the loop valid.
        auto copy = listeners;
        for (auto& [listenerId, listener] : copy)
            listener(id.toStdString());
    }
};

class TrainingCaseStarterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip leaves SetUp here with no starter made, yet TearDown still runs. It copes because
        // resetting an empty pointer and deleting a null one do nothing.
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "the 3D view needs an X display";
        fendral::test::guiApp(true);
        fendral::test::useFreshSettings();
        tutorial::endTrainingCase();
        tutorial::setTrainingMode(true);
        // The limits are short so that tests can outwait them: a sample has 300 ms, and the back
        // end gets 20 attempts 10 ms apart, about 200 ms.
        timing.sampleTimeoutMs = 300;
        timing.backendRetryMs = 10;
        timing.backendAttempts = 20;
        restartWith(timing);
    }

    // Replaces the starter with one using other limits. The parameter is a copy, so values taken
    // from the timing member can be passed in.
    void restartWith(TrainingCaseStarter::Timing chosen)
    {
        timing = chosen;
        starter = std::make_unique<TrainingCaseStarter>(
            &state, &context, [this] { return &store; },
            [this](const QString& title, const QString& text, const QString& confirm, const QString& cancel) {
                // The position in the list is what tests index: 0 title, 1 text, 2 confirm, 3
                // cancel.
                questions.append(QStringList{title, text, confirm, cancel});
                // Read when the question is asked, so a test can change the answer between two
                // questions.
                return retryAnswer;
            },
            timing);
    }

    void TearDown() override
    {
        // The starter holds a pointer to the state, so it goes before the state is taken apart.
        // The workspace was made with a plain new and is deleted by hand after the owned objects.
        starter.reset();
        state.releaseOwnedObjects();
        delete state.workspace.data();
        tutorial::endTrainingCase();
    }

    // The parts of a built workspace the loader waits for.
    void buildBackend()
    {
        state.workspace = new workspace::WorkspaceTemplate(nullptr);
        state.vtkWidget = new viewport::VtkWidget(state.workspace, nullptr, false);
        state.meshFileStore = std::make_unique<mesh::MeshFileStore>(nullptr);
        // The loader takes a raw pointer to the store, which therefore has to be created first.
        state.meshFileLoader = std::make_unique<mesh::MeshFileLoader>(nullptr, state.meshFileStore.get());
        state.context = std::make_unique<workspace::GlobalContext>();
        state.toolContainer = std::make_unique<workspace::ToolContainer>(
            nullptr, state.context.get(), workspace::makeProductFlags(QString()), std::vector<workspace::ToolRecipe>{});
        // Counts loads from here on. The pointer is null until buildBackend has run, so a test
        // that reads it must call that first.
        loads = std::make_unique<QSignalSpy>(state.meshFileLoader.get(), &mesh::MeshFileLoader::fileLoaded);
    }

    QString sample() const { return fendral::test::dataFile(QStringLiteral("mesh/tetra_binary.ply")); }

    QObject context;
    WorkspaceState state;
    FakeMediaStore store;
    TrainingCaseStarter::Timing timing;
    std::unique_ptr<TrainingCaseStarter> starter;
    std::unique_ptr<QSignalSpy> loads;
    QList<QStringList> questions;
    bool retryAnswer = false;
};

TEST_F(TrainingCaseStarterTest, ACachedSampleLoadsAtOnceWithoutWaiting)
{
    buildBackend();
    store.cache(QStringLiteral("le.sample.leg"), sample());
    starter->startTrainingCase(QStringLiteral("Lower Extremity"));
    // Checked without running the event loop: a cached sample starts loading within
    // startTrainingCase itself.
    EXPECT_TRUE(state.meshFileLoader->isLoadingInBackground());
    ASSERT_TRUE(fendral::test::waitUntil([&] { return loads->count() == 1; }, 30000));
    EXPECT_TRUE(store.listeners.empty());
    EXPECT_TRUE(store.fetchedFirst.isEmpty());
    EXPECT_EQ(tutorial::trainingFileKind(sample().toStdString()), 1);
    EXPECT_EQ(state.meshFileStore->lastPatientId(), "training");
    // Waits past the 300 ms limit, so a timer left running after the load would show up as a
    // question.
    QTest::qWait(400);
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(TrainingCaseStarterTest, ALateSampleLoadsAndTheTimeLimitThenDoesNothing)
{
    buildBackend();
    starter->startTrainingCase(QStringLiteral("Lower Extremity"));
    EXPECT_EQ(store.fetchedFirst, QStringList{QStringLiteral("le.sample.leg")});
    ASSERT_EQ(store.listeners.size(), 1u);
    // Listeners hear about all samples. An arrival with another id must neither load nor end the
    // wait; the next arrival shows that the starter still listens.
    store.arrive(QStringLiteral("other.sample"), sample());
    EXPECT_EQ(loads->count(), 0);
    store.arrive(QStringLiteral("le.sample.leg"), sample());
    ASSERT_TRUE(fendral::test::waitUntil([&] { return loads->count() == 1; }, 30000));
    EXPECT_TRUE(store.listeners.empty());
    QTest::qWait(450);
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(TrainingCaseStarterTest, AMissingSampleAsksWhetherToRetry)
{
    retryAnswer = true;
    // Nothing is cached and nothing arrives, so the 300 ms limit runs out. The back end is not
    // needed, because no load is reached.
    starter->startTrainingCase(QStringLiteral("Insoles"));
    ASSERT_TRUE(fendral::test::waitUntil([&] { return questions.size() == 1; }, 30000));
    EXPECT_EQ(questions[0][0], core::Lang::s("training_sample_failed_title"));
    EXPECT_EQ(questions[0][1],
              core::Lang::s("training_sample_failed_desc").arg(core::Lang::s("training_sample_reason_timeout").arg(0)))
        << "nothing failed: the time limit is the reason";
    EXPECT_EQ(questions[0][2], core::Lang::s("training_sample_retry"));
    EXPECT_EQ(questions[0][3], core::Lang::s("training_sample_skip"));
    // Exactly one: the first attempt's listener has to be gone before the retry adds its own.
    EXPECT_TRUE(store.listeners.size() == 1u) << "the retry listens again";
    EXPECT_EQ(store.fetchedFirst.size(), 2);
    // A failed manifest is asked for again only through a prefetch: each start sends one.
    EXPECT_EQ(store.prefetched.count(QStringLiteral("insoles.sample.foot")), 2);

    // The retry is already waiting. This answer applies to its question, and ends the sequence.
    retryAnswer = false;
    ASSERT_TRUE(fendral::test::waitUntil([&] { return questions.size() == 2; }, 30000));
    QTest::qWait(450);
    EXPECT_EQ(questions.size(), 2) << "skipping leaves the workspace empty";
    EXPECT_TRUE(store.listeners.empty());
}

TEST_F(TrainingCaseStarterTest, TheQuestionAndTheLogNameWhyTheSampleDidNotArrive)
{
    struct Case {
        tutorial::TutorialMediaFailure failure;
        QString reason;
    };
    // A failure holds a stage, a code and a message. The code 404 is shown as "HTTP 404: Not
    // Found", while the code 0 leaves just the message "Connection refused". The last three stages
    // need neither.
    const std::vector<Case> cases{
        {{"manifest", "404", "Not Found"},
         core::Lang::s("training_sample_reason_manifest").arg(QStringLiteral("HTTP 404: Not Found"))},
        {{"get", "0", "Connection refused"},
         core::Lang::s("training_sample_reason_get").arg(QStringLiteral("Connection refused"))},
        {{"missing", {}, {}}, core::Lang::s("training_sample_reason_missing")},
        {{"hash", {}, {}}, core::Lang::s("training_sample_reason_hash")},
        {{"signed_out", {}, {}}, core::Lang::s("training_sample_reason_signed_out")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure.stage);
        // A new capture for each case, so the count of one below covers this case's records alone.
        fendral::test::CapturedLog log;
        // The same starter serves all cases. Clearing the list lets the wait below see this case's
        // question, and the answer "no" keeps a retry from running into the next case.
        questions.clear();
        store.failure = c.failure;
        starter->startTrainingCase(QStringLiteral("Scoliosis"));
        ASSERT_TRUE(fendral::test::waitUntil([&] { return questions.size() == 1; }, 30000));
        EXPECT_EQ(questions[0][1], core::Lang::s("training_sample_failed_desc").arg(c.reason));
        int logged = 0;
        for (const auto& [event, fields] : log.records()) {
            if (event != QLatin1String("training_sample_failed"))
                continue;
            ++logged;
            EXPECT_EQ(fields.value(QStringLiteral("id")), QStringLiteral("scoliosis.sample.torso"));
            EXPECT_EQ(fields.value(QStringLiteral("stage")), QString::fromStdString(c.failure.stage));
            EXPECT_EQ(fields.value(QStringLiteral("reason")), c.reason);
        }
        EXPECT_EQ(logged, 1);
    }
}

// A fresh server whose list of samples is not there yet: the first start fails on it, and
// "Try again" must send the request again instead of waiting on a list that already failed.
TEST_F(TrainingCaseStarterTest, TryAgainAsksTheServerForAListOfSamplesThatFailedBefore)
{
    fendral::test::LocalBackendHarness backend;
    ASSERT_TRUE(backend.start());
    backend.addUser(QStringLiteral("trainee@klinik.test"), QStringLiteral("training retry 1"),
                    QStringLiteral("Egitim Klinik"));
    const QString token =
        backend
            .send("POST", QStringLiteral("/auth/v1/token?grant_type=password"),
                  fendral::test::json({{"email", "trainee@klinik.test"}, {"password", "training retry 1"}}))
            .json()
            .value(QStringLiteral("access_token"))
            .toString();
    ASSERT_FALSE(token.isEmpty());
    const QString manifestPath =
        QDir(backend.dataDir()).filePath(QStringLiteral("storage/tutorial-media/manifest.json"));
    QFile manifest(manifestPath);
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    // Keeps the bytes so that the question callback can put the file back. With the file removed,
    // the first request for the list ends in a 404.
    const QByteArray listed = manifest.readAll();
    manifest.close();
    ASSERT_TRUE(QFile::remove(manifestPath));

    // A new, empty directory, so the sample has to come from the server.
    QTemporaryDir cache;
    tutorial::SupabaseTutorialMediaStore media(
        {backend.baseUrl(), backend.anonKey(), QStringLiteral("tutorial-media"), cache.path(), QString()},
        [token] { return token; }, nullptr);
    buildBackend();
    // Requests to a real server take longer than the fake store, so the sample gets 2 s instead of
    // 300 ms.
    TrainingCaseStarter::Timing waitLonger = timing;
    waitLonger.sampleTimeoutMs = 2000;
    starter = std::make_unique<TrainingCaseStarter>(
        &state, &context, [&media] { return &media; },
        [&](const QString& title, const QString& text, const QString& confirm, const QString& cancel) {
            questions.append(QStringList{title, text, confirm, cancel});
            // The list reappears only while the question is open, so the first attempt must fail
            // and the second can succeed. Returning true asks for the retry, and only if all bytes
            // were written. The file is closed on return, before the retry can request it.
            QFile restored(manifestPath);
            return restored.open(QIODevice::WriteOnly) && restored.write(listed) == listed.size();
        },
        waitLonger);

    starter->startTrainingCase(QStringLiteral("Scoliosis"));
    ASSERT_TRUE(fendral::test::waitUntil([&] { return questions.size() == 1; }, 30000));
    EXPECT_TRUE(questions[0][1].contains(QStringLiteral("HTTP 404"))) << questions[0][1].toStdString();
    ASSERT_TRUE(fendral::test::waitUntil([&] { return loads->count() == 1; }, 30000))
        << "the retry fetched the list and the sample";
    // A second question would mean that the retry had failed as well.
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(media.manifestState(), tutorial::SupabaseTutorialMediaStore::ManifestState::Loaded);
}

TEST_F(TrainingCaseStarterTest, LeavingTrainingModeSuppressesTheQuestion)
{
    starter->startTrainingCase(QStringLiteral("Insoles"));
    // Switched off after the start but before the limit runs out, so the mode has to be checked
    // when the question is due, not just at the start.
    tutorial::setTrainingMode(false);
    QTest::qWait(450);
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(TrainingCaseStarterTest, TheLoadWaitsForTheWorkspaceBackEnd)
{
    // Retries for far longer than the wait below can last on a loaded machine.
    restartWith({timing.sampleTimeoutMs, 10, 3000});
    store.cache(QStringLiteral("splint.sample.hand"), sample());
    starter->startTrainingCase(QStringLiteral("Splint"));
    // Lets several attempts pass without a back end before it appears.
    QTest::qWait(50);
    buildBackend();
    ASSERT_TRUE(fendral::test::waitUntil([&] { return loads->count() == 1; }, 30000));
}

TEST_F(TrainingCaseStarterTest, ABackEndThatNeverComesIsGivenUpSilently)
{
    // Gives up within 30 ms, long before the back end below is built.
    restartWith({timing.sampleTimeoutMs, 10, 3});
    store.cache(QStringLiteral("splint.sample.hand"), sample());
    starter->startTrainingCase(QStringLiteral("Splint"));
    QTest::qWait(400);
    buildBackend();
    // Ten more retry intervals, in which an attempt that was still running would find the back end
    // and load the sample.
    QTest::qWait(100);
    EXPECT_EQ(loads->count(), 0);
}

TEST_F(TrainingCaseStarterTest, OnlyTheCranialAnalysisGetsTheComparisonSample)
{
    starter->startTrainingCase(QStringLiteral("Lower Extremity"));
    EXPECT_FALSE(store.resolved.contains(QStringLiteral("hsc.sample.compare")));

    // A 4x4 identity has its ones at 0, 5, 10 and 15. Position 3 gets more digits than the text
    // keeps: at ten significant digits, 12.3456789012 becomes 12.3456789.
    std::vector<double> identity(16, 0.0);
    identity[0] = identity[5] = identity[10] = identity[15] = 1.0;
    identity[3] = 12.3456789012;
    store.cache(QStringLiteral("hsc.sample.compare"), QStringLiteral("/cache/compare.ply"));
    // The cache helper leaves the alignment empty, so it is written into the stored entry.
    store.cached[QStringLiteral("hsc.sample.compare")].alignment = identity;
    starter->startTrainingCase(QStringLiteral("Zazo Duroda Zezezozi"));
    EXPECT_EQ(tutorial::trainingSamplePath(), "/cache/compare.ply");
    EXPECT_EQ(tutorial::trainingSampleTransform("/cache/compare.ply").value_or(""),
              "[1,0,0,12.3456789,0,1,0,0,0,0,1,0,0,0,0,1]");
}

TEST_F(TrainingCaseStarterTest, ALateComparisonSampleIsAppliedWhenItArrives)
{
    // Works without a started case. The sample is not cached, so the call requests it and keeps a
    // listener.
    starter->prepareTrainingCompareSample();
    EXPECT_EQ(store.prefetched, QStringList{QStringLiteral("hsc.sample.compare")});
    // An unusable alignment does not reject the sample: its path is still set, only the transform
    // stays absent.
    store.arrive(QStringLiteral("hsc.sample.compare"), QStringLiteral("/cache/compare.ply"),
                 std::vector<double>(15, 1.0));
    EXPECT_EQ(tutorial::trainingSamplePath(), "/cache/compare.ply");
    EXPECT_FALSE(tutorial::trainingSampleTransform("/cache/compare.ply").has_value()) << "15 numbers give no alignment";
    EXPECT_TRUE(store.listeners.empty());
}

TEST(TrainingCaseStarterRules, TheAlignmentTextNeedsExactlySixteenNumbers)
{
    // One number too few and one too many both give an empty text; nothing is padded or cut.
    EXPECT_EQ(TrainingCaseStarter::alignmentText(std::vector<double>(15, 1.0)), QString());
    EXPECT_EQ(TrainingCaseStarter::alignmentText(std::vector<double>(17, 1.0)), QString());
    std::vector<double> numbers(16, 0.5);
    // A third has no finite decimal form and is cut to ten significant digits; the very small
    // number below switches to exponent form.
    numbers[1] = 1.0 / 3.0;
    numbers[2] = -2.5e-7;
    EXPECT_EQ(TrainingCaseStarter::alignmentText(numbers),
              QStringLiteral("[0.5,0.3333333333,-2.5e-07,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5]"));
}

TEST(TrainingCaseStarterRules, WithoutAMediaStoreNothingHappens)
{
    // No widgets are made here, so this test runs without a display and without the fixture.
    fendral::test::coreApp();
    WorkspaceState state;
    int asked = 0;
    TrainingCaseStarter starter(
        &state, nullptr, [] { return static_cast<tutorial::ITutorialMediaStore*>(nullptr); },
        [&](const QString&, const QString&, const QString&, const QString&) { return ++asked > 0; }, {});
    starter.startTrainingCase(QStringLiteral("Lower Extremity"));
    starter.prepareTrainingCompareSample();
    EXPECT_EQ(asked, 0);
}

} // namespace
