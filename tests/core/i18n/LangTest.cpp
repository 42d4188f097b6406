/*
 * Checks how texts are looked up by language and key: the merging of the raw tables, the
 * normalizing of language codes, the choice of the current language and the singular forms. The
 * merge and normalize tests call static functions with their own input, while the fixture's tests
 * read the real translations and start from fresh settings. The default language is checked in
 * child processes, each started with its own environment, because this binary runs itself again
 * with a filter for a single test.
 */
#include "core/i18n/Lang.h"

#include "core/i18n/CountedText.h"
#include "support/TestEnvironment.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>

using namespace fendral;
using namespace fendral::core;

namespace {

// A later member with the same key replaces an earlier one, as QJsonObject::insert does.
QJsonObject object(std::initializer_list<QPair<QString, QJsonValue>> members)
{
    QJsonObject result;
    for (const auto& member : members)
        result.insert(member.first, member.second);
    return result;
}

// Gives each test an application object and fresh settings, so a language or unit stored by one
// test does not decide the result of the next.
class LangTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::coreApp();
        fendral::test::useFreshSettings();
    }
};

} // namespace

// The raw table has one key per situation. An empty text counts as a gap: it_empty is empty in
// Italian and takes the English text, while both_empty is empty in English too and so ends at the
// Turkish one.
TEST(LangMerge, FallbackTableFillsGapsFromEnglishThenTurkish)
{
    const QJsonObject raw = object({
        {"tr", object({{"both_empty", "tr-text"}, {"it_empty", "tr-it"}, {"tr_empty", ""}, {"plain", "tr-plain"}})},
        {"en", object({{"both_empty", ""},
                       {"it_empty", "en-it"},
                       {"only_en", "en-only"},
                       {"plain", "en-plain"},
                       {"not_text", 5}})},
        {"it", object({{"both_empty", ""}, {"it_empty", ""}, {"only_it", "it-only"}, {"plain", "it-plain"}})},
        {"de", object({{"plain", "de-plain"}})},
    });
    const QJsonObject merged = Lang::mergeFallbacks(raw);
    const QJsonObject tr = merged.value("tr").toObject();
    const QJsonObject en = merged.value("en").toObject();
    const QJsonObject it = merged.value("it").toObject();
    const QJsonObject de = merged.value("de").toObject();

    EXPECT_EQ(it.value("it_empty").toString(), "en-it");
    EXPECT_EQ(it.value("both_empty").toString(), "tr-text");
    EXPECT_EQ(en.value("both_empty").toString(), "tr-text");
    EXPECT_EQ(tr.value("tr_empty").toString(), "") << "Turkish has no fallback";
    EXPECT_TRUE(tr.contains("tr_empty"));

    EXPECT_FALSE(tr.contains("only_en"));
    EXPECT_EQ(en.value("only_en").toString(), "en-only");
    EXPECT_EQ(it.value("only_en").toString(), "en-only");
    EXPECT_FALSE(en.contains("not_text")) << "values that are not text are never copied";

    // Texts flow in one direction only: what exists just in Italian reaches neither English nor
    // Turkish.
    EXPECT_EQ(it.value("only_it").toString(), "it-only");
    EXPECT_FALSE(en.contains("only_it"));
    EXPECT_FALSE(tr.contains("only_it"));

    // A language's own text wins over the base it starts from.
    EXPECT_EQ(de.value("plain").toString(), "de-plain");
    EXPECT_EQ(de.value("it_empty").toString(), "en-it") << "a further language starts from Turkish under English";
    EXPECT_FALSE(de.contains("only_it"));
}

// The English entry is an array instead of an object. It counts as an empty table, and with no
// Turkish texts to fill it from, it stays empty.
TEST(LangMerge, MissingOrBrokenRawTableStillGivesTheThreeLanguages)
{
    const QJsonObject merged = Lang::mergeFallbacks(QJsonObject{{"en", QJsonArray{1, 2}}});
    ASSERT_TRUE(merged.contains("tr"));
    ASSERT_TRUE(merged.contains("en"));
    ASSERT_TRUE(merged.contains("it"));
    EXPECT_TRUE(merged.value("en").toObject().isEmpty());
}

TEST(LangNormalize, CodesBecomeSupportedLanguagesOrTurkish)
{
    // Case and surrounding blanks are ignored, but a blank inside the code is not removed, and a
    // longer word such as "english" is not cut down to its first two letters.
    const std::vector<std::pair<QString, QString>> cases = {
        {" EN ", "en"}, {"It", "it"}, {"tr", "tr"}, {"de", "tr"}, {"", "tr"}, {"english", "tr"}, {"e n", "tr"}};
    for (const auto& [code, expected] : cases)
        EXPECT_EQ(Lang::normalizeLanguage(code), expected) << code.toStdString();
}

TEST_F(LangTest, LookupFollowsTheRequestedLanguageAndFallsBackToTheKey)
{
    EXPECT_EQ(Lang::sFor("en", "common_yes"), "Yes");
    EXPECT_EQ(Lang::sFor(" EN ", "common_yes"), "Yes");
    EXPECT_EQ(Lang::sFor("de", "common_yes"), Lang::sFor("tr", "common_yes"));
    EXPECT_EQ(Lang::sFor("en", "no_such_key_anywhere"), "no_such_key_anywhere");
}

TEST_F(LangTest, KeyFallbackIsNeverPassedThroughThePlaceholders)
{
    // The key looks like a text with length placeholders, and the unit is set to inches; even so
    // it must come back character for character.
    fendral::test::setMeasurementUnit("in");
    EXPECT_EQ(Lang::sFor("en", "missing_{mm}_{len:3}"), "missing_{mm}_{len:3}");
}

