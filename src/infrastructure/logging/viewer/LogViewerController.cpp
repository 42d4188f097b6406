/*
 * Drives the log viewer: it loads plain and sealed logs from disk or remote storage into one
 * record store, then derives titles, search texts, session rows, a summary and a step-by-step
 * replay from it. Each load ends in ingest(), which replaces the store and calls rebuildDerived()
 * and resetReplay(). Sealed files take a detour through the admin service, whose signals are
 * accepted only while busy_ is set. The record table and the flow list are two filtered views of
 * the same store, addressed by record index. The remote browser fills device, date and file lists
 * from the replies to browse requests.
 */
#include "infrastructure/logging/viewer/LogViewerController.h"

#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "core/logging/LogManager.h"
#include "infrastructure/logging/FileLogger.h"
#include "infrastructure/logging/SealedLog.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <limits>

namespace fendral::diagnostics::viewer {

namespace {

const QString kNoValueText = QString(QChar(0x2014));
const QString kStatusJoin = QStringLiteral(" \u00B7 ");
// Needed because a negative session in LogRecordFilter means every session; this value makes the
// filter match none instead.
constexpr int kNoSession = std::numeric_limits<int>::max(); // a session index no record carries

// Cuts after whichever separator comes last, so names written with either slash style work on each
// platform: "a/b\c.log" gives "c.log". A name without separators has both searches at -1 and is
// returned whole.
QString fileNamePart(const QString& name)
{
    const int slash = int(std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))));
    return slash >= 0 ? name.mid(slash + 1) : name;
}

// A missing start or an end before the start counts as 0, so such a session cannot make the summed
// duration shrink.
qint64 sessionDuration(const LogSession& session)
{
    return session.startMs >= 0 && session.endMs >= session.startMs ? session.endMs - session.startMs : 0;
}

} // namespace

// The service may be null; the viewer then still opens plain local files, and adminSessionHolds()
// stays false.
LogViewerController::LogViewerController(diagnostics::ClientLogAdminService* service,
                                         std::function<bool()> adminSession, QObject* parent,
                                         const QString& catalogPath)
    : QObject(parent)
    , adminService_(service)
    , adminSession_(std::move(adminSession))
    , recordsModel_(this)
    , flowModel_(this)
{
    filter_.showNoise = false;
    QString error;
    // Written straight to status_ because nothing can be connected to statusChanged yet. A failed
    // load is not fatal, since the catalog's lookups have fallbacks.
    if (!catalog_.load(catalogPath, &error))
        status_ = QStringLiteral("catalog: ") + error;
    // Both models keep pointers to these members, so the lists may be refilled but the members
    // must live as long as the models do.
    recordsModel_.setSource(&store_, &catalog_, &recordTitles_, &searchTexts_);
    flowModel_.setSource(&store_, &catalog_, &recordTitles_, &searchTexts_);
    // The interval only sets how often replay is advanced. advanceReplay() measures the real time
    // between ticks, so a late tick does not slow the replay down.
    replayTimer_.setInterval(40);
    connect(&replayTimer_, &QTimer::timeout, this, &LogViewerController::advanceReplay);
    if (service) {
        connect(service, &ClientLogAdminService::browsed, this, &LogViewerController::onBrowsed);
        connect(service, &ClientLogAdminService::browseFailed, this, &LogViewerController::onBrowseFailed);
        connect(service, &ClientLogAdminService::progress, this, &LogViewerController::onProgress);
        connect(service, &ClientLogAdminService::memoryLogReady, this, &LogViewerController::onMemoryLogReady);
        connect(service, &ClientLogAdminService::memoryFetchFinished, this,
                &LogViewerController::onMemoryFetchFinished);
    }
    // Gives the summary, the event names and both models a valid empty state before the first
    // load.
    rebuildDerived();
}

// Goes through clearAll() so that plaintext still waiting in the source lists passes through
// secureWipe before it is released.
LogViewerController::~LogViewerController()
{
    clearAll();
}

// Asks the callback on each call instead of caching the answer, so an admin session that ends is
// noticed at the next action. True also guarantees that adminService_ is non-null, which the
// remote methods rely on when they dereference it.
bool LogViewerController::adminSessionHolds() const
{
    return adminService_ && adminSession_ && adminSession_();
}

bool LogViewerController::remoteAvailable() const
{
    return adminSessionHolds();
}

void LogViewerController::setStatus(const QString& text)
{
    if (text == status_)
        return;
    status_ = text;
    emit statusChanged();
}

void LogViewerController::setBusy(bool busy)
{
    if (busy == busy_)
        return;
    busy_ = busy;
    emit busyChanged();
}

// Hands each non-empty buffer to secureWipe before clear(), because releasing memory does not
// erase its contents. Methods that take over a source list must end here or pass the list on.
void LogViewerController::wipeSources(QList<Source>& sources)
{
    for (Source& source : sources) {
        if (!source.second.isEmpty())
            secureWipe(source.second.data(), std::size_t(source.second.size()));
        source.second.clear();
    }
    sources.clear();
}

// ---- filters --------------------------------------------------------------------------

void LogViewerController::applyRecordFilter()
{
    // Works on a copy with flowMode off: the record table skips the second pass that computes gaps
    // and error marks, and filter_ keeps only what the user chose.
    LogRecordFilter filter = filter_;
    filter.flowMode = false;
    recordsModel_.setFilter(filter);
}

// Builds its filter from scratch, so search text, category, event and severity chosen for the
// record table do not affect the flow list. Only the current session and the flow's own noise
// switch count.
void LogViewerController::applyFlowFilter()
{
    LogRecordFilter filter;
    // Without a current session the flow list has to be empty; passing -1 on would list every
    // session.
    filter.session = currentSession_ >= 0 ? currentSession_ : kNoSession;
    filter.showNoise = flowShowNoise_;
    filter.flowMode = true;
    flowModel_.setFilter(filter);
}

// Common path of the filter setters: the member pointer picks the field, and an unchanged value
// returns early, which spares a pass over all records and a signal. The model is refiltered before
// filterChanged goes out, so listeners already see the new rows.
template <typename T> void LogViewerController::setFilterField(T LogRecordFilter::*field, const T& value)
{
    if (filter_.*field == value)
        return;
    filter_.*field = value;
    applyRecordFilter();
    emit filterChanged();
}

void LogViewerController::setSearchText(const QString& text)
{
    // Lower case to match searchTexts_, since the list model compares case-sensitively. Trimming
    // makes a text of blanks only equal to no search.
    setFilterField(&LogRecordFilter::searchText, text.trimmed().toLower());
}

void LogViewerController::setCategoryFilter(const QString& category)
{
    setFilterField(&LogRecordFilter::category, category);
}

void LogViewerController::setMinSeverity(int level)
{
    setFilterField(&LogRecordFilter::minSeverity, level);
}

void LogViewerController::setEventFilter(const QString& event)
{
    setFilterField(&LogRecordFilter::eventName, event);
}

void LogViewerController::setSessionFilter(int session)
{
    setFilterField(&LogRecordFilter::session, session);
}

void LogViewerController::setShowNoise(bool show)
{
    setFilterField(&LogRecordFilter::showNoise, show);
}

