/*
 * Keeps tour progress in QSettings and delays writes so that bursts of saves become one.
 * saveProgress puts a copy of the record in the pending map and restarts the timer, whose timeout
 * runs writePending; the destructor runs it too. Loading goes straight to the store. A list of
 * live repositories lets a reset of all tours reach records that are still waiting in memory.
 */
#include "tutorial/TutorialRepository.h"

#include <QDateTime>
#include <QSettings>

#include <algorithm>
#include <vector>

namespace fendral::tutorial {

namespace {

// Converts between the ticks of lastUpdatedAt and the whole seconds that are stored.
constexpr std::int64_t kTicksPerSecond = 10000000;

// Holds plain pointers that it does not own: the constructor adds each repository and the
// destructor removes it, so discardAllPending meets existing objects only.
std::vector<QSettingsTutorialRepository*>& liveRepositories()
{
    static std::vector<QSettingsTutorialRepository*> live;
    return live;
}

// The comparison is exact, including letter case; a missing or unknown name falls back to
// NotStarted.
TutorialStatus statusFromName(const QString& name)
{
    for (TutorialStatus s :
         {TutorialStatus::Active, TutorialStatus::Paused, TutorialStatus::Skipped, TutorialStatus::Completed})
        if (name == QLatin1String(tutorialStatusName(s)))
            return s;
    return TutorialStatus::NotStarted;
}

} // namespace

QSettingsTutorialRepository::QSettingsTutorialRepository(QString organisation, QString application, QObject* parent,
                                                         int saveDelayMs)
    : QObject(parent)
    , organisation_(std::move(organisation))
    , application_(std::move(application))
{
    saveTimer_.setSingleShot(true);
    // Each save calls start() again, which begins the interval anew. With 250 ms, saves at 0 and
    // 200 ms lead to one write at about 450 ms.
    saveTimer_.setInterval(saveDelayMs);
    connect(&saveTimer_, &QTimer::timeout, this, &QSettingsTutorialRepository::writePending);
    liveRepositories().push_back(this);
}

QSettingsTutorialRepository::~QSettingsTutorialRepository()
{
    auto& live = liveRepositories();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    saveTimer_.stop();
    writePending();
}

QString QSettingsTutorialRepository::groupPath(const std::string& flowId) const
{
    if (userId_.empty())
        return QStringLiteral("global/tutorial/%1").arg(QString::fromStdString(flowId));
    return QStringLiteral("users/%1/tutorial/%2").arg(QString::fromStdString(userId_), QString::fromStdString(flowId));
}

// A flow source that has been set replaces the loader entirely; there is no fallback to the loader
// when it finds nothing.
TutorialFlow QSettingsTutorialRepository::loadFlow(const std::string& flowId)
{
    if (flowSource_)
        return flowSource_(flowId);
    TutorialFlowLoader loader;
    return loader.load(flowId);
}

// A flow with nothing stored yields NotStarted at chapter 0, step 0, with time 0. The indexes are
// not checked against the flow here; TutorialProgress::advance refuses those that do not fit.
TutorialProgress QSettingsTutorialRepository::loadProgress(const std::string& flowId)
{
    QSettings store(organisation_, application_);
    store.beginGroup(groupPath(flowId));
    TutorialProgress progress;
    progress.flowId = flowId;
    progress.status = statusFromName(store.value(QStringLiteral("status"), QStringLiteral("NotStarted")).toString());
    progress.chapterIndex = store.value(QStringLiteral("currentChapterIndex"), 0).toInt();
    progress.stepIndex = store.value(QStringLiteral("currentStepIndex"), 0).toInt();
    const QString stamp = store.value(QStringLiteral("lastUpdatedAt")).toString();
    const QDateTime time = QDateTime::fromString(stamp, Qt::ISODate);
    if (!stamp.isEmpty() && time.isValid())
        progress.lastUpdatedAt = time.toSecsSinceEpoch() * kTicksPerSecond;
    store.beginGroup(QStringLiteral("completed"));
    for (const QString& key : store.childKeys())
        progress.completed[key.toStdString()] = store.value(key).toBool();
    store.endGroup();
    store.endGroup();
    return progress;
}

void QSettingsTutorialRepository::saveProgress(const TutorialProgress& progress)
{
    pending_[progress.flowId] = progress;
    saveTimer_.start();
}

void QSettingsTutorialRepository::resetProgress(const std::string& flowId)
{
    // Must go before the store is cleared, or the timer would later write the old record back. The
    // timer keeps running while other flows still wait.
    pending_.erase(flowId);
    if (pending_.empty())
        saveTimer_.stop();
    QSettings store(organisation_, application_);
    store.beginGroup(groupPath(flowId));
    // An empty key removes everything inside the current group, which is this flow alone.
    store.remove(QString());
    store.endGroup();
    store.sync();
}

void QSettingsTutorialRepository::discardPending()
{
    saveTimer_.stop();
    pending_.clear();
}

void QSettingsTutorialRepository::discardAllPending()
{
    for (QSettingsTutorialRepository* repository : liveRepositories())
        repository->discardPending();
}

void QSettingsTutorialRepository::writePending()
{
    if (pending_.empty())
        return;
    std::map<std::string, TutorialProgress> records;
    // Empties the pending map before writing, so these records are not written again by a later
    // call.
    records.swap(pending_);
    QSettings store(organisation_, application_);
    for (const auto& [flowId, record] : records) {
        store.beginGroup(groupPath(flowId));
        store.setValue(QStringLiteral("status"), QString::fromLatin1(tutorialStatusName(record.status)));
        store.setValue(QStringLiteral("currentChapterIndex"), record.chapterIndex);
        store.setValue(QStringLiteral("currentStepIndex"), record.stepIndex);
        // Fractions of a second are lost: 15700000 ticks are stored as second 1 and load as
        // 10000000.
        const QDateTime time = QDateTime::fromSecsSinceEpoch(record.lastUpdatedAt / kTicksPerSecond);
        store.setValue(QStringLiteral("lastUpdatedAt"), time.toString(Qt::ISODate));
        store.beginGroup(QStringLiteral("completed"));
        // Clears the old step keys first; otherwise a step no longer marked in the record would
        // survive from an earlier write.
        store.remove(QString());
        for (const auto& [stepId, done] : record.completed)
            if (done)
                store.setValue(QString::fromStdString(stepId), true);
        store.endGroup();
        store.endGroup();
    }
    store.sync();
    // Counts batches, not records: three flows written together add 1.
    ++writes_;
}

} // namespace fendral::tutorial
