#include "reports/clinical/ReportTexts.h"

#include "core/units/MeasurementFormat.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>

using namespace fendral::reports::cranialreport;

namespace {

QString projectRoot()
{
    return QDir::cleanPath(fendral::test::dataFile("../.."));
}

QJsonObject rawCranialDictionary()
{
    QFile file(QStringLiteral(":/src/resources/reports/report_cranial.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QJsonObject dictionaryFile(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The first capture of every match of `pattern` in our sources -> a file that holds it.
QMap<QString, QString> capturedInSources(const QRegularExpression& pattern)
{
    QMap<QString, QString> found;
    QDirIterator it(projectRoot() + "/src", {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (auto m = pattern.globalMatch(QString::fromUtf8(file.readAll())); m.hasNext();)
            found.insert(m.next().captured(1), file.fileName());
    }
    return found;
}

void setUnit(const char* unit)
{
    QSettings().setValue(QStringLiteral("app/measurementUnit"), QString::fromLatin1(unit));
}

} // namespace

TEST(ReportTexts, MissingTextsFallFromItalianToEnglishToTurkishThenToTheKey)
{
    const QJsonObject merged = mergeReportTexts({
        dictionaryFile(R"({"tr": {"a": "A-tr", "b": "B-tr", "c": "C-tr"}, "en": {"a": "A-en", "b": "B-en", "c": ""},
                          "it": {"a": "A-it", "b": ""}})"),
        dictionaryFile(R"({"tr": {"c": "C-tr2"}})"),
    });
    const QJsonObject it = merged.value("it").toObject();
    EXPECT_EQ(it.value("a").toString(), "A-it");
    EXPECT_EQ(it.value("b").toString(), "B-en");
    EXPECT_EQ(it.value("c").toString(), "C-tr2") << "a later file replaces an earlier text";
    EXPECT_EQ(reportText(Lang::Italian, "no_dictionary_has_this_{mm}_key"), "no_dictionary_has_this_{mm}_key");
}

TEST(ReportTexts, UnitPlaceholdersFollowTheUnitSetting)
{
    fendral::test::coreApp();
    setUnit("mm");
    EXPECT_EQ(reportText(Lang::English, "csr_lengths_in_mm"), "Lengths in mm.");
    setUnit("in");
    EXPECT_EQ(reportText(Lang::English, "csr_lengths_in_mm"), "Lengths in in.");
    setUnit("mm");
}

TEST(ReportTexts, LanguageCodesDatesAndNumberLocales)
{
    const struct {
        const char* code;
        Lang lang;
    } codes[] = {{" IT ", Lang::Italian}, {"En", Lang::English}, {"de", Lang::Turkish}, {"", Lang::Turkish}};
    for (const auto& row : codes)
        EXPECT_EQ(langFromCode(row.code), row.lang) << row.code;
    EXPECT_EQ(htmlLang(Lang::English), "en");
    EXPECT_EQ(langCode(Lang::Turkish), "tr");
    EXPECT_EQ(dateFormat(Lang::Italian), "dd/MM/yyyy");
    EXPECT_EQ(dateFormat(Lang::Turkish), "dd.MM.yyyy");
    EXPECT_EQ(reportLocale(Lang::Turkish).toString(1234.5, 'f', 1), "1234,5");
    EXPECT_EQ(reportLocale(Lang::English).toString(1234.5, 'f', 1), "1234.5");
    EXPECT_EQ(reportLocale(Lang::Italian).toString(1234567.5, 'f', 1), "1234567,5");
}

// Every report key written in the sources has its text in all three languages, and the
// three languages hold the same keys.
TEST(ReportTexts, EveryReportKeyTheCodeUsesHasTurkishEnglishAndItalianText)
{
    const QJsonObject raw = rawCranialDictionary();
    ASSERT_FALSE(raw.isEmpty()) << "report_cranial.json is missing or not an object";
    static const QRegularExpression literal(
        QStringLiteral(R"re("((?:csr|clr|cpr|crg|cri|crp|crn|cpf)_[a-z0-9_]+)")re"));
    const QMap<QString, QString> used = capturedInSources(literal);
    ASSERT_TRUE(used.contains("crp_a_follow_up_of_1_scans")) << "the source scan found nothing";
    for (const char* language : {"tr", "en", "it"}) {
        const QJsonObject texts = raw.value(language).toObject();
        for (auto key = used.begin(); key != used.end(); ++key)
            EXPECT_FALSE(texts.value(key.key()).toString().isEmpty())
                << language << " lacks " << key.key().toStdString() << " (" << key.value().toStdString() << ")";
        for (auto key = texts.begin(); key != texts.end(); ++key)
            EXPECT_TRUE(raw.value("tr").toObject().contains(key.key())) << "tr lacks " << key.key().toStdString();
    }
}

// The Turkish texts put the percent sign before the number, the English and Italian ones after it.
TEST(ReportTexts, TurkishPercentSignsPrecedeTheirNumbers)
{
    const QJsonObject raw = rawCranialDictionary();
    static const QRegularExpression trailingPercent(QStringLiteral(R"(%\d%)"));
    for (const char* key : {"cri_cephalic_index_b_1_b_2", "cri_cvai_b_1_b_2", "crp_1_cvai_decreased_from_b_2"}) {
        const QString tr = raw.value("tr").toObject().value(key).toString();
        EXPECT_TRUE(tr.contains("%%")) << key;
        EXPECT_FALSE(tr.contains(trailingPercent)) << key;
        EXPECT_TRUE(raw.value("en").toObject().value(key).toString().contains(trailingPercent)) << key;
    }
}

// Every report text looked up by a count has its singular beside it, in the same dictionary
// and in every language, with the same placeholders: without it a count of one prints
// "1 straps" or "1 days".
TEST(ReportTexts, EveryCountedReportTextHasItsSingularInEveryLanguage)
{
    QMap<QString, QJsonObject> dictionaries;
    for (const char* name : {"report_cranial", "report_helmet", "report_scoliosis"}) {
        QFile file(QStringLiteral(":/src/resources/reports/%1.json").arg(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        dictionaries.insert(QLatin1String(name), QJsonDocument::fromJson(file.readAll()).object());
    }
    static const QRegularExpression lookup(
        QStringLiteral(R"re(\breportCountedText\(\s*[A-Za-z_:]+\s*,\s*"([a-z0-9_]+)")re"));
    const QMap<QString, QString> counted = capturedInSources(lookup);
    ASSERT_TRUE(counted.contains("cri_1_days")) << "the source scan found no counted lookup";
    static const QRegularExpression placeholder(QStringLiteral("%(\\d+)"));
    const auto placeholders = [](const QString& text) {
        QSet<QString> found;
        for (auto m = placeholder.globalMatch(text); m.hasNext();)
            found.insert(m.next().captured(1));
        return found;
    };
    for (auto key = counted.begin(); key != counted.end(); ++key) {
        bool found = false;
        for (const QJsonObject& dictionary : dictionaries) {
            if (!dictionary.value("en").toObject().contains(key.key()))
                continue;
            found = true;
            for (const char* language : {"tr", "en", "it"}) {
                const QJsonObject texts = dictionary.value(language).toObject();
                const QString one = key.key() + QStringLiteral("_one");
                ASSERT_TRUE(texts.contains(one)) << language << " lacks " << one.toStdString();
                EXPECT_EQ(placeholders(texts.value(one).toString()), placeholders(texts.value(key.key()).toString()))
                    << language << " " << one.toStdString();
            }
        }
        EXPECT_TRUE(found) << key.key().toStdString() << " (" << key.value().toStdString() << ") is in no dictionary";
    }
}