// ---- derived data ---------------------------------------------------------------------

QString LogViewerController::titleOf(int index) const
{
    // An index outside recordTitles_ falls back to the record's event name, and one outside the
    // store to that of a default-constructed record.
    return index >= 0 && index < recordTitles_.size() ? recordTitles_.at(index) : store_.records.value(index).event;
}

QString LogViewerController::formatTime(qint64 ms) const
{
    if (ms < 0)
        return kNoValueText;
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Picks the largest non-zero unit and drops the finer rest. 3,725,000 ms is 3725 s, so 1 hour, 2
// minutes and 5 seconds: "1h 2m 5s". From one day up the seconds are left out, so 90,061,000 ms
// gives "1d 1h 1m".
QString LogViewerController::formatDuration(qlonglong ms) const
{
    if (ms < 0)
        return kNoValueText;
    if (ms <= 999)
        return QStringLiteral("%1 ms").arg(ms);
    const qlonglong days = ms / 86400000;
    const qlonglong s = (ms / 1000) % 86400;
    const qlonglong hours = s / 3600;
    const qlonglong minutes = (s % 3600) / 60;
    const qlonglong seconds = s % 60;
    if (days > 0)
        return QStringLiteral("%1d %2h %3m").arg(days).arg(hours).arg(minutes);
    if (hours > 0)
        return QStringLiteral("%1h %2m %3s").arg(hours).arg(minutes).arg(seconds);
    if (minutes > 0)
        return QStringLiteral("%1m %2s").arg(minutes).arg(seconds);
    // The tenth is cut, not rounded: 1250 ms gives 250 / 100 = 2, so "1.2s".
    return QStringLiteral("%1.%2s").arg(seconds).arg((ms % 1000) / 100);
}

// Keeps both lists parallel to store_.records, which is how the models and titleOf() address them.
// Titles depend on the language, so this has to run after a language change as well as after a
// load.
void LogViewerController::buildSearchTexts()
{
    const int n = int(store_.records.size());
    recordTitles_.resize(n);
    searchTexts_.resize(n);
    for (int i = 0; i < n; ++i) {
        const LogRecord& record = store_.records[i];
        recordTitles_[i] = catalog_.renderTitle(record, language_);
        // Title and raw line are joined, so a search finds what the table shows as well as field
        // names and values that appear only in the line.
        searchTexts_[i] = (recordTitles_[i] + QLatin1Char(' ') + record.raw).toLower();
    }
}

// Recomputes everything that depends on the records or the language. The order matters: titles and
// search texts come first because the summary and both filters read them, and the models get the
// language before the reset that makes views fetch labels again.
void LogViewerController::rebuildDerived()
{
    buildSearchTexts();
    recordsModel_.setLanguage(language_);
    flowModel_.setLanguage(language_);

    // The set removes duplicates but has no stable order, hence the sort afterwards.
    QSet<QString> names;
    for (const LogRecord& record : store_.records)
        names.insert(record.event);
    eventNames_ = QStringList(names.begin(), names.end());
    std::sort(eventNames_.begin(), eventNames_.end());

    sessions_.clear();
    // The list position g is the session index that setSessionFilter() and setCurrentSession()
    // expect, so no session may be skipped here. Only the label counts from 1.
    for (int g = 0; g < store_.sessions.size(); ++g) {
        const LogSession& session = store_.sessions[g];
        const qint64 duration = sessionDuration(session);
        const QString start = formatTime(session.startMs);
        const QString durationText = formatDuration(duration);
        const QString source = session.source >= 0 && session.source < store_.sources.size()
                                   ? fileNamePart(store_.sources[session.source].name)
                                   : QString();
        // The three texts of the label go in through a single arg() call, so a sequence such as
        // "%1" inside a version text is not taken for a placeholder. An empty version also drops
        // its separator.
        sessions_.append(QVariantMap{
            {QStringLiteral("index"), g},
            {QStringLiteral("start"), start},
            {QStringLiteral("duration"), durationText},
            {QStringLiteral("durationMs"), duration},
            {QStringLiteral("version"), session.version},
            {QStringLiteral("os"), session.os},
            {QStringLiteral("errors"), session.errors},
            {QStringLiteral("warnings"), session.warnings},
            {QStringLiteral("count"), session.lastRecord - session.firstRecord + 1},
            {QStringLiteral("unclean"), session.unclean},
            {QStringLiteral("virtual"), session.isVirtual},
            {QStringLiteral("source"), source},
            {QStringLiteral("label"),
             QStringLiteral("#%1 \u00B7 %2 \u00B7 %3%4")
                 .arg(g + 1)
                 .arg(start, durationText, session.version.isEmpty() ? QString() : kStatusJoin + session.version)},
        });
    }
    buildSummary();
    applyRecordFilter();
    applyFlowFilter();
    emit dataChanged();
}

// Collects the totals in one pass over the sessions and one over the records. It needs
// recordTitles_ to be current, because the problem list takes its titles from titleOf().
void LogViewerController::buildSummary()
{
    qint64 totalDuration = 0;
    int appLaunches = 0;
    int uncleanSessions = 0;
    QStringList versions;
    QStringList oses;
    for (const LogSession& session : store_.sessions) {
        totalDuration += sessionDuration(session);
        appLaunches += session.appLaunches;
        if (session.unclean)
            ++uncleanSessions;
        if (!session.version.isEmpty() && !versions.contains(session.version))
            versions.append(session.version);
        if (!session.os.isEmpty() && !oses.contains(session.os))
            oses.append(session.os);
    }
    struct ProblemTally {
        QString event;
        int count = 0;
        int severity = 0;
        int lastIndex = -1;
    };
    QHash<QString, ProblemTally> tallies;
    qint64 first = -1;
    qint64 last = -1;
    int uncleanRecords = 0;
    int errors = 0;
    int criticals = 0;
    int warnings = 0;
    for (int i = 0; i < store_.records.size(); ++i) {
        const LogRecord& record = store_.records[i];
        // Records without a parsed time are left out of the range but still counted below. first
        // and last are set by the same record at the start, so a non-negative first implies a
        // valid last.
        if (record.tsMs >= 0) {
            if (first < 0 || record.tsMs < first)
                first = record.tsMs;
            if (record.tsMs > last)
                last = record.tsMs;
        }
        if (record.event == QLatin1String("unclean_shutdown"))
            ++uncleanRecords;
        // A critical record counts twice, once here and once among the errors. Severities 2, 3, 4
        // give 1 warning, 2 errors and 1 critical.
        if (record.severity >= kSeverityCritical)
            ++criticals;
        if (record.severity >= kSeverityError)
            ++errors;
        else if (record.severity == kSeverityWarning)
            ++warnings;
        // Tallies per event name, keeping the highest severity seen. Since i ascends, lastIndex
        // ends on the last occurrence in store order, which supplies the title and time shown.
        if (record.severity >= kSeverityWarning) {
            ProblemTally& tally = tallies[record.event];
            tally.event = record.event;
            ++tally.count;
            tally.severity = std::max(tally.severity, record.severity);
            tally.lastIndex = i;
        }
    }
    QList<ProblemTally> ordered = tallies.values();
    // Events that reached error level come before mere warnings however often those occurred: one
    // error outranks fifty warnings. Then the count decides, and finally the name, so that ties do
    // not follow the hash's arbitrary order.
    std::sort(ordered.begin(), ordered.end(), [](const ProblemTally& a, const ProblemTally& b) {
        const bool aError = a.severity >= kSeverityError;
        const bool bError = b.severity >= kSeverityError;
        if (aError != bError)
            return aError;
        if (a.count != b.count)
            return a.count > b.count;
        return a.event < b.event;
    });
    QVariantList problems;
    for (int i = 0; i < ordered.size() && i < 6; ++i) {
        const ProblemTally& tally = ordered[i];
        problems.append(QVariantMap{
            {QStringLiteral("event"), tally.event},
            {QStringLiteral("title"), titleOf(tally.lastIndex)},
            {QStringLiteral("count"), tally.count},
            {QStringLiteral("severity"), tally.severity},
            {QStringLiteral("severityColor"), catalog_.severityColor(tally.severity)},
            {QStringLiteral("severityLabel"), catalog_.severityLabel(tally.severity, language_)},
            {QStringLiteral("explain"), catalog_.explainText(tally.event, language_)},
            {QStringLiteral("lastTime"), formatTime(store_.records[tally.lastIndex].tsMs)},
            {QStringLiteral("lastIndex"), tally.lastIndex},
        });
    }
    const int sessionCount = int(store_.sessions.size());
    QString range = kNoValueText;
    if (first >= 0) {
        range = QDateTime::fromMSecsSinceEpoch(first).toLocalTime().toString(QStringLiteral("yyyy-MM-dd")) +
                QStringLiteral(" \u2192 ") +
                QDateTime::fromMSecsSinceEpoch(last).toLocalTime().toString(QStringLiteral("MM-dd"));
    }
    summary_ = QVariantMap{
        {QStringLiteral("records"), int(store_.records.size())},
        {QStringLiteral("sources"), int(store_.sources.size())},
        {QStringLiteral("sessions"), sessionCount},
        {QStringLiteral("appLaunches"), appLaunches},
        {QStringLiteral("totalDuration"), formatDuration(totalDuration)},
        {QStringLiteral("avgDuration"), formatDuration(sessionCount > 0 ? totalDuration / sessionCount : 0)},
        {QStringLiteral("first"), formatTime(first)},
        {QStringLiteral("last"), formatTime(last)},
        {QStringLiteral("range"), range},
        {QStringLiteral("errors"), errors},
        {QStringLiteral("criticals"), criticals},
        {QStringLiteral("warnings"), warnings},
        {QStringLiteral("unclean"), std::max(uncleanRecords, uncleanSessions)},
        {QStringLiteral("versions"), versions.join(QStringLiteral(", "))},
        {QStringLiteral("oses"), oses.join(QStringLiteral(", "))},
        {QStringLiteral("skipped"), store_.skippedLineCount()},
        {QStringLiteral("topProblems"), problems},
    };
}

// An empty language means Turkish. Besides the rebuilt data, the selection and replay signals are
// needed because their labels are produced in the current language each time they are read.
void LogViewerController::setLanguage(const QString& language)
{
    const QString value = language.isEmpty() ? QStringLiteral("tr") : language;
    if (value == language_)
        return;
    language_ = value;
    emit languageChanged();
    rebuildDerived();
    emit selectionChanged();
    emit replayChanged();
}

QStringList LogViewerController::sourceNames() const
{
    QStringList names;
    for (const LogSource& source : store_.sources)
        names.append(fileNamePart(source.name));
    return names;
}

QVariantList LogViewerController::categories() const
{
    QVariantList list;
    for (const QString& key : catalog_.categoryOrder)
        list.append(QVariantMap{{QStringLiteral("key"), key},
                                {QStringLiteral("label"), catalog_.categoryLabel(key, language_)},
                                {QStringLiteral("color"), catalog_.categoryColor(key)}});
    return list;
}

QVariantList LogViewerController::severities() const
{
    QVariantList list;
    // Covers kSeverityDebug (0) to kSeverityCritical (4); the value is what setMinSeverity()
    // takes.
    for (int level = 0; level < 5; ++level)
        list.append(QVariantMap{{QStringLiteral("value"), level},
                                {QStringLiteral("label"), catalog_.severityLabel(level, language_)},
                                {QStringLiteral("color"), catalog_.severityColor(level)}});
    return list;
}

// ---- clearing and loading -------------------------------------------------------------

void LogViewerController::clearAll()
{
    replayTimer_.stop();
    if (adminService_)
        adminService_->resetSession();
    wipeSources(pendingPlainSources_);
    wipeSources(fetchedSources_);
    truncatedSources_.clear();
    store_.clear();
    recordTitles_.clear();
    searchTexts_.clear();
    selectedIndex_ = -1;
    currentSession_ = -1;
    meshPointList_.clear();
    replayStateMap_.clear();
    replayMarks_.clear();
    replayPos_ = 0;
    // From here on the memory fetch handlers return at once, so a late signal from the dropped
    // fetch cannot refill the store.
    setBusy(false);
    if (remoteBusy_) {
        remoteBusy_ = false;
        emit remoteChanged();
    }
    rebuildDerived();
    emit selectionChanged();
    emit currentSessionChanged();
    emit replayChanged();
    emit playingChanged();
}

void LogViewerController::openLocalFiles()
{
    const QStringList paths = QFileDialog::getOpenFileNames(
        QApplication::activeWindow(), core::Lang::s("lv_open_dialog_title"),
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), core::Lang::s("lv_open_filter"));
    if (!paths.isEmpty())
        loadLocalFiles(paths);
}