TEST_F(LangTest, StoredLanguageDecidesWithoutABridgeAndAbsentKeyUsesDefault)
{
    QSettings store;
    // Written through this object and read by Lang without passing it along; QSettings objects of
    // one process that use the same storage see each other's changes at once.
    store.setValue("ui/language", "EN");
    EXPECT_EQ(Lang::currentLanguage(), "en");
    EXPECT_EQ(Lang::s("common_no"), "No");

    store.setValue("ui/language", "klingon");
    EXPECT_EQ(Lang::storedLanguage(store), "tr") << "only an absent key falls back to the default language";

    store.remove("ui/language");
    // With the key removed the default language decides, and the variable sets that default. It is
    // unset again below because the environment belongs to the whole process and would reach later
    // tests.
    qputenv("FENDRAL_DEFAULT_LANGUAGE", "it");
    EXPECT_EQ(Lang::storedLanguage(store), "it");
    qunsetenv("FENDRAL_DEFAULT_LANGUAGE");
}

// A count of one takes the singular in English and Italian, every other count (zero too) the
// plural; Turkish names any count in the singular; a key with no singular form keeps its text.
TEST_F(LangTest, ACountOfOneTakesTheSingularTextOfItsKey)
{
    const struct {
        const char* language;
        const char* key;
        qint64 n;
        const char* expected;
    } cases[] = {
        {"en", "lv_card_sources", 1, "1 source"},           {"en", "lv_card_sources", 0, "0 sources"},
        {"en", "lv_card_sources", 2, "2 sources"},          {"it", "lv_card_sources", 1, "1 origine"},
        {"it", "lv_card_sources", 7, "7 origini"},          {"tr", "lv_card_sources", 1, "1 kaynak"},
        {"tr", "lv_card_sources", 3, "3 kaynak"},           {"en", "settings_client_logs_days", 1, "1 day"},
        {"it", "settings_client_logs_days", 1, "1 giorno"}, {"en", "settings_client_logs_days", 14, "14 days"},
        {"en", "lv_card_launches", -1, "-1 launches"},      {"en", "cmp_max_models_tip", 1, "At most 1 models"},
    };
    // countedFor only picks the text for the count; the number itself is put in by arg. So -1
    // reads "-1 launches", as only exactly 1 selects the singular, and cmp_max_models_tip reads
    // "At most 1 models" because it has no singular form.
    for (const auto& c : cases)
        EXPECT_EQ(Lang::countedFor(c.language, c.key, c.n).arg(c.n), QString::fromUtf8(c.expected))
            << c.language << " " << c.key << " " << c.n;

    // The variant without a language argument has to follow the stored language.
    QSettings().setValue("ui/language", "it");
    EXPECT_EQ(Lang::counted("lv_status_truncated", 1).arg(1), "1 file troncato");
    EXPECT_EQ(Lang::counted("lv_status_truncated", 2).arg(2), "2 file troncati");
}

TEST_F(LangTest, AllTranslationsHoldsTheMergedTable)
{
    const QVariantMap all = Lang::allTranslations();
    EXPECT_EQ(all.value("en").toMap().value("common_ok").toString(), "OK");
    EXPECT_EQ(all.value("tr").toMap().value("common_ok").toString(), "Tamam");
}

// Runs in a child process started by DefaultLanguageFromEnvironment; skipped otherwise.
TEST(LangChild, DefaultLanguageMatchesExpectation)
{
    const QByteArray expected = qgetenv("FENDRAL_TEST_EXPECTED_LANGUAGE");
    if (expected.isEmpty())
        GTEST_SKIP() << "only meaningful in the child process";
    fendral::test::coreApp();
    EXPECT_EQ(Lang::defaultLanguage().toStdString(), expected.toStdString());
}

// A set variable is normalized like any other code, so "fr" gives Turkish even under an Italian
// locale. An unset or empty variable leaves the choice to the system locale, where German, which
// is not supported, gives English.
TEST(LangDefault, DefaultLanguageFromEnvironmentAndSystemLocale)
{
    struct Case {
        const char* variable; // nullptr: unset
        const char* systemLocale;
        const char* expected;
    };
    const Case cases[] = {
        {"IT", "en_US.UTF-8", "it"},    {"fr", "it_IT.UTF-8", "tr"},    {" en ", "tr_TR.UTF-8", "en"},
        {nullptr, "de_DE.UTF-8", "en"}, {nullptr, "tr_TR.UTF-8", "tr"}, {nullptr, "it_IT.UTF-8", "it"},
        {"", "it_IT.UTF-8", "it"},
    };
    fendral::test::coreApp();
    for (const Case& c : cases) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The child inherits this process's environment, so a value set outside the test must be
        // taken out before the case's own is put in.
        environment.remove("FENDRAL_DEFAULT_LANGUAGE");
        if (c.variable)
            environment.insert("FENDRAL_DEFAULT_LANGUAGE", c.variable);
        // LANGUAGE can outrank LC_ALL and LANG when the interface language is chosen, so an
        // inherited value would hide the locale under test.
        environment.remove("LANGUAGE");
        environment.insert("LC_ALL", c.systemLocale);
        environment.insert("LANG", c.systemLocale);
        environment.insert("FENDRAL_TEST_EXPECTED_LANGUAGE", c.expected);

        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=LangChild.DefaultLanguageMatchesExpectation"});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
        EXPECT_EQ(child.exitCode(), 0) << "variable " << (c.variable ? c.variable : "(unset)") << ", locale "
                                       << c.systemLocale << "\n"
                                       << output.toStdString();
        // The exit code alone proves too little: it is also 0 when the child skips its test or the
        // filter matches none. Only the summary line shows that one test really ran and passed.
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    }
}
