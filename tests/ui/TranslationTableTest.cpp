/*
 * Checks the translation table for consistency between its languages and against the keys used in
 * the sources. One path parses the JSON into an object per language; another scans the source
 * folders with regular expressions and yields a map from key to a file using it. Both start from
 * projectRoot(), so the source tree must be present when the tests run. Because an empty table or
 * scan would let the loops pass without checking anything, several tests first assert that
 * something was found.
 */
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

using namespace fendral;

namespace {

QString projectRoot()
{
    return QDir::cleanPath(fendral::test::dataFile("../.."));
}

// A file that cannot be opened and one that is not a JSON object both end as an empty object, so
// callers must check for emptiness themselves.
QJsonObject rawTable()
{
    QFile file(projectRoot() + "/src/resources/translations.json");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Key literals handed to the lookups: Lang::s("k"), Lang::sFor(language, "k"), Lang.t("k"),
// the counted lookups Lang::counted("k", n) and Lang.n("k", n), and the update checker's
// uiText("k").
QMap<QString, QString> keysUsedInSources(const QRegularExpression& lookup)
{
    // Maps a key to one file for the failure message; insert() overwrites, so a key used in
    // several files names the last one scanned.
    QMap<QString, QString> keys;
    for (const QString& folder : {QStringLiteral("/src"), QStringLiteral("/qml_ui"), QStringLiteral("/updater")}) {
        QDirIterator it(projectRoot() + folder, {"*.cpp", "*.h", "*.qml"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(file.readAll());
            // The text is matched, not parsed: a lookup inside a comment counts too, and a key put
            // together at run time is not found. The pattern must capture the key as its first
            // group.
            auto matches = lookup.globalMatch(text);
            while (matches.hasNext())
                keys.insert(matches.next().captured(1), QDir(projectRoot()).relativeFilePath(path));
        }
    }
    return keys;
}

QMap<QString, QString> keysUsedInSources()
{
    // The first argument of Lang::sFor may hold one pair of parentheses, so
    // Lang::sFor(user.language(), "k") is found, but a call nested inside another call there is
    // not.
    static const QRegularExpression lookup(
        QStringLiteral(R"re((?:Lang::s\(\s*|Lang::sFor\([^,()]*(?:\([^()]*\))?[^,()]*,\s*|Lang\.t\(\s*|)re"
                       R"re(Lang::counted\(\s*|Lang\.n\(\s*|uiText\(\s*)"([A-Za-z0-9_]+)")re"));
    return keysUsedInSources(lookup);
}

QMap<QString, QString> keysLookedUpByCount()
{
    static const QRegularExpression lookup(
        QStringLiteral(R"re((?:Lang::counted\(\s*|Lang\.n\(\s*)"([A-Za-z0-9_]+)")re"));
    return keysUsedInSources(lookup);
}

// The numbered placeholders of a text, in order of first use ("%1 of %2" gives 1, 2).
QList<int> placeholders(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("%(\\d+)"));
    QList<int> found;
    for (auto matches = number.globalMatch(text); matches.hasNext();) {
        const int n = matches.next().captured(1).toInt();
        // A repeated number is kept once, so a text may use %1 twice where its partner uses it
        // once.
        if (!found.contains(n))
            found << n;
    }
    // Sorting makes the comparison ignore word order, which differs between languages: "%2 of %1"
    // and "%1 of %2" both give 1, 2.
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

// Every text looked up by a count has its singular beside it in every language, with the
// same placeholders, and no English or Italian text dodges the number with "(s)" or "/i".
TEST(TranslationTable, EveryCountTextAgreesWithItsNumberInEveryLanguage)
{
    const QJsonObject raw = rawTable();
    const QMap<QString, QString> counted = keysLookedUpByCount();
    ASSERT_TRUE(counted.contains("lv_card_sources")) << "the source scan found no counted lookup";
    for (auto it = counted.begin(); it != counted.end(); ++it) {
        for (const char* language : {"tr", "en", "it"}) {
            const QJsonObject table = raw.value(language).toObject();
            // The singular lives under the key with "_one" added, for example
            // "lv_card_sources_one".
            const QString one = it.key() + QStringLiteral("_one");
            ASSERT_TRUE(table.contains(one))
                << language << " lacks " << one.toStdString() << " (" << it.value().toStdString() << ")";
            EXPECT_EQ(placeholders(table.value(one).toString()), placeholders(table.value(it.key()).toString()))
                << language << " " << one.toStdString();
        }
    }
    // The opposite direction: cutting the four characters of "_one" must leave a key that exists.
    // The ending is therefore reserved for singulars.
    for (const char* language : {"tr", "en", "it"}) {
        const QJsonObject table = raw.value(language).toObject();
        for (auto it = table.begin(); it != table.end(); ++it) {
            if (it.key().endsWith(QLatin1String("_one")))
                EXPECT_TRUE(table.contains(it.key().chopped(4))) << language << " " << it.key().toStdString();
        }
    }
    // Catches "file(s)" and "elemento/i". The word boundary lets "input/export" pass, since its
    // "e" is followed by more letters.
    static const QRegularExpression dodged(QStringLiteral(R"re(\w\((?:s|es)\)|[a-zà-ù]/(?:i|e)\b)re"));
    for (const char* language : {"en", "it"}) {
        const QJsonObject table = raw.value(language).toObject();
        for (auto it = table.begin(); it != table.end(); ++it)
            EXPECT_FALSE(dodged.match(it.value().toString()).hasMatch())
                << language << " " << it.key().toStdString() << ": " << it.value().toString().toStdString();
    }
}

TEST(TranslationTable, EveryLanguageHasEveryKeyWithATurkishText)
{
    const QJsonObject raw = rawTable();
    ASSERT_FALSE(raw.isEmpty()) << "src/resources/translations.json is missing or not an object";
    const QJsonObject tr = raw.value("tr").toObject();
    // Comparing both ways makes the key sets equal, so a key present only in English or Italian is
    // reported as well.
    for (const char* language : {"en", "it"}) {
        const QJsonObject other = raw.value(language).toObject();
        for (auto it = tr.begin(); it != tr.end(); ++it)
            EXPECT_TRUE(other.contains(it.key())) << language << " lacks " << it.key().toStdString();
        for (auto it = other.begin(); it != other.end(); ++it)
            EXPECT_TRUE(tr.contains(it.key())) << "tr lacks " << it.key().toStdString();
    }
    // Only Turkish must have a text here; an empty English or Italian entry passes. A value that
    // is not a string reads as empty and fails.
    for (auto it = tr.begin(); it != tr.end(); ++it)
        EXPECT_FALSE(it.value().toString().isEmpty()) << "no Turkish text for " << it.key().toStdString();
}

TEST(TranslationTable, EveryKeyTheCodeLooksUpIsInTheTable)
{
    // Looking in one language is enough, because the test above holds the other two to the same
    // keys.
    const QJsonObject tr = rawTable().value("tr").toObject();
    const QMap<QString, QString> used = keysUsedInSources();
    ASSERT_TRUE(used.contains("dlg_busy_processing")) << "the source scan found nothing";
    for (auto it = used.begin(); it != used.end(); ++it)
        EXPECT_TRUE(tr.contains(it.key())) << it.key().toStdString() << " (" << it.value().toStdString() << ")";
}

// JSON readers keep one of two equal keys silently, so a key entered twice (two changes
// adding the same text) would hide one of its values.
TEST(TranslationTable, NoKeyIsEnteredTwiceInALanguage)
{
    QFile file(projectRoot() + "/src/resources/translations.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Both patterns rely on the file's indentation: two spaces before a language, four before an
    // entry. Reformatting the JSON means changing them too.
    static const QRegularExpression language(QStringLiteral(R"re(^  "([a-z]{2})": \{)re"));
    static const QRegularExpression entry(QStringLiteral(R"re(^    "([^"]+)":)re"));
    QString current;
    QSet<QString> seen;
    int line = 0;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        ++line;
        const QString text = QString::fromUtf8(raw);
        if (const auto match = language.match(text); match.hasMatch()) {
            current = match.captured(1);
            // The same key in another language is no duplicate, so the set starts again with each
            // language.
            seen.clear();
        } else if (const auto key = entry.match(text); key.hasMatch() && !current.isEmpty()) {
            EXPECT_FALSE(seen.contains(key.captured(1)))
                << current.toStdString() << " has " << key.captured(1).toStdString() << " twice (line " << line << ")";
            seen.insert(key.captured(1));
        }
    }
    // The set now holds the last language's keys. If the indentation changed and no line matched,
    // the loop would have passed silently, and this catches it.
    EXPECT_FALSE(seen.isEmpty()) << "no entries read";
}