// Sorts the paths into sealed and plain ones. Plain files are read here and ingested at once
// unless a sealed file is among them; then they travel with the fetch, so that the whole choice
// appears as one load. Does nothing while another load runs.
void LogViewerController::loadLocalFiles(const QStringList& paths)
{
    if (busy_ || paths.isEmpty())
        return;
    // One of them may be this session's file: every record logged so far goes into it first.
    core::logging::LogManager::instance().flush();
    FileLogger::flushRunning();
    QStringList sealed;
    QList<Source> plain;
    QStringList failed;
    for (const QString& path : paths) {
        // The running session's file (".enc.part") is sealed chunk by chunk as it is written.
        if (path.endsWith(QLatin1String(".enc"), Qt::CaseInsensitive) ||
            path.endsWith(QLatin1String(".enc.part"), Qt::CaseInsensitive)) {
            sealed.append(path);
            continue;
        }
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            plain.append({path, file.readAll()});
        else
            failed.append(QFileInfo(path).fileName());
    }
    if (!sealed.isEmpty()) {
        // Without an admin session the whole choice is refused, the plain files in it included.
        if (adminSessionHolds()) {
            startFetch({}, sealed, std::move(plain));
        } else {
            wipeSources(plain);
            setStatus(core::Lang::s("lv_status_enc_needs_admin"));
        }
        return;
    }
    const QString readFailed = core::Lang::s("lv_status_read_failed").arg(failed.join(QStringLiteral(", ")));
    if (!plain.isEmpty()) {
        ingest(std::move(plain));
        // ingest() has just written its own status, so the unreadable files are appended to it.
        if (!failed.isEmpty())
            setStatus(status_ + kStatusJoin + readFailed);
    } else if (!failed.isEmpty()) {
        setStatus(readFailed);
    }
}

