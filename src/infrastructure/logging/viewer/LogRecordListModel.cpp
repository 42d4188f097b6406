/*
 * Filters loaded records into a list of ascending record indexes and answers each cell query from
 * them. setFilter() stores the criteria and rebuild() scans the data set inside a model reset;
 * data() then maps a row to its record and takes labels and colours from the catalog. Titles and
 * search texts are matched to records by index, so they have to be up to date before the filter
 * runs. In flow mode two more lists, parallel to the rows, hold the time gaps and the marks for
 * the last step before an error.
 */
#include "infrastructure/logging/viewer/LogRecordListModel.h"

#include "infrastructure/logging/viewer/LogDataSet.h"
#include "infrastructure/logging/viewer/LogEventCatalog.h"

#include <QDateTime>

#include <algorithm>

namespace fendral::diagnostics::viewer {

LogRecordListModel::LogRecordListModel(QObject* parent)
    : QAbstractListModel(parent)
{ }

void LogRecordListModel::setSource(const LogDataSet* data, const LogEventCatalog* catalog, const QStringList* titles,
                                   const QStringList* searchTexts)
{
    data_ = data;
    catalog_ = catalog;
    titles_ = titles;
    searchTexts_ = searchTexts;
}

void LogRecordListModel::setFilter(const LogRecordFilter& filter)
{
    filter_ = filter;
    rebuild();
}

// Scans in record order, so rows_ comes out ascending, which the binary search in rowForSource()
// depends on. Without a data set or catalog the model ends up empty.
void LogRecordListModel::rebuild()
{
    beginResetModel();
    rows_.clear();
    deltaMs_.clear();
    beforeError_.clear();
    if (data_ && catalog_) {
        const QList<LogRecord>& records = data_->records;
        int begin = 0;
        int end = int(records.size());
        // Narrows the scan to the session's inclusive range: firstRecord 10 and lastRecord 19 give
        // j from 10 to 19. A session index past the list leaves the full range, and the check
        // inside the loop then drops each record that does not carry that index.
        if (filter_.session >= 0 && filter_.session < data_->sessions.size()) {
            begin = data_->sessions[filter_.session].firstRecord;
            end = std::min(end, data_->sessions[filter_.session].lastRecord + 1);
        }
        const bool searching = !filter_.searchText.isEmpty();
        for (int j = begin; j < end; ++j) {
            const LogRecord& record = records[j];
            if (filter_.session >= 0 && record.session != filter_.session)
                continue;
            if (record.severity < filter_.minSeverity)
                continue;
            if (!filter_.eventName.isEmpty() && filter_.eventName != record.event)
                continue;
            // The catalog is consulted only when the category or noise rule needs it.
            if (!filter_.category.isEmpty() || !filter_.showNoise) {
                const EventEntry& entry = catalog_->find(record.event);
                if (!filter_.category.isEmpty() && filter_.category != entry.category)
                    continue;
                // Noise events at warning level or above stay visible even while noise is hidden.
                if (!filter_.showNoise && record.severity < kSeverityWarning && entry.flow == QLatin1String("noise"))
                    continue;
            }
            // Case-sensitive because both sides are expected in lower case. While searching, a
            // record without a search text is left out.
            if (searching && (!searchTexts_ || j >= searchTexts_->size() ||
                              !searchTexts_->at(j).contains(filter_.searchText, Qt::CaseSensitive)))
                continue;
            rows_.append(j);
        }
        if (filter_.flowMode) {
            const int n = int(rows_.size());
            // -1 stands for a gap that cannot be computed: the first row, a missing timestamp or a
            // change of session. Gaps run between visible rows, so they span the records filtered
            // out in between.
            deltaMs_.fill(-1, n);
            beforeError_.fill(0, n);
            int lastOrdinary = -1;
            for (int i = 0; i < n; ++i) {
                const LogRecord& record = records[rows_[i]];
                if (i > 0) {
                    const LogRecord& previous = records[rows_[i - 1]];
                    if (record.tsMs >= 0 && previous.tsMs >= 0 && previous.session == record.session)
                        deltaMs_[i] = record.tsMs - previous.tsMs;
                }
                // Flags the nearest visible row below error level that precedes an error in the
                // same session. With severities 1, 2, 3, 3 only the second row is flagged, and
                // both errors lead back to it.
                if (record.severity < kSeverityError) {
                    lastOrdinary = i;
                } else if (lastOrdinary >= 0 && records[rows_[lastOrdinary]].session == record.session) {
                    beforeError_[lastOrdinary] = 1;
                }
            }
        }
    }
    endResetModel();
    emit countChanged();
}

int LogRecordListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant LogRecordListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size() || !data_ || !catalog_)
        return {};
    const int recordIndex = rows_[index.row()];
    // The data set can be cleared or replaced before the next rebuild, while rows_ still holds old
    // indexes.
    if (recordIndex >= data_->records.size())
        return {};
    const LogRecord& record = data_->records[recordIndex];
    switch (role) {
    case SourceIndexRole:
        return recordIndex;
    case TimeRole:
        // Without a parsed time the record's own timestamp text is shown.
        return record.tsMs < 0 ? record.ts
                               : QDateTime::fromMSecsSinceEpoch(record.tsMs)
                                     .toLocalTime()
                                     .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case TimeMsRole:
        return record.tsMs;
    case EventNameRole:
        return record.event;
    case CategoryRole:
        return catalog_->find(record.event).category;
    case CategoryLabelRole:
        return catalog_->categoryLabel(catalog_->find(record.event).category, language_);
    case CategoryColorRole:
        return catalog_->categoryColor(catalog_->find(record.event).category);
    case SeverityRole:
        return record.severity;
    case SeverityLabelRole:
        return catalog_->severityLabel(record.severity, language_);
    case SeverityColorRole:
        return catalog_->severityColor(record.severity);
    case Qt::DisplayRole:
    case TitleRole:
        return titles_ && recordIndex < titles_->size() ? titles_->at(recordIndex) : record.event;
    case SessionRole:
        return record.session;
    case FlowRole:
        return catalog_->find(record.event).flow;
    case DeltaMsRole:
        return index.row() < deltaMs_.size() ? deltaMs_[index.row()] : qint64(-1);
    case BeforeErrorRole:
        return index.row() < beforeError_.size() && beforeError_[index.row()] != 0;
    case LegacyRole:
        return record.legacy;
    default:
        return {};
    }
}

