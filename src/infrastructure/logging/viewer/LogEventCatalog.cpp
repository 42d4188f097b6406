/*
 * Reads the event catalog from JSON and uses it to describe log records: labels, colours,
 * severities, titles and the state a run has reached. A load fills the lookup tables, and the
 * const queries only read them. An event the catalog does not list is served by the default entry,
 * and most other lookups fall back to the raw key or value. Titles and state rules share one
 * template expander, which takes its values from the record's fields. The state itself belongs to
 * the caller, who passes the same map through applyState for one record after another.
 */
#include "infrastructure/logging/viewer/LogEventCatalog.h"

#include "infrastructure/logging/viewer/LogDataSet.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

namespace fendral::diagnostics::viewer {

namespace {

// Shown in place of a placeholder for which the record has no value.
const QString kUnresolvedMark = QString(QChar(0x2014));
// The position in the list is the severity level, 0 to 4. The loop in loadFromJson and the
// built-in table in parseSeverity rely on the same numbering.
const char* const kLevelNames[] = {"debug", "info", "warning", "error", "critical"};

// A value that is not an object gives three empty texts, which pickText and its callers treat as
// untranslated.
LocalizedText readText(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    return {object.value(QLatin1String("tr")).toString(), object.value(QLatin1String("en")).toString(),
            object.value(QLatin1String("it")).toString()};
}

// Only a missing or non-string value takes the fallback; an empty string written in the catalog
// stays empty.
QString stringOr(const QJsonValue& value, const QString& fallback)
{
    return value.isString() ? value.toString() : fallback;
}

QStringList sortedKeys(const QJsonObject& object)
{
    QStringList keys = object.keys(); // QJsonObject keeps its keys sorted
    return keys;
}

} // namespace

// The first of several equal names wins. An absent field and an empty one give the same empty
// result, so callers test isEmpty() for both.
QString recordField(const LogRecord& record, const QString& name)
{
    for (const auto& field : record.fields) {
        if (field.first == name)
            return field.second;
    }
    return {};
}

bool LogEventCatalog::load(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return loadFromJson(file.readAll(), error);
}

// Everything that can fail is checked before the first table is cleared, so a failed load leaves
// an earlier catalog usable. The error pointer may be null.
bool LogEventCatalog::loadFromJson(const QByteArray& bytes, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("the document is not an object");
        return false;
    }
    const QJsonObject root = document.object();
    const QJsonObject eventsObject = root.value(QLatin1String("events")).toObject();
    if (eventsObject.isEmpty()) {
        if (error)
            *error = QStringLiteral("no events");
        return false;
    }

    events.clear();
    categories.clear();
    categoryOrder.clear();
    severities.clear();
    severityIndex.clear();
    stateKeys.clear();
    stateKeyOrder.clear();
    stateKeySources.clear();

    // Severities are read ahead of the events because parseSeverity, called for each event below,
    // looks names up in severityIndex.
    const QJsonObject severitiesObject = root.value(QLatin1String("severities")).toObject();
    for (int level = 0; level < 5; ++level) {
        const QString name = QString::fromLatin1(kLevelNames[level]);
        const QJsonObject entry = severitiesObject.value(name).toObject();
        SeverityEntry severity;
        severity.text = readText(entry);
        // A level without Turkish and English text is labelled with its plain name, so all five
        // levels exist after a load.
        if (severity.text.tr.isEmpty() && severity.text.en.isEmpty()) {
            severity.text.tr = name;
            severity.text.en = name;
        }
        severity.color = entry.value(QLatin1String("color")).toString();
        severities.insert(level, severity);
        severityIndex.insert(name, level);
        // Aliases are stored in lower case because parseSeverity lowers its input before the
        // lookup. An alias listed under two levels ends up with the higher one, as the later
        // insert replaces the earlier.
        for (const QJsonValue& alias : entry.value(QLatin1String("aliases")).toArray())
            severityIndex.insert(alias.toString().toLower(), level);
    }

    const QJsonObject categoriesObject = root.value(QLatin1String("categories")).toObject();
    for (const QString& key : sortedKeys(categoriesObject)) {
        const QJsonObject entry = categoriesObject.value(key).toObject();
        categories.insert(key, CategoryEntry{readText(entry), entry.value(QLatin1String("color")).toString()});
        categoryOrder.append(key);
    }

