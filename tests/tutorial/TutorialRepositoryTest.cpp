/*
 * Checks QSettingsTutorialRepository by saving through it and reading back, sometimes through it
 * and sometimes straight from QSettings. saveProgress() only queues a record; the store changes
 * after a quiet period without saves, on writePending(), or when the repository is destroyed.
 * loadProgress() reads the store and not the queue, so a test has to force or await the write
 * before it looks. The fixture clears its settings pair around each test, because leftover keys
 * would change what a later load returns.
 */
#include "tutorial/TutorialRepository.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSettings>
#include <QTest>

#include <memory>

using namespace fendral::tutorial;

namespace {

const QString kOrg = QStringLiteral("FendralRepositoryTest");
const QString kApp = QStringLiteral("Tutorial");

class TutorialRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests wait with an event loop, which needs an application object.
        fendral::test::coreApp();
        // Cleared here as well as in TearDown, since a run that was cut short leaves its values
        // behind.
        QSettings(kOrg, kApp).clear();
    }
    void TearDown() override { QSettings(kOrg, kApp).clear(); }

    // Holds one finished and one unfinished step and a time with an odd remainder, so a round trip
    // shows what the store leaves out.
    static TutorialProgress record(const std::string& flowId, int chapter, TutorialStatus status)
    {
        TutorialProgress p;
        p.flowId = flowId;
        p.chapterIndex = chapter;
        p.stepIndex = 1;
        p.status = status;
        p.completed = {{"s1", true}, {"s2", false}};
        p.lastUpdatedAt = 17000000123LL;
        return p;
    }
};

TEST_F(TutorialRepositoryTest, NeverSavedFlowReadsFreshAndStoredValuesRoundTrip)
{
    QSettingsTutorialRepository repository(kOrg, kApp);
    const TutorialProgress fresh = repository.loadProgress("hsc-flow");
    EXPECT_EQ(fresh.flowId, "hsc-flow");
    EXPECT_EQ(fresh.status, TutorialStatus::NotStarted);
    EXPECT_EQ(fresh.chapterIndex, 0);
    EXPECT_TRUE(fresh.completed.empty());
    EXPECT_EQ(fresh.lastUpdatedAt, 0);

    {
        // Plants a stale step, so the key check below proves that a save replaces the completed
        // group and does not merge into it.
        QSettings store(kOrg, kApp);
        store.setValue("global/tutorial/hsc-flow/completed/old", true);
    }
    repository.saveProgress(record("hsc-flow", 3, TutorialStatus::Paused));
    repository.writePending();

    QSettings store(kOrg, kApp);
    EXPECT_EQ(store.value("global/tutorial/hsc-flow/status").toString(), "Paused");
    store.beginGroup("global/tutorial/hsc-flow/completed");
    // Only steps marked true are stored: s2 is false and is left out, and the planted "old" is
    // gone.
    EXPECT_EQ(store.childKeys(), QStringList{"s1"});
    store.endGroup();

    const TutorialProgress back = repository.loadProgress("hsc-flow");
    EXPECT_EQ(back.status, TutorialStatus::Paused);
    EXPECT_EQ(back.chapterIndex, 3);
    EXPECT_EQ(back.stepIndex, 1);
    EXPECT_EQ(back.completed.size(), 1u);
    // The last three digits are lost in storage: 17000000123 comes back as 17000000000.
    EXPECT_EQ(back.lastUpdatedAt, 17000000000LL);
}

TEST_F(TutorialRepositoryTest, StatusTextsAreMatchedExactly)
{
    QSettingsTutorialRepository repository(kOrg, kApp);
    const std::pair<const char*, TutorialStatus> cases[] = {
        {"paused", TutorialStatus::NotStarted},
        {"Paused", TutorialStatus::Paused},
        {"Completed", TutorialStatus::Completed},
        {"", TutorialStatus::NotStarted},
    };
    for (const auto& [text, status] : cases) {
        // Written behind the repository's back after it was made, so each load has to go to the
        // store again.
        QSettings(kOrg, kApp).setValue("global/tutorial/f/status", text);
        EXPECT_EQ(repository.loadProgress("f").status, status) << text;
    }
    // A time that is not a number reads as 0, the same as a flow that was never saved.
    QSettings(kOrg, kApp).setValue("global/tutorial/f/lastUpdatedAt", "yesterday");
    EXPECT_EQ(repository.loadProgress("f").lastUpdatedAt, 0);
}

TEST_F(TutorialRepositoryTest, SavesCoalesceIntoOneWritePerQuietPeriodAndKeepEveryFlow)
{
    QSettingsTutorialRepository repository(kOrg, kApp);
    repository.saveProgress(record("a", 1, TutorialStatus::Active));
    // Must stay shorter than the quiet period, or the first save would be written by itself and
    // the count of 0 below would fail.
    QTest::qWait(100);
    repository.saveProgress(record("a", 2, TutorialStatus::Active));
    repository.saveProgress(record("b", 5, TutorialStatus::Skipped));
    // Still within the quiet period of the last save: nothing written yet.
    EXPECT_EQ(repository.loadProgress("a").status, TutorialStatus::NotStarted);
    EXPECT_EQ(repository.writeCount(), 0);
    ASSERT_TRUE(fendral::test::waitUntil([&] { return repository.writeCount() > 0; }));
    // Leaves time for a second write to show up if one had been scheduled; three saves of two
    // flows must share one.
    QTest::qWait(300);
    EXPECT_EQ(repository.writeCount(), 1);
    // A save of another flow does not drop the first flow's record.
    EXPECT_EQ(repository.loadProgress("a").chapterIndex, 2);
    EXPECT_EQ(repository.loadProgress("b").status, TutorialStatus::Skipped);
}

TEST_F(TutorialRepositoryTest, ResetDropsOnlyItsOwnFlowAndDestructionWritesThePendingSave)
{
    auto repository = std::make_unique<QSettingsTutorialRepository>(kOrg, kApp);
    repository->saveProgress(record("a", 1, TutorialStatus::Active));
    repository->writePending();
    repository->saveProgress(record("a", 4, TutorialStatus::Active));
    repository->saveProgress(record("b", 2, TutorialStatus::Active));
    // At this point "a" has chapter 1 in the store and chapter 4 in the queue, and the reset has
    // to drop both.
    repository->resetProgress("a");
    EXPECT_EQ(repository->loadProgress("a").status, TutorialStatus::NotStarted);

    // Too short for the quiet period to end, so "b" can reach the store only through the
    // destructor.
    QTest::qWait(10);
    repository.reset();
    // A second repository shows that the values come from the store and not from the first
    // object's memory.
    QSettingsTutorialRepository reader(kOrg, kApp);
    EXPECT_EQ(reader.loadProgress("b").chapterIndex, 2);
    EXPECT_EQ(reader.loadProgress("a").status, TutorialStatus::NotStarted);
}

TEST_F(TutorialRepositoryTest, ResetOfAllToursDiscardsPendingSaves)
{
    QSettingsTutorialRepository repository(QStringLiteral("Fendral"), QStringLiteral("Tutorial"));
    repository.saveProgress(record("hsc-flow", 1, TutorialStatus::Completed));
    repository.writePending();
    repository.saveProgress(record("hsc-flow", 2, TutorialStatus::Completed));
    EXPECT_EQ(resetAllTutorialProgress(), 1);
    // If the queued chapter 2 had survived the reset, this write would bring the flow back as
    // Completed.
    repository.writePending();
    EXPECT_EQ(repository.loadProgress("hsc-flow").status, TutorialStatus::NotStarted);
}

} // namespace