// Takes over plainSources and parks them until onMemoryFetchFinished() merges them with the
// decrypted logs. Each path that refuses the fetch wipes them first.
void LogViewerController::startFetch(const QStringList& remotePaths, const QStringList& localSealedPaths,
                                     QList<Source> plainSources)
{
    if (!adminService_ || adminService_->isBusy()) {
        wipeSources(plainSources);
        setStatus(core::Lang::s("st_accountpanel_logs_err_busy"));
        return;
    }
    pendingPlainSources_ = std::move(plainSources);
    fetchedSources_.clear();
    truncatedSources_.clear();
    // Set before the request because the fetch handlers ignore signals while busy_ is false,
    // including one emitted from inside fetchToMemory().
    setBusy(true);
    setStatus(core::Lang::s("lv_status_loading"));
    if (adminService_->fetchToMemory(remotePaths, localSealedPaths))
        return;
    // The request was not accepted, so no finish signal is awaited: the parked sources and the
    // busy flag are undone here.
    wipeSources(pendingPlainSources_);
    setBusy(false);
    setStatus(core::Lang::s("st_accountpanel_logs_err_busy"));
}

void LogViewerController::onProgress(int done, int total)
{
    if (busy_)
        setStatus(core::Lang::s("lv_status_decrypting").arg(done).arg(total));
}

// Collects the logs one by one; nothing reaches the store until the fetch ends, so the current
// view stays usable meanwhile. The source name is also the key under which ingest() looks up the
// truncated mark.
void LogViewerController::onMemoryLogReady(const QString& source, const QByteArray& plaintext, bool truncatedTail)
{
    if (!busy_)
        return;
    fetchedSources_.append({source, plaintext});
    if (truncatedTail)
        truncatedSources_.insert(source);
}

void LogViewerController::onMemoryFetchFinished(const diagnostics::ClientLogAdminService::Result& result)
{
    if (!busy_)
        return;
    // The exchange empties both members in the same step, so the next fetch starts without
    // leftovers. Plain files come first, then the fetched ones in order of arrival.
    QList<Source> merged = std::exchange(pendingPlainSources_, {});
    merged += std::exchange(fetchedSources_, {});
    setBusy(false);
    remoteBusy_ = false;
    emit remoteChanged();
    // A failed fetch that delivered nothing leaves the loaded records alone. If some sources did
    // arrive, they are shown, and the error is appended to the load status further down.
    if (!result.ok && merged.isEmpty()) {
        setStatus(errorText(result.code, result.detail));
        return;
    }
    ingest(std::move(merged));
    if (result.ok && result.failed > 0)
        setStatus(status_ + kStatusJoin +
                  core::Lang::counted("lv_status_fetch_partial", result.failed).arg(result.failed));
    else if (!result.ok)
        setStatus(status_ + kStatusJoin + errorText(result.code, result.detail));
}

// Replaces the store's content; loads do not add up. The sources are wiped once the store has
// taken them in, and the truncated marks are dropped only after appendSource() has read them.
void LogViewerController::ingest(QList<Source> sources)
{
    if (replayTimer_.isActive()) {
        replayTimer_.stop();
        emit playingChanged();
    }
    store_.clear();
    for (const Source& source : sources)
        store_.appendSource(source.first, source.second, truncatedSources_.contains(source.first));
    wipeSources(sources);
    truncatedSources_.clear();
    // Sessions span the appended sources, so they are built after the last one. The session
    // choice, the filters and the replay below depend on them.
    store_.rebuildSessions(catalog_);
    selectedIndex_ = -1;
    currentSession_ = -1;
    // Starts with the first session that has errors, or session 0 if none has. With error counts
    // 0, 0, 3, 1 the choice is session 2.
    if (!store_.sessions.isEmpty()) {
        currentSession_ = 0;
        for (int g = 0; g < store_.sessions.size(); ++g) {
            if (store_.sessions[g].errors > 0) {
                currentSession_ = g;
                break;
            }
        }
    }
    // The filter survives a load, but a session index beyond the new list would hide every record,
    // so it returns to all sessions. This has to happen before rebuildDerived() applies the
    // filter.
    if (filter_.session >= store_.sessions.size())
        filter_.session = -1;
    rebuildDerived();
    // After rebuildDerived(), whose flow filter already uses the new currentSession_. The timer
    // was stopped above, so this call does not announce a play state change a second time.
    resetReplay();
    emit selectionChanged();
    emit currentSessionChanged();
    emit filterChanged();

    // The number is passed twice: to counted() to choose the wording, and to arg() to fill it in.
    const auto counted = [](const char* key, qint64 n) { return core::Lang::counted(key, n).arg(n); };
    QString text = core::Lang::s("lv_status_loaded")
                       .arg(counted("lv_session_records", qint64(store_.records.size())),
                            counted("lv_sessions_n", qint64(store_.sessions.size())),
                            counted("lv_card_sources", qint64(store_.sources.size())));
    const int skipped = store_.skippedLineCount();
    if (skipped > 0)
        text += kStatusJoin + core::Lang::counted("lv_status_skipped", skipped).arg(skipped);
    int truncated = 0;
    for (const LogSource& source : store_.sources)
        truncated += source.truncated ? 1 : 0;
    if (truncated > 0)
        text += kStatusJoin + core::Lang::counted("lv_status_truncated", truncated).arg(truncated);
    setStatus(text);
}

// An aborted request gives an empty text, since it is no error to report. A code missing from the
// table is shown as a network error together with its detail.
QString LogViewerController::errorText(const QString& code, const QString& detail)
{
    if (code == QLatin1String("aborted"))
        return {};
    static const QHash<QString, const char*> keys = {
        {QStringLiteral("not_signed_in"), "st_accountpanel_logs_err_not_signed_in"},
        {QStringLiteral("session_expired"), "st_accountpanel_logs_err_session_expired"},
        {QStringLiteral("not_admin"), "st_accountpanel_logs_err_not_admin"},
        {QStringLiteral("key_missing"), "st_accountpanel_logs_err_key_missing"},
        {QStringLiteral("bad_key"), "st_accountpanel_logs_err_bad_key"},
    };
    const auto it = keys.constFind(code);
    if (it != keys.constEnd())
        return core::Lang::s(*it);
    return core::Lang::s("st_accountpanel_logs_err_network").arg(detail);
}

// ---- export ---------------------------------------------------------------------------

