/*
 * Runs whole workspaces the way a user meets them: shown, driven by shortcuts, model signals,
 * clicks and resizing, and judged by visibility, styles and emitted events. The fixture builds an
 * eight-step workspace through the product factory, and some tests add a second one with other
 * settings. A modal question holds up the call that raises it, so answerNext has to be called
 * before the action that opens the question. The published language is shared beyond the fixture,
 * which is why it is set before the workspace is built and cleared after it is gone.
 */
#include "workspace/WorkspaceTemplate.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/NeighbourEvents.h"
#include "support/TestEnvironment.h"
#include "ui/Theme.h"
#include "ui/components/dialogs/AppConfirmDialog.h"
#include "ui/components/dialogs/AppDialog.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceFactory.h"
#include "workspace/WorkspaceModel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QShortcut>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using namespace fendral;
using namespace fendral::workspace;

namespace {

// Answers the next modal question or message box of the given class once it is shown.
template <typename Dialog> void answerNext(std::function<void(Dialog*)> answer, bool* seen = nullptr)
{
    // The timer cannot fire before an event loop runs. When the tested call opens a modal dialog,
    // that is the dialog's own loop, which is how the answer gets in while the caller is still
    // waiting.
    QTimer::singleShot(0, [answer, seen]() {
        const auto find = [answer, seen]() {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<Dialog*>(widget);
                // A dialog may exist as a top-level widget before it is shown or after it is
                // closed, so type alone is not enough.
                if (dialog && dialog->isVisible()) {
                    if (seen)
                        *seen = true;
                    answer(dialog);
                    return true;
                }
            }
            return false;
        };
        // Polls until a matching dialog appears or the time is up. If none appears, *seen keeps
        // its value, and a test that passed a flag fails on it. The flag is held by pointer and
        // must still exist when the timer runs.
        fendral::test::waitUntil(find, 30000);
    });
}

// Counts the style changes (re-polishes) a widget goes through.
class StyleChangeCounter : public QObject {
public:
    explicit StyleChangeCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Qt sends this event when a widget's style changes, including through a style sheet set
        // on one of its parents.
        if (event->type() == QEvent::StyleChange)
            ++count;
        // Returning false lets the event go on to the widget, so counting does not alter what is
        // counted.
        return false;
    }
};

// A dialog that must stay open, like an upload in progress.
class StayOpenDialog : public ui::AppDialog {
public:
    bool closesOnOutsideClick() const override { return false; }
};

// The page of the first step: a panel with one button.
QWidget* importPage(QWidget* parent)
{
    auto* panel = new QWidget(parent);
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(new QPushButton(QStringLiteral("open"), panel));
    return panel;
}

class WorkspaceTemplateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::guiApp();
        // Comes before the workspace is created, because the tests compare its step names with
        // English text.
        core::Lang::setPublishedLanguage("en");
        bus = std::make_shared<core::EventBus>();
        // Only "import" gets a page from the test. It is the first step, so its page is the
        // current one right after construction.
        workspace.reset(createProductWorkspace("Upper Extremity", bus.get(), nullptr, QString(),
                                               {{"import", nullptr, nullptr, &importPage}}));
        workspace->resize(1400, 900);
        workspace->show();
    }
    void TearDown() override
    {
        // The workspace goes first, while the bus it was given and the published language are both
        // still there.
        workspace.reset();
        core::Lang::clearPublishedLanguage();
    }

    void pressShortcut(const QKeySequence& keys) { pressShortcut(*workspace, keys); }

    // Emits the shortcut's signal directly instead of sending key events, so the result does not
    // depend on keyboard focus or on which window is active. The first shortcut with an equal key
    // sequence is used, and a missing one fails the test instead of passing unnoticed.
    static void pressShortcut(WorkspaceTemplate& target, const QKeySequence& keys)
    {
        for (QShortcut* shortcut : target.findChildren<QShortcut*>()) {
            if (shortcut->key() == keys) {
                emit shortcut->activated();
                return;
            }
        }
        ADD_FAILURE() << "no shortcut " << keys.toString().toStdString();
    }

    std::shared_ptr<core::EventBus> bus;
    std::unique_ptr<WorkspaceTemplate> workspace;
};