    const QJsonObject stateKeysObject = root.value(QLatin1String("stateKeys")).toObject();
    for (auto it = stateKeysObject.begin(); it != stateKeysObject.end(); ++it)
        stateKeys.insert(it.key(), readText(it.value()));

    for (const QString& name : sortedKeys(eventsObject)) {
        const QJsonObject object = eventsObject.value(name).toObject();
        EventEntry entry;
        entry.name = name;
        entry.category = stringOr(object.value(QLatin1String("category")), QStringLiteral("system"));
        // A missing or unknown severity parses to -1 and is replaced by info, so the entry holds a
        // real level.
        const int level = parseSeverity(object.value(QLatin1String("severity")).toString());
        entry.severity = level < 0 ? kSeverityInfo : level;
        entry.flow = stringOr(object.value(QLatin1String("flow")), QStringLiteral("step"));
        for (const QJsonValue& mark : object.value(QLatin1String("marks")).toArray())
            entry.marks.append(mark.toString());
        entry.title = readText(object.value(QLatin1String("title")));
        entry.explain = readText(object.value(QLatin1String("explain")));
        const QJsonObject fieldsObject = object.value(QLatin1String("fields")).toObject();
        for (auto it = fieldsObject.begin(); it != fieldsObject.end(); ++it) {
            const QJsonObject fieldObject = it.value().toObject();
            FieldEntry field;
            field.label = readText(fieldObject);
            field.legacy = fieldObject.value(QLatin1String("legacy")).toBool(false);
            const QJsonObject enumObject = fieldObject.value(QLatin1String("enum")).toObject();
            for (auto value = enumObject.begin(); value != enumObject.end(); ++value)
                field.enumLabels.insert(value.key(), readText(value.value()));
            entry.fields.insert(it.key(), field);
        }
        // The rules stay as JSON and are interpreted by applyState each time a record is replayed.
        entry.state = object.value(QLatin1String("state")).toObject();
        // The default entry is kept out of the events table. That lets severityOf tell listed
        // events from unlisted ones and try the event's name before the default severity.
        if (name == QLatin1String("_default")) {
            defaultEvent = entry;
        } else {
            // The index reads both the entry's fields and its state rules, so this has to follow
            // their assignment.
            indexStateSources(entry);
            events.insert(name, entry);
        }
    }

    // Parsed entries carry their key as name, so an empty name means that no default has been read
    // or built so far. The title "{event}" makes an unlisted event appear under its own name.
    if (defaultEvent.name.isEmpty()) {
        defaultEvent = EventEntry{};
        defaultEvent.name = QStringLiteral("_default");
        defaultEvent.category = QStringLiteral("system");
        defaultEvent.flow = QStringLiteral("step");
        defaultEvent.title = {QStringLiteral("{event}"), QStringLiteral("{event}"), QString()};
    }

    static const char* const kFixedOrder[] = {"version",
                                              "os",
                                              "arch",
                                              "launched",
                                              "loggedIn",
                                              "workspace",
                                              "tool",
                                              "meshLoaded",
                                              "meshFile",
                                              "uploading",
                                              "uploadProgress",
                                              "meshInCloud",
                                              "online",
                                              "updateCheck",
                                              "latestVersion",
                                              "updateAvailable",
                                              "versionGate",
                                              "versionGateBlocked",
                                              "updateStarted",
                                              "tutorialFlow",
                                              "tutorialStep",
                                              "tutorialPos",
                                              "tutorialActive",
                                              "tutorialCompleted",
                                              "lastError",
                                              "previousSessionCrashed",
                                              "pendingCrashDumps"};
    // Keys the catalog defines come first in this fixed order, then the others alphabetically:
    // zeta, tool, alpha and os become os, tool, alpha, zeta. A fixed key the catalog lacks is left
    // out.
    for (const char* key : kFixedOrder) {
        if (stateKeys.contains(QString::fromLatin1(key)))
            stateKeyOrder.append(QString::fromLatin1(key));
    }
    QStringList rest;
    for (auto it = stateKeys.begin(); it != stateKeys.end(); ++it) {
        if (!stateKeyOrder.contains(it.key()))
            rest.append(it.key());
    }
    std::sort(rest.begin(), rest.end());
    stateKeyOrder += rest;

