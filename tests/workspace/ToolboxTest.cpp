/*
 * Exercises Toolbox, a stack of pages with one page per step, found by a string key. Panels are
 * registered under a key and wrapped in a page; setSteps then fills the stack, the first page at
 * once and the rest over later turns of the event loop, with placeholders for keys that have no
 * panel. Tests therefore call settle before they rely on the later pages. A step shown or a mode
 * switched in the meantime must still hold for pages that arrive afterwards.
 */
#include "workspace/Toolbox.h"

#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"
#include "ui/AccentColours.h"
#include "ui/components/SoonWidget.h"
#include "workspace/ToolboxStyle.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

using namespace fendral;
using namespace fendral::workspace;

namespace {

// Runs the event loop until no deferred page addition is left.
void settle()
{
    // One page arrives per turn, so 20 turns are ample for the lists used here, the longest of
    // which has five steps. The fixed count also keeps a page that never comes from hanging the
    // test.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

class ToolboxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::guiApp();
        toolbox = std::make_unique<Toolbox>(nullptr);
    }

    // A panel with a label, a plain button and a coloured action button.
    QWidget* makePanel(const QString& name)
    {
        // The toolbox is the parent from the start, so the panel is deleted with it even if a test
        // never registers it.
        auto* panel = new QWidget(toolbox.get());
        panel->setObjectName(name);
        auto* layout = new QVBoxLayout(panel);
        auto* label = new QLabel("text", panel);
        label->setObjectName("label");
        label->setStyleSheet("color: red;");
        auto* plain = new QPushButton("plain", panel);
        plain->setObjectName("plain");
        auto* action = new QPushButton("apply", panel);
        action->setObjectName("action");
        // A background colour of its own is what sets this button apart from the plain one: mode
        // switches must leave it alone.
        action->setStyleSheet("background-color: #22c55e; color: white;");
        layout->addWidget(label);
        layout->addWidget(plain);
        layout->addWidget(action);
        return panel;
    }

    std::unique_ptr<Toolbox> toolbox;
};

TEST_F(ToolboxTest, EmptyStepListLeavesTheStackEmptyAndOnlyRemembersAShownStep)
{
    toolbox->registerPanel("import", makePanel("importPanel"));
    toolbox->setSteps({});
    EXPECT_EQ(toolbox->count(), 0);
    // There is no page to show, so the index is kept as pending.
    toolbox->showStep(0);
    EXPECT_EQ(toolbox->pendingStep(), 0);
    EXPECT_EQ(toolbox->count(), 0);
}

TEST_F(ToolboxTest, AKeyWithoutAPageGetsOnePlaceholderTitledWithTheStepName)
{
    toolbox->setSteps({"spine_alignment"});
    auto* placeholder = dynamic_cast<ui::SoonWidget*>(toolbox->widget(0));
    ASSERT_NE(placeholder, nullptr);
    const QList<QLabel*> labels = placeholder->findChildren<QLabel*>();
    const QString stepName = core::Lang::s("tool_spine_alignment");
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&stepName](QLabel* l) { return l->text() == stepName; }));
    // Setting the same list again must reuse the placeholder; the pointer comparison shows that no
    // second widget was made for the key.
    toolbox->setSteps({"spine_alignment"});
    EXPECT_EQ(toolbox->widget(0), placeholder);
    EXPECT_EQ(toolbox->page("spine_alignment"), placeholder);
}

TEST_F(ToolboxTest, FirstPageAtOnceTheRestOnePerEventLoopTurnInStepOrder)
{
    // Registered in the opposite order to the steps, to show that the step list alone decides the
    // index. The key between them has no panel and gets a placeholder, which puts crop at 2.
    QWidget* crop = toolbox->registerPanel("crop", makePanel("cropPanel"));
    QWidget* import = toolbox->registerPanel("import", makePanel("importPanel"));
    toolbox->setSteps({"import", "x1", "crop"});
    EXPECT_EQ(toolbox->count(), 1);
    EXPECT_EQ(toolbox->currentWidget(), import);
    settle();
    ASSERT_EQ(toolbox->count(), 3);
    EXPECT_EQ(toolbox->widget(2), crop);
    EXPECT_EQ(toolbox->indexOf(crop), 2);
}

