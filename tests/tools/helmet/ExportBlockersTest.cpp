/*
 * Checks which reasons a helmet DesignSnapshot gives for refusing export, and that its yes/no
 * answers agree with that list. Most tests take one complete rail design, change a few fields on a
 * copy and compare blockerTexts() with the expected rows, so an extra, missing or misplaced row
 * fails. Two roads lead to a ready design: the rail path, where a committed target is measured,
 * and the pipeline path of zones, liner, inner and shell. Texts are compared word for word, so the
 * fixture must fix language and unit before a test asks for them. The last test runs random
 * designs through the same rule: ready exactly when the list is empty.
 */
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "support/TestEnvironment.h"
#include "tools/helmet/DesignSession.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>

using namespace fendral;
using namespace fendral::tools::helmet;
using namespace fendral::tools::helmet::session;

namespace {

// The keys are looked up when this is called, in the language published at that moment, so call it
// from a test body, after SetUp. The order of the keys is the expected order of rows. It suits
// rows without figures, because a placeholder in the text would stay unfilled.
QStringList blockerTestTexts(std::initializer_list<const char*> keys)
{
    QStringList texts;
    for (const char* key : keys)
        texts << core::Lang::s(key);
    return texts;
}

// The one issue has level 1, which must not block. Since the ready design is built on this report,
// tests that expect an empty list check that rule as well.
HelmetFitReport blockerTestCleanFit()
{
    HelmetFitReport fit;
    fit.valid = true;
    fit.minClearanceMm = 0.8;
    fit.medianClearanceMm = 2.1;
    fit.issues.push_back({1, "STEEP_CLEARANCE_GRADIENT", "eğim", 0.4, {0.0, 0.0, 0.0}});
    return fit;
}

// The undercut of 2.0 mm goes with donningOk set: the flag decides, and the figure alone lists no
// row. The two locks are counted apart from the two main parts, so four pieces in all still count
// as front and back. The cavity volume is left unchecked.
ShellCheckFigures blockerTestGoodRailShell()
{
    ShellCheckFigures figures;
    figures.shellBuilt = true;
    figures.watertight = true;
    figures.noCompression = true;
    figures.wallOk = true;
    figures.minWallMm = 3.5;
    figures.minClearanceMm = 0.9;
    figures.donningChecked = true;
    figures.donningUndercutMm = 2.0;
    figures.donningOk = true;
    figures.mainPartCount = 2;
    figures.lockPartCount = 2;
    return figures;
}

// A rail-path design with every stage, confirmation and tick given.
DesignSnapshot blockerTestReadyRailDesign()
{
    // The setters run in the order of the work: target, commit, measurement, suture confirmation,
    // ticks, approval. No earlier stage is touched after a later one has been given.
    DesignSession session;
    session.setTargetResult(true, 0.85, true, "GrowthShell");
    session.setTargetCommitted(true);
    session.setRailMeasurement(blockerTestGoodRailShell(), blockerTestCleanFit());
    session.setSutureConfirmation(true, {"Dr. Aydın", "u-aydin"});
    session.setChecklist(true, true, true, true, true, true);
    session.setOrthotistApproval(true, "", {"Dr. Aydın", "u-aydin"});
    return session.snapshot();
}

// Holds the environment the expected texts depend on: English wording and millimetres. Both are
// shared state outside the snapshot, so they are set before and undone after every test.
class ExportBlockersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::coreApp();
        // A default QSettings object finds its store through the organization and application
        // names, so both must be set before the first QSettings() below.
        QCoreApplication::setOrganizationName(QStringLiteral("FendralLabs"));
        QCoreApplication::setApplicationName(QStringLiteral("Fendral"));
        QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("mm"));
        core::Lang::setPublishedLanguage(QStringLiteral("en"));
    }
    void TearDown() override
    {
        core::Lang::clearPublishedLanguage();
        // QSettings outlives the process, so the unit is removed here. This also undoes the inch
        // setting, which one test writes under the same key.
        QSettings().remove(QStringLiteral("app/measurementUnit"));
    }
};

} // namespace

