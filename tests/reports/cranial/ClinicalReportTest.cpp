// The clinician's head-scan report as HTML: which pages a model gives, page continuation of
// long tables and notes, and the figures its cells and chips show.

#include "reports/cranial/ClinicalReport.h"

#include "core/units/MeasurementFormat.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSettings>

#include <cmath>

namespace cr = fendral::reports::cranialreport;
namespace cri = fendral::reports::cranialreport::internal;

namespace clinical_report_test {

// Builds a contour of 72 points, 5 degrees apart, from (a, 0) round to 355 degrees. The first
// point is not repeated at the end, so whoever draws the contour has to close it.
std::vector<QPointF> ellipse(double a, double b)
{
    std::vector<QPointF> points;
    for (int i = 0; i < 72; ++i) {
        const double t = 2.0 * M_PI * i / 72.0;
        points.emplace_back(a * std::cos(t), b * std::sin(t));
    }
    return points;
}

// One measured level whose figures agree with each other. The second diagonal is derived from the
// asymmetry index relative to the first: the default 4.0 gives 130 * 1.04 = 135.2 mm and a
// difference of 5.2 mm. The id doubles as the level's height, and it also shifts the
// circumference, so row(40) has 440 mm and no two levels share a value.
cr::SliceRow row(int id, double cvai = 4.0)
{
    cr::SliceRow r;
    r.id = id;
    r.circumferenceMm = 400.0 + id;
    r.apMm = 140.0;
    r.mlMm = 120.0;
    r.diagonal1Mm = 130.0;
    r.diagonal2Mm = 130.0 * (1.0 + cvai / 100.0);
    // 120 / 140 as a percentage, rounded; change it together with the two widths above.
    r.cephalicIndex = 85.7;
    r.cvaMm = r.diagonal2Mm - r.diagonal1Mm;
    r.cvai = cvai;
    // Half axes of 60 and 70 match the 120 mm width and 140 mm length set above.
    r.contour = ellipse(60.0, 70.0);
    return r;
}

// A single-visit model with levels every 5 mm from 20 upwards: ten levels run from 20 to 65, forty
// from 20 to 215. The rows and the slice ids are filled in step, and tests that replace one of
// them must replace the other. No age, photo, view or quadrant data is set, so a test adds just
// what it is about.
cr::ScanReportModel assessment(int levels)
{
    cr::ScanReportModel m;
    m.demographics.fullName = QStringLiteral("Ada Test");
    m.demographics.evalDate = QDate(2026, 3, 1);
    m.current.scanDate = QDate(2026, 3, 1);
    m.current.headHeightMm = 110.0;
    for (int i = 0; i < levels; ++i) {
        m.current.rows << row(20 + 5 * i);
        m.sliceIds << 20 + 5 * i;
    }
    // last() must not be called on an empty list; with no levels the summary id keeps its default.
    if (levels > 0)
        m.currentSummarySliceId = m.sliceIds.last();
    return m;
}

QImage picture()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

// The page sections of a document, each as its own text.
QStringList pages(const QString& html)
{
    // The class attribute is left open in the separator so that a page with further class names is
    // split off too. The first piece is what stands before the first page, such as the head and
    // the style, and is dropped; a document without pages therefore gives an empty list.
    QStringList result = html.split(QStringLiteral("<section class=\"page"));
    result.removeFirst();
    return result;
}

int countOf(const QString& text, const QString& what)
{
    return text.count(what);
}

// Renders whole documents and counts their sections. The expected totals add up from three pages
// that are there even without levels, then one page for up to nine contour cards, then the views
// and photo pages: fourteen photos with views give 3 + 1 + 3 = 7.
TEST(ClinicalReportDocument, PagesFollowWhatTheModelHolds)
{
    struct Case {
        const char* name;
        int levels;
        int photos;
        bool views;
        int pageCount;
        QList<int> photosPerPage; // on the views page and after it
        int contourPages;
    };
    const QList<Case> cases = {
        {"nothing but the summary, levels and guide", 0, 0, false, 3, {}, 0},
        {"ten levels give 9 + 1 contour cards", 10, 0, false, 5, {}, 2},
        {"two photos stay on the views page", 1, 2, true, 5, {2}, 1},
        {"fourteen photos go 3, 9 and 2", 1, 14, true, 7, {3, 9, 2}, 1},
        {"photos without views start on a photo page", 1, 4, false, 5, {4}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cr::ScanReportModel m = assessment(c.levels);
        // Two padded digits make the keys p00 to p13, distinct and in the same order as text and
        // as numbers; unpadded, p10 would sort before p2.
        for (int i = 0; i < c.photos; ++i)
            m.current.photos.insert(QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')), picture());
        if (c.views)
            m.current.views.insert(QStringLiteral("top"), picture());
        const QString html = cr::renderClinicalReportHtml(m, cr::Lang::English);
        const QStringList sections = pages(html);
        // Fatal on purpose: the checks below index the sections directly, and a short list would
        // be read past its end.
        ASSERT_EQ(sections.size(), c.pageCount);
        // Every footer carries the same total, the number of page sections.
        for (int n = 0; n < sections.size(); ++n)
            EXPECT_TRUE(sections[n].contains(QStringLiteral("Page %1 / %2</span>").arg(n + 1).arg(c.pageCount)));
        QList<int> photosPerPage;
        int contourPages = 0;
        for (const QString& page : sections) {
            // Counting starts at the photo strip, so figures that stand before it on the same
            // page, as on the views page, are not taken for photos. A page without a strip adds no
            // entry, which is why a case without photos expects an empty list.
            const int strip = page.indexOf(QStringLiteral("class=\"photos\""));
            if (strip >= 0)
                photosPerPage << countOf(page.mid(strip), QStringLiteral("<figure><img"));
            if (page.contains(QStringLiteral("class=\"cgrid\""))) {
                ++contourPages;
                EXPECT_TRUE(page.contains(QStringLiteral("<div class=\"ph-t\">Slice contours</div>")));
            }
        }
        EXPECT_EQ(photosPerPage, c.photosPerPage);
        EXPECT_EQ(contourPages, c.contourPages);
        // With ten levels the contour cards fill the third and fourth page. The Frankfurt text
        // belongs to the first of them and is not repeated on the continuation.
        if (c.contourPages == 2) {
            EXPECT_EQ(countOf(sections[2], QStringLiteral("class=\"cc-t\"")), 9);
            EXPECT_EQ(countOf(sections[3], QStringLiteral("class=\"cc-t\"")), 1);
            EXPECT_TRUE(sections[2].contains(QStringLiteral("Frankfurt")));
            EXPECT_FALSE(sections[3].contains(QStringLiteral("Frankfurt")));
        }
    }
}

TEST(ClinicalReportDocument, ComparisonPhotosListThePreviousVisitFirst)
{
    cr::ScanReportModel m = assessment(1);
    m.comparison = true;
    // The visit is copied before any picture is inserted, so each visit ends up with its own photo
    // only and the captions can tell them apart.
    m.previous = m.current;
    m.previousSummarySliceId = m.currentSummarySliceId;
    m.previous.photos.insert(QStringLiteral("left"), picture());
    m.current.photos.insert(QStringLiteral("right"), picture());
    m.previous.views.insert(QStringLiteral("top"), picture());
    const QString html = cr::renderClinicalReportHtml(m, cr::Lang::English);
    const int previous = html.indexOf(QStringLiteral("<figcaption>Previous · left</figcaption>"));
    const int current = html.indexOf(QStringLiteral("<figcaption>Current · right</figcaption>"));
    // A missing caption gives -1. This check rules that out for the previous visit, and the next
    // one then fails for a missing current caption as well.
    ASSERT_GE(previous, 0);
    EXPECT_GT(current, previous);
    // The views page exists although only the previous visit has a view, and has no photos.
    const QStringList sections = pages(html);
    for (const QString& page : sections)
        if (page.contains(QStringLiteral("class=\"vpair\"")))
            EXPECT_FALSE(page.contains(QStringLiteral("class=\"photos\"")));
}

// A fixed page box would cut the rows and the note lines that do not fit; they continue on a
// further page instead, and every page keeps its footer and the common total.
TEST(ClinicalReportDocument, LongLevelTablesAndNotesContinueOnFurtherPages)
{
    // Both report kinds are run. The comparison copies the current visit, so the two visits hold
    // the same forty levels and the same row count is expected either way.
    for (bool comparison : {false, true}) {
        SCOPED_TRACE(comparison ? "comparison" : "assessment");
        cr::ScanReportModel m = assessment(40);
        if (comparison) {
            m.comparison = true;
            m.previous = m.current;
            m.previousSummarySliceId = m.currentSummarySliceId;
        }
        QStringList lines;
        for (int i = 1; i <= 120; ++i)
            lines << QStringLiteral("Note line %1 about positioning and follow-up visits.").arg(i);
        m.demographics.notes = lines.join(QLatin1Char('\n'));
        const QString html = cr::renderClinicalReportHtml(m, cr::Lang::Italian);
        const QStringList sections = pages(html);
        int rowsSeen = 0;
        QSet<int> levels;
        const QRegularExpression levelCell(QStringLiteral("<td class=\"lvl\"><b>\\+(\\d+) mm</b>"));
        for (const QString& page : sections) {
            // The first pattern has no closing quote and so also matches the volume table's class;
            // the second drops those pages so that only the measurement table's rows are counted.
            if (!page.contains(QStringLiteral("class=\"mt")) || page.contains(QStringLiteral("class=\"mt vol")))
                continue;
            const int rows = countOf(page, QStringLiteral("<td class=\"lvl\"><b>+"));
            // Forty rows at no more than 24 a page need at least two pages.
            EXPECT_LE(rows, 24);
            rowsSeen += rows;
            for (auto it = levelCell.globalMatch(page); it.hasNext();)
                levels.insert(it.next().captured(1).toInt());
        }
        // The total and the set are checked together: a row lost in the split lowers the total,
        // and a row printed twice in place of another leaves the set short of 40.
        EXPECT_EQ(rowsSeen, 40);
        EXPECT_EQ(levels.size(), 40);
        EXPECT_TRUE(levels.contains(20 + 5 * 39));
        EXPECT_TRUE(html.contains(QStringLiteral("Note line 120 about")));
        EXPECT_FALSE(sections.first().contains(QStringLiteral("Note line 1 ")));
        for (int n = 0; n < sections.size(); ++n)
            EXPECT_TRUE(sections[n].contains(QStringLiteral("Pagina %1 / %2</span>").arg(n + 1).arg(sections.size())));
    }
    // The page box grows rather than hiding what does not fit.
    const QString css = QString::fromLatin1(cri::clinicalReportCss());
    // Both checks compare the style text literally, spacing included, so a reformatted rule has to
    // be changed here too.
    EXPECT_FALSE(css.contains(QStringLiteral("overflow: hidden; page-break-after")));
    EXPECT_TRUE(css.contains(QStringLiteral(".page{width: 190mm; min-height: 274mm;")));
}

TEST(ClinicalReportBlocks, ChoaChipsAndLevelCells)
{
    struct Chip {
        double cvai;
        QString html;
    };
    // A negative index means no value and gives no chip. 3.4 and 3.5 lie on either side of the
    // first limit, and a value on a limit takes the more severe class: 3.5 is already CHOA 2.
    const QList<Chip> chips = {
        {-1.0, QString()},
        {3.4, QStringLiteral("<span class=\"chip\" style=\"background:#16a34a\">CHOA 1 · Normal</span>")},
        {3.5, QStringLiteral("<span class=\"chip\" style=\"background:#d97706\">CHOA 2 · Mild</span>")},
        {6.25, QStringLiteral("<span class=\"chip\" style=\"background:#ea580c\">CHOA 3 · Moderate</span>")},
        {11.0, QStringLiteral("<span class=\"chip\" style=\"background:#b91c1c\">CHOA 5 · Very severe</span>")},
    };
    for (const Chip& c : chips)
        EXPECT_EQ(cri::choaChipHtml(c.cvai, cr::Lang::English), c.html) << c.cvai;

    cr::ScanReportModel m = assessment(1);
    // The only level is moved to 40; the ids, the rows and the summary id have to name the same
    // level. It is the summary level and the maximum plane at once, so its cell carries both tags,
    // the summary's first.
    m.sliceIds = {40};
    m.current.rows = {row(40)};
    m.current.rows[0].atMaxPlane = true;
    m.currentSummarySliceId = 40;
    // levelCellHtml takes no unit argument; the stored setting decides it. The setting outlives
    // this object, so it is put back to mm before anything is checked, and the cells built later
    // print millimetres. 40 mm / 25.4 is 1.57 in.
    QSettings settings;
    settings.setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("in"));
    const QString inches = cri::levelCellHtml(m, 40, cr::Lang::English);
    settings.setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("mm"));
    EXPECT_TRUE(inches.startsWith(QStringLiteral("<td class=\"lvl\"><b>+1.57 in</b>"))) << inches.toStdString();
    const QString mm = cri::levelCellHtml(m, 40, cr::Lang::English);
    EXPECT_TRUE(mm.contains(QStringLiteral("<b>+40 mm</b>")));
    EXPECT_LT(mm.indexOf(QStringLiteral("tag sum")), mm.indexOf(QStringLiteral("tag max")));

    EXPECT_EQ(cri::numberOrDash(-1.0), QStringLiteral("—"));
    EXPECT_EQ(cri::signedLength(0.0), QStringLiteral("0.0"));
    EXPECT_EQ(cri::classChipHtml(cr::CephalicIndexClass{}), QString());
    // An even quarter is 25 percent. A share 1.5 below it keeps the neutral grey, 1.6 below turns
    // red and 1.6 above turns green.
    EXPECT_EQ(cri::quadrantCellHtml(100.0, "q1", "x", 23.5).contains("#f1f5f9"), true);
    EXPECT_EQ(cri::quadrantCellHtml(100.0, "q1", "x", 23.4).contains("#fee2e2"), true);
    EXPECT_EQ(cri::quadrantCellHtml(100.0, "q1", "x", 26.6).contains("#dcfce7"), true);
}

// Follows a change of the asymmetry index from its direction to the tone class that colours it.
TEST(ClinicalReportSections, SummaryChangesAcrossVisits)
{
    struct Case {
        double from;
        double to;
        bool sameDay;
        cr::ChangeDirection direction;
        QString tone;
    };
    // The size of the change alone does not decide: 6.0 to 6.5 is worsening although the larger
    // step from 7.0 to 8.0 is uncertain. The smaller one passes 6.25, a value that already counts
    // as CHOA 3. The last two cases differ only in the date: scans of the same day keep their
    // direction but lose the improving tone.
    const QList<Case> cases = {
        {5.0, 4.6, false, cr::ChangeDirection::Stable, QStringLiteral("neu")},
        {6.0, 6.5, false, cr::ChangeDirection::Worsening, QStringLiteral("pos")},
        {7.0, 8.0, false, cr::ChangeDirection::Uncertain, QStringLiteral("unc")},
        {8.0, 4.0, false, cr::ChangeDirection::Improving, QStringLiteral("neg")},
        {8.0, 4.0, true, cr::ChangeDirection::Improving, QStringLiteral("unc")},
    };
    for (const Case& c : cases) {
        cr::ScanReportModel m = assessment(1);
        m.comparison = true;
        m.previous = m.current;
        // Both rows use the same level id, so the summary compares like with like and only the
        // index and the diagonal figures derived from it differ.
        m.previous.rows = {row(m.currentSummarySliceId, c.from)};
        m.current.rows = {row(m.currentSummarySliceId, c.to)};
        m.previous.scanDate = c.sameDay ? m.current.scanDate : m.current.scanDate.addDays(-60);
        m.previousSummarySliceId = m.currentSummarySliceId;
        const cri::SummaryChanges ch = cri::summaryChanges(m);
        EXPECT_EQ(ch.cvai.direction, c.direction) << c.from << " -> " << c.to;
        EXPECT_EQ(cri::changeToneClass(ch.cvai, ch.sameDay, ch.scaleMismatch), c.tone) << c.from << " -> " << c.to;
        const QString page = cri::comparisonSummaryHtml(cri::makeReportContext(m, cr::Lang::English));
        if (c.direction == cr::ChangeDirection::Worsening && !c.sameDay)
            EXPECT_TRUE(page.contains(QStringLiteral("border-left-color:#dc2626")));
    }
}

// Without both ages a flat 1 cm a month would judge normal growth after the first year as
// "below the expected range"; the sentence is left out instead.
TEST(ClinicalReportSections, ExpectedGrowthNeedsBothAges)
{
    // No sentence is given for unknown ages (-1), for ages that run backwards (14 to 13), or for
    // zero days between the scans, which allow no monthly rate.
    EXPECT_TRUE(cri::growthExpectationText(0.1, 30, cr::Lang::English, -1.0, -1.0, 1).isEmpty());
    EXPECT_TRUE(cri::growthExpectationText(0.1, 30, cr::Lang::English, 14.0, 13.0, 1).isEmpty());
    EXPECT_TRUE(cri::growthExpectationText(1.0, 0, cr::Lang::English, 3.0, 4.0, 1).isEmpty());
    const QString known = cri::growthExpectationText(0.1, 30, cr::Lang::English, 3.0, 4.0, 1);
    EXPECT_TRUE(known.contains(QStringLiteral("below the expected range"))) << known.toStdString();

    cr::ScanReportModel m = assessment(1);
    m.comparison = true;
    m.previous = m.current;
    m.previousSummarySliceId = m.currentSummarySliceId;
    m.previous.scanDate = m.current.scanDate.addDays(-30);
    // The interval is a field of its own and is set by hand; keep it equal to the distance between
    // the two scan dates.
    m.daysBetween = 30;
    m.previous.maxCircumferenceCm = 44.0;
    m.current.maxCircumferenceCm = 44.1;
    const QString page = cri::comparisonSummaryHtml(cri::makeReportContext(m, cr::Lang::English));
    // 44.1 - 44.0 gives the 0.1 cm shown. The change itself is still printed without ages; only
    // the expected growth is left out.
    EXPECT_TRUE(page.contains(QStringLiteral("Δ +0.1 cm · stable")));
    EXPECT_FALSE(page.contains(QStringLiteral("Expected OFC growth")));
}

TEST(ClinicalReportSections, VolumeTotalsAndAnonymisedScanCards)
{
    cr::ScanReportModel m = assessment(0);
    for (int id : {40, 60}) {
        cr::SliceRow r = row(id);
        r.hasQuadrants = true;
        r.slabVolumeMm3 = 100000.0;
        r.quadrantVolumesMm3 = {25000.0, 25000.0, 25000.0, 25000.0};
        // Each slab starts where the one below ends: 0 to 40, then 40 to 60. The total therefore
        // spans 0 to 60, and two slabs of 100000 mm³ add up to 200.0 cm³.
        r.lowerSliceId = id == 40 ? 0 : 40;
        m.current.rows << r;
        m.sliceIds << id;
    }
    const QString volumes = cri::volumeLevelsHtml(m, cr::Lang::English);
    EXPECT_TRUE(volumes.contains(QStringLiteral("<b>Total 0–60</b>"))) << volumes.toStdString();
    EXPECT_TRUE(volumes.contains(QStringLiteral("<td><b>200.0</b></td>")));

    // A file name can carry the patient's name, so an anonymised card prints a dash in place of
    // the label.
    m.demographics.anonymised = true;
    m.current.label = QStringLiteral("scan-of-ada.ply");
    const QString card =
        cri::scanCardHtml(m, cr::Lang::English, m.current, QStringLiteral("Current scan"), QStringLiteral("curr"));
    EXPECT_FALSE(card.contains(QStringLiteral("scan-of-ada")));
    EXPECT_TRUE(card.contains(QStringLiteral(" · —</em>")));
}

} // namespace clinical_report_test