TEST_F(ToolboxTest, AStepShownBeforeItsPageArrivesBecomesCurrentWhenItArrives)
{
    toolbox->setSteps({"a", "b", "c", "d", "e"});
    toolbox->showStep(3);
    EXPECT_EQ(toolbox->count(), 1);
    EXPECT_EQ(toolbox->pendingStep(), 3);
    // Neither page has arrived yet. The later request replaces the earlier one, so step 2 becomes
    // current and step 3 is forgotten; -1 then means that nothing is waiting.
    toolbox->showStep(2);
    EXPECT_EQ(toolbox->pendingStep(), 2);
    settle();
    EXPECT_EQ(toolbox->currentIndex(), 2);
    EXPECT_EQ(toolbox->pendingStep(), -1);

    toolbox->setSteps({"a", "b", "c", "d", "e"});
    toolbox->showStep(3);
    for (int turn = 0; turn < 20 && toolbox->count() < 5; ++turn) {
        // With one to three pages the first stays current. The fourth page has index 3 and must
        // become current on the turn it arrives, without waiting for the fifth.
        EXPECT_EQ(toolbox->currentIndex(), toolbox->count() >= 4 ? 3 : 0) << "pages " << toolbox->count();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(toolbox->currentIndex(), 3);
}

TEST_F(ToolboxTest, ASecondSetStepsCancelsTheDeferredAdditionsOfTheFirst)
{
    toolbox->setSteps({"a", "b", "c", "d"});
    // One turn lets the first list get partly onto the stack, so the next call has to remove pages
    // as well as cancel those still to come.
    QCoreApplication::processEvents();
    toolbox->setSteps({"x", "y"});
    settle();
    ASSERT_EQ(toolbox->count(), 2);
    EXPECT_EQ(toolbox->widget(0), toolbox->page("x"));
    EXPECT_EQ(toolbox->widget(1), toolbox->page("y"));

    toolbox->setSteps({"a", "b", "c"});
    // No turn has run since the previous call, so here the deferred additions of the first list
    // are all still waiting.
    toolbox->setSteps({"z"});
    settle();
    EXPECT_EQ(toolbox->count(), 1);
}

TEST_F(ToolboxTest, NegativeStepChangesNothingAndThePageShownHookRunsEveryTime)
{
    int shown = 0;
    toolbox->registerPanel("ring", makePanel("ringPanel"), {}, [&shown]() { ++shown; });
    toolbox->setSteps({"import", "ring"});
    settle();
    toolbox->showStep(1);
    toolbox->showStep(1);
    // Showing the same step twice ran the hook twice, although the page did not change. The
    // negative index neither moves the stack nor runs the hook, so the count stays at 2.
    toolbox->showStep(-1);
    EXPECT_EQ(toolbox->currentIndex(), 1);
    EXPECT_EQ(shown, 2);
}

TEST_F(ToolboxTest, WrappedPanelIsMarkedAndSitsInAPageContainer)
{
    auto* compact = makePanel("");
    // Has to be set before registerPanel, which picks the margins while wrapping the panel: 0 with
    // the property, 8 without.
    compact->setProperty("toolPageCompact", true);
    QWidget* page = toolbox->registerPanel("compact", compact);
    EXPECT_EQ(page->objectName(), "toolPage");
    EXPECT_TRUE(compact->property("toolPageContent").toBool());
    // The panel came without a name and is given this one. A panel that has a name keeps it, as
    // the search for "latePanel" in the last test shows.
    EXPECT_EQ(compact->objectName(), "toolPageContent");
    EXPECT_EQ(page->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    QWidget* normal = toolbox->registerPanel("normal", makePanel("normalPanel"));
    EXPECT_EQ(normal->layout()->contentsMargins(), QMargins(8, 8, 8, 8));
}

TEST_F(ToolboxTest, DarkModeRestylesStandardWidgetsButKeepsColouredButtons)
{
    QWidget* panel = makePanel("panel");
    toolbox->registerPanel("import", panel);
    auto* label = panel->findChild<QLabel*>("label");
    auto* plain = panel->findChild<QPushButton*>("plain");
    auto* action = panel->findChild<QPushButton*>("action");
    toolbox->setSteps({"import"});
    // With an empty sheet the button has no colour of its own, so the toolbox may style it.
    plain->setStyleSheet(QString());

    toolbox->setDarkMode(true);
    EXPECT_EQ(label->styleSheet(), "color: #cbd5e1; background: transparent;");
    EXPECT_EQ(plain->styleSheet(), toolboxstyle::pushButtonStyle(true));
    EXPECT_EQ(action->styleSheet(), "background-color: #22c55e; color: white;");
    // The selector matches by object name, so the background applies to the page itself and not to
    // the widgets inside it.
    EXPECT_EQ(toolbox->page("import")->styleSheet(), "QWidget#toolPage { background: #0f172a; }");

    // A plain button follows every later switch, not only the first.
    toolbox->setDarkMode(false);
    EXPECT_EQ(plain->styleSheet(), toolboxstyle::pushButtonStyle(false));
    EXPECT_EQ(action->styleSheet(), "background-color: #22c55e; color: white;");
    EXPECT_EQ(label->styleSheet(), "color: #475569; background: transparent;");
}

// Under another accent the plain button's sheet is shown in that accent; it still follows
// every mode switch.
TEST_F(ToolboxTest, APlainButtonShownInTheChosenAccentStillFollowsTheMode)
{
    QWidget* panel = makePanel("panel");
    toolbox->registerPanel("import", panel);
    auto* plain = panel->findChild<QPushButton*>("plain");
    toolbox->setSteps({"import"});
    panel->show();
    plain->setStyleSheet(QString());
    ui::Theme::setAccent(QStringLiteral("violet"));
    toolbox->setDarkMode(true);
    const QString darkSheet = plain->styleSheet();
    toolbox->setDarkMode(false);
    const QString lightSheet = plain->styleSheet();
    toolbox->setDarkMode(true);
    const QString darkAgain = plain->styleSheet();
    // The accent is shared by the whole program, so it is put back before the checks. The sheets
    // were saved as strings first, because the button may be restyled by this call.
    ui::Theme::setAccent(QStringLiteral("blue"));
    EXPECT_EQ(darkSheet, ui::Theme::inAccent(toolboxstyle::pushButtonStyle(true), "violet"));
    EXPECT_TRUE(darkSheet.contains("#8b5cf6")) << "the hover border in the accent";
    EXPECT_EQ(lightSheet, toolboxstyle::pushButtonStyle(false));
    EXPECT_EQ(darkAgain, darkSheet);
}

TEST_F(ToolboxTest, ATabWidgetInAPageFollowsTheMode)
{
    QWidget* panel = makePanel("panel");
    auto* tabs = new QTabWidget(panel);
    // Needs no parent, as addTab hands the page over to the tab widget.
    auto* tabPage = new QWidget;
    tabs->addTab(tabPage, "one");
    panel->layout()->addWidget(tabs);
    toolbox->registerPanel("import", panel);
    toolbox->setSteps({"import"});
    toolbox->setDarkMode(true);
    EXPECT_EQ(tabs->styleSheet(), toolboxstyle::tabWidgetStyle(true));
    EXPECT_EQ(tabPage->styleSheet(), "background: #0f172a; color: #f8fafc;");
}

TEST_F(ToolboxTest, ASelfStylingPanelIsLeftToItsOwnHook)
{
    QWidget* panel = makePanel("panel");
    auto* label = panel->findChild<QLabel*>("label");
    std::vector<bool> calls;
    // Returning true reports that the panel has styled itself, and the toolbox then skips its
    // standard restyling.
    toolbox->registerPanel("head_compare", panel, [&calls](bool dark) {
        calls.push_back(dark);
        return true;
    });
    toolbox->setSteps({"head_compare"});
    // Set after setSteps, so that only the mode switch below could still change it. The hook must
    // have run just once, for that switch.
    label->setStyleSheet("color: red;");
    toolbox->setDarkMode(true);
    EXPECT_EQ(calls, std::vector<bool>({true}));
    EXPECT_EQ(label->styleSheet(), "color: red;");
}

TEST_F(ToolboxTest, DockingMakesPageBackgroundsTransparentOnceAndBack)
{
    QWidget* page = toolbox->registerPanel("import", makePanel("panel"));
    toolbox->setSteps({"import"});
    toolbox->setDocked(true);
    EXPECT_EQ(page->styleSheet(), "QWidget#toolPage { background: transparent; }");
    page->setStyleSheet("marker");
    toolbox->setDocked(true);
    EXPECT_EQ(page->styleSheet(), "marker");
    toolbox->setDocked(false);
    EXPECT_EQ(page->styleSheet(), "QWidget#toolPage { background-color: #ffffff; }");
    toolbox->setDarkMode(true);
    EXPECT_EQ(page->styleSheet(), "QWidget#toolPage { background: #0f172a; }");
}

TEST_F(ToolboxTest, APageThatEntersTheStackAfterASwitchTakesTheStacksLook)
{
    QWidget* panel = makePanel("cropPanel");
    QWidget* page = toolbox->registerPanel("crop", panel);
    toolbox->setSteps({"import", "crop"});
    // The crop page is registered but not yet on the stack, so the switch may miss it. It has to
    // take on the dark look by the time it has entered.
    toolbox->setDarkMode(true);
    settle();
    ASSERT_EQ(toolbox->widget(1), page);
    EXPECT_EQ(page->styleSheet(), "QWidget#toolPage { background: #0f172a; }");
    EXPECT_EQ(panel->findChild<QLabel*>("label")->styleSheet(), "color: #cbd5e1; background: transparent;");
}

} // namespace

TEST_F(ToolboxTest, APanelAttachedLaterTakesItsPlaceholdersPlaceOrWaitsForItsStep)
{
    toolbox->setSteps({"import", "late_page", "x2"});
    settle();
    ASSERT_EQ(toolbox->count(), 3);
    // Makes the placeholder the current page, so the replacement has to keep both the index and
    // the selection.
    toolbox->setCurrentIndex(1);
    QWidget* late = toolbox->attachPanel("late_page", makePanel("latePanel"));
    ASSERT_NE(late, nullptr);
    settle();
    ASSERT_EQ(toolbox->count(), 3);
    EXPECT_EQ(toolbox->widget(1), late);
    EXPECT_EQ(toolbox->currentWidget(), late);
    EXPECT_EQ(toolbox->page("late_page"), late);
    EXPECT_NE(late->findChild<QWidget*>("latePanel"), nullptr);
    // A key that has its panel keeps it.
    QWidget* second = makePanel("secondPanel");
    // Null means that the panel was refused and not wrapped, which leaves the caller to delete it.
    EXPECT_EQ(toolbox->attachPanel("late_page", second), nullptr);
    delete second;
    EXPECT_EQ(toolbox->page("late_page"), late);

    // Attached before its step is listed: it enters the stack with the step, in order.
    QWidget* early = toolbox->attachPanel("early_page", makePanel("earlyPanel"));
    ASSERT_NE(early, nullptr);
    // The page exists and is known by its key, but -1 shows that it is not on the stack until a
    // step list names it.
    EXPECT_EQ(toolbox->indexOf(early), -1);
    toolbox->setSteps({"import", "early_page"});
    settle();
    EXPECT_EQ(toolbox->indexOf(early), 1);
}