    loaded = true;
    return true;
}

// Notes which event fields feed a state key, so that formatStateValue can later find the label for
// a stored raw value. It looks at the top-level "set" rules of the entry.
void LogEventCatalog::indexStateSources(const EventEntry& entry)
{
    const QJsonObject set = entry.state.value(QLatin1String("set")).toObject();
    for (auto it = set.begin(); it != set.end(); ++it) {
        if (!it.value().isString())
            continue;
        const QString text = it.value().toString();
        // Only a template that is one single placeholder passes, because then the state value
        // equals the field's value. "Step {n}" and "{a}{b}" are left out, and so is "{}" with its
        // two characters.
        if (text.size() < 3 || !text.startsWith(QLatin1Char('{')) || !text.endsWith(QLatin1Char('}')) ||
            text.indexOf(QLatin1Char('{'), 1) >= 0)
            continue;
        // "{tool|name}" loses its braces and gives "tool" and "name"; each is indexed if the event
        // declares a field of that name.
        const QStringList parts = text.mid(1, text.size() - 2).split(QLatin1Char('|'), Qt::SkipEmptyParts);
        for (const QString& part : parts) {
            if (entry.fields.contains(part))
                stateKeySources[it.key()].append({entry.name, part});
        }
    }
}

// The order is the requested language, then English, then Turkish, so an unknown language code
// reads as English. The result is empty when none of these has text, and callers that need
// something to show test for that.
QString LogEventCatalog::pickText(const LocalizedText& text, const QString& lang)
{
    if (lang == QLatin1String("tr") && !text.tr.isEmpty())
        return text.tr;
    if (lang == QLatin1String("it") && !text.it.isEmpty())
        return text.it;
    if (!text.en.isEmpty())
        return text.en;
    return text.tr;
}

// Returns a reference into the catalog, which a later load invalidates. For an unlisted event the
// entry is the default one, so its name differs from eventName.
const EventEntry& LogEventCatalog::find(const QString& eventName) const
{
    const auto it = events.constFind(eventName);
    return it == events.constEnd() ? defaultEvent : *it;
}

QString LogEventCatalog::categoryColor(const QString& key) const
{
    const auto it = categories.constFind(key);
    // The end test must come first, since an end iterator may not be dereferenced. An unknown
    // category and one without a colour share the same default.
    return it == categories.constEnd() || it->color.isEmpty() ? QStringLiteral("#78716c") : it->color;
}

QString LogEventCatalog::categoryLabel(const QString& key, const QString& lang) const
{
    const auto it = categories.constFind(key);
    return it == categories.constEnd() ? key : pickText(it->text, lang);
}

QString LogEventCatalog::severityColor(int level) const
{
    const auto it = severities.constFind(level);
    return it == severities.constEnd() || it->color.isEmpty() ? QStringLiteral("#94a3b8") : it->color;
}

QString LogEventCatalog::severityLabel(int level, const QString& lang) const
{
    const auto it = severities.constFind(level);
    // A level outside the table is shown as its number.
    return it == severities.constEnd() ? QString::number(level) : pickText(it->text, lang);
}

// The catalog's names and aliases go first and can therefore give a word another level. The
// built-in table answers for words the catalog does not list and before anything is loaded. An
// empty or unknown text gives -1, which callers must not use as a level.
int LogEventCatalog::parseSeverity(const QString& text) const
{
    if (text.isEmpty())
        return -1;
    const QString lower = text.toLower();
    const auto it = severityIndex.constFind(lower);
    if (it != severityIndex.constEnd())
        return *it;
    static const QHash<QString, int> builtIn = {{QStringLiteral("debug"), 0}, {QStringLiteral("info"), 1},
                                                {QStringLiteral("warn"), 2},  {QStringLiteral("warning"), 2},
                                                {QStringLiteral("error"), 3}, {QStringLiteral("critical"), 4},
                                                {QStringLiteral("fatal"), 4}};
    return builtIn.value(lower, -1);
}