// A default snapshot has entered neither path, so it gets one path row, asking for the target to
// be committed, and no rows about shell, parts or fit. The order is target, path, six ticks,
// suture, approval: ten rows.
TEST_F(ExportBlockersTest, FreshSessionBlocksOnTargetChecklistSutureAndApproval)
{
    const DesignSnapshot fresh;
    EXPECT_EQ(
        fresh.blockerTexts(),
        blockerTestTexts({"hel_blk_no_target", "hel_blk_rail_not_committed", "hel_blk_check_align",
                          "hel_blk_check_metrics", "hel_blk_check_target", "hel_blk_check_trim", "hel_blk_check_fit",
                          "hel_blk_check_parent_info", "hel_blk_suture", "hel_blk_no_orthotist_approval"}));
    // The wording is also checked literally. A comparison through Lang::s alone would look up both
    // sides the same way and could not notice a wrong text.
    EXPECT_EQ(fresh.blockerTexts().first(), QStringLiteral("No helmet target — “Build future head + helmet”"));
    EXPECT_FALSE(fresh.isExportReady());
    const std::vector<std::string> utf8 = fresh.exportBlockers();
    // ASSERT stops the test here on a wrong size, so front() is never called on an empty vector.
    ASSERT_EQ(utf8.size(), 10u);
    EXPECT_EQ(utf8.front(), "No helmet target — “Build future head + helmet”");
}

TEST_F(ExportBlockersTest, PathRowsFollowTheStagesReached)
{
    const QStringList checklistRest =
        blockerTestTexts({"hel_blk_check_align", "hel_blk_check_metrics", "hel_blk_check_target"});
    // A committed target with usable confidence clears the target and commit rows, and the next
    // rail step, the measurement, becomes the first row.
    DesignSnapshot committed;
    committed.hasTarget = true;
    committed.targetConfidence = 0.6;
    committed.targetCommitted = true;
    QStringList texts = committed.blockerTexts();
    EXPECT_EQ(texts.first(), core::Lang::s("hel_blk_rail_not_measured"));
    EXPECT_FALSE(texts.contains(core::Lang::s("hel_blk_rail_not_committed")));

    // Applying zones moves the design to the pipeline path, whose open stages are listed before
    // the ticks. Three path rows and three ticks fill positions 0 to 5, so position 6 holds the
    // fourth tick, which here asks about zones where the rail path asks about trim.
    DesignSnapshot zonesOnly = committed;
    zonesOnly.targetCommitted = false;
    zonesOnly.zonesApplied = true;
    texts = zonesOnly.blockerTexts();
    EXPECT_EQ(texts.mid(0, 6),
              blockerTestTexts({"hel_blk_no_liner_inner", "hel_blk_no_shell", "hel_blk_fit_not_run",
                                "hel_blk_check_align", "hel_blk_check_metrics", "hel_blk_check_target"}));
    EXPECT_EQ(texts.at(6), core::Lang::s("hel_blk_check_zones"));

    // A liner without zones is enough to choose the pipeline path, and the missing zones are then
    // named first. The liner and inner row stays, because it needs both flags and innerReady is
    // still false.
    DesignSnapshot linerAlone = committed;
    linerAlone.targetCommitted = false;
    linerAlone.linerReady = true;
    texts = linerAlone.blockerTexts();
    EXPECT_EQ(texts.mid(0, 4), blockerTestTexts({"hel_blk_zones_not_applied", "hel_blk_no_liner_inner",
                                                 "hel_blk_no_shell", "hel_blk_fit_not_run"}));

    DesignSnapshot zeroConfidence = committed;
    zeroConfidence.targetConfidence = 0.0;
    EXPECT_EQ(zeroConfidence.blockerTexts().first(), core::Lang::s("hel_blk_target_conf_zero"));
    // Every ordered comparison with NaN is false, so a plain "<= 0" check would let this score
    // pass. It must give the same row as zero.
    zeroConfidence.targetConfidence = std::nan("");
    EXPECT_EQ(zeroConfidence.blockerTexts().first(), core::Lang::s("hel_blk_target_conf_zero"))
        << "a score that is not a number is no confidence";
}

