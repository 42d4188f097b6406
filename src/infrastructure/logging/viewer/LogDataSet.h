#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <optional>

namespace fendral::diagnostics::viewer {

class LogEventCatalog;

// One parsed log line: a JSON line ({"ts":..., "event":..., fields...}) or an older text line
// ("[time] [EVENT: name] key=value ..."). Category and title come from the catalog by event name.
struct LogRecord {
    QString ts;
    qint64 tsMs = -1; // milliseconds since the epoch, -1 when ts does not parse
    QString event;
    QList<QPair<QString, QString>> fields; // in line order (JSON: ascending name), duplicates kept
    QString raw; // the trimmed source line
    bool legacy = false; // the text format
    int source = 0;
    int session = -1;
    int severity = 1;
};

// One loaded file.
struct LogSource {
    QString name;
    int firstRecord = 0;
    int recordCount = 0;
    int skippedLines = 0; // non-blank lines that were not records
    bool truncated = false;
};

// One application run: from a "session_start" (or the start of a file) to the next.
struct LogSession {
    int firstRecord = 0;
    int lastRecord = -1;
    int source = 0;
    bool isVirtual = true; // not opened by "session_start"
    qint64 startMs = -1;
    qint64 endMs = -1;
    QString version;
    QString os;
    QString arch;
    // The run's launch id from its session start lines; empty in logs written without one.
    QString launch;
    int errors = 0;
    int warnings = 0;
    int appLaunches = 0;
    bool unclean = false;
};

// Where the user interacted with the model ("mesh_interaction"), model millimetres.
struct MeshPoint {
    int record = 0;
    double x = 0;
    double y = 0;
    double z = 0;
    QString tool;
    QString type;
};

std::optional<LogRecord> parseLogLine(QStringView line);
std::optional<LogRecord> parseJsonLogLine(QStringView line);
std::optional<LogRecord> parseTextLogLine(QStringView line);
// "yyyy-MM-dd?HH:mm:ss[.fff...][Z]": ms since the epoch or -1. UTC unless localUnlessZ and no Z.
qint64 parseLogTimestamp(QStringView text, bool localUnlessZ);
QString jsonValueText(const QJsonValue& value);
QString jsonQuote(const QString& text);
// A JSON line record's own line; otherwise an object of string values: ts, event, then the fields.
QString toJsonLine(const LogRecord& record);
// The cell as a CSV value: quoted when it holds a comma, a quote, CR or LF. A cell that a
// spreadsheet would run as a formula (starting with = + - @, tab or CR) gets a leading
// apostrophe first.
QString csvField(const QString& text);

// Every record of the loaded files, in load order, with their sources and sessions. Record
// indexes stay valid until clear(). No lock: one thread at a time.
class LogDataSet {
public:
    QList<LogRecord> records;
    QList<LogSession> sessions;
    QList<LogSource> sources;

    void clear();
    // Parses a whole file (LF or CR LF lines, the last one may lack its LF) and appends its
    // records and one source; the number of records added.
    int appendSource(const QString& name, const QByteArray& bytes, bool truncated);
    int skippedLineCount() const;

    // Recomputes every record's severity and session; call after the last appendSource.
    void rebuildSessions(const LogEventCatalog& catalog);
    // The state the catalog's rules build from the start of the record's session up to it.
    QMap<QString, QVariant> replayStateAt(const LogEventCatalog& catalog, int index) const;
    QList<MeshPoint> meshPointsOfSession(int session) const;
};

} // namespace fendral::diagnostics::viewer
