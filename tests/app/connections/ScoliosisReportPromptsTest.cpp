// The report beside an exported file, and the patient record the report prompts start from.
#include "app/connections/ScoliosisReportPrompts.h"

#include "app/connections/ScoliosisSaveFolder.h"
#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <vector>

using namespace fendral;

TEST(ScoliosisReportPrompts, TheReportBesideAnExportAsksBeforeReplacingAFile)
{
    test::guiApp();
    // The language set here outlives the test, so the last line of the test sets it again for
    // those that follow.
    core::Lang::setPublishedLanguage(QStringLiteral("en"));
    // A final .stl is dropped in either case before _report.pdf is added. In brace.stl.bak it is
    // not at the end, so the whole name stays.
    const std::pair<QString, QString> paths[] = {
        {QStringLiteral("/cases/brace.STL"), QStringLiteral("/cases/brace_report.pdf")},
        {QStringLiteral("/cases/brace"), QStringLiteral("/cases/brace_report.pdf")},
        {QStringLiteral("/cases/brace.stl.bak"), QStringLiteral("/cases/brace.stl.bak_report.pdf")},
    };
    for (const auto& [exported, report] : paths)
        EXPECT_EQ(app::reportPathBeside(exported), report) << exported.toStdString();

    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("fresh_report.pdf"));
    const QString existing = dir.filePath(QStringLiteral("old_report.pdf"));
    QFile old(existing);
    // Opening for writing creates an empty file. That it exists is enough to bring up the
    // question; its content plays no part.
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    int asked = 0;
    bool allow = false;
    auto memory = std::make_shared<app::ScoliosisReportMemory>();
    const auto record = [](QWidget*, const reports::cranialreport::Demographics*) {
        reports::cranialreport::Demographics patient;
        patient.fullName = QStringLiteral("Ece Demir");
        return std::optional<reports::cranialreport::Demographics>(patient);
    };
    // Counts the questions and captures allow by reference, so changing allow below changes the
    // answer of prompts built later with the same function.
    const auto replace = [&](QWidget*, const QString&) {
        ++asked;
        return allow;
    };
    auto target = app::presetScoliosisReportPrompt(fresh, memory, record, replace)(nullptr, {});
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->pdfPath, fresh);
    EXPECT_EQ(asked, 0) << "a new file is not asked about";
    // Refusing the replacement gives no target at all, even though the record was accepted.
    EXPECT_FALSE(app::presetScoliosisReportPrompt(existing, memory, record, replace)(nullptr, {}).has_value());
    EXPECT_EQ(asked, 1);
    allow = true;
    target = app::presetScoliosisReportPrompt(existing, memory, record, replace)(nullptr, {});
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->demographics.fullName, QStringLiteral("Ece Demir"));
    // The file exists and allow is still true, so only the order of the steps keeps the count at
    // 2: the record is asked for first, and cancelling it ends the prompt before the replace
    // question.
    const auto cancelled = [](QWidget*, const reports::cranialreport::Demographics*) {
        return std::optional<reports::cranialreport::Demographics>();
    };
    EXPECT_FALSE(app::presetScoliosisReportPrompt(existing, memory, cancelled, replace)(nullptr, {}).has_value());
    EXPECT_EQ(asked, 2) << "a cancelled record asks nothing more";
    core::Lang::setPublishedLanguage(QStringLiteral("tr"));
}