// The record's own field outranks the catalog, the catalog outranks a guess from the event name,
// and the default entry comes last. rebuildSessions stores the result and counts errors and
// warnings from it.
int LogEventCatalog::severityOf(const LogRecord& record) const
{
    for (const auto& field : record.fields) {
        if (field.first == QLatin1String("severity") || field.first == QLatin1String("level")) {
            const int level = parseSeverity(field.second);
            // A value that is no severity word, such as level=12, is passed over and the search
            // goes on with the next field.
            if (level >= 0)
                return level;
        }
    }
    const auto it = events.constFind(record.event);
    if (it != events.constEnd())
        return it->severity;
    // Reached only by events the catalog does not list. "upload_failed" becomes an error by its
    // ending, and a name holding both "error" and "warn" is an error because that test comes
    // first.
    const QString name = record.event.toLower();
    if (name.endsWith(QLatin1String("_failed")) || name.contains(QLatin1String("error")) ||
        name.contains(QLatin1String("crash")))
        return kSeverityError;
    if (name.contains(QLatin1String("warn")))
        return kSeverityWarning;
    return defaultEvent.severity;
}

QString LogEventCatalog::explainText(const QString& eventName, const QString& lang) const
{
    return pickText(find(eventName).explain, lang);
}

QString LogEventCatalog::fieldLabel(const QString& eventName, const QString& field, const QString& lang) const
{
    const EventEntry& entry = find(eventName);
    // The raw field name is shown both when the event does not declare the field and when its
    // label has no text. For an unlisted event the default entry's fields are searched.
    const auto it = entry.fields.constFind(field);
    if (it == entry.fields.constEnd())
        return field;
    const QString label = pickText(it->label, lang);
    return label.isEmpty() ? field : label;
}

QString LogEventCatalog::fieldValueLabel(const QString& eventName, const QString& field, const QString& value,
                                         const QString& lang) const
{
    const EventEntry& entry = find(eventName);
    const auto it = entry.fields.constFind(field);
    if (it == entry.fields.constEnd())
        return value;
    // The lookup is exact, including case, and works on the text made by jsonValueText: a JSON
    // true matches the enum key "true", a JSON 1 the key "1".
    const auto label = it->enumLabels.constFind(value);
    if (label == it->enumLabels.constEnd())
        return value;
    const QString text = pickText(*label, lang);
    return text.isEmpty() ? value : text;
}

QString LogEventCatalog::stateKeyLabel(const QString& key, const QString& lang) const
{
    const auto it = stateKeys.constFind(key);
    if (it == stateKeys.constEnd())
        return key;
    const QString label = pickText(*it, lang);
    return label.isEmpty() ? key : label;
}

QString LogEventCatalog::formatStateValue(const QString& key, const QVariant& value, const QString& lang) const
{
    const auto yesNo = [&lang](bool yes) {
        if (lang == QLatin1String("tr"))
            return yes ? QStringLiteral("evet") : QStringLiteral("hayır");
        if (lang == QLatin1String("it"))
            return yes ? QStringLiteral("sì") : QStringLiteral("no");
        return yes ? QStringLiteral("yes") : QStringLiteral("no");
    };
    // Truth values arrive in two forms: as a real bool from a literal in a "set" rule, and as the
    // text "true" or "false" when a template copied them from a field. Both are shown as yes or
    // no.
    if (value.typeId() == QMetaType::Bool)
        return yesNo(value.toBool());
    const QString text = value.toString();
    if (text == QLatin1String("true") || text == QLatin1String("false"))
        return yesNo(text == QLatin1String("true"));
    // The first source whose enum knows the text supplies the label; when none does, the text is
    // shown as it is stored.
    for (const auto& source : stateKeySources.value(key)) {
        const EventEntry& entry = find(source.first);
        const auto field = entry.fields.constFind(source.second);
        if (field == entry.fields.constEnd())
            continue;
        const auto label = field->enumLabels.constFind(text);
        if (label != field->enumLabels.constEnd())
            return pickText(*label, lang);
    }
    return text;
}