TEST_F(ExportBlockersTest, RailPartCountMustBeFrontAndBack)
{
    // On the rail path the part count is judged once the rail is measured: 0 gives the unknown
    // row, 1 the single-piece row, 2 passes, and 3 gives a row with its number. The last case has
    // one part but no measurement, so it expects no part row and a valid shell.
    struct Case {
        int mainParts;
        bool railMeasured;
        QString expected; // empty: no part row
    };
    const Case cases[] = {
        {0, true, core::Lang::s("hel_blk_parts_unknown")},
        {1, true, core::Lang::s("hel_blk_parts_single")},
        {2, true, QString()},
        {3, true,
         QStringLiteral("The helmet is split into 3 parts — apart from the locks it must be only front and back (2 "
                        "parts)")},
        {1, false, QString()},
    };
    for (const Case& c : cases) {
        DesignSnapshot s = blockerTestReadyRailDesign();
        s.mainParts = c.mainParts;
        s.railMeasured = c.railMeasured;
        const QStringList texts = s.blockerTexts();
        // Looks for all three part wordings. The count row is matched by its opening words, since
        // its text changes with the number.
        const bool hasPartRow = texts.contains(core::Lang::s("hel_blk_parts_single")) ||
                                texts.contains(core::Lang::s("hel_blk_parts_unknown")) ||
                                texts.filter(QStringLiteral("The helmet is split into")).size() > 0;
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(hasPartRow) << c.mainParts;
            EXPECT_EQ(s.isShellValid(), true) << c.mainParts;
        } else {
            EXPECT_TRUE(texts.contains(c.expected)) << c.mainParts << " " << texts.join('|').toStdString();
            // The single-piece row must appear for a count of 1 and stay away for 0 and 3, so two
            // part rows cannot be listed together.
            EXPECT_EQ(texts.contains(core::Lang::s("hel_blk_parts_single")), c.mainParts == 1) << c.mainParts;
            EXPECT_FALSE(s.isShellValid());
        }
    }
}

// On the zones, liner and shell road the built shell is one solid until the lid cuts it: a
// design that never applied the lid cut is refused as one piece, whatever else is done.
TEST_F(ExportBlockersTest, PipelineShellMustBeCutByTheLidIntoFrontAndBack)
{
    // Without the lid cut the stored count does not matter: 0 and 1 both give the single-piece
    // row, whereas 0 on the rail path gives the unknown row. After the cut the count is judged
    // again, so 1 is still refused and 3 is reported with its number.
    struct Case {
        const char* what;
        bool splitByLid;
        int mainParts;
        const char* expected; // null: no part row
    };
    const Case cases[] = {
        {"no lid cut, the shell counted as one piece", false, 1, "hel_blk_parts_single"},
        {"no lid cut, not counted", false, 0, "hel_blk_parts_single"},
        {"cut by the lid into front and back", true, 2, nullptr},
        {"cut by the lid, counted since as one piece", true, 1, "hel_blk_parts_single"},
        {"cut by the lid into three", true, 3, "hel_blk_parts_count"},
    };
    for (const Case& c : cases) {
        DesignSnapshot s = blockerTestReadyRailDesign();
        // Turns the ready rail design into a pipeline design. Shell, fit, ticks and approval carry
        // over, so the part row is the one thing that can still block.
        s.targetCommitted = false;
        s.railMeasured = false;
        s.zonesApplied = s.linerReady = s.innerReady = true;
        s.shellSplitByLid = c.splitByLid;
        s.mainParts = c.mainParts;
        const QStringList texts = s.blockerTexts();
        const QStringList partRows = texts.filter(QStringLiteral("The helmet is"));
        // The null case must leave the loop here, because building a std::string from a null
        // pointer below is undefined.
        if (!c.expected) {
            EXPECT_TRUE(partRows.isEmpty()) << c.what << ": " << texts.join('|').toStdString();
            EXPECT_TRUE(s.isExportReady()) << c.what << ": " << texts.join('|').toStdString();
            continue;
        }
        // The comparison goes through std::string because == on two char pointers compares
        // addresses. Only the count text takes a number; calling arg() on a text without a
        // placeholder makes Qt print a warning.
        const QString expected = std::string(c.expected) == "hel_blk_parts_count"
                                     ? core::Lang::s(c.expected).arg(c.mainParts)
                                     : core::Lang::s(c.expected);
        EXPECT_EQ(partRows, QStringList{expected}) << c.what << ": " << texts.join('|').toStdString();
        EXPECT_FALSE(s.isShellValid()) << c.what;
        EXPECT_FALSE(s.isExportReady()) << c.what;
    }
}