TEST_F(WorkspaceTemplateTest, StepTextsCarryTheirNumberAndAMissingDescriptionIsEmpty)
{
    const QStringList names = workspace->model()->stepNames();
    const QStringList descriptions = workspace->model()->stepDescriptions();
    // Asserted before at(6) is read below. Index 6 is the seventh step, hence the "7." in its
    // name.
    ASSERT_EQ(names.size(), 8);
    EXPECT_EQ(names.first(), "1. Import");
    EXPECT_EQ(names.at(6), "7. Volume");
    EXPECT_EQ(descriptions.first(), QString());
    EXPECT_EQ(descriptions.at(6), core::Lang::s("tooldesc_volume"));
    // The comparison above would also hold if the lookup merely handed back its key, so this line
    // demands a real text.
    EXPECT_NE(descriptions.at(6), "tooldesc_volume");
}

TEST_F(WorkspaceTemplateTest, SetStepsRunsOneStepChangeForTheFirstStep)
{
    WorkspaceTemplate plain(bus.get());
    QSignalSpy changed(&plain, &WorkspaceTemplate::stepChanged);
    plain.setSteps({"import", "crop", "export"});
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().first().toInt(), 0);
    EXPECT_EQ(plain.model()->currentStepKey(), "import");
    // The toolbox holds one page although there are three steps.
    EXPECT_EQ(plain.toolbox()->count(), 1);
    plain.model()->gotoStep(2);
    // The workspace stands on index 2 when the list shrinks to one step, so the index has to
    // return to 0.
    plain.setSteps({"import"});
    EXPECT_EQ(plain.model()->currentStep(), 0);
}

TEST_F(WorkspaceTemplateTest, ADarkModeWrittenFromQmlIsAnnouncedOnceAndTheApplicationsIsNot)
{
    QSignalSpy toggled(workspace.get(), &WorkspaceTemplate::darkModeToggled);
    // Written by property name through the meta-object system, as a QML binding would do it. The
    // workspace must pass the change on to the toolbox and announce it.
    workspace->model()->setProperty("darkMode", true);
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_TRUE(toggled.first().first().toBool());
    EXPECT_TRUE(workspace->isDarkMode());
    EXPECT_TRUE(workspace->toolbox()->isDarkMode());
    // The application calls this itself and needs no announcement, so the count stays at 1 while
    // model and toolbox still follow.
    workspace->setDarkMode(false);
    EXPECT_EQ(toggled.count(), 1);
    EXPECT_FALSE(workspace->model()->darkMode());
    EXPECT_FALSE(workspace->toolbox()->isDarkMode());
}

// Asking for the look the workspace has restyles nothing, neither a tool page's widgets nor
// the view in its host; a change of look restyles both, there and back.
TEST_F(WorkspaceTemplateTest, TheLookItAlreadyHasIsNotAppliedAgainButAChangeIs)
{
    auto* view = new QWidget;
    // Adding the view to the layout makes it a child of the host, which then owns it and passes
    // its style sheet down to it.
    workspace->viewportHostLayout()->addWidget(view);
    QWidget* page = workspace->toolbox()->currentWidget();
    ASSERT_NE(page, nullptr);
    auto* button = page->findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    // Style events still pending from building and showing the widgets are handled before the
    // counters are attached.
    QCoreApplication::processEvents();
    StyleChangeCounter viewChanges(view);
    StyleChangeCounter buttonChanges(button);

    struct Step {
        bool dark;
        bool restyles;
    };
    // Each entry is judged against the look the one before left behind, starting from light: light
    // again is no change, dark is one, dark again is none, and light is one. The order therefore
    // matters.
    for (const Step& step : {Step{false, false}, Step{true, true}, Step{true, false}, Step{false, true}}) {
        SCOPED_TRACE(std::string(step.dark ? "dark" : "light") + (step.restyles ? ", a change" : ", the same look"));
        viewChanges.count = 0;
        buttonChanges.count = 0;
        workspace->setDarkMode(step.dark);
        // Only zero or more than zero is checked, since one change of look may restyle a widget
        // more than once.
        EXPECT_EQ(viewChanges.count > 0, step.restyles);
        EXPECT_EQ(buttonChanges.count > 0, step.restyles);
        EXPECT_EQ(workspace->isDarkMode(), step.dark);
        EXPECT_EQ(workspace->toolbox()->isDarkMode(), step.dark);
        EXPECT_EQ(workspace->viewportHost()->styleSheet(), ui::Theme::panelStyle(step.dark));
    }
}