bool LogViewerController::exportTo(const QString& path, const QString& format)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    const bool csv = format.compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0;
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    if (csv)
        out << "ts,event,severity,category,session,title,fields\n";
    for (const int index : recordsModel_.visibleRecords()) {
        const LogRecord& record = store_.records[index];
        if (!csv) {
            out << toJsonLine(record) << '\n';
            continue;
        }
        QStringList fields;
        fields.reserve(record.fields.size());
        for (const auto& field : record.fields)
            fields.append(field.first + QLatin1Char('=') + field.second);
        // The column order must follow the header line. Severity names are English in every viewer
        // language, while the title keeps the current one. Sessions count from 1 like the labels
        // in the session list, so session 0 is written as 1 and a record with session -1 as 0.
        out << csvField(record.ts) << ',' << csvField(record.event) << ','
            << catalog_.severityLabel(record.severity, QStringLiteral("en")).toLower() << ','
            << csvField(catalog_.find(record.event).category) << ',' << (record.session + 1) << ','
            << csvField(titleOf(index)) << ',' << csvField(fields.join(QStringLiteral("; "))) << '\n';
    }
    // The stream buffers its text, so a write error may show only after the flush; the status is
    // therefore checked here and before commit().
    out.flush();
    if (out.status() != QTextStream::Ok) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void LogViewerController::exportFiltered(const QString& format)
{
    const bool csv = format.compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0;
    const QString suggested = QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))
                                  .filePath(QStringLiteral("fendral-logs-filtered.") +
                                            (csv ? QStringLiteral("csv") : QStringLiteral("jsonl")));
    const QString path =
        QFileDialog::getSaveFileName(QApplication::activeWindow(), core::Lang::s("lv_export_dialog_title"), suggested,
                                     csv ? QStringLiteral("CSV (*.csv)") : QStringLiteral("JSON Lines (*.jsonl)"));
    if (path.isEmpty())
        return;
    // The model is not changed by the export, so its count is the number of records written.
    if (exportTo(path, format))
        setStatus(
            core::Lang::counted("lv_status_exported", recordsModel_.count()).arg(recordsModel_.count()).arg(path));
    else
        setStatus(core::Lang::s("lv_status_export_failed").arg(path));
}

// ---- selection and detail -------------------------------------------------------------

void LogViewerController::setSelectedIndex(int index)
{
    // Any index outside the store clears the selection instead of being clamped to a neighbour.
    if (index < -1 || index >= store_.records.size())
        index = -1;
    if (index == selectedIndex_)
        return;
    selectedIndex_ = index;
    emit selectionChanged();
}

// Computed anew on each call, including a replay of the state up to the selected record, so
// nothing here needs refreshing when the language or the data changes.
QVariantMap LogViewerController::selectedDetail() const
{
    if (selectedIndex_ < 0 || selectedIndex_ >= store_.records.size())
        return {};
    const LogRecord& record = store_.records[selectedIndex_];
    const EventEntry& entry = catalog_.find(record.event);
    const QString line = toJsonLine(record);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &parseError);
    // Indented JSON for reading; if the rebuilt line does not parse, the raw text is shown in its
    // place.
    const QString rawJson = parseError.error == QJsonParseError::NoError
                                ? QString::fromUtf8(document.toJson(QJsonDocument::Indented)).trimmed()
                                : record.raw;
    QVariantList fields;
    for (const auto& field : record.fields) {
        const QString valueLabel = catalog_.fieldValueLabel(record.event, field.first, field.second, language_);
        const auto declared = entry.fields.constFind(field.first);
        // valueLabel stays empty when the catalog has no better wording than the value itself,
        // which spares the view showing the same text twice. A field the catalog does not declare
        // is not legacy.
        fields.append(QVariantMap{
            {QStringLiteral("key"), field.first},
            {QStringLiteral("label"), catalog_.fieldLabel(record.event, field.first, language_)},
            {QStringLiteral("value"), field.second},
            {QStringLiteral("valueLabel"), valueLabel == field.second ? QString() : valueLabel},
            {QStringLiteral("legacy"), declared != entry.fields.constEnd() && declared->legacy},
        });
    }
    const QMap<QString, QVariant> state = store_.replayStateAt(catalog_, selectedIndex_);
    QVariantList stateRows;
    // Rows follow the catalog's key order, and keys without a value at this point are left out.
    // Unlike replayState(), keys outside that order are not listed.
    for (const QString& key : catalog_.stateKeyOrder) {
        const auto it = state.constFind(key);
        if (it == state.constEnd())
            continue;
        stateRows.append(QVariantMap{{QStringLiteral("key"), key},
                                     {QStringLiteral("label"), catalog_.stateKeyLabel(key, language_)},
                                     {QStringLiteral("value"), catalog_.formatStateValue(key, *it, language_)}});
    }
    return QVariantMap{
        {QStringLiteral("index"), selectedIndex_},
        {QStringLiteral("time"), formatTime(record.tsMs)},
        {QStringLiteral("rawTs"), record.ts},
        {QStringLiteral("event"), record.event},
        {QStringLiteral("known"), catalog_.contains(record.event)},
        {QStringLiteral("title"), titleOf(selectedIndex_)},
        {QStringLiteral("categoryLabel"), catalog_.categoryLabel(entry.category, language_)},
        {QStringLiteral("categoryColor"), catalog_.categoryColor(entry.category)},
        {QStringLiteral("severity"), record.severity},
        {QStringLiteral("severityLabel"), catalog_.severityLabel(record.severity, language_)},
        {QStringLiteral("severityColor"), catalog_.severityColor(record.severity)},
        {QStringLiteral("explain"), LogEventCatalog::pickText(entry.explain, language_)},
        {QStringLiteral("flow"), entry.flow},
        {QStringLiteral("marks"), entry.marks},
        {QStringLiteral("session"), record.session},
        {QStringLiteral("legacy"), record.legacy},
        {QStringLiteral("rawJson"), rawJson},
        {QStringLiteral("rawLine"), record.raw},
        {QStringLiteral("fields"), fields},
        {QStringLiteral("state"), stateRows},
    };
}

// ---- replay ---------------------------------------------------------------------------

void LogViewerController::setCurrentSession(int session)
{
    if (session < -1 || session >= store_.sessions.size())
        session = -1;
    if (session == currentSession_)
        return;
    currentSession_ = session;
    applyFlowFilter();
    resetReplay();
    emit currentSessionChanged();
}

// Concerns the flow list only; the record table has its own switch in filter_. The replay position
// is not touched, because replay steps through hidden records too.
void LogViewerController::setFlowShowNoise(bool show)
{
    if (show == flowShowNoise_)
        return;
    flowShowNoise_ = show;
    applyFlowFilter();
    emit currentSessionChanged();
}

void LogViewerController::setSpeed(int speed)
{
    // Clamping keeps the factor at 1 or more, so the replay budget always grows while time passes.
    speed = std::clamp(speed, 1, 64);
    if (speed == speed_)
        return;
    speed_ = speed;
    emit playingChanged();
}

void LogViewerController::setSkipGaps(bool skip)
{
    if (skip == skipGaps_)
        return;
    skipGaps_ = skip;
    emit playingChanged();
}

void LogViewerController::setMeshPlane(const QString& plane)
{
    // Anything other than "xz" selects "xy", so meshPoints() has just two cases to handle.
    const QString value = plane == QLatin1String("xz") ? plane : QStringLiteral("xy");
    if (value == meshPlane_)
        return;
    meshPlane_ = value;
    emit replayChanged();
}