// The wall the validate run measured in the shell to be exported blocks as the export's gate
// would refuse it: a thin patch or a thin 5 % of a 3 mm wall is listed with its figure, so the
// page's count, the report's decision and the export agree; a sound wall, or one not measured yet,
// lists nothing.
TEST_F(ExportBlockersTest, TheExportedShellsMeasuredWallBlocksWhereTheGateWouldRefuseIt)
{
    // With zero samples the other wall figures are ignored, so an unmeasured wall lists nothing. A
    // thinPatch of 0.0 likewise gives no patch row, which lets the last case show the 5 % row by
    // itself.
    struct Case {
        const char* what;
        int samples;
        double percentile5;
        double thinPatch;
        const char* expected; // null: no wall row
    };
    const Case cases[] = {
        {"an even 3 mm wall", 19000, 2.98, 2.95, nullptr},
        {"not measured yet", 0, 0.0, 0.0, nullptr},
        {"a thin patch", 19000, 2.98, 2.63, "wall thinner than built in a patch: 2.6 mm, built 3.0 mm"},
        {"a thin 5 %", 19000, 2.8, 0.0, "wall too thin: 5 % of it under 2.8 mm, the least a device may have 2.9 mm"},
    };
    for (const Case& c : cases) {
        DesignSnapshot s = blockerTestReadyRailDesign();
        s.targetCommitted = false;
        s.railMeasured = false;
        s.zonesApplied = s.linerReady = s.innerReady = true;
        s.shellSplitByLid = true;
        s.mainParts = 2;
        // Both figures are set to the 3 mm wall of the cases, replacing the 3.5 mm that the ready
        // design carries.
        s.shellMinWallMm = 3.0;
        s.wallThicknessMm = 3.0;
        s.exportWall.samples = c.samples;
        // Keeps the thinnest point 0.1 mm below the smaller of the patch and the 5 % figure,
        // skipping a patch of 0. The even wall gets min(2.95, 2.98) - 0.1 = 2.85 and the thin
        // patch 2.53. As 2.85 is under the 2.9 mm named in the last text and still lists nothing,
        // the thinnest point alone does not block.
        s.exportWall.thinnestMm = std::min(c.thinPatch > 0.0 ? c.thinPatch : c.percentile5, c.percentile5) - 0.1;
        s.exportWall.percentile5Mm = c.percentile5;
        s.exportWall.medianMm = 3.0;
        s.exportWall.percentile95Mm = 3.01;
        s.exportWall.thinPatchMm = c.thinPatch;
        // The filter would also catch the "Shell wall too thin" row, so the exact comparison below
        // shows that the measured wall adds one row and that the shell's own wall flag adds none.
        const QStringList walls = s.blockerTexts().filter(QStringLiteral("wall"));
        if (!c.expected) {
            EXPECT_TRUE(walls.isEmpty()) << c.what << ": " << walls.join('|').toStdString();
            EXPECT_TRUE(s.isExportReady()) << c.what << ": " << s.blockerTexts().join('|').toStdString();
            continue;
        }
        EXPECT_EQ(walls, QStringList{QString::fromUtf8(c.expected)}) << c.what;
        EXPECT_FALSE(s.isExportReady()) << c.what;
    }
}

TEST_F(ExportBlockersTest, ShellRowsCarryTheirFigures)
{
    DesignSnapshot s = blockerTestReadyRailDesign();
    // Several shell faults at once must each give a row, in a fixed order. Figures are rounded for
    // display: -0.84 becomes -0.8 mm, 1.26 becomes 1.3 mm, and the undercut of 3.6 is shown in
    // whole millimetres as 4.
    s.shellWatertight = false;
    s.shellCrossingPairs = 193513;
    s.shellNoCompression = false;
    s.shellMinClearanceMm = -0.84;
    // The volume row needs both flags: a volume that was checked and found not good enough. An
    // unchecked volume lists nothing, as the ready design shows.
    s.cavityVolumeChecked = true;
    s.cavityVolumeOk = false;
    s.shellWallOk = false;
    s.shellMinWallMm = 1.26;
    s.donningUndercutMm = 3.6;
    s.donningOk = false;
    EXPECT_EQ(
        s.blockerTexts(),
        QStringList({QStringLiteral("Shell is not watertight — rebuild it"),
                     QStringLiteral("Shell crosses itself (193513 crossing triangle pairs) — rebuild it"),
                     QStringLiteral("Shell presses on the head (min gap -0.8 mm)"),
                     core::Lang::s("hel_blk_shell_volume"), QStringLiteral("Shell wall too thin (thinnest 1.3 mm)"),
                     QStringLiteral("Helmet cannot be donned (undercut 4 mm): cut an opening into the target "
                                    "with Hinge/Side cut, then re-run zones → offset → shell")}));

    // Unknown takes the place of the verdict: donningOk is still false and the undercut still 3.6,
    // but without a check the undercut row must go.
    s.donningChecked = false;
    const QStringList unknown = s.blockerTexts();
    EXPECT_TRUE(unknown.contains(core::Lang::s("hel_blk_donning_unknown")));
    EXPECT_TRUE(unknown.filter(QStringLiteral("cannot be donned")).isEmpty());
}

