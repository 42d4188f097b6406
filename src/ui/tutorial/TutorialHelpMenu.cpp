/*
 * Builds the tour's menu and carries out what is chosen in it. popup makes a new menu on each call
 * from the orchestrator's flow and progress, so ticks and bold type show the state at that moment.
 * The choices run later, from the triggered signals, and therefore check their pointers again.
 * Restarting or jumping to a chapter activates the bridge before it drives the orchestrator, while
 * closing deactivates the bridge and then pauses the tour. The question entries appear only when a
 * questions controller is set and has entries.
 */
#include "ui/tutorial/TutorialHelpMenu.h"

#include "core/i18n/Lang.h"
#include "tutorial/TutorialBridge.h"
#include "tutorial/TutorialOrchestrator.h"
#include "tutorial/TutorialRepository.h"
#include "ui/tutorial/TutorialFaqController.h"

#include <QAction>
#include <QMenu>
#include <QSettings>
#include <QWidget>

namespace fendral::tutorial {

namespace {

// Qt menus read a single ampersand as the mark of a shortcut letter. Doubled, it is shown as
// typed: "Cut & Fill" is passed as "Cut && Fill".
QString literal(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

TutorialHelpMenu::TutorialHelpMenu(TutorialOrchestrator* orchestrator, TutorialBridge* bridge,
                                   ITutorialPreferences* preferences, ITutorialRepository* repository, QString flowId,
                                   QObject* parent)
    : QObject(parent)
    , orchestrator_(orchestrator)
    , bridge_(bridge)
    , preferences_(preferences)
    , repository_(repository)
    , flowId_(std::move(flowId))
{ }

QString TutorialHelpMenu::styleSheet(bool dark)
{
    return dark ? QStringLiteral(
                      "QMenu{background:#1e293b;color:#f1f5f9;border:1px solid #334155;padding:4px;}"
                      "QMenu::item{background:transparent;color:#f1f5f9;padding:7px 22px 7px 14px;border-radius:4px;}"
                      "QMenu::item:selected{background:#4a90e2;color:#ffffff;}"
                      "QMenu::item:disabled{color:#64748b;}QMenu::separator{height:1px;background:#334155;"
                      "margin:4px 8px;}")
                : QStringLiteral(
                      "QMenu{background:#ffffff;color:#1e293b;border:1px solid #d7dee8;padding:4px;}"
                      "QMenu::item{background:transparent;color:#1e293b;padding:7px 22px 7px 14px;border-radius:4px;}"
                      "QMenu::item:selected{background:#4a90e2;color:#ffffff;}"
                      "QMenu::item:disabled{color:#94a3b8;}QMenu::separator{height:1px;background:#e2e8f0;"
                      "margin:4px 8px;}");
}

void TutorialHelpMenu::restartTour()
{
    // Progress is cleared for the same flow id that is started below, and before the start, so the
    // old completion marks are not wiped from a tour already under way.
    if (repository_)
        repository_->resetProgress(flowId_.toStdString());
    if (bridge_)
        bridge_->setActive(true);
    if (orchestrator_)
        orchestrator_->start(flowId_.toStdString());
}

// Returns null without an orchestrator, a host or any chapters. Otherwise it returns at once with
// the menu still open; the menu deletes itself when closed, so a caller must not keep the plain
// pointer beyond that.
QMenu* TutorialHelpMenu::popup(QWidget* host, QPoint globalPos)
{
    if (!orchestrator_ || !host || orchestrator_->flow().chapters.empty())
        return nullptr;
    auto* menu = new QMenu(host);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Read each time the menu opens, so a changed theme setting shows at the next opening; without
    // a stored value the menu is light.
    menu->setStyleSheet(styleSheet(QSettings().value(QStringLiteral("ui/darkMode"), false).toBool()));
    // The items' 13 px size is the menu's font rather than a style sheet rule, which would
    // override the current chapter's bold weight.
    QFont font = menu->font();
    font.setPixelSize(13);
    menu->setFont(font);

    connect(menu->addAction(core::Lang::s("tut_menu_restart")), &QAction::triggered, this,
            &TutorialHelpMenu::restartTour);
    menu->addSeparator();
    // A disabled action serves as the heading of the chapter list and cannot be chosen.
    menu->addAction(core::Lang::s("tut_menu_jump_chapter"))->setEnabled(false);

    const TutorialFlow& flow = orchestrator_->flow();
    const TutorialProgress& progress = orchestrator_->progress();
    for (int i = 0; i < static_cast<int>(flow.chapters.size()); ++i) {
        const TutorialChapter& chapter = flow.chapters[static_cast<std::size_t>(i)];
        const QString title =
            chapter.titleKey.empty() ? QString::fromStdString(chapter.id) : core::Lang::s(chapter.titleKey.c_str());
        QAction* action = menu->addAction(literal(title));
        // A chapter is finished when it has steps and each is stored as completed with the value
        // true. With steps a and b and only a completed, it gets no tick; a chapter without steps
        // never gets one.
        bool finished = !chapter.steps.empty();
        for (const TutorialStep& step : chapter.steps) {
            const auto it = progress.completed.find(step.id);
            finished = finished && it != progress.completed.end() && it->second;
        }
        if (finished) {
            // Only finished chapters are made checkable, so the others show no empty box.
            action->setCheckable(true);
            action->setChecked(true);
        }
        if (i == progress.chapterIndex) {
            QFont bold = menu->font();
            bold.setWeight(QFont::Bold);
            action->setFont(bold);
        }
        // The index is captured by value because the loop is long over when the action fires.
        connect(action, &QAction::triggered, this, [this, i]() {
            if (bridge_)
                bridge_->setActive(true);
            if (orchestrator_)
                orchestrator_->jumpToChapter(i);
        });
    }

    // The first call loads the questions file, so it may be read when the menu is first opened
    // rather than when the panel is.
    if (faqController && faqController->hasEntries()) {
        menu->addSeparator();
        const QString stepKey = currentStepKeySource ? currentStepKeySource() : QString();
        // Guarded because the action runs later; open accepts a null anchor and then creates its
        // dialog without a parent.
        QPointer<QWidget> anchor(host);
        // An empty step key has no entries by definition, so without a current step only the entry
        // for all questions is offered.
        if (faqController->hasEntriesForTag(stepKey)) {
            connect(menu->addAction(literal(core::Lang::s("tut_faq_ui_menu_step"))), &QAction::triggered, this,
                    [this, anchor, stepKey]() {
                        if (faqController)
                            faqController->open(anchor, stepKey);
                    });
        }
        connect(menu->addAction(literal(core::Lang::s("tut_faq_ui_menu_all"))), &QAction::triggered, this,
                [this, anchor]() {
                    // The empty tag opens the panel unfiltered.
                    if (faqController)
                        faqController->open(anchor, QString());
                });
    }

    menu->addSeparator();
    connect(menu->addAction(core::Lang::s("tut_menu_close")), &QAction::triggered, this, [this]() {
        if (bridge_)
            bridge_->setActive(false);
        if (orchestrator_)
            orchestrator_->pause();
    });
    menu->popup(globalPos);
    return menu;
}

} // namespace fendral::tutorial
