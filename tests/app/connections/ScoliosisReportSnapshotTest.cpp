// The report's copy of the handler's snapshot, and the report beside an exported file.
#include "app/connections/ScoliosisReportSnapshot.h"
#include "app/connections/ScoliosisSaveFolder.h"

#include "core/i18n/Lang.h"
#include "scoliosis/design/DesignValidation.h"
#include "scoliosis/design/ScoliosisReportData.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

using namespace fendral;
namespace sc = fendral::scoliosis;

TEST(ScoliosisReportSnapshot, AnInvalidSnapshotIsAWorkflowWithoutScan)
{
    sc::ScoliosisReportData data;
    // Set although valid keeps its default, to show that a single flag does not get through from a
    // snapshot that is not valid.
    data.aligned = true;
    const app::ScoliosisWorkflowSnapshot w = app::workflowSnapshotOf(data);
    EXPECT_FALSE(w.scanLoaded);
    EXPECT_FALSE(w.aligned) << "nothing of an invalid snapshot is printed";
}

// The wall the report prints as the limit is the one the wall check applies: a PP wall of
// 2.9 mm is flagged against 3.0, a PA12 wall of 2.5 mm passes against 2.5.
TEST(ScoliosisReportSnapshot, TheMinimumWallIsTheThresholdTheCheckUses)
{
    // One row per material number: the wall given to the design, the limit the report should
    // print, and whether the check should object to that wall.
    struct Case {
        int material;
        double wall;
        double printedMinimum;
        bool flagged;
    };
    // The limit itself still passes: 3.0 against 3.0 and 2.5 against 2.5 are not flagged, while
    // 2.9 and 2.4 fall below their limits. The last row has a wall well above its limit, which
    // shows that the printed minimum comes from the material and not from the wall.
    for (const Case c : {Case{0, 2.9, 3.0, true}, Case{1, 3.0, 3.0, false}, Case{2, 2.5, 2.5, false},
                         Case{3, 2.4, 2.5, true}, Case{4, 3.5, 3.0, false}}) {
        sc::ScoliosisReportData data;
        data.valid = true;
        data.design.valid = true;
        data.design.shell.material = std::uint8_t(c.material);
        data.design.shell.wall = c.wall;
        // The edge gets the same thickness as the wall, so each row describes a shell of one
        // thickness.
        data.design.shell.edgeWall = c.wall;
        sc::CurveAnalysis analysis;
        // The input holds plain pointers, so the design and the analysis must outlive the
        // validation call; both are locals of this loop round.
        sc::ValidationInput in;
        in.design = &data.design;
        in.analysis = &analysis;
        const sc::ValidationReport report = sc::validateBraceDesign(in);
        // The otherwise bare design may raise other checks too, so only an entry with the id
        // "wall" counts. The list is read as the list of objections: a wall that passes has no
        // entry in it.
        bool wallFlagged = false;
        for (const sc::ValidationCheck& check : report.checks)
            wallFlagged = wallFlagged || check.id == "wall";
        EXPECT_EQ(wallFlagged, c.flagged) << c.material << " " << c.wall;
        // The same design goes through the snapshot copy, which ties the printed limit to the
        // threshold the validation has just applied.
        EXPECT_DOUBLE_EQ(app::workflowSnapshotOf(data).figures.minimumWall, c.printedMinimum) << c.material;
    }
}