TEST_F(ExportBlockersTest, FitRowsNameCollisionNoiseAndBlockingIssues)
{
    DesignSnapshot s = blockerTestReadyRailDesign();
    // The area is shown in cm²: 412 mm² is 4.12 cm², printed as 4.1. Once penetration is listed,
    // neither the COLLISION issue nor the minimum of -0.5 mm adds a second row for the same
    // contact.
    s.fitReport.penetrationCount = 40;
    s.fitReport.penetrationAreaMm2 = 412.0;
    s.fitReport.maxPenetrationMm = 0.5;
    s.fitReport.minClearanceMm = -0.5;
    s.fitReport.issues.push_back({2, "COLLISION", "çarpışma", -0.5, {0.0, 0.0, 0.0}});
    // Issues are not merged by code: two LOOSE_HOLD entries give two rows, each with its own gap.
    // Level 1 entries are skipped, and a level 2 code without wording of its own falls back to
    // "Fit:" and its message. Codes are matched by case, so the lower-case "collision" takes that
    // fallback too.
    s.fitReport.issues.push_back({2, "LOOSE_HOLD", "gevşek", 4.25, {0.0, 0.0, 0.0}});
    s.fitReport.issues.push_back({2, "LOOSE_HOLD", "gevşek", 3.0, {0.0, 0.0, 0.0}});
    s.fitReport.issues.push_back({1, "POINT_CONTACT", "temas", 0.0, {0.0, 0.0, 0.0}});
    s.fitReport.issues.push_back({2, "OVER_COMPRESSION", "aşırı baskı", 2.0, {0.0, 0.0, 0.0}});
    s.fitReport.issues.push_back({2, "collision", "küçük harf", 0.0, {0.0, 0.0, 0.0}});
    s.checkFit = false;
    EXPECT_EQ(s.blockerTexts(),
              QStringList({QStringLiteral("Foam penetrates the head: 4.1 cm² area, deepest 0.5 mm"),
                           QStringLiteral("Helmet loose on the holding area (median gap 4.3 mm) — does not grip the "
                                          "head"),
                           QStringLiteral("Helmet loose on the holding area (median gap 3.0 mm) — does not grip the "
                                          "head"),
                           QStringLiteral("Fit: aşırı baskı"), QStringLiteral("Fit: küçük harf"),
                           core::Lang::s("hel_blk_check_fit")}));

    // With no penetration counted, a negative minimum is judged against the noise band. -0.2 lies
    // below -0.15 and blocks, shown with two decimals so that it can be told from the limit.
    DesignSnapshot noisy = blockerTestReadyRailDesign();
    noisy.fitReport.minClearanceMm = -0.2;
    EXPECT_EQ(noisy.blockerTexts(),
              QStringList({QStringLiteral("Fit: min clearance below the noise band (-0.20 mm)")}));
    EXPECT_FALSE(noisy.isFitClean());

    DesignSnapshot atBand = blockerTestReadyRailDesign();
    // The edge belongs to the band: exactly -0.15 is still clean, so the comparison must be
    // strict.
    atBand.fitReport.minClearanceMm = -0.15;
    EXPECT_TRUE(atBand.blockerTexts().isEmpty());
    EXPECT_TRUE(atBand.isFitClean());

    DesignSnapshot notANumber = blockerTestReadyRailDesign();
    // The report still says it is valid, but NaN would slip through a "less than the band" test.
    // It has to give the same row as an invalid report.
    notANumber.fitReport.minClearanceMm = std::nan("");
    EXPECT_EQ(notANumber.blockerTexts(), blockerTestTexts({"hel_blk_fit_invalid"}));
    EXPECT_FALSE(notANumber.isFitClean());
    EXPECT_FALSE(notANumber.isExportReady());

    DesignSnapshot invalid = blockerTestReadyRailDesign();
    invalid.fitReport.valid = false;
    EXPECT_EQ(invalid.blockerTexts(), blockerTestTexts({"hel_blk_fit_invalid"}));
}

