/*
 * Checks how TutorialBootstrap picks a questions file, how stored progress decides the way a tour
 * starts, and when the hint at the help button appears. The first test needs no widgets and passes
 * its own lookup function. The others share a fixture that gives each test a fresh workspace, bus
 * and settings. Progress is written to the settings before a tour is constructed, then the outcome
 * is read from the tour's orchestrator and bridge.
 */
#include "app/tutorial/TutorialBootstrap.h"

#include "core/events/EventBus.h"
#include "support/TestEnvironment.h"
#include "tutorial/TutorialBridge.h"
#include "tutorial/TutorialOrchestrator.h"
#include "tutorial/TutorialRepository.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>

#include <set>

using namespace fendral;
using fendral::tutorial::TutorialBootstrap;
using fendral::tutorial::TutorialStatus;

// The "-flow" ending is replaced by "-faq", and while no such file exists the last dash-separated
// part is cut off. For "le-3d-first-case-flow" the first match is "le-faq", after the longer keys
// have failed.
TEST(TutorialBootstrap, TheQuestionsFileIsFoundByCuttingTheFlowIdBackToItsProduct)
{
    const std::set<QString> files{"afo-faq", "le-faq", "hsc-faq", "splint-faq"};
    std::vector<QString> tried;
    const auto exists = [&](const QString& key) {
        tried.push_back(key);
        return files.count(key) > 0;
    };
    EXPECT_EQ(TutorialBootstrap::faqKeyFor("afo-cnc-flow", exists), "afo-faq");
    EXPECT_EQ(TutorialBootstrap::faqKeyFor("le-3d-first-case-flow", exists), "le-faq");
    EXPECT_EQ(TutorialBootstrap::faqKeyFor("hsc-flow", exists), "hsc-faq");
    EXPECT_EQ(TutorialBootstrap::faqKeyFor("splint-flow", exists), "splint-faq");
    EXPECT_EQ(TutorialBootstrap::faqKeyFor("-flow", exists), QString());
    // Earlier calls also filled the list, so it is emptied to hold only the keys of the next call.
    tried.clear();
    EXPECT_EQ(TutorialBootstrap::faqKeyFor("x-y-z-flow", exists), QString());
    // The search goes from longest to shortest and ends at the first part; a bare "faq" is not
    // tried.
    EXPECT_EQ(tried, (std::vector<QString>{"x-y-z-faq", "x-y-faq", "x-faq"}));
    // The shipped files themselves.
    EXPECT_EQ(TutorialBootstrap::faqKeyFor("afo-cnc-flow"), "afo-faq");
    // This product is absent from the set above, so the answer can only come from the default
    // lookup.
    EXPECT_EQ(TutorialBootstrap::faqKeyFor("ue-first-case-flow"), "ue-faq");
}

namespace {

struct BootstrapStart : ::testing::Test {
    void SetUp() override
    {
        // A QWidget may only be created once the application object exists, so this comes before
        // the workspace.
        fendral::test::guiApp();
        fendral::test::useFreshSettings();
        workspace = std::make_unique<QWidget>();
        workspace->resize(800, 600);
    }

    void store(const char* status, int chapter, int step)
    {
        QSettings settings(QStringLiteral("Fendral"), QStringLiteral("Tutorial"));
        // The last part of the group is the flow id, which must match the one given to the
        // TutorialBootstrap under test.
        settings.beginGroup(QStringLiteral("global/tutorial/hsc-flow"));
        settings.setValue(QStringLiteral("status"), QString::fromLatin1(status));
        settings.setValue(QStringLiteral("currentChapterIndex"), chapter);
        settings.setValue(QStringLiteral("currentStepIndex"), step);
        settings.endGroup();
        // Writes the values out now, before a tour reads them.
        settings.sync();
    }

    // Starts the tour; a resume question, if one comes, is answered with the button of that role.
    QString start(TutorialBootstrap& tour, QMessageBox::ButtonRole answer)
    {
        QString asked;
        // Armed before offerResume because a modal box holds that call in its own event loop; the
        // timer fires inside that loop and answers the box.
        QTimer::singleShot(200, [&asked, answer]() {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            asked = box->text();
            for (QAbstractButton* button : box->buttons())
                if (box->buttonRole(button) == answer) {
                    button->click();
                    return;
                }
            // Without a button of the wanted role the box is still closed, or offerResume would
            // not return and the test would hang.
            box->reject();
        });
        tour.offerResume();
        // An empty result tells the caller that no question was put.
        return asked;
    }