QHash<int, QByteArray> LogRecordListModel::roleNames() const
{
    return {{SourceIndexRole, "sourceIndex"},
            {TimeRole, "time"},
            {TimeMsRole, "timeMs"},
            {EventNameRole, "eventName"},
            {CategoryRole, "category"},
            {CategoryLabelRole, "categoryLabel"},
            {CategoryColorRole, "categoryColor"},
            {SeverityRole, "severity"},
            {SeverityLabelRole, "severityLabel"},
            {SeverityColorRole, "severityColor"},
            {TitleRole, "title"},
            {SessionRole, "session"},
            {FlowRole, "flow"},
            {DeltaMsRole, "deltaMs"},
            {BeforeErrorRole, "beforeError"},
            {LegacyRole, "legacy"}};
}

int LogRecordListModel::sourceIndex(int row) const
{
    return row >= 0 && row < rows_.size() ? rows_[row] : -1;
}

int LogRecordListModel::rowForSource(int sourceIndex) const
{
    if (rows_.isEmpty())
        return -1;
    // Finds the first row past sourceIndex and steps back one. With rows 2, 5, 9, source 7 stops
    // at 9 and gives row 1; source 1 stops at the first row and gives 0.
    const auto it = std::upper_bound(rows_.begin(), rows_.end(), sourceIndex);
    if (it == rows_.begin())
        return 0;
    return int(it - rows_.begin()) - 1;
}

} // namespace fendral::diagnostics::viewer
