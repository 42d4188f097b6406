/*
 * Keeps the state of the questions panel and turns it into the lists that QML reads. A change of
 * search text, tag or open entry ends in rebuild, which searches the document again, refills tags,
 * chips, results and labels, and then emits resultsChanged. The document is loaded once, by
 * whichever call needs it first. open creates the dialog the first time and shows the same one
 * later; close and showMe only hide it. The media store's listener leads back into rebuild, so a
 * clip that arrives late still reaches the open entry.
 */
#include "ui/tutorial/TutorialFaqController.h"

#include "tutorial/TutorialMediaStore.h"
#include "tutorial/TutorialText.h"
#include "ui/QmlModules.h"
#include "ui/tutorial/TutorialBridgeAdapter.h"
#include "ui/tutorial/TutorialClipImageProvider.h"

#include <QDialog>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace fendral::tutorial {

TutorialFaqController::TutorialFaqController(std::string faqKey, ITutorialMediaStore* store, Translate translate,
                                             Log log, QObject* parent)
    : QObject(parent)
    , faqKey_(std::move(faqKey))
    , store_(store)
    , translate_(std::move(translate))
    , log_(std::move(log))
{
    // Each start() restarts the 800 ms wait, so a burst of typing logs one search event, with the
    // result count at the moment the timer fires.
    searchLogTimer_.setSingleShot(true);
    searchLogTimer_.setInterval(kSearchLogDelayMs);
    connect(&searchLogTimer_, &QTimer::timeout, this, [this]() {
        logEvent("tutorial_faq_search", {{"results", std::to_string(results_.size())}});
    });
    if (store_) {
        // The callback holds a guarded pointer, so a call that comes after this object is gone
        // does nothing. Only the open entry carries media, so with nothing expanded there is
        // nothing to refresh.
        QPointer<TutorialFaqController> self(this);
        listenerId_ = store_->addListener([self](const std::string&) {
            if (self && !self->expandedId_.isEmpty())
                self->rebuild();
        });
    }
}

TutorialFaqController::~TutorialFaqController()
{
    // An id of 0 stands for no registered listener. The store is a plain pointer, so it has to
    // outlive this controller.
    if (store_ && listenerId_ != 0)
        store_->removeListener(listenerId_);
    // The dialog may be a child of the anchor's window and already deleted with it; the guarded
    // pointer is then null and the delete does nothing. Otherwise it must go here, because its QML
    // uses this object as _faq.
    delete dialog_.data();
}

QDialog* TutorialFaqController::dialog() const
{
    return dialog_.data();
}

void TutorialFaqController::ensureLoaded()
{
    if (loaded_)
        return;
    // Set before loading, so a file that yields no entries is not read again on every call. A path
    // resolver given after this point has no effect.
    loaded_ = true;
    FaqLoader loader;
    if (pathResolver_)
        loader.setPathResolver(pathResolver_);
    document_ = loader.load(faqKey_);
}

QString TutorialFaqController::questionText(const FaqEntry& entry) const
{
    return sanitizeFaqText(translate_ ? translate_(entry.questionKey) : QString(), translate_);
}

// Returns an empty map while the clip is not yet at hand, after asking the store to fetch it. The
// store's next notification runs rebuild, which calls this again for the open entry.
QVariantMap TutorialFaqController::mediaOf(const FaqEntry& entry)
{
    if (entry.media.empty() || !store_)
        return {};
    const std::optional<TutorialMedia> item = store_->resolve(entry.media);
    if (!item) {
        store_->fetch(entry.media);
        return {};
    }
    return TutorialBridgeAdapter::mediaMap(*item);
}

