#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace fendral::diagnostics::viewer {

struct LogRecord;

// A text in the viewer's languages. Turkish and English are always there; Italian is
// optional and falls back to English.
struct LocalizedText {
    QString tr;
    QString en;
    QString it;
};

struct SeverityEntry {
    LocalizedText text;
    QString color;
};

struct CategoryEntry {
    LocalizedText text;
    QString color;
};

struct FieldEntry {
    LocalizedText label;
    bool legacy = false;
    QHash<QString, LocalizedText> enumLabels;
};

struct EventEntry {
    QString name;
    QString category;
    int severity = 1;
    QString flow;
    QStringList marks;
    LocalizedText title;
    LocalizedText explain;
    QHash<QString, FieldEntry> fields;
    QJsonObject state;
};

// Severity levels: 0 debug, 1 info, 2 warning, 3 error, 4 critical.
inline constexpr int kSeverityDebug = 0;
inline constexpr int kSeverityInfo = 1;
inline constexpr int kSeverityWarning = 2;
inline constexpr int kSeverityError = 3;
inline constexpr int kSeverityCritical = 4;

// The description of the application's named log events for the log viewer: category,
// severity, flow class, titles, explanations, field and value labels, and the rules that
// rebuild the application's state while a log is replayed (":/src/resources/log_event_catalog.json").
//
// Filled once by load(), then only read, on one thread; no locks. A failed load keeps what
// the catalog held, and every lookup has a fallback, so an unloaded catalog still answers.
class LogEventCatalog {
public:
    // False with the file's or the JSON reader's error text, or "no events"; nothing changes then.
    bool load(const QString& path, QString* error = nullptr);
    bool loadFromJson(const QByteArray& bytes, QString* error = nullptr);

    bool loaded = false;
    QHash<QString, EventEntry> events;
    EventEntry defaultEvent;
    QHash<QString, CategoryEntry> categories;
    QStringList categoryOrder;
    QHash<int, SeverityEntry> severities;
    QHash<QString, int> severityIndex;
    QHash<QString, LocalizedText> stateKeys;
    QStringList stateKeyOrder;
    QHash<QString, QList<QPair<QString, QString>>> stateKeySources;

    // "tr" picks Turkish, "it" Italian, anything else English; an empty pick falls back to
    // English, then Turkish.
    static QString pickText(const LocalizedText& text, const QString& lang);

    const EventEntry& find(const QString& eventName) const;
    bool contains(const QString& eventName) const { return events.contains(eventName); }
    QString categoryColor(const QString& key) const;
    QString categoryLabel(const QString& key, const QString& lang) const;
    QString severityColor(int level) const;
    QString severityLabel(int level, const QString& lang) const;
    // 0 to 4, or -1 for an empty or unknown name.
    int parseSeverity(const QString& text) const;
    // An explicit "severity"/"level" field first, then the event's entry, then the name rule.
    int severityOf(const LogRecord& record) const;
    QString explainText(const QString& eventName, const QString& lang) const;
    QString fieldLabel(const QString& eventName, const QString& field, const QString& lang) const;
    QString fieldValueLabel(const QString& eventName, const QString& field, const QString& value,
                            const QString& lang) const;
    QString stateKeyLabel(const QString& key, const QString& lang) const;
    QString formatStateValue(const QString& key, const QVariant& value, const QString& lang) const;
    // Replaces each "{a|b|...}" by the first alternative that has a value ("event" is the
    // event name, anything else a non-empty field); "—" and *ok = false when none has.
    QString expandTemplate(const QString& text, const LogRecord& record, const QString& lang, bool valueLabels,
                           bool* ok = nullptr) const;
    QString renderTitle(const LogRecord& record, const QString& lang) const;
    void applyState(QMap<QString, QVariant>& state, const LogRecord& record) const;
    void applyStateSet(QMap<QString, QVariant>& state, const QJsonObject& set, const LogRecord& record) const;

private:
    void indexStateSources(const EventEntry& entry);
};

// The record's first field of that exact name, or an empty text.
QString recordField(const LogRecord& record, const QString& name);

} // namespace fendral::diagnostics::viewer