TEST(ScoliosisReportSnapshot, TheFiguresAreCopiedIntoTheReportsRecords)
{
    sc::ScoliosisReportData data;
    data.valid = true;
    data.designComputed = true;
    data.shellIsWorkingMesh = data.shellIsCurrent = true;
    data.metrics.areaCm2 = 812.5;
    data.metrics.massG = 640.0;
    data.metrics.closed = true;
    data.map.valid = true;
    // Two columns by one row call for two values. The second is NaN, which must not be dropped, as
    // that would shorten the list and shift later cells of the grid.
    data.map.deviation.columns = 2;
    data.map.deviation.rows = 1;
    data.map.deviation.values = {-7.5f, std::nanf("")};
    data.plan.ok = true;
    data.plan.stockX = 450.0;
    data.plan.mouldVolume = 12000.0;
    sc::VisitRecord visit;
    visit.id = "20260101_120000";
    // Has more decimals than a table would show, so rounding during the copy would be noticed.
    visit.mtCobb = 30.26;
    data.visits = {visit};
    const app::ScoliosisWorkflowSnapshot w = app::workflowSnapshotOf(data);
    // The flags come back under other names: valid is read as scanLoaded, designComputed as
    // designValid, and the two shell flags as shellBuilt and shellCurrent.
    EXPECT_TRUE(w.scanLoaded && w.designValid && w.shellBuilt && w.shellCurrent);
    EXPECT_DOUBLE_EQ(w.figures.surfaceArea, 812.5);
    EXPECT_DOUBLE_EQ(w.figures.weight, 640.0);
    EXPECT_TRUE(w.figures.watertight);
    EXPECT_TRUE(w.figures.mapValid);
    // The size is asserted first because indexing a shorter vector would be undefined. Only the
    // first value is compared, since NaN is equal to nothing, not even itself.
    ASSERT_EQ(w.figures.mapValues.size(), 2u);
    EXPECT_FLOAT_EQ(w.figures.mapValues[0], -7.5f);
    EXPECT_TRUE(w.figures.mouldPlanValid);
    EXPECT_DOUBLE_EQ(w.figures.stockSize[0], 450.0);
    ASSERT_EQ(w.figures.visits.size(), 1u);
    EXPECT_DOUBLE_EQ(w.figures.visits[0].mtCobb, 30.26);
}

TEST(ScoliosisReportSnapshot, TheReportBesideAnExportAsksBeforeReplacingAFile)
{
    test::guiApp();
    core::Lang::setPublishedLanguage(QStringLiteral("en"));
    // The upper-case STL ending is cut off before the suffix is added, and a name without an
    // ending just gets the suffix. In the third row .stl is not the last ending, so the whole name
    // is kept.
    const std::pair<QString, QString> paths[] = {
        {QStringLiteral("/cases/brace.STL"), QStringLiteral("/cases/brace_report.pdf")},
        {QStringLiteral("/cases/brace"), QStringLiteral("/cases/brace_report.pdf")},
        {QStringLiteral("/cases/brace.stl.bak"), QStringLiteral("/cases/brace.stl.bak_report.pdf")},
    };
    for (const auto& [exported, report] : paths)
        EXPECT_EQ(app::reportPathBeside(exported), report) << exported.toStdString();

    // The two paths differ in one point: the old report exists on disk and the fresh one does not.
    // That alone decides whether the replace question is asked.
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("fresh_report.pdf"));
    const QString existing = dir.filePath(QStringLiteral("old_report.pdf"));
    // Opening for writing creates the file, and closing it at once leaves it empty. Its mere
    // existence is enough for the question.
    QFile old(existing);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    int asked = 0;
    bool allow = false;
    auto memory = std::make_shared<app::ScoliosisReportMemory>();
    // Stands in for the patient form and accepts at once with a fixed name.
    const auto record = [](QWidget*, const reports::cranialreport::Demographics*) {
        reports::cranialreport::Demographics patient;
        patient.fullName = QStringLiteral("Ece Demir");
        return std::optional<reports::cranialreport::Demographics>(patient);
    };
    // Stands in for the replace question. It captures by reference, so changing allow later
    // changes the answer without making a new lambda.
    const auto replace = [&](QWidget*, const QString&) {
        ++asked;
        return allow;
    };
    // The function returns a prompt, which is called here directly, without a parent window and
    // with an empty known patient.
    auto target = app::presetScoliosisReportPrompt(fresh, memory, record, replace)(nullptr, {});
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->pdfPath, fresh);
    EXPECT_EQ(asked, 0) << "a new file is not asked about";
    // A refused replacement gives no target at all, so the caller has no path to write to.
    EXPECT_FALSE(app::presetScoliosisReportPrompt(existing, memory, record, replace)(nullptr, {}).has_value());
    EXPECT_EQ(asked, 1);
    allow = true;
    // The second question, now answered with yes. The target carries the record that the form
    // gave.
    target = app::presetScoliosisReportPrompt(existing, memory, record, replace)(nullptr, {});
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->demographics.fullName, QStringLiteral("Ece Demir"));
    const auto cancelled = [](QWidget*, const reports::cranialreport::Demographics*) {
        return std::optional<reports::cranialreport::Demographics>();
    };
    // allow is still true here, so the missing target can only come from the cancelled record. The
    // count staying at 2 shows that the form comes before the replace question.
    EXPECT_FALSE(app::presetScoliosisReportPrompt(existing, memory, cancelled, replace)(nullptr, {}).has_value());
    EXPECT_EQ(asked, 2) << "a cancelled record asks nothing more";
    core::Lang::setPublishedLanguage(QStringLiteral("tr"));
}