void TutorialFaqController::rebuild()
{
    ensureLoaded();
    index_ = std::make_unique<FaqSearchIndex>(document_, translate_);
    tags_.clear();
    for (const QString& tag : index_->allTags())
        tags_.append(tag);
    // A tag the index does not know is dropped before the search; as a filter it would keep the
    // panel from showing the other entries.
    if (!activeTag_.isEmpty() && !index_->hasTag(activeTag_))
        activeTag_.clear();
    rebuildChips();

    results_.clear();
    // The search returns positions into document_.entries, so the document and the index built
    // from it must stay in step.
    for (int position : index_->search(query_, activeTag_)) {
        const FaqEntry& entry = document_.entries[static_cast<std::size_t>(position)];
        const QString id = QString::fromStdString(entry.id);
        const bool expanded = id == expandedId_;
        QVariantMap result{{QStringLiteral("id"), id},
                           {QStringLiteral("question"), questionText(entry)},
                           {QStringLiteral("expanded"), expanded},
                           {QStringLiteral("canShowMe"), !entry.flowId.empty() || !entry.selector.empty()}};
        // Answer and media are filled in for the open entry alone, so listing the questions does
        // not fetch the clips of closed ones.
        if (expanded) {
            result.insert(QStringLiteral("answer"),
                          formatTutorialText(translate_ ? translate_(entry.answerKey) : QString(), translate_));
            result.insert(QStringLiteral("media"), mediaOf(entry));
        }
        results_.append(result);
    }
    const auto text = [this](const char* key) { return translate_ ? translate_(key) : QString(); };
    labels_ = QVariantMap{{QStringLiteral("title"), text("tut_faq_ui_title")},
                          {QStringLiteral("search"), text("tut_faq_ui_search_placeholder")},
                          {QStringLiteral("empty"), text("tut_faq_ui_no_results")},
                          {QStringLiteral("showMe"), text("tut_faq_ui_show_me")},
                          {QStringLiteral("back"), text("tut_faq_ui_back")},
                          {QStringLiteral("allTags"), text("tut_faq_ui_all")}};
    emit resultsChanged();
}

void TutorialFaqController::rebuildChips()
{
    chips_.clear();
    QStringList candidates = chipKeySource ? chipKeySource() : QStringList();
    // Without step keys from the host, the document's own tags serve as candidates.
    if (candidates.isEmpty())
        candidates = tags_;
    QStringList labelsSeen;
    for (const QString& candidate : candidates) {
        // Candidates are case-folded before they are compared with tags_: "Mesh" becomes "mesh"
        // and takes its label from the key "tool_mesh".
        const QString tag = candidate.toCaseFolded();
        if (!tags_.contains(tag))
            continue;
        const std::string key = "tool_" + tag.toStdString();
        const QString label = translate_ ? translate_(key) : QString();
        // A label equal to its key means there is no translation, so the chip is left out. Two
        // tags with the same label give one chip, for the first of them.
        if (label.isEmpty() || label == QString::fromStdString(key) || labelsSeen.contains(label))
            continue;
        labelsSeen.append(label);
        chips_.append(QVariantMap{{QStringLiteral("tag"), tag}, {QStringLiteral("label"), label}});
    }
}

void TutorialFaqController::setQuery(const QString& query)
{
    // Writing the same text back, as a QML binding may do, causes no signal and no new search.
    if (query == query_)
        return;
    query_ = query;
    emit queryChanged();
    rebuild();
    if (!query_.trimmed().isEmpty())
        searchLogTimer_.start();
}

void TutorialFaqController::setActiveTag(const QString& tag)
{
    if (tag == activeTag_)
        return;
    activeTag_ = tag;
    emit activeTagChanged();
    rebuild();
}

void TutorialFaqController::close()
{
    if (dialog_)
        dialog_->hide();
}

void TutorialFaqController::toggleExpanded(const QString& id)
{
    // At most one entry is open: choosing another replaces it, and choosing the open one closes
    // it. Only opening is logged.
    expandedId_ = expandedId_ == id ? QString() : id;
    if (!expandedId_.isEmpty())
        logEvent("tutorial_faq_entry_expanded", {{"entry", id.toStdString()}});
    rebuild();
}

