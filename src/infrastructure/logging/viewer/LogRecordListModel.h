#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace fendral::diagnostics::viewer {

class LogDataSet;
class LogEventCatalog;

struct LogRecordFilter {
    QString searchText; // lower case; empty = any
    QString category; // catalog category key; empty = any
    int minSeverity = 0;
    QString eventName; // exact; empty = any
    int session = -1; // negative = every session
    bool showNoise = true;
    bool flowMode = false; // also compute deltaMs and beforeError
};

// The records of a LogDataSet that pass a filter, as a list model for QML. Rows are record
// indexes, never copies: labels, colours and titles are looked up per data() call, so a
// table of 100,000 records costs one index list, and a filter change one linear pass.
// GUI thread only; the data set and lists it reads change only before a setFilter/rebuild.
class LogRecordListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        SourceIndexRole = Qt::UserRole + 1,
        TimeRole,
        TimeMsRole,
        EventNameRole,
        CategoryRole,
        CategoryLabelRole,
        CategoryColorRole,
        SeverityRole,
        SeverityLabelRole,
        SeverityColorRole,
        TitleRole,
        SessionRole,
        FlowRole,
        DeltaMsRole,
        BeforeErrorRole,
        LegacyRole,
    };

    explicit LogRecordListModel(QObject* parent = nullptr);

    // References kept, not owned; set once before any rebuild.
    void setSource(const LogDataSet* data, const LogEventCatalog* catalog, const QStringList* titles,
                   const QStringList* searchTexts);
    void setLanguage(const QString& language) { language_ = language; }
    void setFilter(const LogRecordFilter& filter);
    const LogRecordFilter& filter() const { return filter_; }
    void rebuild();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(rows_.size()); }
    Q_INVOKABLE int sourceIndex(int row) const;
    // The row of the last visible record at or before sourceIndex (0 when all come after), -1 when empty.
    Q_INVOKABLE int rowForSource(int sourceIndex) const;
    const QList<int>& visibleRecords() const { return rows_; }

signals:
    void countChanged();

private:
    const LogDataSet* data_ = nullptr;
    const LogEventCatalog* catalog_ = nullptr;
    const QStringList* titles_ = nullptr;
    const QStringList* searchTexts_ = nullptr;
    QString language_ = QStringLiteral("tr");
    LogRecordFilter filter_;
    QList<int> rows_;
    QList<qint64> deltaMs_;
    QByteArray beforeError_;
};

} // namespace fendral::diagnostics::viewer