TEST_F(ExportBlockersTest, SutureAndSynostosisRows)
{
    // The side is used when lambdoid is set, and two findings are joined with "; ". In the last
    // case screening suspects something without naming a finding, so the row must still appear,
    // with nothing after the colon.
    struct Case {
        bool lambdoid;
        bool right;
        bool sagittal;
        QString details;
    };
    const Case cases[] = {
        {true, true, false, core::Lang::s("hsd_syn_lambdoid_right")},
        {true, false, true, core::Lang::s("hsd_syn_lambdoid_left") + "; " + core::Lang::s("hsd_syn_sagittal")},
        {false, false, true, QStringLiteral("CI < 75: rule out sagittal synostosis")},
        {false, false, false, QString()},
    };
    for (const Case& c : cases) {
        DesignSnapshot s = blockerTestReadyRailDesign();
        s.sutureConfirmed = false;
        s.synostosisSuspected = true;
        s.lambdoidSuspected = c.lambdoid;
        s.lambdoidRightSide = c.right;
        s.sagittalSuspected = c.sagittal;
        EXPECT_EQ(s.blockerTexts(),
                  QStringList({core::Lang::s("hel_blk_suture"),
                               QStringLiteral("Automatic screening suggests synostosis: ") + c.details}));
        // The confirmation removes both rows, its own and the screening one, although
        // synostosisSuspected stays set.
        s.sutureConfirmed = true;
        EXPECT_TRUE(s.blockerTexts().isEmpty()) << "a physician's confirmation answers the screening";
    }
}

TEST_F(ExportBlockersTest, InchModeFormatsFiguresInInches)
{
    // Overrides the millimetres of SetUp before any text is asked for. The snapshot stays in
    // millimetres; the conversion happens in the text: 2.54 / 25.4 = 0.10 in.
    QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("in"));
    DesignSnapshot s = blockerTestReadyRailDesign();
    s.shellWallOk = false;
    s.shellMinWallMm = 2.54;
    EXPECT_EQ(s.blockerTexts(), QStringList({QStringLiteral("Shell wall too thin (thinnest 0.10 in)")}));

    // The wall row must be cleared first, because shell rows come before fit rows and first()
    // would return it. Areas divide by 25.4 twice, so 645.16 mm² gives 1.00 in².
    s.shellWallOk = true;
    s.fitReport.penetrationCount = 5;
    s.fitReport.penetrationAreaMm2 = 645.16; // 1 in²
    s.fitReport.maxPenetrationMm = 25.4;
    EXPECT_EQ(s.blockerTexts().first(), QStringLiteral("Foam penetrates the head: 1.00 in² area, deepest 1.00 in"));
}

TEST_F(ExportBlockersTest, CompleteRailDesignIsReadyAndEachMissingPieceBlocksIt)
{
    const DesignSnapshot ready = blockerTestReadyRailDesign();
    EXPECT_TRUE(ready.blockerTexts().isEmpty()) << ready.blockerTexts().join('|').toStdString();
    EXPECT_TRUE(ready.exportBlockers().empty());
    EXPECT_TRUE(ready.isShellValid());
    EXPECT_TRUE(ready.isFitClean());
    EXPECT_TRUE(ready.isChecklistComplete());
    EXPECT_TRUE(ready.isExportReady());

    // Lambdas without captures convert to plain function pointers, so the changes can sit in a
    // constant table.
    struct Change {
        const char* what;
        void (*apply)(DesignSnapshot&);
    };
    // Each entry alters one field, so every listed condition must block by itself. The cavity
    // entry sets just the checked flag: it blocks because the ready design never marks the volume
    // as good.
    const Change changes[] = {
        {"no approval", [](DesignSnapshot& s) { s.approved = false; }},
        {"no suture confirmation", [](DesignSnapshot& s) { s.sutureConfirmed = false; }},
        {"parent info unticked", [](DesignSnapshot& s) { s.checkParentInfo = false; }},
        {"undercut not donnable", [](DesignSnapshot& s) { s.donningOk = false; }},
        {"donning unknown", [](DesignSnapshot& s) { s.donningChecked = false; }},
        {"cavity too small", [](DesignSnapshot& s) { s.cavityVolumeChecked = true; }},
        {"not measured", [](DesignSnapshot& s) { s.railMeasured = false; }},
        {"penetration", [](DesignSnapshot& s) { s.fitReport.penetrationCount = 1; }},
        {"shell crosses itself", [](DesignSnapshot& s) { s.shellCrossingPairs = 12; }},
        {"no target", [](DesignSnapshot& s) { s.hasTarget = false; }},
    };
    for (const Change& change : changes) {
        // A new copy for every entry keeps one change from hiding behind the one before it.
        DesignSnapshot s = ready;
        change.apply(s);
        EXPECT_FALSE(s.isExportReady()) << change.what;
        EXPECT_FALSE(s.blockerTexts().isEmpty()) << change.what;
    }

    // The pipeline path is complete without a committed target.
    DesignSnapshot pipeline = ready;
    pipeline.targetCommitted = false;
    pipeline.railMeasured = false;
    pipeline.zonesApplied = pipeline.linerReady = pipeline.innerReady = true;
    // The pipeline path needs the lid cut, which the rail path does not ask for. Without this line
    // the shell would count as one piece, even with mainParts at 2.
    pipeline.shellSplitByLid = true;
    EXPECT_TRUE(pipeline.isExportReady());
    EXPECT_TRUE(pipeline.blockerTexts().isEmpty()) << pipeline.blockerTexts().join('|').toStdString();
}