// lastRecord is inclusive, hence the + 1: records 100 to 119 give a length of 20 and positions 0
// to 19.
int LogViewerController::replayLength() const
{
    if (currentSession_ < 0 || currentSession_ >= store_.sessions.size())
        return 0;
    const LogSession& session = store_.sessions[currentSession_];
    return session.lastRecord - session.firstRecord + 1;
}

int LogViewerController::replaySourceIndex() const
{
    if (currentSession_ < 0 || currentSession_ >= store_.sessions.size())
        return -1;
    return store_.sessions[currentSession_].firstRecord + replayPos_;
}

// Puts the replay on the first record of the current session and recomputes what holds for the
// whole session: the timeline marks, the mesh points and their bounds. It also stops playback, and
// reports that only if it was running.
void LogViewerController::resetReplay()
{
    const bool wasPlaying = replayTimer_.isActive();
    replayTimer_.stop();
    replayBudgetMs_ = 0;
    replayPos_ = 0;
    replayStateMap_.clear();
    replayMarks_.clear();
    meshPointList_.clear();
    for (int axis = 0; axis < 3; ++axis) {
        meshMin_[axis] = 0;
        meshMax_[axis] = 0;
    }
    if (currentSession_ >= 0 && currentSession_ < store_.sessions.size()) {
        const LogSession& session = store_.sessions[currentSession_];
        const int first = session.firstRecord;
        const int n = session.lastRecord - first + 1;
        // replayStateMap_ must match the state after the record at replayPos_, and position 0
        // already includes the first record. setReplayPosition() builds on this when it applies
        // only the records that follow.
        catalog_.applyState(replayStateMap_, store_.records[first]);
        // Caps the timeline at 400 marks however long the session is. Each bucket keeps its
        // highest severity, so an error is not hidden by warnings close to it; -1 means nothing to
        // mark.
        int buckets[400];
        std::fill(std::begin(buckets), std::end(buckets), -1);
        for (int i = first; i <= session.lastRecord; ++i) {
            const int severity = store_.records[i].severity;
            if (severity < kSeverityWarning)
                continue;
            // Maps the first record to bucket 0 and the last to 399. In a session of 1001 records,
            // offset 500 gives 500 / 1000 * 399 = 199.5, rounded to bucket 200. A single record
            // would divide by zero, so it goes to bucket 0.
            const int bucket = n < 2 ? 0 : int(std::lround(double(i - first) / double(n - 1) * 399.0));
            buckets[bucket] = std::max(buckets[bucket], severity);
        }
        for (int k = 0; k < 400; ++k) {
            if (buckets[k] < 0)
                continue;
            replayMarks_.append(QVariantMap{{QStringLiteral("pos"), k / 399.0},
                                            {QStringLiteral("error"), buckets[k] >= kSeverityError},
                                            {QStringLiteral("color"), catalog_.severityColor(buckets[k])}});
        }
        meshPointList_ = store_.meshPointsOfSession(currentSession_);
        for (int i = 0; i < meshPointList_.size(); ++i) {
            const double values[3] = {meshPointList_[i].x, meshPointList_[i].y, meshPointList_[i].z};
            for (int axis = 0; axis < 3; ++axis) {
                // The first point sets both bounds; starting from the zeros above would pull the
                // origin into the box.
                meshMin_[axis] = i == 0 ? values[axis] : std::min(meshMin_[axis], values[axis]);
                meshMax_[axis] = i == 0 ? values[axis] : std::max(meshMax_[axis], values[axis]);
            }
        }
    }
    emit replayChanged();
    if (wasPlaying)
        emit playingChanged();
}

// Moves to a position clamped to the session and brings the state map along. The map has to equal
// the effect of all records from the session's first to the new position, applied in order.
void LogViewerController::setReplayPosition(int pos)
{
    if (currentSession_ < 0 || currentSession_ >= store_.sessions.size())
        return;
    const LogSession& session = store_.sessions[currentSession_];
    if (session.lastRecord < session.firstRecord)
        return;
    pos = std::clamp(pos, 0, session.lastRecord - session.firstRecord);
    if (pos == replayPos_)
        return;
    // Going forward, only the new records are applied: from 10 to 13 these are 11, 12 and 13. A
    // step back cannot undo a record, so the state is rebuilt from the start: from 10 to 9 applies
    // 0 to 9 again.
    if (pos > replayPos_) {
        for (int i = session.firstRecord + replayPos_ + 1; i <= session.firstRecord + pos; ++i)
            catalog_.applyState(replayStateMap_, store_.records[i]);
    } else {
        replayStateMap_.clear();
        for (int i = session.firstRecord; i <= session.firstRecord + pos; ++i)
            catalog_.applyState(replayStateMap_, store_.records[i]);
    }
    replayPos_ = pos;
    emit replayChanged();
}

// A session with fewer than two records has nothing to play. At the end, play starts over from the
// first record.
void LogViewerController::play()
{
    if (replayLength() < 2)
        return;
    if (replayPos_ >= replayLength() - 1)
        setReplayPosition(0);
    // Clears unused time and restarts the clock, so the time spent paused does not count as
    // elapsed at the first tick.
    replayBudgetMs_ = 0;
    tickClock_.restart();
    replayTimer_.start();
    emit playingChanged();
}

void LogViewerController::pause()
{
    if (!replayTimer_.isActive())
        return;
    replayTimer_.stop();
    emit playingChanged();
}

void LogViewerController::togglePlay()
{
    if (replayTimer_.isActive())
        pause();
    else
        play();
}

void LogViewerController::stepForward()
{
    pause();
    // Past the end the position is clamped to where it already is, so the step changes nothing;
    // stepBack() behaves likewise at the start.
    setReplayPosition(replayPos_ + 1);
}

void LogViewerController::stepBack()
{
    pause();
    setReplayPosition(replayPos_ - 1);
}

void LogViewerController::seek(int pos)
{
    // Log time saved up at the old position would otherwise carry the replay past the new one too
    // early. Playback goes on if it was running.
    replayBudgetMs_ = 0;
    setReplayPosition(pos);
}

// Jumps to a record by its store index, changing the session first if needed. Such a change stops
// playback through resetReplay(); a jump within the session does not.
void LogViewerController::seekToSource(int sourceIndex)
{
    if (sourceIndex < 0 || sourceIndex >= store_.records.size())
        return;
    const int session = store_.records[sourceIndex].session;
    if (session != currentSession_) {
        // A session the store does not have becomes -1, and the method then ends after emptying
        // the replay, as there is no position to seek.
        const int target = session >= -1 && session < store_.sessions.size() ? session : -1;
        if (target != currentSession_) {
            currentSession_ = target;
            applyFlowFilter();
            resetReplay();
            emit currentSessionChanged();
        }
    }
    if (currentSession_ < 0)
        return;
    replayBudgetMs_ = 0;
    // Turns the store index into a position within the session: record 120 in a session that
    // starts at 100 is position 20.
    setReplayPosition(sourceIndex - store_.sessions[currentSession_].firstRecord);
}

void LogViewerController::advanceReplay()
{
    const qint64 elapsed = tickClock_.restart();
    advanceReplayBy(elapsed);
}