// Replaces each {a|b} with the first alternative that has a value. *ok turns false when a
// placeholder stays unresolved, yet the text is still returned with the mark in its place, so the
// caller decides whether it is usable.
QString LogEventCatalog::expandTemplate(const QString& text, const LogRecord& record, const QString& lang,
                                        bool valueLabels, bool* ok) const
{
    if (ok)
        *ok = true;
    if (!text.contains(QLatin1Char('{')))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    int i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('{')) {
            out.append(c);
            ++i;
            continue;
        }
        const int close = text.indexOf(QLatin1Char('}'), i + 1);
        // A brace that is not closed is no placeholder: the rest of the text is copied as it
        // stands and *ok is left alone.
        if (close < 0) {
            out.append(QStringView(text).mid(i));
            break;
        }
        // Alternatives are tried from left to right, and an empty value counts as missing: with
        // file empty and name=a.stl, "{file|name}" gives "a.stl".
        const QStringList alternatives = text.mid(i + 1, close - i - 1).split(QLatin1Char('|'));
        bool found = false;
        for (const QString& raw : alternatives) {
            const QString name = raw.trimmed();
            // "event" means the record's event name and wins over a field that happens to be
            // called the same.
            if (name == QLatin1String("event")) {
                out.append(record.event);
                found = true;
                break;
            }
            const QString value = recordField(record, name);
            if (!value.isEmpty()) {
                out.append(valueLabels ? fieldValueLabel(record.event, name, value, lang) : value);
                found = true;
                break;
            }
        }
        if (!found) {
            out.append(kUnresolvedMark);
            if (ok)
                *ok = false;
        }
        // Scanning goes on in the template, not in the inserted value, so braces inside a field's
        // value are not expanded.
        i = close + 1;
    }
    return out;
}

QString LogEventCatalog::renderTitle(const LogRecord& record, const QString& lang) const
{
    const QString title = pickText(find(record.event).title, lang);
    if (title.isEmpty())
        return record.event;
    // No ok pointer is passed: a title with a missing value is still shown, with the mark in the
    // gap.
    return expandTemplate(title, record, lang, true);
}

// The steps run as reset, "set", "when", and each can overwrite what the one before left. The map
// carries over from record to record, so the result is right only if records are applied in log
// order, as replayStateAt does.
void LogEventCatalog::applyState(QMap<QString, QVariant>& state, const LogRecord& record) const
{
    const QJsonObject& rules = find(record.event).state;
    if (rules.isEmpty())
        return;
    // Clearing comes first so that the values set by this same record survive it.
    if (rules.value(QLatin1String("reset")).toBool(false))
        state.clear();
    applyStateSet(state, rules.value(QLatin1String("set")).toObject(), record);
    const QJsonObject when = rules.value(QLatin1String("when")).toObject();
    for (auto it = when.begin(); it != when.end(); ++it) {
        // "when" maps a field name to its possible values, each with its own "set". With
        // {"result": {"ok": {"set": {"online": true}}}} a record holding result=ok sets online to
        // true; another result changes nothing here.
        const QJsonValue match = it.value().toObject().value(recordField(record, it.key()));
        if (match.isObject())
            applyStateSet(state, match.toObject().value(QLatin1String("set")).toObject(), record);
    }
}

// The JSON type selects the effect: null removes the key, a bool or number is stored with its
// type, and a string is expanded as a template. Arrays and objects are ignored.
void LogEventCatalog::applyStateSet(QMap<QString, QVariant>& state, const QJsonObject& set,
                                    const LogRecord& record) const
{
    for (auto it = set.begin(); it != set.end(); ++it) {
        const QJsonValue value = it.value();
        if (value.isNull()) {
            state.remove(it.key());
        } else if (value.isBool()) {
            state.insert(it.key(), value.toBool());
        } else if (value.isDouble()) {
            state.insert(it.key(), value.toDouble());
        } else if (value.isString()) {
            bool ok = true;
            // Value labels are off, so the raw field value is stored and the language has no
            // effect. formatStateValue needs that raw value to find the label in the language of
            // the moment.
            const QString text = expandTemplate(value.toString(), record, QStringLiteral("en"), false, &ok);
            // A template with a missing field leaves the key at its earlier value: if "{percent}"
            // finds no percent in this record, the last known progress stays.
            if (ok)
                state.insert(it.key(), text);
        }
    }
}

} // namespace fendral::diagnostics::viewer