TEST_F(ExportBlockersTest, EveryBlockerKeyHasItsThreeLanguages)
{
    // The list is kept by hand, so a new blocker key is checked here once it is added. The last
    // three keys are the findings inserted into the synostosis row.
    const char* keys[] = {"hel_blk_no_target",         "hel_blk_target_conf_zero",
                          "hel_blk_rail_not_measured", "hel_blk_rail_not_committed",
                          "hel_blk_zones_not_applied", "hel_blk_no_liner_inner",
                          "hel_blk_no_shell",          "hel_blk_shell_open",
                          "hel_blk_shell_crossing",    "hel_blk_parts_single",
                          "hel_blk_parts_count",       "hel_blk_shell_compress",
                          "hel_blk_shell_volume",      "hel_blk_shell_thin",
                          "hel_blk_donning_unknown",   "hel_blk_donning",
                          "hel_blk_fit_not_run",       "hel_blk_fit_invalid",
                          "hel_blk_fit_collision",     "hel_blk_fit_min_clearance_noise",
                          "hel_blk_fit_loose",         "hel_blk_fit_other",
                          "hel_blk_check_align",       "hel_blk_check_metrics",
                          "hel_blk_check_target",      "hel_blk_check_trim",
                          "hel_blk_check_zones",       "hel_blk_check_fit",
                          "hel_blk_check_parent_info", "hel_blk_suture",
                          "hel_blk_synostosis",        "hel_blk_no_orthotist_approval",
                          "hsd_syn_lambdoid_right",    "hsd_syn_lambdoid_left",
                          "hsd_syn_sagittal"};
    // The table is read directly, so the check does not depend on the published language. A
    // missing language, a missing key and a value that is not a string all end as an empty string
    // in QJson, so each fails the same check without a crash.
    const QJsonObject& table = core::Lang::translationTable();
    for (const char* language : {"tr", "en", "it"})
        for (const char* key : keys)
            EXPECT_FALSE(table.value(QLatin1String(language)).toObject().value(QLatin1String(key)).toString().isEmpty())
                << language << " " << key;
    // Switching the language after SetUp shows that texts follow the published one at once.
    // TearDown clears it again.
    core::Lang::setPublishedLanguage(QStringLiteral("tr"));
    EXPECT_EQ(core::Lang::s("hel_blk_no_orthotist_approval"), QStringLiteral("Ortotist onayı yok"));
}