// Turns elapsed real time into log time and walks over as many records as that pays for. At speed
// 4 a tick of 40 ms adds 160 ms; with gaps of 100, 50 and 30 ms it takes two steps, and the 10 ms
// left over carry into the next tick.
void LogViewerController::advanceReplayBy(qint64 elapsedMs)
{
    if (replayLength() < 2)
        return;
    const LogSession& session = store_.sessions[currentSession_];
    const int first = session.firstRecord;
    const int lastIndex = session.lastRecord - first;
    replayBudgetMs_ += elapsedMs * std::max(speed_, 1);
    int i = replayPos_;
    // The step limit keeps one tick short when many records share a timestamp and cost nothing.
    // What is left of the budget is spent at the next tick.
    for (int steps = 0; i < lastIndex && steps < 4000; ++steps) {
        const qint64 current = store_.records[first + i].tsMs;
        const qint64 next = store_.records[first + i + 1].tsMs;
        // A missing time or a clock that went backwards counts as no gap, so replay cannot stall
        // there or gain budget from a negative one.
        qint64 gap = current < 0 || next < current ? 0 : next - current;
        // Limits a gap to 1000 ms of log time, before the speed factor: an idle hour takes one
        // second at speed 1 and a quarter of a second at speed 4.
        if (skipGaps_)
            gap = std::min<qint64>(gap, 1000);
        if (replayBudgetMs_ < gap)
            break;
        replayBudgetMs_ -= gap;
        ++i;
    }
    // One move for all steps of the tick, so the state is applied in a single run and
    // replayChanged goes out once.
    if (i != replayPos_)
        setReplayPosition(i);
    // Stops at the last record by itself. The timer check avoids a needless signal when the method
    // is called while paused.
    if (replayPos_ >= lastIndex && replayTimer_.isActive()) {
        replayTimer_.stop();
        emit playingChanged();
    }
}

QVariantMap LogViewerController::replayRecord() const
{
    const int r = replaySourceIndex();
    if (r < 0 || r >= store_.records.size())
        return {};
    const LogSession& session = store_.sessions[currentSession_];
    const LogRecord& record = store_.records[r];
    // Measured from the session's start. A record dated before it gives a negative value, which
    // formatDuration() shows as a dash, while unknown times give 0.
    const qint64 elapsed = record.tsMs >= 0 && session.startMs >= 0 ? record.tsMs - session.startMs : 0;
    const qint64 total = session.startMs >= 0 && session.endMs >= session.startMs ? session.endMs - session.startMs : 0;
    return QVariantMap{
        {QStringLiteral("index"), r},
        {QStringLiteral("time"), formatTime(record.tsMs)},
        {QStringLiteral("elapsed"), formatDuration(elapsed)},
        {QStringLiteral("total"), formatDuration(total)},
        {QStringLiteral("event"), record.event},
        {QStringLiteral("title"), titleOf(r)},
        {QStringLiteral("severity"), record.severity},
        {QStringLiteral("severityColor"), catalog_.severityColor(record.severity)},
        {QStringLiteral("categoryColor"), catalog_.categoryColor(catalog_.find(record.event).category)},
    };
}

// Lists the keys the catalog knows in its order with labels and formatted values, then the
// remaining keys in map order with their raw names, so state that the catalog does not describe
// stays visible.
QVariantList LogViewerController::replayState() const
{
    QVariantList rows;
    for (const QString& key : catalog_.stateKeyOrder) {
        const auto it = replayStateMap_.constFind(key);
        if (it == replayStateMap_.constEnd())
            continue;
        rows.append(QVariantMap{{QStringLiteral("key"), key},
                                {QStringLiteral("label"), catalog_.stateKeyLabel(key, language_)},
                                {QStringLiteral("value"), catalog_.formatStateValue(key, *it, language_)},
                                {QStringLiteral("alert"),
                                 key == QLatin1String("lastError") || key == QLatin1String("previousSessionCrashed")}});
    }
    for (auto it = replayStateMap_.constBegin(); it != replayStateMap_.constEnd(); ++it) {
        if (catalog_.stateKeyOrder.contains(it.key()))
            continue;
        rows.append(QVariantMap{{QStringLiteral("key"), it.key()},
                                {QStringLiteral("label"), it.key()},
                                {QStringLiteral("value"), it.value().toString()},
                                {QStringLiteral("alert"), false}});
    }
    return rows;
}

// Returns the mesh points reached by the current replay position, scaled for drawing. The binary
// search needs meshPointList_ ordered by record index.
QVariantList LogViewerController::meshPoints() const
{
    QVariantList list;
    const int r = replaySourceIndex();
    if (r < 0)
        return list;
    const auto end = std::upper_bound(meshPointList_.begin(), meshPointList_.end(), r,
                                      [](int index, const MeshPoint& point) { return index < point.record; });
    const int e = int(end - meshPointList_.begin());
    // Only the latest 1500 points are returned, which bounds the work at each replay change: with
    // e at 2000 the list starts at point 500.
    const int begin = std::max(0, e - 1500);
    const int vertical = meshPlane_ == QLatin1String("xz") ? 2 : 1;
    // The bounds cover the whole session rather than the points reached so far, so the drawing
    // does not shift or rescale during replay. The small minimum prevents a division by zero when
    // all points share a coordinate.
    const double spanX = std::max(meshMax_[0] - meshMin_[0], 0.000001);
    const double spanV = std::max(meshMax_[vertical] - meshMin_[vertical], 0.000001);
    // One side length for both axes keeps the proportions, and the factor leaves a margin. With X
    // from 0 to 100 and the other axis from 0 to 50, side is 108: X 100 gives 50 / 108 + 0.5,
    // about 0.96, and X 0 about 0.04.
    const double side = std::max(spanX, spanV) * 1.08;
    const double centreX = (meshMin_[0] + meshMax_[0]) / 2;
    const double centreV = (meshMin_[vertical] + meshMax_[vertical]) / 2;
    for (int i = begin; i < e; ++i) {
        const MeshPoint& point = meshPointList_[i];
        const double v = vertical == 2 ? point.z : point.y;
        list.append(QVariantMap{{QStringLiteral("u"), (point.x - centreX) / side + 0.5},
                                {QStringLiteral("v"), (v - centreV) / side + 0.5},
                                {QStringLiteral("last"), i == e - 1},
                                {QStringLiteral("tool"), point.tool}});
    }
    return list;
}

// ---- remote browser -------------------------------------------------------------------

void LogViewerController::refreshDevices()
{
    if (!adminSessionHolds()) {
        remoteStatus_ = core::Lang::s("st_accountpanel_logs_err_not_admin");
        emit remoteChanged();
        return;
    }
    devices_.clear();
    dates_.clear();
    files_.clear();
    remoteDevice_.clear();
    remoteDate_.clear();
    remoteBusy_ = true;
    remoteStatus_ = core::Lang::s("lv_remote_listing");
    emit remoteChanged();
    adminService_->browse(QString());
}

