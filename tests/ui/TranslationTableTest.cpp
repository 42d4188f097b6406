#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

using namespace fendral;

namespace {

QString projectRoot()
{
    return QDir::cleanPath(fendral::test::dataFile("../.."));
}

QJsonObject rawTable()
{
    QFile file(projectRoot() + "/src/resources/translations.json");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Key literals handed to the lookups: Lang::s("k"), Lang::sFor(language, "k"), Lang.t("k"),
// and the update checker's uiText("k").
QMap<QString, QString> keysUsedInSources()
{
    static const QRegularExpression lookup(QStringLiteral(
        R"re((?:Lang::s\(\s*|Lang::sFor\([^,()]*(?:\([^()]*\))?[^,()]*,\s*|Lang\.t\(\s*|uiText\(\s*)"([A-Za-z0-9_]+)")re"));
    QMap<QString, QString> keys;
    for (const QString& folder : {QStringLiteral("/src"), QStringLiteral("/qml_ui"), QStringLiteral("/updater")}) {
        QDirIterator it(projectRoot() + folder, {"*.cpp", "*.h", "*.qml"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(file.readAll());
            auto matches = lookup.globalMatch(text);
            while (matches.hasNext())
                keys.insert(matches.next().captured(1), QDir(projectRoot()).relativeFilePath(path));
        }
    }
    return keys;
}

} // namespace

TEST(TranslationTable, EveryLanguageHasEveryKeyWithATurkishText)
{
    const QJsonObject raw = rawTable();
    ASSERT_FALSE(raw.isEmpty()) << "src/resources/translations.json is missing or not an object";
    const QJsonObject tr = raw.value("tr").toObject();
    for (const char* language : {"en", "it"}) {
        const QJsonObject other = raw.value(language).toObject();
        for (auto it = tr.begin(); it != tr.end(); ++it)
            EXPECT_TRUE(other.contains(it.key())) << language << " lacks " << it.key().toStdString();
        for (auto it = other.begin(); it != other.end(); ++it)
            EXPECT_TRUE(tr.contains(it.key())) << "tr lacks " << it.key().toStdString();
    }
    for (auto it = tr.begin(); it != tr.end(); ++it)
        EXPECT_FALSE(it.value().toString().isEmpty()) << "no Turkish text for " << it.key().toStdString();
}

TEST(TranslationTable, EveryKeyTheCodeLooksUpIsInTheTable)
{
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
            seen.clear();
        } else if (const auto key = entry.match(text); key.hasMatch() && !current.isEmpty()) {
            EXPECT_FALSE(seen.contains(key.captured(1)))
                << current.toStdString() << " has " << key.captured(1).toStdString() << " twice (line " << line << ")";
            seen.insert(key.captured(1));
        }
    }
    EXPECT_FALSE(seen.isEmpty()) << "no entries read";
}