TEST_F(ExportBlockersTest, ReadyExactlyWhenNoBlockerIsListed)
{
    // The cases where the two used to disagree.
    DesignSession session;
    session.setTargetResult(true, 0.85, true, "GrowthShell");
    session.setTargetCommitted(true);
    session.setRailMeasurement(blockerTestGoodRailShell(), blockerTestCleanFit());
    session.setZonesApplied(true); // the pipeline path begins, without a liner
    session.setSutureConfirmation(true, {"Dr. Aydın", "u-aydin"});
    session.setChecklist(true, true, true, true, true, true);
    session.setOrthotistApproval(true, "", {"Dr. Aydın", "u-aydin"});
    // The target is committed and the zones are applied, and the zones decide: the design is
    // judged on the pipeline path, so good rail figures cannot make up for the missing liner.
    DesignSnapshot zonesWithoutLiner = session.snapshot();
    zonesWithoutLiner.railMeasured = true; // the rail figures of before the zones, if kept
    EXPECT_TRUE(zonesWithoutLiner.blockerTexts().contains(core::Lang::s("hel_blk_no_liner_inner")));
    EXPECT_FALSE(zonesWithoutLiner.isExportReady());

    DesignSnapshot nanMinimum = blockerTestReadyRailDesign();
    ASSERT_TRUE(nanMinimum.isExportReady());
    nanMinimum.fitReport.minClearanceMm = std::nan("");
    EXPECT_FALSE(nanMinimum.isExportReady());
    EXPECT_EQ(nanMinimum.blockerTexts(), blockerTestTexts({"hel_blk_fit_invalid"}));

    // Here penetrationCount is zero, so no penetration row speaks for the COLLISION issue. It must
    // then be listed through the general fit row, or the design would be refused without a reason.
    DesignSnapshot silentCollision = blockerTestReadyRailDesign();
    silentCollision.fitReport.issues.push_back({2, "COLLISION", "temas", 0.0, {0.0, 0.0, 0.0}});
    EXPECT_FALSE(silentCollision.isExportReady());
    EXPECT_EQ(silentCollision.blockerTexts(), QStringList{core::Lang::s("hel_blk_fit_other").arg("temas")});

    // Random designs, not-a-number figures included: ready exactly when the list is empty.
    std::mt19937 random(45);
    // Mixes values that comparisons handle badly, NaN and both infinities, with zero and figures
    // at and on either side of the -0.15 noise edge. The fixed seed makes a failing round
    // repeatable; adding or moving a draw changes all designs after it.
    const double figures[] = {std::nan(""), -INFINITY, -1.0, -0.15, -0.1, 0.0, 0.5, 3.5, INFINITY};
    auto figure = [&]() { return figures[random() % std::size(figures)]; };
    // Mostly true, so that ready designs come up often enough to be checked.
    auto mostly = [&]() { return random() % 8 != 0; };
    auto coin = [&]() { return random() % 2 == 0; };
    const char* const codes[] = {"COLLISION", "LOOSE_HOLD", "STEEP_CLEARANCE_GRADIENT"};
    int ready = 0;
    for (int round = 0; round < 100000; ++round) {
        DesignSnapshot s;
        s.hasTarget = mostly();
        s.targetConfidence = figure();
        s.targetCommitted = mostly();
        s.zonesApplied = coin();
        s.linerReady = coin();
        s.innerReady = coin();
        s.shellBuilt = mostly();
        s.shellWatertight = mostly();
        s.shellNoCompression = mostly();
        s.shellWallOk = mostly();
        s.shellMinWallMm = figure();
        s.shellMinClearanceMm = figure();
        s.donningChecked = mostly();
        s.donningUndercutMm = figure();
        s.donningOk = coin();
        s.cavityVolumeChecked = coin();
        s.cavityVolumeOk = mostly();
        s.railMeasured = mostly();
        // Seven times in eight the count is 2; otherwise it is -1 to 3, so impossible counts are
        // tried too. The cast comes before the subtraction because the generator returns an
        // unsigned value, and 0 - 1 would wrap to a huge number.
        s.mainParts = mostly() ? 2 : static_cast<int>(random() % 5) - 1;
        s.shellSplitByLid = mostly();
        s.fitPresent = mostly();
        s.fitReport.valid = mostly();
        s.fitReport.minClearanceMm = figure();
        s.fitReport.medianClearanceMm = figure();
        s.fitReport.maxPenetrationMm = figure();
        s.fitReport.penetrationAreaMm2 = figure();
        // Mostly no penetration, otherwise -1, 0 or 1, so a negative count must also be treated
        // alike by the list and the ready flag.
        s.fitReport.penetrationCount = mostly() ? 0 : static_cast<int>(random() % 3) - 1;
        // Adds zero to two issues with levels 0 to 2. A COLLISION can therefore appear with or
        // without a penetration count, which covers both ways of listing it.
        for (int k = static_cast<int>(random() % 3); k > 0; --k)
            s.fitReport.issues.push_back({static_cast<int>(random() % 3), codes[random() % 3], "x", figure(), {}});
        s.checkAlignment = mostly();
        s.checkMetrics = mostly();
        s.checkTarget = mostly();
        s.checkTrimZones = mostly();
        s.checkFit = mostly();
        s.checkParentInfo = mostly();
        s.sutureConfirmed = mostly();
        s.synostosisSuspected = coin();
        s.lambdoidSuspected = coin();
        s.sagittalSuspected = coin();
        s.approved = mostly();
        const QStringList blockers = s.blockerTexts();
        ready += s.isExportReady() ? 1 : 0;
        // ASSERT ends the test at the first mismatch and prints the round and its blockers,
        // instead of reporting up to 100000 failures.
        ASSERT_EQ(s.isExportReady(), blockers.isEmpty())
            << "round " << round << ": " << blockers.join(QStringLiteral(" | ")).toStdString();
    }
    // If nearly every random design were blocked, the equality would hold without testing the
    // ready side. More than 50 ready designs are required, which is why most flags are drawn true
    // seven times in eight.
    EXPECT_GT(ready, 50); // the property was checked on ready designs too
}