void LogViewerController::selectDevice(const QString& device)
{
    // The prefix is checked before anything changes, so an unusable name leaves the current choice
    // and its lists in place.
    if (!adminSessionHolds() || !isValidBrowsePrefix(device + QLatin1Char('/')))
        return;
    remoteDevice_ = device;
    remoteDate_.clear();
    dates_.clear();
    files_.clear();
    remoteStatus_ = core::Lang::s("lv_remote_listing");
    emit remoteChanged();
    adminService_->browse(device + QLatin1Char('/'));
}

void LogViewerController::selectDate(const QString& date)
{
    if (!adminSessionHolds() || remoteDevice_.isEmpty())
        return;
    const QString prefix = remoteDevice_ + QLatin1Char('/') + date + QLatin1Char('/');
    if (!isValidBrowsePrefix(prefix))
        return;
    remoteDate_ = date;
    files_.clear();
    remoteStatus_ = core::Lang::s("lv_remote_listing");
    emit remoteChanged();
    adminService_->browse(prefix);
}

// Handles replies for all three levels, told apart by the slashes in the prefix: "" lists devices,
// "dev/" the dates of one, "dev/day/" the files of one date. Each level asks for the next to fill
// in the device table, so replies also arrive for devices the user has not selected; those update
// only the table.
void LogViewerController::onBrowsed(const QString& prefix, const QVariantList& entries)
{
    const int level = int(prefix.count(QLatin1Char('/')));
    const QStringList segments = prefix.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (level == 0) {
        devices_.clear();
        for (const QVariant& value : entries) {
            const QVariantMap entry = value.toMap();
            const QString name = entry.value(QStringLiteral("name")).toString();
            if (entry.value(QStringLiteral("isFolder")).toBool() && isValidBrowsePrefix(name + QLatin1Char('/')))
                devices_.append(QVariantMap{{QStringLiteral("id"), name},
                                            {QStringLiteral("lastDate"), QString()},
                                            {QStringLiteral("dates"), -1},
                                            {QStringLiteral("files"), -1}});
        }
        remoteBusy_ = false;
        remoteStatus_ = core::Lang::counted("lv_remote_devices", devices_.size()).arg(devices_.size());
        emit remoteChanged();
        // Runs over a copy, because a reply delivered from inside browse() would change devices_
        // during the loop.
        const QVariantList listed = devices_;
        for (const QVariant& device : listed) {
            if (adminService_)
                adminService_->browse(device.toMap().value(QStringLiteral("id")).toString() + QLatin1Char('/'));
        }
        return;
    }
    const QString device = segments.value(0);
    if (level == 1) {
        QStringList dateNames;
        for (const QVariant& value : entries) {
            const QVariantMap entry = value.toMap();
            if (entry.value(QStringLiteral("isFolder")).toBool())
                dateNames.append(entry.value(QStringLiteral("name")).toString());
        }
        // Descending by name, so the first entry is the latest date when the folder names sort by
        // date. That entry becomes lastDate.
        std::sort(dateNames.begin(), dateNames.end());
        std::reverse(dateNames.begin(), dateNames.end());
        QStringList countFiles;
        for (QVariant& value : devices_) {
            QVariantMap row = value.toMap();
            if (row.value(QStringLiteral("id")).toString() != device)
                continue;
            row.insert(QStringLiteral("dates"), int(dateNames.size()));
            row.insert(QStringLiteral("lastDate"), dateNames.value(0));
            // -1 means the files are not counted yet, so the newest date is requested once, not
            // each time the device is opened. The requests wait until the loop over devices_ has
            // ended.
            if (!dateNames.isEmpty() && row.value(QStringLiteral("files")).toInt() < 0)
                countFiles.append(prefix + dateNames.first() + QLatin1Char('/'));
            value = row;
        }
        // Replies to the background requests must not overwrite the date list of the device on
        // screen.
        if (device == remoteDevice_) {
            dates_.clear();
            for (const QString& date : dateNames)
                dates_.append(QVariantMap{{QStringLiteral("date"), date}});
            remoteStatus_ = core::Lang::counted("lv_remote_dates", dates_.size()).arg(dates_.size());
        }
        emit remoteChanged();
        for (const QString& dayPrefix : countFiles) {
            if (adminService_)
                adminService_->browse(dayPrefix);
        }
        return;
    }
    const QString date = segments.value(1);
    QVariantList fileEntries;
    for (const QVariant& value : entries) {
        const QVariantMap entry = value.toMap();
        if (entry.value(QStringLiteral("isFolder")).toBool())
            continue;
        const QString name = entry.value(QStringLiteral("name")).toString();
        const QString path = prefix + name;
        // Only names that form a valid remote path are listed, so the file count and
        // loadRemoteDate() leave the others out.
        if (isValidRemotePath(path))
            fileEntries.append(QVariantMap{{QStringLiteral("name"), name},
                                           {QStringLiteral("path"), path},
                                           {QStringLiteral("size"), entry.value(QStringLiteral("size"))}});
    }
    for (QVariant& value : devices_) {
        QVariantMap row = value.toMap();
        // The file count belongs to the latest date only; a reply for an older date the user
        // opened leaves it alone.
        if (row.value(QStringLiteral("id")).toString() == device &&
            row.value(QStringLiteral("lastDate")).toString() == date) {
            row.insert(QStringLiteral("files"), int(fileEntries.size()));
            value = row;
        }
    }
    // Both parts must match, because a reply may arrive after the user has moved to another device
    // or date.
    if (device == remoteDevice_ && date == remoteDate_) {
        files_ = fileEntries;
        remoteStatus_ = core::Lang::counted("lv_remote_files", files_.size()).arg(files_.size());
    }
    emit remoteChanged();
}

// The prefix is ignored: a failure at any level, background requests included, shows in the common
// status and ends the busy state. Lists already filled remain.
void LogViewerController::onBrowseFailed(const QString& /*prefix*/, const QString& code, const QString& detail)
{
    remoteBusy_ = false;
    remoteStatus_ = core::Lang::s("lv_remote_failed").arg(errorText(code, detail));
    emit remoteChanged();
}

// Keeps the valid paths, sorts them for a fixed request order and starts the fetch. With no valid
// path, or while another load runs, nothing changes.
void LogViewerController::loadRemoteFiles(const QStringList& remotePaths)
{
    if (!adminSessionHolds() || busy_)
        return;
    QStringList valid;
    for (const QString& path : remotePaths) {
        if (isValidRemotePath(path))
            valid.append(path);
    }
    std::sort(valid.begin(), valid.end());
    if (valid.isEmpty())
        return;
    remoteBusy_ = true;
    emit remoteChanged();
    startFetch(valid, {}, {});
    // If startFetch() was refused, busy_ is false and no finish signal will reset remoteBusy_, so
    // it is done here. A fetch that finished inside the call has already cleared both flags, and
    // the second check avoids another signal.
    if (!busy_ && remoteBusy_) {
        remoteBusy_ = false;
        emit remoteChanged();
    }
}

// Takes the paths from files_, so it loads just what is listed for the selected date.
void LogViewerController::loadRemoteDate()
{
    QStringList paths;
    for (const QVariant& file : files_)
        paths.append(file.toMap().value(QStringLiteral("path")).toString());
    loadRemoteFiles(paths);
}

} // namespace fendral::diagnostics::viewer