void TutorialFaqController::showMe(const QString& id)
{
    logEvent("tutorial_faq_show_me", {{"entry", id.toStdString()}});
    // Hidden before the signal goes out, so that directly connected receivers run with the panel
    // already out of the way.
    if (dialog_)
        dialog_->hide();
    emit showMeRequested(id);
}

void TutorialFaqController::open(QWidget* anchor, const QString& tag)
{
    ensureLoaded();
    // The fields are reset directly rather than through the setters, so the lists are rebuilt
    // once. The signals follow rebuild because it may still clear an unknown tag, and QML should
    // read the final value.
    query_.clear();
    expandedId_.clear();
    activeTag_ = tag;
    rebuild();
    emit queryChanged();
    emit activeTagChanged();

    if (!dialog_) {
        QWidget* window = anchor ? anchor->window() : nullptr;
        auto* dialog = new QDialog(window, Qt::Tool);
        // With software OpenGL on an X server without a compositor, a GL-composited tool window
        // lying wholly over the GL main window shows black on screen while its own contents are
        // right; a window with an alpha visual is shown. The panel paints itself opaque.
        dialog->setAttribute(Qt::WA_TranslucentBackground);
        dialog->setWindowTitle(labels_.value(QStringLiteral("title")).toString());
        dialog->resize(520, 680);
        auto* layout = new QVBoxLayout(dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new QQuickWidget(dialog);
        view->setResizeMode(QQuickWidget::SizeRootObjectToView);
        ui::installQmlContext(view->engine());
        // The engine takes ownership of the provider, so it is not deleted here. The provider and
        // _faq are both registered before setSource, since the panel's bindings are evaluated
        // while it loads.
        view->engine()->addImageProvider(QStringLiteral("tutorialclip"), new TutorialClipImageProvider);
        view->rootContext()->setContextProperty(QStringLiteral("_faq"), this);
        view->setSource(QUrl(QStringLiteral("qrc:/qml_ui/FendralTutorial/TutorialFaqPanel.qml")));
        layout->addWidget(view);
        // Centres the dialog on the window, using the size set above. For a 1000x800 window at
        // (100, 100) the centres are (599, 499) and (259, 339), which puts the dialog at (340,
        // 160).
        if (window)
            dialog->move(window->geometry().center() - dialog->rect().center());
        dialog_ = dialog;
        view_ = view;
    }
    // A reused dialog still has the title from its last opening, so the current translation is set
    // each time.
    dialog_->setWindowTitle(labels_.value(QStringLiteral("title")).toString());
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
    logEvent("tutorial_faq_opened",
             {{"entries", std::to_string(document_.entries.size())}, {"tag", tag.toStdString()}});
}

bool TutorialFaqController::hasEntries()
{
    ensureLoaded();
    return !document_.entries.empty();
}

bool TutorialFaqController::hasEntriesForTag(const QString& tag)
{
    ensureLoaded();
    // An empty tag means no filter in open, so it never counts as a tag with entries.
    if (tag.isEmpty())
        return false;
    return FaqSearchIndex(document_, translate_).hasTag(tag);
}

std::optional<FaqEntry> TutorialFaqController::findEntry(const QString& id)
{
    ensureLoaded();
    const std::string wanted = id.toStdString();
    const auto it = std::find_if(document_.entries.begin(), document_.entries.end(),
                                 [&](const FaqEntry& entry) { return entry.id == wanted; });
    // The caller gets a copy, not a reference into document_; an unknown id gives nullopt.
    return it == document_.entries.end() ? std::nullopt : std::optional<FaqEntry>(*it);
}

void TutorialFaqController::logEvent(const std::string& event, std::map<std::string, std::string> fields) const
{
    // The map is taken by value so that the questions key can be added to each event without
    // touching the caller's fields.
    fields["faq"] = faqKey_;
    if (log_)
        log_(event, fields);
}

} // namespace fendral::tutorial