namespace clinical_report_test {

// The patient block of the first page.
QString patientBlock(const QString& html)
{
    // The block ends at the first double closing tag after its start. An empty result means that
    // the block was not found, which the caller checks before looking for values.
    const int start = html.indexOf(QStringLiteral("<div class=\"pat\">"));
    return start < 0 ? QString() : html.mid(start, html.indexOf(QStringLiteral("</div></div>"), start) - start);
}

TEST(ClinicalReportDocument, PatientValuesPrintInTheReportLanguageAndWhole)
{
    const QString diagnosis =
        QStringLiteral("Positional plagiocephaly, right occipital flattening with ipsilateral frontal bossing");
    struct Case {
        cr::Lang lang;
        const char* gender;
        const char* shown;
    };
    // The sex is stored as a Turkish word whatever the report's language. In a Turkish report the
    // stored and the printed word are the same, so the check that the stored word is gone is
    // skipped there.
    const Case cases[] = {{cr::Lang::English, "Kadın", "Female"},
                          {cr::Lang::Italian, "Kadın", "Femmina"},
                          {cr::Lang::Turkish, "Erkek", "Erkek"},
                          {cr::Lang::English, "Diğer", "Other"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        cr::ScanReportModel m = assessment(1);
        m.demographics.gender = QString::fromUtf8(c.gender);
        m.demographics.diagnosis = diagnosis;
        const QString html = cr::renderClinicalReportHtml(m, c.lang);
        const QString block = patientBlock(html);
        ASSERT_FALSE(block.isEmpty());
        EXPECT_TRUE(block.contains(QStringLiteral("<b>%1</b>").arg(QString::fromUtf8(c.shown)))) << block.toStdString();
        if (c.lang != cr::Lang::Turkish)
            EXPECT_FALSE(block.contains(QString::fromUtf8(c.gender)));
        // The whole diagnosis is there, and nothing in the style cuts a patient value short.
        EXPECT_TRUE(block.contains(diagnosis));
        // The class [^}]* cannot leave the rule's braces, so an ellipsis or nowrap in some other
        // rule does not count.
        const QRegularExpression cutValue(QStringLiteral("\\.pc b\\{[^}]*(ellipsis|nowrap)"));
        EXPECT_FALSE(cutValue.match(html).hasMatch());
    }
    // Blank input stays empty, a short code is translated like the full word, and a text that is
    // not recognised is printed as entered rather than dropped.
    EXPECT_EQ(cr::patientSexText(QStringLiteral("  "), cr::Lang::English), QString());
    EXPECT_EQ(cr::patientSexText(QStringLiteral("F"), cr::Lang::Turkish), QString::fromUtf8("Kadın"));
    EXPECT_EQ(cr::patientSexText(QStringLiteral("unbekannt"), cr::Lang::Italian), QStringLiteral("unbekannt"));
}

TEST(ClinicalReportSections, ATapeValueFarFromTheScansCircumferenceIsFlagged)
{
    struct Case {
        double tapeCm;
        double scanCm;
        bool flagged;
    };
    // The differences are 3.4, 0.3, 1.7 and 1.4 cm, so the limit lies between 1.4 and 1.7 and
    // holds in both directions, with the tape below or above the scan.
    const Case cases[] = {{43.1, 46.5, true}, {43.1, 43.4, false}, {43.1, 41.4, true}, {46.0, 44.6, false}};
    // Only the wording before the first placeholder is searched for, since the rest depends on the
    // figures. It must not be empty: every document contains the empty string.
    const QString flag = cr::reportText(cr::Lang::English, "csr_tape_scan_disagree").section(QLatin1Char('%'), 0, 0);
    ASSERT_FALSE(flag.trimmed().isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scanCm);
        cr::ScanReportModel m = assessment(1);
        m.current.tapeOfcCm = c.tapeCm;
        m.current.maxCircumferenceCm = c.scanCm;
        const QString html = cr::renderClinicalReportHtml(m, cr::Lang::English);
        EXPECT_EQ(html.contains(flag), c.flagged);
        if (c.flagged)
            EXPECT_TRUE(html.contains(
                QStringLiteral("%1 cm").arg(QString::number(std::abs(c.tapeCm - c.scanCm), 'f', 1))));
    }
}

} // namespace clinical_report_test