// The first report of a workspace starts from an empty record, the next one from the record
// accepted before; a cancelled prompt changes nothing.
TEST(ScoliosisReportSnapshot, TheNextReportStartsFromTheRecordAcceptedBefore)
{
    // Shared with the prompt made below, so the test can look at what was remembered.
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
    const app::ScoliosisReportPrompt prompt = app::rememberingScoliosisReportPrompt(memory, std::make_shared<app::ScoliosisSaveFolder>(), ask);
    ASSERT_TRUE(prompt(nullptr, {}).has_value());
    // The form would now answer with a new name, but this round is cancelled. The third round must
    // therefore still be offered "Ece Demir", and only its acceptance stores "Ece Demir Kaya".
    name = QStringLiteral("Ece Demir Kaya");
    accept = false;
    EXPECT_FALSE(prompt(nullptr, {}).has_value());
    accept = true;
    ASSERT_TRUE(prompt(nullptr, {}).has_value());
    EXPECT_EQ(prefills, (std::vector<QString>{QStringLiteral("<none>"), QStringLiteral("Ece Demir"),
                                              QStringLiteral("Ece Demir")}));
    EXPECT_EQ(memory->patient.fullName, QStringLiteral("Ece Demir Kaya"));
}

// The sex the workflow holds opens the brace form even on the first report and takes the place
// of a remembered one; while the workflow does not know it, the form gets none, so it asks.
TEST(ScoliosisReportSnapshot, TheWorkflowsSexStartsTheRecordAndReplacesTheRemembered)
{
    auto memory = std::make_shared<app::ScoliosisReportMemory>();
    // Each entry is the name and the sex offered, joined by a slash, so "/" followed by a sex
    // means that the sex was known but no name was.
    std::vector<QString> offered;
    QString answered;
    const auto ask = [&](QWidget*, const reports::cranialreport::Demographics* prefill)
        -> std::optional<reports::cranialreport::CranialReportTarget> {
        offered.push_back(prefill ? prefill->fullName + QLatin1Char('/') + prefill->gender : QStringLiteral("<none>"));
        reports::cranialreport::CranialReportTarget target;
        target.demographics.fullName = QStringLiteral("Ece Demir");
        target.demographics.gender = answered;
        target.pdfPath = QStringLiteral("/cases/report.pdf");
        return target;
    };
    const app::ScoliosisReportPrompt prompt = app::rememberingScoliosisReportPrompt(memory, std::make_shared<app::ScoliosisSaveFolder>(), ask);
    // As the expected list shows, sex 1 is offered as female, 2 as male, and 0 as an empty text.
    scoliosis::ClinicalData clinical;
    clinical.sex = 1;
    answered = ui::recordSexFemale();
    ASSERT_TRUE(prompt(nullptr, app::knownBracePatient(clinical)).has_value());
    // The record accepted before holds female, but the workflow now says male, and the workflow
    // wins. The name still comes from the remembered record.
    clinical.sex = 2;
    ASSERT_TRUE(prompt(nullptr, app::knownBracePatient(clinical)).has_value());
    // The form's last answer was still female, since answered was not changed in the round before.
    // That remembered sex must not be offered now that the workflow holds none.
    clinical.sex = 0;
    answered = QStringLiteral("Diğer");
    ASSERT_TRUE(prompt(nullptr, app::knownBracePatient(clinical)).has_value());
    // A second round with the sex unknown: the record now remembers the answer just given, yet the
    // form still starts without a sex, while the name is kept.
    ASSERT_TRUE(prompt(nullptr, app::knownBracePatient(clinical)).has_value());
    EXPECT_EQ(offered, (std::vector<QString>{QStringLiteral("/") + ui::recordSexFemale(),
                                             QStringLiteral("Ece Demir/") + ui::recordSexMale(),
                                             QStringLiteral("Ece Demir/"), QStringLiteral("Ece Demir/")}));
    EXPECT_EQ(memory->patient.gender, QStringLiteral("Diğer")) << "what the form answered is remembered";
    EXPECT_TRUE(app::knownBracePatient(clinical).fullName.isEmpty()) << "the workflow knows only the sex";
}
