/*
 * Turns the bytes of log files into records, groups the records into sessions and answers
 * questions about them. appendSource cuts a file into lines, parseLogLine picks the JSON or the
 * text parser by a line's first character, and the result goes to the end of the shared record
 * list. rebuildSessions then walks that list once with the catalog and gives each record its
 * severity and session index. replayStateAt and meshPointsOfSession read the index ranges set by
 * that pass, so they need it to have run after the last file was added.
 */
#include "infrastructure/logging/viewer/LogDataSet.h"

#include "infrastructure/logging/viewer/LogEventCatalog.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QTime>
#include <QTimeZone>

#include <cmath>

namespace fendral::diagnostics::viewer {

namespace {

// Group 1 is the time, group 2 the event name and group 3 the rest of the line, which
// parseTextLogLine cuts into fields. The static is compiled once and shared by later calls.
const QRegularExpression& textLinePattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\[([^\]]+)\]\s+\[EVENT:\s*([^\]]+)\]\s?(.*)$)"));
    return pattern;
}

// A key counts only at the start of the text or after white space. So "url=x?y=1" is one field
// with the value "x?y=1", while "a=x y=1" is two.
const QRegularExpression& textFieldPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"((?:^|\s)([A-Za-z_][A-Za-z0-9_]*)=)"));
    return pattern;
}

// Gives -1 at the first character outside ASCII 0 to 9. It checks no bounds: the caller must know
// that position + count lies within the text.
int digitsAt(QStringView text, int position, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text.at(position + i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// The first field of that name decides, even when a later duplicate would parse. Text that reads
// as infinity or NaN is refused as well, and *out may already be overwritten when the result is
// false.
bool numberField(const LogRecord& record, const QString& name, double* out)
{
    for (const auto& field : record.fields) {
        if (field.first == name) {
            bool ok = false;
            *out = field.second.toDouble(&ok);
            return ok && std::isfinite(*out);
        }
    }
    return false;
}

} // namespace

qint64 parseLogTimestamp(QStringView text, bool localUnlessZ)
{
    // The fixed part is 19 characters long, which also covers the furthest digitsAt read below (17
    // + 2).
    if (text.size() < 19)
        return -1;
    // Position 10 between date and time is not tested, so both "T" and a space pass.
    if (text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-') || text.at(13) != QLatin1Char(':') ||
        text.at(16) != QLatin1Char(':'))
        return -1;
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return -1;
    int position = 19;
    int millis = 0;
    if (position < text.size() && text.at(position) == QLatin1Char('.')) {
        ++position;
        // The first three digits count as hundreds, tens and ones of milliseconds: ".5" gives 500
        // and ".123456" gives 100 + 20 + 3 = 123. At weight 0 the loop still steps over the
        // remaining digits, so that position ends where a "Z" may stand.
        int weight = 100;
        // isDigit also accepts digits of other scripts, for which subtracting '0' would give a
        // wrong number; the limit of 128 keeps those out.
        while (position < text.size() && text.at(position).isDigit() && text.at(position).unicode() < 128) {
            if (weight > 0) {
                millis += (text.at(position).unicode() - '0') * weight;
                weight /= 10;
            }
            ++position;
        }
    }
    // QDate refuses days that do not exist, such as February 30. A leap second written as 60 is
    // refused by the next test.
    const QDate date(year, month, day);
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return -1;
    const QTime time(hour, minute, second, millis);
    const bool utc = !localUnlessZ || (position < text.size() && text.at(position) == QLatin1Char('Z'));
    const QDateTime moment = utc ? QDateTime(date, time, QTimeZone::utc()) : QDateTime(date, time, Qt::LocalTime);
    return moment.isValid() ? moment.toMSecsSinceEpoch() : -1;
}

// Null and undefined become an empty text, which recordField's callers cannot tell from a missing
// field. Arrays and objects are kept as compact JSON text.
QString jsonValueText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // With 15 significant digits 0.1 prints as "0.1", and a 13-digit millisecond count keeps
        // all its digits without an exponent.
        return QString::number(value.toDouble(), 'g', 15);
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        return {};
    }
}