    // Tours receive this widget as a raw pointer. As a fixture member it outlives the tours, which
    // are locals of the test bodies.
    std::unique_ptr<QWidget> workspace;
    std::shared_ptr<core::EventBus> bus = std::make_shared<core::EventBus>();
};

} // namespace

// Each block has its own scope, so one tour is destroyed before the next progress is stored.
// Chapter and step indices count from zero.
TEST_F(BootstrapStart, StoredProgressDecidesBetweenStartingResumingAndAsking)
{
    {
        // The head-scan tour's welcome chapter has two cards: stopped on the import chapter's third.
        store("Paused", 1, 2);
        TutorialBootstrap tour(workspace.get(), bus, QStringLiteral("hsc-flow"));
        EXPECT_FALSE(start(tour, QMessageBox::AcceptRole).isEmpty()) << "a tour left mid-way asks";
        EXPECT_EQ(tour.orchestrator()->progress().chapterIndex, 1) << "Continue resumes where it stopped";
        EXPECT_EQ(tour.orchestrator()->progress().stepIndex, 2);
        EXPECT_TRUE(tour.bridge()->active());
    }
    {
        store("Paused", 1, 2);
        TutorialBootstrap tour(workspace.get(), bus, QStringLiteral("hsc-flow"));
        start(tour, QMessageBox::ResetRole);
        EXPECT_EQ(tour.orchestrator()->progress().stepIndex, 0) << "Start over begins again";
        EXPECT_EQ(tour.orchestrator()->progress().chapterIndex, 0);
    }
    {
        store("Paused", 0, 0);
        TutorialBootstrap tour(workspace.get(), bus, QStringLiteral("hsc-flow"));
        EXPECT_TRUE(start(tour, QMessageBox::AcceptRole).isEmpty()) << "nothing to resume at the first step";
        EXPECT_EQ(tour.orchestrator()->progress().status, TutorialStatus::Active);
    }
    {
        store("Skipped", 2, 1);
        TutorialBootstrap tour(workspace.get(), bus, QStringLiteral("hsc-flow"));
        start(tour, QMessageBox::AcceptRole);
        EXPECT_FALSE(tour.bridge()->active()) << "a skipped tour stays off";
    }
    {
        store("Completed", 3, 2);
        TutorialBootstrap tour(workspace.get(), bus, QStringLiteral("hsc-flow"));
        // Set before the start, since it changes what the start does: the stored place, chapter 3
        // step 2, is ignored and the tour begins at 0, 0 without asking.
        tour.trainingCase = true;
        EXPECT_TRUE(start(tour, QMessageBox::AcceptRole).isEmpty()) << "a training case is never asked";
        EXPECT_TRUE(tour.bridge()->active());
        EXPECT_EQ(tour.orchestrator()->progress().chapterIndex, 0);
        EXPECT_EQ(tour.orchestrator()->progress().stepIndex, 0);
    }
}

TEST_F(BootstrapStart, TheHintAtTheHelpButtonFollowsOnlyTheWelcomeCard)
{
    auto* help = new QWidget(workspace.get());
    // The tour is never handed the button itself, so this object name is what identifies it as the
    // hint's target.
    help->setObjectName(QStringLiteral("tutorial.workspace.helpButton"));
    help->setGeometry(10, 10, 30, 30);
    workspace->show();
    TutorialBootstrap tour(workspace.get(), bus, QStringLiteral("hsc-flow"));
    tour.bridge()->setActive(true);
    // Closing another card comes first, while hint mode is still off, to show that it does not
    // switch the hint on.
    emit tour.bridge()->closeInvoked(QStringLiteral("hsc.import.open_and_load"));
    EXPECT_FALSE(tour.bridge()->inHintMode());
    emit tour.bridge()->closeInvoked(QStringLiteral("hsc.welcome.intro"));
    EXPECT_TRUE(tour.bridge()->inHintMode());
    // The button is a direct child of the workspace, so its geometry is already in workspace
    // coordinates and can be compared as it is.
    EXPECT_EQ(tour.bridge()->targetRect(), QRectF(10, 10, 30, 30));
    tour.bridge()->ctaClicked();
    EXPECT_FALSE(tour.bridge()->active()) << "the hint's button closes it";
    // Closing the hint makes the bridge inactive but leaves the tour in the live list, exactly
    // once.
    EXPECT_EQ(std::count(TutorialBootstrap::live().begin(), TutorialBootstrap::live().end(), &tour), 1);
}