TEST_F(WorkspaceTemplateTest, EscapeRejectsAnOpenModalDialogFirstAndThenAsksToLeave)
{
    QDialog dialog;
    dialog.setModal(true);
    dialog.show();
    QSignalSpy welcome(workspace->model(), &WorkspaceModel::welcomeRequested);
    bool asked = false;
    // No answer is prepared for this first press: it must close the dialog and stop there, without
    // raising the question.
    pressShortcut(QKeySequence(Qt::Key_Escape));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    // With no dialog left open, the second press reaches the question, and confirming it sends the
    // welcome request.
    answerNext<ui::AppConfirmDialog>([](ui::AppConfirmDialog* question) { question->confirm(); }, &asked);
    pressShortcut(QKeySequence(Qt::Key_Escape));
    EXPECT_TRUE(asked);
    EXPECT_EQ(welcome.count(), 1);
}

TEST_F(WorkspaceTemplateTest, EscapeLeavesModelessAndBusyDialogsOpen)
{
    QDialog modeless;
    modeless.show();
    StayOpenDialog uploading;
    uploading.setModal(true);
    uploading.show();
    // Neither dialog qualifies: one is not modal, the other is modal but refuses to close on an
    // outside click. The false result says that nothing was rejected.
    EXPECT_FALSE(workspace->rejectVisibleDialog());
    EXPECT_TRUE(modeless.isVisible());
    EXPECT_TRUE(uploading.isVisible());
}

TEST_F(WorkspaceTemplateTest, AnsweringNoKeepsTheWorkspaceAndEmitsNothing)
{
    QSignalSpy welcome(workspace->model(), &WorkspaceModel::welcomeRequested);
    bool asked = false;
    answerNext<ui::AppConfirmDialog>([](ui::AppConfirmDialog* question) { question->cancel(); }, &asked);
    // The model's exit signal leads to the same question as Escape, and is sent here without any
    // key.
    emit workspace->model()->exitRequested();
    EXPECT_TRUE(asked);
    EXPECT_EQ(welcome.count(), 0);
}

TEST_F(WorkspaceTemplateTest, AnEscapeHookThatHandlesTheKeyStopsTheQuestion)
{
    int hookCalls = 0;
    workspace->model()->escapeHook = [&hookCalls]() {
        ++hookCalls;
        // True means the key has been dealt with. No answer is prepared in this test, so no
        // question may appear.
        return true;
    };
    QSignalSpy welcome(workspace->model(), &WorkspaceModel::welcomeRequested);
    pressShortcut(QKeySequence(Qt::Key_Escape));
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(welcome.count(), 0);
}

TEST_F(WorkspaceTemplateTest, ShortcutsReachTheModelAndTheQuickSave)
{
    // Keeps the saveAs flag of each event in order: plain save gives false, save with Shift gives
    // true.
    std::vector<bool> saves;
    bus->subscribe<mesh::MeshQuickSaveRequestedEvent>(
        [&saves](mesh::MeshQuickSaveRequestedEvent& e) { saves.push_back(e.saveAs); });
    QSignalSpy undo(workspace->model(), &WorkspaceModel::undoRequested);
    QSignalSpy redo(workspace->model(), &WorkspaceModel::redoRequested);
    pressShortcut(QKeySequence::Undo);
    pressShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
    pressShortcut(QKeySequence::Save);
    pressShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    EXPECT_EQ(undo.count(), 1);
    EXPECT_EQ(redo.count(), 1);
    EXPECT_EQ(saves, std::vector<bool>({false, true}));

    // A workspace built without a bus saves nothing, not even on the process-wide bus.
    core::setGlobalEventBus(bus);
    std::unique_ptr<WorkspaceTemplate> unwired(
        createProductWorkspace("Upper Extremity", nullptr, nullptr, QString(), {}));
    pressShortcut(*unwired, QKeySequence::Save);
    // Reset at once, because the process-wide bus would otherwise stay set for later tests.
    core::setGlobalEventBus(nullptr);
    EXPECT_EQ(saves.size(), 2u);
}