QString jsonQuote(const QString& text)
{
    // QJsonDocument writes only whole arrays or objects, so the text travels in an array of one
    // and the brackets are cut off: a"b becomes ["a\"b"] and then "a\"b".
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // "[" + literal + "]"
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

std::optional<LogRecord> parseJsonLogLine(QStringView line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    LogRecord record;
    // toString gives an empty text for a value that is not a string, so a line whose "event" is a
    // number is rejected like one without an event.
    record.event = object.value(QLatin1String("event")).toString().trimmed();
    if (record.event.isEmpty())
        return std::nullopt;
    record.ts = object.value(QLatin1String("ts")).toString();
    // A time that does not parse leaves tsMs at -1 and the record is still kept; rebuildSessions
    // leaves such records out of its time arithmetic.
    record.tsMs = parseLogTimestamp(record.ts, false);
    for (auto it = object.begin(); it != object.end(); ++it) {
        // These two have their own members, and toJsonLine writes them itself; kept among the
        // fields they would appear twice in a rebuilt line.
        if (it.key().isEmpty() || it.key() == QLatin1String("ts") || it.key() == QLatin1String("event"))
            continue;
        record.fields.append({it.key(), jsonValueText(it.value())});
    }
    record.legacy = false;
    return record;
}

std::optional<LogRecord> parseTextLogLine(QStringView line)
{
    const QRegularExpressionMatch match = textLinePattern().match(line.toString());
    if (!match.hasMatch())
        return std::nullopt;
    LogRecord record;
    record.event = match.captured(2).trimmed();
    if (record.event.isEmpty())
        return std::nullopt;
    record.ts = match.captured(1).trimmed();
    record.tsMs = parseLogTimestamp(record.ts, true);
    const QString rest = match.captured(3).trimmed();
    // A value may contain spaces, so its end is known only when the next key turns up: each match
    // closes the field before it. In "file=my part.stl size=5" the value starts at 5, the match
    // for size starts at 16, and the 11 characters between are "my part.stl". Text ahead of the
    // first key goes into no field.
    QRegularExpressionMatchIterator it = textFieldPattern().globalMatch(rest);
    QString key;
    int valueStart = -1;
    while (it.hasNext()) {
        const QRegularExpressionMatch field = it.next();
        if (valueStart >= 0)
            record.fields.append({key, rest.mid(valueStart, field.capturedStart(0) - valueStart).trimmed()});
        key = field.captured(1);
        valueStart = field.capturedEnd(0);
    }
    // The last value has no following key and runs to the end of the line.
    if (valueStart >= 0)
        record.fields.append({key, rest.mid(valueStart).trimmed()});
    record.legacy = true;
    return record;
}

std::optional<LogRecord> parseLogLine(QStringView line)
{
    const QStringView trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (trimmed.front() == QLatin1Char('{'))
        return parseJsonLogLine(trimmed);
    if (trimmed.front() == QLatin1Char('['))
        return parseTextLogLine(trimmed);
    // Any other opening character means the line is no record; appendSource counts it as skipped.
    return std::nullopt;
}

QString toJsonLine(const LogRecord& record)
{
    // raw is filled by appendSource, not by the parsers, so a record taken straight from
    // parseJsonLogLine is rebuilt below.
    if (!record.legacy && !record.raw.isEmpty())
        return record.raw;
    QString line =
        QStringLiteral("{\"ts\":") + jsonQuote(record.ts) + QStringLiteral(",\"event\":") + jsonQuote(record.event);
    for (const auto& field : record.fields)
        line += QLatin1Char(',') + jsonQuote(field.first) + QLatin1Char(':') + jsonQuote(field.second);
    line += QLatin1Char('}');
    return line;
}

QString csvField(const QString& text)
{
    QString cell = text;
    // The apostrophe has to come before the quoting step, while the cell's own first character is
    // still in front: =1,2 becomes '=1,2 and then "'=1,2".
    if (!cell.isEmpty()) {
        const QChar first = cell.front();
        if (first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('-') ||
            first == QLatin1Char('@') || first == QLatin1Char('\t') || first == QLatin1Char('\r'))
            cell.prepend(QLatin1Char('\''));
    }
    if (cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char('"')) || cell.contains(QLatin1Char('\n')) ||
        cell.contains(QLatin1Char('\r'))) {
        // Inner quotes are doubled before the outer pair is added, so a"b becomes "a""b".
        cell.replace(QLatin1String("\""), QLatin1String("\"\""));
        return QLatin1Char('"') + cell + QLatin1Char('"');
    }
    return cell;
}

