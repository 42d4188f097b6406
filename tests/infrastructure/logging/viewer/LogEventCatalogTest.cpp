/*
 * Checks how a JSON catalog turns log events into levels, titles, labels and replay state. Some
 * tests read the shipped catalog through one shared const reference, so they can query it but not
 * reload it. The load rules use small catalogs written inline, since they need missing or odd
 * sections. Records are built in memory, which keeps log parsing out of these results. The replay
 * test feeds records one after another into a single state map, so the order of its calls is part
 * of what it checks.
 */
#include "infrastructure/logging/viewer/LogEventCatalog.h"

#include "ShippedCatalog.h"
#include "infrastructure/logging/viewer/LogDataSet.h"

#include <gtest/gtest.h>

using namespace fendral;
using namespace fendral::diagnostics;
using namespace fendral::diagnostics::viewer;

namespace {

// Sets only the event name and its fields; everything else in the record keeps its default. Fields
// are an ordered list of pairs, not a map, and are taken by value so that the list can be moved
// in.
LogRecord record(const QString& event, QList<QPair<QString, QString>> fields = {})
{
    LogRecord r;
    r.event = event;
    r.fields = std::move(fields);
    return r;
}

// This is what a template shows for a field the record lacks. Building it from the code point
// keeps it independent of the source file's encoding.
const QString kDash = QString(QChar(0x2014));

} // namespace

// The sizes and orders here are pinned to the shipped catalog, so adding or removing an entry
// there means updating these numbers too.
TEST(LogEventCatalog, ShippedCatalogHoldsEveryLevelCategoryStateKeyAndEvent)
{
    const LogEventCatalog& catalog = test::shippedCatalog();
    EXPECT_EQ(catalog.events.size(), 46);
    // The fallback entry is kept apart from the real events, so loops over events do not meet it.
    // It is reached through find() with an unknown name.
    EXPECT_FALSE(catalog.events.contains(QStringLiteral("_default")));
    EXPECT_EQ(catalog.categoryOrder, (QStringList{"cloud", "error", "interaction", "network", "performance", "session",
                                                  "system", "tool", "tutorial", "update", "workflow"}));
    // An ASSERT, because first() on an empty list in the next check would be invalid.
    ASSERT_EQ(catalog.stateKeyOrder.size(), 30);
    EXPECT_EQ(catalog.stateKeyOrder.first(), QStringLiteral("version"));
    // With 30 keys, mid(26) returns indexes 26 to 29, the last four.
    EXPECT_EQ(catalog.stateKeyOrder.mid(26), (QStringList{"pendingCrashDumps", "darkMode", "gpu", "gpuDriver"}));
    // Every label of the shipped file exists in the three languages.
    for (const EventEntry& entry : catalog.events) {
        EXPECT_FALSE(entry.title.tr.isEmpty() || entry.title.en.isEmpty() || entry.title.it.isEmpty())
            << entry.name.toStdString();
        EXPECT_FALSE(entry.explain.tr.isEmpty() || entry.explain.en.isEmpty() || entry.explain.it.isEmpty())
            << entry.name.toStdString();
        // An explicit iterator, because the failure message needs the field's key as well as its
        // value.
        for (auto field = entry.fields.begin(); field != entry.fields.end(); ++field) {
            EXPECT_FALSE(field->label.it.isEmpty()) << entry.name.toStdString() << "." << field.key().toStdString();
            for (const LocalizedText& value : field->enumLabels)
                EXPECT_FALSE(value.tr.isEmpty() || value.en.isEmpty() || value.it.isEmpty());
        }
    }
    EXPECT_EQ(catalog.find(QStringLiteral("tool_changed")).fields.value(QStringLiteral("tool")).enumLabels.size(), 65);
    // The legacy mark does not stop the field from being used: titles and state below still read
    // tool_type_id when tool is absent.
    EXPECT_TRUE(catalog.find(QStringLiteral("tool_changed")).fields.value(QStringLiteral("tool_type_id")).legacy);
}