TEST_F(WorkspaceTemplateTest, AFullPageStepHidesTheViewAndTheSidePanelUntilItIsLeft)
{
    auto* panel = new QWidget;
    auto* slotHost = new QWidget(panel);
    // The workspace finds the place for its navigation card by this object name.
    slotHost->setObjectName("fullPageNavSlot");
    new QHBoxLayout(slotHost);
    workspace->registerFullPagePanel("crop", panel);
    EXPECT_FALSE(panel->isVisibleTo(workspace.get()));

    // In this product "crop" has index 2. isVisibleTo() asks whether a widget would show if the
    // workspace did, so the window's own state does not affect the result.
    workspace->model()->gotoStep(2);
    EXPECT_TRUE(panel->isVisibleTo(workspace.get()));
    EXPECT_FALSE(workspace->viewportHost()->isVisibleTo(workspace.get()));
    EXPECT_FALSE(workspace->sidePanel()->isVisibleTo(workspace.get()));
    auto* card = workspace->findChild<QWidget*>("fullPageNavCard");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->parentWidget(), slotHost);

    // Index 3 has no full page registered, so the normal layout has to come back.
    workspace->model()->gotoStep(3);
    EXPECT_FALSE(panel->isVisibleTo(workspace.get()));
    EXPECT_FALSE(workspace->fullPageContainer()->isVisibleTo(workspace.get()));
    EXPECT_TRUE(workspace->viewportHost()->isVisibleTo(workspace.get()));
    EXPECT_TRUE(workspace->sidePanel()->isVisibleTo(workspace.get()));
    // The card returns to the container instead of staying a child of the hidden page, where it
    // would be hidden and destroyed along with it.
    EXPECT_EQ(card->parentWidget(), workspace->fullPageContainer());
    EXPECT_EQ(workspace->contentLayout()->contentsMargins(), QMargins(12, 12, 12, 12));
}

TEST_F(WorkspaceTemplateTest, FullPageButtonsFollowTheModel)
{
    // "import" is already the current step when its page is registered, so the buttons must be
    // right without a step change: nothing before index 0, seven steps after it.
    workspace->registerFullPagePanel("import", new QWidget);
    auto* previous = workspace->findChild<QPushButton*>("fullPagePrevButton");
    auto* next = workspace->findChild<QPushButton*>("fullPageNextButton");
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_TRUE(next->isEnabled());
    next->click();
    EXPECT_EQ(workspace->model()->currentStep(), 1);
    EXPECT_TRUE(previous->isEnabled());
    EXPECT_EQ(previous->text(), "← Back");
}

TEST_F(WorkspaceTemplateTest, HelpWithoutATourSaysItIsComingSoon)
{
    std::unique_ptr<WorkspaceTemplate> selection(
        createProductWorkspace("Selection", bus.get(), nullptr, QString(), {}));
    QString title;
    // requestHelp() returns only after the box is accepted, so the title is filled in by the time
    // it is compared. An empty title would mean that no box was found.
    answerNext<QMessageBox>([&title](QMessageBox* box) {
        title = box->windowTitle();
        box->accept();
    });
    selection->model()->requestHelp();
    EXPECT_EQ(title, "Tutorial Coming Soon");
}

TEST_F(WorkspaceTemplateTest, ToolbarHeightFollowsTheWorkspaceHeight)
{
    // The height scales between two bounds: 59 at 900 corresponds to about 46 at 700. The same
    // ratio would give about 79 at 1200 and 33 at 500, where 60 and 40 are expected instead.
    const std::pair<int, int> cases[] = {{900, 59}, {1200, 60}, {700, 46}, {500, 40}};
    for (const auto& [height, expected] : cases) {
        workspace->resize(1400, height);
        // Lets work queued by the resize finish before the toolbar is measured.
        QCoreApplication::processEvents();
        EXPECT_EQ(workspace->toolbarView()->maximumHeight(), expected) << height;
    }
}

TEST_F(WorkspaceTemplateTest, TheToolbarLoadsAndShowsOneBubblePerStep)
{
    QQuickWidget* toolbar = workspace->toolbarView();
    // Ready means the QML was loaded without errors; without that there would be no root object to
    // search.
    ASSERT_EQ(toolbar->status(), QQuickWidget::Ready);
    ASSERT_NE(toolbar->rootObject(), nullptr);
    QObject* steps = toolbar->rootObject()->findChild<QObject*>("stepRepeater");
    ASSERT_NE(steps, nullptr);
    EXPECT_EQ(steps->property("count").toInt(), 8);
    workspace->model()->gotoStep(5);
    QCoreApplication::processEvents();
    // Moving to another step may change how the bubbles look, but must not add or remove one.
    EXPECT_EQ(steps->property("count").toInt(), 8);
}

} // namespace
