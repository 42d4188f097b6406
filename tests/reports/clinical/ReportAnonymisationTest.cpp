#include "reports/clinical/ReportAnonymisation.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QSettings>

using namespace fendral::reports;
using namespace fendral::reports::report;

namespace {

QSettings reportSettings()
{
    return QSettings(QStringLiteral("FendralLabs"), QStringLiteral("Fendral"));
}

void setAnonymise(bool on)
{
    QSettings settings = reportSettings();
    settings.setValue(QStringLiteral("report/anonymise"), on);
    settings.sync();
}

struct Anonymisation : ::testing::Test {
    Anonymisation() { fendral::test::coreApp(); }
    ~Anonymisation() override { setAnonymise(false); }
};

} // namespace

TEST_F(Anonymisation, SpellingsOfOneNameShareOneCode)
{
    const QString plain = pseudonymCode(patientKey("ayşe yılmaz"));
    ASSERT_EQ(plain.size(), 8);
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}$").match(plain).hasMatch());
    for (const char* spelling : {"ayşe  yılmaz", "  ayşe yılmaz ", "AYŞE YILMAZ", "Ayşe Yilmaz", "AYŞE YİLMAZ"})
        EXPECT_EQ(pseudonymCode(patientKey(QString::fromUtf8(spelling))), plain) << spelling;
    EXPECT_EQ(pseudonymCode(patientKey("SMITH")), pseudonymCode(patientKey("Smith")));
    EXPECT_NE(pseudonymCode(patientKey("Smith")), pseudonymCode(patientKey("Smyth")));
    EXPECT_TRUE(patientKey("   ").isEmpty());
    EXPECT_TRUE(pseudonymCode(QString()).isEmpty());
}

TEST_F(Anonymisation, TwoInstallationsGiveDifferentCodes)
{
    const QString salt = anonymiseSalt();
    EXPECT_EQ(salt.size(), 32);
    EXPECT_EQ(anonymiseSalt(), salt) << "created once, then kept";
    const QString code = pseudonymCode(patientKey("Smith"));
    QSettings settings = reportSettings();
    settings.remove(QStringLiteral("report/anonymiseSalt"));
    settings.sync();
    EXPECT_NE(anonymiseSalt(), salt);
    EXPECT_NE(pseudonymCode(patientKey("Smith")), code);
}

TEST_F(Anonymisation, FileNamesCarryTheCode)
{
    setAnonymise(false);
    EXPECT_EQ(anonymisedFileName("/out/report.pdf", "Smith"), "/out/report.pdf");
    setAnonymise(true);
    const QString code = pseudonymCode(patientKey("Smith"));
    EXPECT_EQ(anonymisedFileName("/out/report.pdf", "Smith"), "/out/report_" + code + ".pdf");
    EXPECT_EQ(anonymisedFileName("report.final.pdf", "Smith"), "report.final_" + code + ".pdf");
    EXPECT_EQ(anonymisedFileName("report", "Smith"), "report_" + code);
    EXPECT_EQ(anonymisedFileName("/out/report.pdf", ""), "/out/report.pdf");
}

TEST_F(Anonymisation, MarkedRecordsAreLabelledPerLanguageAndCarryNoFreeText)
{
    CranialPatientDemographics record;
    record.fullName = "Smith";
    record.notes = "sleeps on the right";
    record.doctorName = "Dr Jones";
    setAnonymise(false);
    EXPECT_EQ(applyAnonymisation(record, Lang::English).fullName, "Smith");
    setAnonymise(true);
    const CranialPatientDemographics marked = applyAnonymisation(record, Lang::English);
    const QString code = pseudonymCode(patientKey("Smith"));
    EXPECT_TRUE(marked.anonymised);
    EXPECT_EQ(marked.pseudonymId, code);
    EXPECT_EQ(marked.fullName, "Patient #" + code);
    EXPECT_TRUE(marked.notes.isEmpty());
    EXPECT_TRUE(marked.doctorName.isEmpty());
    setAnonymise(false);
    EXPECT_EQ(anonymiseIfMarked(marked, Lang::Turkish).fullName, "Hasta #" + code);
    EXPECT_EQ(applyAnonymisation(marked, Lang::Italian).fullName, "Paziente #" + code)
        << "the stored code, not a hash of the label";
    EXPECT_EQ(anonymiseIfMarked(record, Lang::English).fullName, "Smith");
    setAnonymise(true);
    CranialPatientDemographics nameless;
    const CranialPatientDemographics labelled = applyAnonymisation(nameless, Lang::English);
    EXPECT_EQ(labelled.fullName, "Patient");
    EXPECT_TRUE(labelled.anonymised);
    EXPECT_TRUE(labelled.pseudonymId.isEmpty());
}