void LogDataSet::clear()
{
    // The lists refer to one another by index, so they are emptied together.
    records.clear();
    sessions.clear();
    sources.clear();
}

int LogDataSet::appendSource(const QString& name, const QByteArray& bytes, bool truncated)
{
    LogSource source;
    source.name = name;
    source.firstRecord = int(records.size());
    source.truncated = truncated;
    // The index the source will have once it is appended after the loop; the records store it in
    // advance.
    const int sourceIndex = int(sources.size());
    const char* data = bytes.constData();
    const qsizetype size = bytes.size();
    qsizetype start = 0;
    while (start < size) {
        // Cutting on bytes before decoding works because a LF byte cannot be part of a longer
        // UTF-8 sequence. Without a further LF the line ends at size, and start then becomes size
        // + 1, which ends the loop.
        const char* newline = static_cast<const char*>(memchr(data + start, '\n', std::size_t(size - start)));
        const qsizetype end = newline ? qsizetype(newline - data) : size;
        qsizetype lineEnd = end;
        if (lineEnd > start && data[lineEnd - 1] == '\r')
            --lineEnd;
        if (lineEnd > start) {
            const QString text = QString::fromUtf8(data + start, lineEnd - start);
            const QStringView trimmed = QStringView(text).trimmed();
            if (!trimmed.isEmpty()) {
                std::optional<LogRecord> record = parseLogLine(trimmed);
                if (record) {
                    record->raw = trimmed.toString();
                    record->source = sourceIndex;
                    records.append(std::move(*record));
                    ++source.recordCount;
                } else {
                    ++source.skippedLines;
                }
            }
        }
        start = end + 1;
    }
    // A file without a single record is appended too, which keeps the sourceIndex of the following
    // files right.
    sources.append(source);
    return source.recordCount;
}

int LogDataSet::skippedLineCount() const
{
    int total = 0;
    for (const LogSource& source : sources)
        total += source.skippedLines;
    return total;
}

