/*
 * Gets a training case's sample file from the media store and loads it into the workspace once the
 * backend exists. A sample already stored goes straight to loading; otherwise a store listener and
 * a time limit race, and the time limit leads to a log entry and a retry question. A second,
 * optional sample for comparing models is prepared beside it, without a time limit or question.
 * Callbacks hold alive_ only weakly and test it before they touch the object, because the store or
 * a timer may call after it is gone.
 */
#include "app/training/TrainingCaseStarter.h"

#include "app/bootstrap/WorkspaceState.h"
#include "core/i18n/Lang.h"
#include "core/logging/LogManager.h"
#include "mesh/MeshFileLoader.h"
#include "tutorial/TrainingCaseRegistry.h"
#include "tutorial/TrainingCases.h"
#include "tutorial/TutorialMediaStore.h"
#include "ui/components/dialogs/AppConfirmDialog.h"

#include <QStringList>
#include <QTimer>

namespace fendral::app {

namespace {

const QString kCompareSampleId = QStringLiteral("hsc.sample.compare");

// What went wrong, in the user's words, with the transfer's own status and error text.
QString failureReason(const std::optional<tutorial::TutorialMediaFailure>& failure, int timeoutMs)
{
    // No recorded failure means that the time simply ran out. The integer division shows whole
    // seconds: 2500 ms reads as 2.
    if (!failure)
        return core::Lang::s("training_sample_reason_timeout").arg(timeoutMs / 1000);
    const QString error = QString::fromStdString(failure->error);
    // Status "404" with the error "Not Found" gives "HTTP 404: Not Found"; without a real status
    // the error text stands alone.
    const QString detail = failure->status.empty() || failure->status == "0"
                               ? error
                               : QStringLiteral("HTTP %1: %2").arg(QString::fromStdString(failure->status), error);
    const std::string& stage = failure->stage;
    if (stage == "manifest")
        return core::Lang::s("training_sample_reason_manifest").arg(detail);
    if (stage == "get")
        return core::Lang::s("training_sample_reason_get").arg(detail);
    if (stage == "missing")
        return core::Lang::s("training_sample_reason_missing");
    if (stage == "hash")
        return core::Lang::s("training_sample_reason_hash");
    if (stage == "write")
        return core::Lang::s("training_sample_reason_write");
    // Every stage not tested above ends here and is worded as signed out.
    return core::Lang::s("training_sample_reason_signed_out");
}

} // namespace

// Null or empty arguments are accepted: each is tested where it is used, and the step that needs
// it is skipped.
TrainingCaseStarter::TrainingCaseStarter(WorkspaceState* state, QObject* context, StoreProvider store, Question ask,
                                         Timing timing)
    : state_(state)
    , context_(context)
    , store_(std::move(store))
    , ask_(std::move(ask))
    , timing_(timing)
{ }

// Uses the shared media store, asked for anew at each use, and a confirm dialog whose parent is
// context when that is a widget and null otherwise.
TrainingCaseStarter::TrainingCaseStarter(WorkspaceState* state, QObject* context)
    : TrainingCaseStarter(
          state, context, [] { return fendral::tutorial::sharedTutorialMediaStore(); },
          [context](const QString& title, const QString& text, const QString& confirm, const QString& cancel) {
              return ui::AppConfirmDialog::ask(qobject_cast<QWidget*>(context), title, text, confirm, cancel);
          },
          Timing{})
{ }

TrainingCaseStarter::~TrainingCaseStarter()
{
    *alive_ = false;
}

QString TrainingCaseStarter::alignmentText(const std::vector<double>& numbers)
{
    // Anything but a full set of 16 numbers gives empty text rather than a partial matrix.
    if (numbers.size() != 16)
        return {};
    QStringList parts;
    // Ten significant digits without padding, so 1.0 is written as "1" and 0.5 as "0.5".
    for (double value : numbers)
        parts.append(QString::number(value, 'g', 10));
    return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

void TrainingCaseStarter::startTrainingCase(const QString& workspaceName)
{
    fendral::tutorial::ITutorialMediaStore* store = store_ ? store_() : nullptr;
    const QString sampleId = tutorial::trainingSampleId(workspaceName);
    if (!store || sampleId.isEmpty())
        return;
    const QString category = tutorial::trainingSampleCategory(workspaceName);
    // Only this product also needs the compare sample; its outcome does not hold up the case
    // sample below.
    if (workspaceName == QLatin1String("Zazo Duroda Zezezozi"))
        prepareTrainingCompareSample();

    if (const auto record = store->resolve(sampleId.toStdString())) {
        loadSample(QString::fromStdString(record->localPath), category, 0);
        return;
    }

    // Whichever of the listener and the time limit comes first sets done; the other then
    // does nothing.
    auto done = std::make_shared<bool>(false);
    // Shared because the listener is built before addListener returns its id; the lambda and the
    // timer read the id through this pointer later.
    auto listenerId = std::make_shared<int>(0);
    std::weak_ptr<bool> alive = alive_;
    *listenerId = store->addListener([this, alive, store, sampleId, category, done, listenerId](const std::string& id) {
        if (alive.expired() || *done || id != sampleId.toStdString())
            return;
        // A notice for an id that still does not resolve keeps the listener waiting, so a failure
        // reaches the user only when the time limit passes.
        const auto record = store->resolve(id);
        if (!record)
            return;
        *done = true;
        store->removeListener(*listenerId);
        loadSample(QString::fromStdString(record->localPath), category, 0);
    });
    // Asked for after the listener is in place, so that even an immediate answer is heard.
    store->fetch(sampleId.toStdString());
    // A manifest that failed before is asked for again only by a prefetch, so a retry after a
    // failed start really goes to the server again.
    store->prefetch({sampleId.toStdString()});

    // Without a context there is no time limit, and the listener stays until the sample resolves.
    if (!context_)
        return;
    // With context_ as the receiver, Qt drops the shot when that object is destroyed first.
    QTimer::singleShot(timing_.sampleTimeoutMs, context_,
                       [this, alive, store, workspaceName, sampleId, done, listenerId]() {
                           if (alive.expired() || *done)
                               return;
                           *done = true;
                           store->removeListener(*listenerId);
                           reportMissingSample(*store, workspaceName, sampleId);
                       });
}

void TrainingCaseStarter::reportMissingSample(tutorial::ITutorialMediaStore& store, const QString& workspaceName,
                                              const QString& sampleId)
{
    const std::optional<tutorial::TutorialMediaFailure> failure = store.lastFailure(sampleId.toStdString());
    const QString reason = failureReason(failure, timing_.sampleTimeoutMs);
    core::logging::LogFields fields{
        {QStringLiteral("workspace"), workspaceName},
        {QStringLiteral("id"), sampleId},
        {QStringLiteral("stage"), failure ? QString::fromStdString(failure->stage) : QStringLiteral("timeout")},
        {QStringLiteral("reason"), reason}};
    if (failure && !failure->status.empty())
        fields.insert(QStringLiteral("status"), QString::fromStdString(failure->status));
    core::logging::LogManager::instance().log(QStringLiteral("training_sample_failed"), fields);
    // The failure is logged by now, so outside training mode only the question is left out.
    if (!tutorial::isTrainingMode() || !ask_)
        return;
    const bool retry =
        ask_(core::Lang::s("training_sample_failed_title"), core::Lang::s("training_sample_failed_desc").arg(reason),
             core::Lang::s("training_sample_retry"), core::Lang::s("training_sample_skip"));
    // Training mode is tested again because it can end while the question is open. A retry begins
    // afresh with its own done flag, listener and time limit.
    if (retry && tutorial::isTrainingMode())
        startTrainingCase(workspaceName);
}

void TrainingCaseStarter::loadSample(const QString& path, const QString& category, int attempt)
{
    if (!tutorial::isTrainingMode() || !state_)
        return;
    // The file can arrive before the workspace has its backend, and the mesh loader is used only
    // once that exists.
    if (state_->hasBackend()) {
        tutorial::setTrainingCaseFile(path.toStdString());
        state_->meshFileLoader->loadMeshInBackground(path.toStdString(), "training", category.toStdString());
        return;
    }
    // With backendAttempts at 3 the backend is looked for four times, with three waits between;
    // after that the load is dropped silently.
    if (attempt >= timing_.backendAttempts || !context_)
        return;
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(timing_.backendRetryMs, context_, [this, alive, path, category, attempt]() {
        if (!alive.expired())
            loadSample(path, category, attempt + 1);
    });
}

// Hands the compare sample's path and alignment to the training state. True means that it was set;
// false covers no store, no training mode and a sample not yet stored.
bool TrainingCaseStarter::applyCompareSample()
{
    fendral::tutorial::ITutorialMediaStore* store = store_ ? store_() : nullptr;
    if (!store || !tutorial::isTrainingMode())
        return false;
    const auto record = store->resolve(kCompareSampleId.toStdString());
    if (!record)
        return false;
    tutorial::setTrainingSample(record->localPath, alignmentText(record->alignment).toStdString());
    return true;
}

void TrainingCaseStarter::prepareTrainingCompareSample()
{
    fendral::tutorial::ITutorialMediaStore* store = store_ ? store_() : nullptr;
    // A sample that is already stored is applied at once, and no listener is added.
    if (!store || applyCompareSample())
        return;
    auto listenerId = std::make_shared<int>(0);
    std::weak_ptr<bool> alive = alive_;
    *listenerId = store->addListener([this, alive, store, listenerId](const std::string& id) {
        if (alive.expired() || id != kCompareSampleId.toStdString())
            return;
        // The listener goes only after a successful apply. A notice that comes outside training
        // mode changes nothing, and a later one can still succeed.
        if (applyCompareSample())
            store->removeListener(*listenerId);
    });
    store->prefetch({kCompareSampleId.toStdString()});
}

} // namespace fendral::app