TEST(LogEventCatalog, LoadRules)
{
    // A catalog holding nothing but "_default" loads, whereas an empty "events" object is refused
    // further down.
    LogEventCatalog onlyDefault;
    ASSERT_TRUE(onlyDefault.loadFromJson(R"({"events":{"_default":{"category":"misc","title":{"en":"x {event}"}}}})"));
    EXPECT_EQ(onlyDefault.find(QStringLiteral("anything")).category, QStringLiteral("misc"));
    // No "severities": the five levels are named after themselves, without colours.
    EXPECT_EQ(onlyDefault.severityLabel(2, QStringLiteral("tr")), QStringLiteral("warning"));
    EXPECT_EQ(onlyDefault.severityColor(2), QStringLiteral("#94a3b8"));

    LogEventCatalog noDefault;
    // One small catalog covers many rules: two levels claim the same alias in different case, "a"
    // has a flow that is not a string, "c" names an unknown level, and "t" mixes plain field
    // references with composed text.
    ASSERT_TRUE(noDefault.loadFromJson(
        R"({"severities":{"warning":{"aliases":["LOUD"]},"error":{"aliases":["loud"]}},
            "stateKeys":{"zeta":{"en":"Z"},"gpu":{"en":"G"},"version":{"en":"V"}},
            "events":{"a":{"severity":"fatal","flow":7},"b":{"severity":"loud"},"c":{"severity":"odd"},
                      "t":{"fields":{"tool":{},"tool_type_id":{}},
                           "state":{"set":{"tool":"{tool|tool_type_id}","x":"at {tool}","e":"{event}"}}}}})"));
    // Without "_default" in the file, built-in values answer for unknown names: category "system",
    // flow "step", and the event name itself as title.
    EXPECT_EQ(noDefault.find(QStringLiteral("zzz")).category, QStringLiteral("system"));
    EXPECT_EQ(noDefault.find(QStringLiteral("zzz")).flow, QStringLiteral("step"));
    EXPECT_EQ(noDefault.renderTitle(record(QStringLiteral("zzz")), QStringLiteral("en")), QStringLiteral("zzz"));
    // "fatal" is understood as the top level although this catalog's severities do not mention it.
    EXPECT_EQ(noDefault.find(QStringLiteral("a")).severity, 4);
    EXPECT_EQ(noDefault.find(QStringLiteral("a")).flow, QStringLiteral("step"));
    // The later alias of the same name takes it over for its own level.
    EXPECT_EQ(noDefault.find(QStringLiteral("b")).severity, 3);
    // An unreadable severity in an entry ends as 1, info, rather than as an error.
    EXPECT_EQ(noDefault.find(QStringLiteral("c")).severity, 1);
    // The result is neither the written order (zeta, gpu, version) nor the alphabetical one (gpu,
    // version, zeta): known keys come in a fixed order, with the unfamiliar zeta after them.
    EXPECT_EQ(noDefault.stateKeyOrder, (QStringList{"version", "gpu", "zeta"}));
    const QList<QPair<QString, QString>> toolSources{{"t", "tool"}, {"t", "tool_type_id"}};
    // A template that is one placeholder and nothing more links the state key to its fields, one
    // pair per alternative, in written order. "at {tool}" has text around the placeholder and
    // "{event}" is the event's name rather than a field, so x and e get no sources.
    EXPECT_EQ(noDefault.stateKeySources.value(QStringLiteral("tool")), toolSources);
    EXPECT_FALSE(noDefault.stateKeySources.contains(QStringLiteral("x")));
    EXPECT_FALSE(noDefault.stateKeySources.contains(QStringLiteral("e")));

    // A failed load keeps what was there.
    QString error;
    // Valid JSON, but an array at the top instead of an object.
    EXPECT_FALSE(noDefault.loadFromJson("[]", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(noDefault.loadFromJson(R"({"events":{}})", &error));
    EXPECT_EQ(error, QStringLiteral("no events"));
    // Level 4 for "a" comes from the first successful load, so the refused loads have not cleared
    // or half replaced the catalog.
    EXPECT_EQ(noDefault.find(QStringLiteral("a")).severity, 4);
    EXPECT_FALSE(noDefault.load(QStringLiteral("/nonexistent/catalog.json"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(LogEventCatalog, LookupsAndFallbacks)
{
    const LogEventCatalog& catalog = test::shippedCatalog();
    // The members are in the order tr, en, it. A missing text falls back to English first, and
    // when English is empty too, to one that exists.
    const LocalizedText text{QString(), QStringLiteral("E"), QString()};
    EXPECT_EQ(LogEventCatalog::pickText(text, QStringLiteral("tr")), QStringLiteral("E"));
    EXPECT_EQ(LogEventCatalog::pickText({QStringLiteral("T"), QString(), QString()}, QStringLiteral("en")),
              QStringLiteral("T"));
    EXPECT_EQ(LogEventCatalog::pickText({QStringLiteral("T"), QStringLiteral("E"), QStringLiteral("I")},
                                        QStringLiteral("de")),
              QStringLiteral("E"));
    EXPECT_EQ(LogEventCatalog::pickText({QStringLiteral("T"), QStringLiteral("E"), QString()}, QStringLiteral("it")),
              QStringLiteral("E"));
    // Levels run from 0 to 4. One outside that range is labelled with its number and takes the
    // neutral colour instead of indexing past the end.
    EXPECT_EQ(catalog.severityLabel(7, QStringLiteral("en")), QStringLiteral("7"));
    EXPECT_EQ(catalog.severityColor(7), QStringLiteral("#94a3b8"));
    EXPECT_EQ(catalog.categoryLabel(QStringLiteral("nope"), QStringLiteral("en")), QStringLiteral("nope"));
    EXPECT_EQ(catalog.categoryColor(QStringLiteral("nope")), QStringLiteral("#78716c"));
    EXPECT_EQ(catalog.categoryLabel(QStringLiteral("system"), QStringLiteral("it")), QStringLiteral("Sistema"));

    EXPECT_EQ(catalog.parseSeverity(QStringLiteral("WARN")), 2);
    EXPECT_EQ(catalog.parseSeverity(QStringLiteral("FaTaL")), 4);
    // -1 means "not a level", which lets a caller try the next source instead of settling on a
    // default.
    EXPECT_EQ(catalog.parseSeverity(QString()), -1);
    EXPECT_EQ(catalog.parseSeverity(QStringLiteral("loud")), -1);

    struct Case {
        LogRecord record;
        int severity;
    };
    // A readable severity in the record wins over the catalog: update_check is 1 by itself but 2
    // with "warn". An unreadable one is passed over, so "loud" gives way to level "error", 3. The
    // six records that carry only a name get their level from that name, down to 1 for
    // "something".
    const Case cases[] = {
        {record(QStringLiteral("x"), {{"severity", "loud"}, {"level", "error"}}), 3},
        {record(QStringLiteral("update_check"), {{"severity", "warn"}}), 2},
        {record(QStringLiteral("update_check")), 1},
        {record(QStringLiteral("export_failed")), 3},
        {record(QStringLiteral("gpu_crashed_twice")), 3},
        {record(QStringLiteral("disk_warning")), 2},
        {record(QStringLiteral("something")), 1},
        {record(QStringLiteral("unclean_shutdown")), 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(catalog.severityOf(c.record), c.severity) << c.record.event.toStdString();
}

TEST(LogEventCatalog, TitlesAndTemplates)
{
    const LogEventCatalog& catalog = test::shippedCatalog();
    // Starts as true so that the false below proves the call wrote it; the next call then has to
    // set it back to true.
    bool ok = true;
    const QString upload = catalog.expandTemplate(
        QStringLiteral("Upload {progress_percent}%: {file_name}"),
        record(QStringLiteral("mesh_upload_progress"), {{"file_name", "a.stl"}}), QStringLiteral("en"), false, &ok);
    EXPECT_EQ(upload, QStringLiteral("Upload ") + kDash + QStringLiteral("%: a.stl"));
    EXPECT_FALSE(ok);
    // Spaces inside the braces are ignored. The first alternative present wins, here tool_type_id
    // because tool is missing. {event} gives the record's name "e", even though a field called
    // event holds "field".
    EXPECT_EQ(catalog.expandTemplate(QStringLiteral("{ tool | tool_type_id }/{event}"),
                                     record(QStringLiteral("e"), {{"tool_type_id", "3"}, {"event", "field"}}),
                                     QStringLiteral("en"), false, &ok),
              QStringLiteral("3/e"));
    EXPECT_TRUE(ok);
    // A brace that is not closed is copied as plain text. The success pointer may be left out.
    EXPECT_EQ(
        catalog.expandTemplate(QStringLiteral("n={count"), record(QStringLiteral("e")), QStringLiteral("en"), false),
        QStringLiteral("n={count"));

    EXPECT_EQ(catalog.renderTitle(record(QStringLiteral("tool_changed"), {{"tool", "crop"}}), QStringLiteral("en")),
              QStringLiteral("Tool: Crop"));
    EXPECT_EQ(catalog.renderTitle(record(QStringLiteral("tool_changed"), {{"tool", "crop"}}), QStringLiteral("tr")),
              QStringLiteral("Araç: Kırpma"));
    // An old record with only the numeric id still gets a readable title, through the id's own
    // label.
    EXPECT_EQ(
        catalog.renderTitle(record(QStringLiteral("tool_changed"), {{"tool_type_id", "13"}}), QStringLiteral("en")),
        QStringLiteral("Tool: Head alignment"));
    EXPECT_EQ(
        catalog.renderTitle(record(QStringLiteral("dark_mode_toggled"), {{"enabled", "true"}}), QStringLiteral("en")),
        QStringLiteral("Dark mode: on"));
    EXPECT_EQ(catalog.renderTitle(record(QStringLiteral("brand_new_event")), QStringLiteral("en")),
              QStringLiteral("brand_new_event"));
    EXPECT_EQ(catalog.find(QStringLiteral("brand_new_event")).category, QStringLiteral("system"));
}

TEST(LogEventCatalog, ReplayStateRules)
{
    const LogEventCatalog& catalog = test::shippedCatalog();
    // Starts with a value already set, so that the first record can be shown to leave it alone.
    QMap<QString, QVariant> state;
    state.insert(QStringLiteral("latestVersion"), QStringLiteral("1.0"));
    // The record carries only a result. That sets updateCheck and also derives online as false,
    // while latestVersion, for which it brings nothing, keeps "1.0".
    catalog.applyState(state, record(QStringLiteral("update_check"), {{"result", "network"}}));
    EXPECT_EQ(state.value(QStringLiteral("updateCheck")).toString(), QStringLiteral("network"));
    EXPECT_EQ(state.value(QStringLiteral("latestVersion")).toString(), QStringLiteral("1.0"));
    EXPECT_EQ(state.value(QStringLiteral("online")), QVariant(false));

    catalog.applyState(state, record(QStringLiteral("dark_mode_toggled"), {{"enabled", "true"}}));
    catalog.applyState(state, record(QStringLiteral("tool_changed"), {{"tool_type_id", "13"}}));
    // State changes follow the catalog entry of the event, not field names: an unknown event with
    // a tool field leaves the earlier "13" in place.
    catalog.applyState(state, record(QStringLiteral("unknown_event"), {{"tool", "x"}}));
    EXPECT_EQ(state.value(QStringLiteral("tool")).toString(), QStringLiteral("13"));
    // The map keeps the raw "13"; the label is looked up only when the value is formatted, so the
    // same state can be shown in another language.
    EXPECT_EQ(
        catalog.formatStateValue(QStringLiteral("tool"), state.value(QStringLiteral("tool")), QStringLiteral("en")),
        QStringLiteral("Head alignment"));
    EXPECT_EQ(catalog.formatStateValue(QStringLiteral("darkMode"), state.value(QStringLiteral("darkMode")),
                                       QStringLiteral("tr")),
              QStringLiteral("evet"));
    EXPECT_EQ(
        catalog.formatStateValue(QStringLiteral("workspace"), QStringLiteral("Lower Extremity"), QStringLiteral("tr")),
        QStringLiteral("Alt ekstremite"));
    // A value with no label is shown as it is.
    EXPECT_EQ(catalog.formatStateValue(QStringLiteral("uploadProgress"), QStringLiteral("75"), QStringLiteral("en")),
              QStringLiteral("75"));

    // A new session starts from an empty state: darkMode, tool and the rest are gone, and only
    // what this record sets remains.
    catalog.applyState(state, record(QStringLiteral("session_start"), {{"version", "2.0"}, {"os", "linux"}}));
    EXPECT_EQ(state.keys(), (QStringList{"os", "version"}));
}