// The first report of a workspace starts from an empty record, the next one from the record
// accepted before; a cancelled prompt changes nothing.
TEST(ScoliosisReportPrompts, TheNextReportStartsFromTheRecordAcceptedBefore)
{
    auto memory = std::make_shared<app::ScoliosisReportMemory>();
    std::vector<QString> prefills;
    bool accept = true;
    QString name = QStringLiteral("Ece Demir");
    const auto ask = [&](QWidget*, const reports::cranialreport::Demographics* prefill)
        -> std::optional<reports::cranialreport::CranialReportTarget> {
        prefills.push_back(prefill ? prefill->fullName : QStringLiteral("<none>"));
        if (!accept)
            return std::nullopt;
        reports::cranialreport::CranialReportTarget target;
        target.demographics.fullName = name;
        target.pdfPath = QStringLiteral("/cases/report.pdf");
        return target;
    };
    const app::ScoliosisReportPrompt prompt =
        app::rememberingScoliosisReportPrompt(memory, std::make_shared<app::ScoliosisSaveFolder>(), ask);
    ASSERT_TRUE(prompt(nullptr, {}).has_value());
    // The new name is set while the prompt is cancelled, so it must not reach the memory yet.
    name = QStringLiteral("Ece Demir Kaya");
    accept = false;
    EXPECT_FALSE(prompt(nullptr, {}).has_value());
    accept = true;
    ASSERT_TRUE(prompt(nullptr, {}).has_value());
    // The third prompt still starts from Ece Demir, because the second returned nothing to
    // remember. Only when the third is accepted does the memory take Ece Demir Kaya.
    EXPECT_EQ(prefills, (std::vector<QString>{QStringLiteral("<none>"), QStringLiteral("Ece Demir"),
                                              QStringLiteral("Ece Demir")}));
    EXPECT_EQ(memory->patient.fullName, QStringLiteral("Ece Demir Kaya"));
}

// The sex the workflow holds opens the brace form even on the first report and takes the place
// of a remembered one; while the workflow does not know it, the form gets none, so it asks.
TEST(ScoliosisReportPrompts, TheWorkflowsSexStartsTheRecordAndReplacesTheRemembered)
{
    auto memory = std::make_shared<app::ScoliosisReportMemory>();
    std::vector<QString> offered;
    QString answered;
    const auto ask = [&](QWidget*, const reports::cranialreport::Demographics* prefill)
        -> std::optional<reports::cranialreport::CranialReportTarget> {
        // Name and sex are joined with a slash so that one string checks both. A leading slash
        // means that a prefill was given with an empty name, as on the first report here.
        offered.push_back(prefill ? prefill->fullName + QLatin1Char('/') + prefill->gender : QStringLiteral("<none>"));
        reports::cranialreport::CranialReportTarget target;
        target.demographics.fullName = QStringLiteral("Ece Demir");
        target.demographics.gender = answered;
        target.pdfPath = QStringLiteral("/cases/report.pdf");
        return target;
    };
    const app::ScoliosisReportPrompt prompt =
        app::rememberingScoliosisReportPrompt(memory, std::make_shared<app::ScoliosisSaveFolder>(), ask);
    scoliosis::ClinicalData clinical;
    clinical.sex = 1;
    answered = ui::recordSexFemale();
    ASSERT_TRUE(prompt(nullptr, app::knownBracePatient(clinical)).has_value());
    // The form answered female last time and that was remembered, so being offered male now shows
    // that the workflow's value replaces the remembered one.
    clinical.sex = 2;
    ASSERT_TRUE(prompt(nullptr, app::knownBracePatient(clinical)).has_value());
    // With 0 the sex is unknown. The third prompt is offered none although female is remembered,
    // and the fourth is offered none although Diğer is. The name is still taken from the memory
    // both times.
    clinical.sex = 0;
    answered = QStringLiteral("Diğer");
    ASSERT_TRUE(prompt(nullptr, app::knownBracePatient(clinical)).has_value());
    ASSERT_TRUE(prompt(nullptr, app::knownBracePatient(clinical)).has_value());
    EXPECT_EQ(offered, (std::vector<QString>{QStringLiteral("/") + ui::recordSexFemale(),
                                             QStringLiteral("Ece Demir/") + ui::recordSexMale(),
                                             QStringLiteral("Ece Demir/"), QStringLiteral("Ece Demir/")}));
    EXPECT_EQ(memory->patient.gender, QStringLiteral("Diğer")) << "what the form answered is remembered";
    // An empty name here is what lets the remembered name stand in the prompts above while the sex
    // is replaced.
    EXPECT_TRUE(app::knownBracePatient(clinical).fullName.isEmpty()) << "the workflow knows only the sex";
}