// One pass in load order that discards earlier sessions and overwrites both computed members of
// each record, so it can be repeated after more files are added.
void LogDataSet::rebuildSessions(const LogEventCatalog& catalog)
{
    sessions.clear();
    int previousSource = -1;
    for (int i = 0; i < records.size(); ++i) {
        LogRecord& record = records[i];
        record.severity = catalog.severityOf(record);
        const bool isStart = record.event == QLatin1String("session_start");
        const QString launch = isStart ? recordField(record, QStringLiteral("launch")) : QString();
        // The files one run rotated through (each opened by a session start line of the same
        // launch) make one session: sessions are launches, not files.
        const bool continuesLaunch = !launch.isEmpty() && !sessions.isEmpty() && sessions.last().launch == launch;
        // Only the latest session is compared, so start lines with the launches A, A, B, A give
        // three sessions. Without a continued launch, a session opens at the first record, at a
        // change of file and at each start line.
        bool startNew = !continuesLaunch && (sessions.isEmpty() || record.source != previousSource || isStart);
        if (!startNew && !continuesLaunch && i > 0) {
            const LogRecord& previous = records[i - 1];
            // Text logs are also split at a silence of more than an hour within one file: a gap of
            // exactly 3600000 ms stays in the session, one millisecond more opens a new one. Both
            // times must have parsed.
            startNew = record.legacy && previous.legacy && record.source == previous.source && record.tsMs >= 0 &&
                       previous.tsMs >= 0 && record.tsMs - previous.tsMs > 3600000;
        }
        if (startNew) {
            LogSession session;
            session.firstRecord = i;
            session.source = record.source;
            session.isVirtual = !isStart;
            session.launch = launch;
            // A launch identified by its start line is one launch; older logs count their
            // "app_launch" records.
            session.appLaunches = launch.isEmpty() ? 0 : 1;
            sessions.append(session);
        }
        // Taken after the append, which may move the list's elements. The list cannot be empty
        // here, since the first record opens a session.
        LogSession& session = sessions.last();
        session.lastRecord = i;
        record.session = int(sessions.size()) - 1;
        if (record.tsMs >= 0) {
            // The start is the first time that parsed, the end the largest one, so a clock that
            // jumps back does not pull the end with it.
            if (session.startMs < 0)
                session.startMs = record.tsMs;
            if (record.tsMs > session.endMs)
                session.endMs = record.tsMs;
        }
        if (record.severity >= kSeverityError)
            ++session.errors;
        else if (record.severity == kSeverityWarning)
            ++session.warnings;
        if (isStart || record.event == QLatin1String("app_launch")) {
            // A session with a launch id was already counted as one launch when it was opened.
            if (!isStart && session.launch.isEmpty())
                ++session.appLaunches;
            const QString version = recordField(record, QStringLiteral("version"));
            const QString os = recordField(record, QStringLiteral("os"));
            const QString arch = recordField(record, QStringLiteral("arch"));
            if (!version.isEmpty())
                session.version = version;
            if (!os.isEmpty())
                session.os = os;
            if (!arch.isEmpty())
                session.arch = arch;
        }
        // The record marks the session before its own, so in the first session there is nothing to
        // mark.
        if (record.event == QLatin1String("unclean_shutdown") && sessions.size() >= 2)
            sessions[sessions.size() - 2].unclean = true;
        previousSource = record.source;
    }
}

QMap<QString, QVariant> LogDataSet::replayStateAt(const LogEventCatalog& catalog, int index) const
{
    QMap<QString, QVariant> state;
    if (index < 0 || index >= records.size())
        return state;
    const int session = records[index].session;
    // A record that has no session yet is replayed from the first record of the whole set.
    const int begin = session >= 0 && session < sessions.size() ? sessions[session].firstRecord : 0;
    for (int i = begin; i <= index; ++i)
        catalog.applyState(state, records[i]);
    return state;
}

QList<MeshPoint> LogDataSet::meshPointsOfSession(int session) const
{
    QList<MeshPoint> points;
    if (session < 0 || session >= sessions.size())
        return points;
    const LogSession& range = sessions[session];
    for (int i = range.firstRecord; i <= range.lastRecord && i < records.size(); ++i) {
        const LogRecord& record = records[i];
        if (record.event != QLatin1String("mesh_interaction"))
            continue;
        MeshPoint point;
        // A point needs three finite numbers. Exactly (0, 0, 0) is dropped as well, while a point
        // such as (0, 0, 5) stays.
        if (!numberField(record, QStringLiteral("x"), &point.x) ||
            !numberField(record, QStringLiteral("y"), &point.y) || !numberField(record, QStringLiteral("z"), &point.z))
            continue;
        if (point.x == 0 && point.y == 0 && point.z == 0)
            continue;
        point.record = i;
        point.tool = recordField(record, QStringLiteral("tool"));
        point.type = recordField(record, QStringLiteral("type"));
        points.append(point);
    }
    return points;
}

} // namespace fendral::diagnostics::viewer
