/*
 * Checks the helper functions of the patient form: decoding Italian fiscal codes, normalising
 * phone numbers, wording ages, and looking up regions and postal codes. The functions that depend
 * on the current day take it as an argument, so the tests pass one fixed date. The region tests
 * read the bundled JSON table as well as a tiny inline one; the age tests compare with texts from
 * the language table.
 */
#include "ui/PatientFormFunctions.h"

#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

using namespace fendral;
using namespace fendral::ui;

namespace {

// A fixed day keeps century choices and ages independent of when the tests run.
const QDate kToday(2026, 6, 15);

TEST(PatientFormFunctions, DecodesFiscalCodes)
{
    struct Case {
        const char* code;
        const char* birth; // empty: nothing decoded
        const char* sex;
    };
    // In the first code, 85 is the year, T stands for December, 10 is the day and the last letter
    // is a check letter over the other fifteen characters. Writing the year as UR changes that
    // sum, so the code ends in B instead of S.
    const Case cases[] = {
        {"RSSMRA85T10A562S", "1985-12-10", "E"},
        {"rssmra85t10a562s", "1985-12-10", "E"},
        {"RSSMRA85T45A562H", "1985-12-05", "K"}, // a woman's day plus 40
        {"RSSMRAURT10A562B", "1985-12-10", "E"}, // year digits written as letters
        {"RSSMRA24A01H501K", "2024-01-01", "E"},
        {"RSSMRA26A01H501M", "2026-01-01", "E"}, // this year's digits: this century
        {"RSSMRA27A01H501N", "1927-01-01", "E"}, // later digits: the last century
        {"RSSMRA85B31A562F", "", ""}, // 31 February
        {"RSSMRA85T10A562A", "", ""}, // wrong check letter
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const QVariantMap decoded = patientform::decodeCodiceFiscale(QString::fromUtf8(c.code), kToday);
        EXPECT_EQ(decoded.value("dogum").toString(), QString::fromUtf8(c.birth)) << c.code;
        EXPECT_EQ(decoded.value("cinsiyet").toString(), QString::fromUtf8(c.sex)) << c.code;
        // A rejected code must give a map without any entries, not one with empty strings; callers
        // can therefore test isEmpty().
        EXPECT_EQ(decoded.isEmpty(), *c.birth == '\0') << c.code;
    }
}

TEST(PatientFormFunctions, NormalisesPhoneNumbers)
{
    struct Case {
        const char* number;
        const char* prefix;
        const char* expected;
    };
    // A leading 00 becomes +, while a single leading 0 is replaced by the prefix. The 0 in "(06)"
    // follows a country code and is kept. Input without digits gives an empty string and not a
    // bare prefix.
    const Case cases[] = {
        {"0532 123-45 67", "+90", "+905321234567"},
        {"0039 (06) 123.456", "+90", "+3906123456"},
        {"+39 06-123 456", "+90", "+3906123456"},
        {"532 123 45 67", "", "+5321234567"},
        {" ( ) - ", "+90", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(patientform::normalizePhone(QString::fromUtf8(c.number), QString::fromUtf8(c.prefix)),
                  QString::fromUtf8(c.expected))
            << c.number;
    }
}

TEST(PatientFormFunctions, FormatsAgesWithCorrectedAgeOfPrematureBabies)
{
    fendral::test::coreApp();
    // The expected texts are built from the same language table the formatter uses, so the test
    // holds in whichever language is active.
    const QString years3 = core::Lang::s("hk_yas_yil").arg(3);
    const QString months29 =
        core::Lang::s("hk_yas_ay_gun").arg(core::Lang::s("hk_yas_ay").arg(29), core::Lang::s("hk_yas_gun").arg(3));
    const QString days0 = core::Lang::s("hk_yas_gun").arg(0);
    // Born at 30 weeks means 10 weeks, or 70 days, before the 40-week term. At 100 days old the
    // corrected age is therefore 100 - 70 = 30 days.
    const QString days30 = core::Lang::s("hk_yas_gun").arg(30);
    const QString hundredDays = patientform::formatAgeBetween(kToday.addDays(-100), kToday);
    const QString corrected =
        hundredDays + QStringLiteral(" \u00B7 ") + core::Lang::s("hk_yas_duzeltilmis").arg(days30);
    struct Case {
        QDate birth;
        int weeks;
        QString expected;
    };
    // The correction is added only for an early birth. It is left out at 37 weeks, at 0 weeks,
    // when the corrected birth would still lie ahead (20 - 70 days), and at 730 days, which is the
    // second birthday here.
    const Case cases[] = {
        {kToday.addDays(1), 0, QString()},
        {kToday, 0, days0},
        {QDate(2024, 1, 12), 0, months29}, // 2 years 5 months 3 days
        {QDate(2023, 6, 15), 0, years3},
        {kToday.addDays(-100), 30, corrected},
        {kToday.addDays(-100), 37, hundredDays},
        {kToday.addDays(-100), 0, hundredDays},
        {kToday.addDays(-20), 30, patientform::formatAgeBetween(kToday.addDays(-20), kToday)}, // corrected birth ahead
        {kToday.addDays(-730), 30, patientform::formatAgeBetween(kToday.addDays(-730), kToday)},
    };
    for (const Case& c : cases) {
        // The time part checks that a full ISO timestamp is accepted and only its date counts.
        EXPECT_EQ(patientform::formatAge(c.birth.toString(Qt::ISODate) + QStringLiteral("T10:00:00"), c.weeks, kToday),
                  c.expected)
            << c.birth.toString(Qt::ISODate).toStdString() << " weeks " << c.weeks;
    }
}

TEST(PatientFormFunctions, RegionalTableListsProvincesAndCodes)
{
    fendral::test::coreApp();
    QFile file(QStringLiteral(":/src/resources/geo/idari_bolgeler.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();

    const QStringList turkish = patientform::firstLevelNames(table, QStringLiteral("TR"));
    ASSERT_EQ(turkish.size(), 81);
    EXPECT_EQ(turkish.mid(0, 3), (QStringList{"Adana", "Adıyaman", "Afyonkarahisar"}));
    // Ç is a letter of its own between C and D in Turkish. Ordering by code point would put these
    // names after Z.
    EXPECT_EQ(turkish.indexOf("Çorum"), turkish.indexOf("Çankırı") + 1);
    EXPECT_EQ(turkish.indexOf("Denizli"), turkish.indexOf("Çorum") + 1);
    EXPECT_EQ(turkish.indexOf("İstanbul"), turkish.indexOf("Isparta") + 1);
    // The country key must match exactly, unlike province names and codes, which are compared
    // without regard to case.
    EXPECT_TRUE(patientform::firstLevelNames(table, QStringLiteral("tr")).isEmpty());
    EXPECT_TRUE(patientform::firstLevelNames(table, QStringLiteral("EN")).isEmpty());

    // Every province has its districts, 973 in all, in Turkish alphabetical order.
    int districts = 0;
    for (const QString& province : turkish) {
        const QStringList names = patientform::secondLevelNames(table, QStringLiteral("TR"), province);
        EXPECT_FALSE(names.isEmpty()) << province.toStdString();
        // Putting the names into a set removes duplicates, so equal sizes mean that no district is
        // listed twice within its province.
        EXPECT_EQ(names.size(), QSet<QString>(names.begin(), names.end()).size()) << province.toStdString();
        districts += names.size();
    }
    EXPECT_EQ(districts, 973);
    EXPECT_EQ(patientform::secondLevelNames(table, "TR", "İstanbul").size(), 39);
    EXPECT_EQ(patientform::secondLevelNames(table, "TR", "Ankara").size(), 25);
    EXPECT_EQ(patientform::secondLevelNames(table, "TR", "İzmir").size(), 30);
    EXPECT_EQ(patientform::secondLevelNames(table, "TR", "Adana").mid(0, 3),
              (QStringList{"Aladağ", "Ceyhan", "Çukurova"}));
    const QStringList edirne = patientform::secondLevelNames(table, "TR", "Edirne");
    EXPECT_EQ(edirne.indexOf("Meriç") + 1, edirne.indexOf("Merkez")) << "i before k";
    const QStringList istanbul = patientform::secondLevelNames(table, "TR", "İstanbul");
    EXPECT_LT(istanbul.indexOf("Sultangazi"), istanbul.indexOf("Şile")) << "ş after s";
    EXPECT_LT(istanbul.indexOf("Şişli"), istanbul.indexOf("Tuzla"));

    const QStringList italian = patientform::firstLevelNames(table, QStringLiteral("IT"));
    ASSERT_EQ(italian.size(), 107);
    EXPECT_EQ(italian.first(), "Agrigento");
    QStringList codes;
    // An Italian entry holds the name, the province code and the list of municipalities, in that
    // order, so the code is at index 1.
    for (const QJsonValue& entry : table.value("IT").toArray()) {
        codes.append(entry.toArray().at(1).toString());
    }
    codes.removeDuplicates();
    EXPECT_EQ(codes.size(), 107) << "every province has its own code";
    // The Turkish part of the table carries no postal codes, so a valid province and district
    // still give an empty string.
    EXPECT_EQ(patientform::postalCode(table, "TR", "Adana", "Seyhan"), QString());

    // Every Italian province has its municipalities, 7904 in all, each with a five-digit code.
    int municipalities = 0;
    for (const QString& province : italian) {
        const QStringList names = patientform::secondLevelNames(table, QStringLiteral("IT"), province);
        EXPECT_FALSE(names.isEmpty()) << province.toStdString();
        for (const QString& name : names) {
            const QString code = patientform::postalCode(table, "IT", province, name);
            // toInt returns 0 for text that is not a number, so the second condition rejects
            // letters while still allowing leading zeros.
            EXPECT_TRUE(code.size() == 5 && code.toInt() > 0) << name.toStdString() << " " << code.toStdString();
        }
        municipalities += names.size();
    }
    EXPECT_EQ(municipalities, 7904);
    EXPECT_EQ(patientform::postalCode(table, "IT", "AG", "agrigento"), "92100");
    // Only the first three digits are compared here, so the entry may hold any code that starts
    // with 201.
    EXPECT_EQ(patientform::postalCode(table, "IT", "Milano", "Milano").left(3), "201");
    EXPECT_EQ(patientform::postalCode(table, "IT", "BZ", "Bolzano"), "39100");
    EXPECT_EQ(patientform::secondLevelNames(table, "IT", "ag"),
              patientform::secondLevelNames(table, "IT", "Agrigento"));
    const QStringList rome = patientform::secondLevelNames(table, "IT", "RM");
    EXPECT_TRUE(rome.contains("Roma") && rome.contains("Fiumicino"));
    EXPECT_LT(rome.indexOf("Affile"), rome.indexOf("Agosta")) << "alphabetical";
}

TEST(PatientFormFunctions, RegionLookupsMatchNameOrCodeIgnoringCase)
{
    // Shows the two layouts side by side: a Turkish entry is a name and a list of district names,
    // an Italian one adds the province code and pairs each municipality with its postal code.
    const QJsonObject table = QJsonDocument::fromJson(R"({
        "TR": [["Adana", ["Seyhan", "Yüreğir"]]],
        "IT": [["Agrigento", "AG", [["Agrigento", "92100"], ["Licata", "92027"]]]]
    })")
                                  .object();
    const QStringList municipalities{"Agrigento", "Licata"};
    EXPECT_EQ(patientform::secondLevelNames(table, "IT", "ag"), municipalities);
    EXPECT_EQ(patientform::secondLevelNames(table, "IT", "agrigento"), municipalities);
    EXPECT_EQ(patientform::secondLevelNames(table, "TR", "ADANA"), (QStringList{"Seyhan", "Yüreğir"}));
    EXPECT_EQ(patientform::postalCode(table, "IT", "AG", "agrigento"), "92100");
    EXPECT_EQ(patientform::postalCode(table, "TR", "Adana", "Seyhan"), QString());
    // The province has to match first; Licata exists in the table, but not under an unknown code.
    EXPECT_EQ(patientform::postalCode(table, "IT", "XX", "Licata"), QString());
}

} // namespace

// One month and one day are named in the singular, any other count in the plural; Turkish
// keeps the noun as it is after a number.
TEST(PatientFormFunctions, AgesNameOneMonthAndOneDayInTheSingular)
{
    fendral::test::coreApp();
    // Whole months are counted first and the rest in days: one month and one day before 15 June is
    // 14 May, which gives 1 month up to 14 June and 1 day more. Zero takes the plural.
    const struct {
        const char* language;
        QDate birth;
        const char* expected;
    } cases[] = {
        {"en", kToday.addDays(-1), "1 day"},
        {"en", kToday, "0 days"},
        {"en", kToday.addMonths(-1).addDays(-1), "1 month 1 day"},
        {"en", kToday.addMonths(-2).addDays(-1), "2 months 1 day"},
        {"en", kToday.addMonths(-1).addDays(-5), "1 month 5 days"},
        {"it", kToday.addMonths(-1).addDays(-1), "1 mese 1 giorno"},
        {"it", kToday.addMonths(-3).addDays(-2), "3 mesi 2 giorni"},
        {"tr", kToday.addMonths(-1).addDays(-1), "1 ay 1 gün"},
        {"tr", kToday.addMonths(-3).addDays(-2), "3 ay 2 gün"},
    };
    for (const auto& c : cases) {
        // The formatter picks up the published language at the time of the call, so it is set
        // before each row.
        core::Lang::setPublishedLanguage(QString::fromLatin1(c.language));
        EXPECT_EQ(patientform::formatAgeBetween(c.birth, kToday), QString::fromUtf8(c.expected))
            << c.language << " " << c.birth.toString(Qt::ISODate).toStdString();
    }
    // The published language outlives this test, so it is cleared to keep later tests from running
    // in the last row's Turkish.
    core::Lang::clearPublishedLanguage();
}
