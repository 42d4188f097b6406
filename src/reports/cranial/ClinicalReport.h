#pragma once

// The clinician's cranial report (assessment of one visit, comparison of two) and the parents'
// head-shape report, built from a ScanReportModel as self-contained HTML (inline SVG, pictures
// as data URIs) for report::writeReportPdf.
//
// Every builder is a pure function of its arguments: no state, no failure result; missing data
// removes pages or shows a dash or a placeholder. The document builders hold a
// DecimalSeparatorScope for the report language, which applies to the calling thread only, so
// two reports may be built on different threads at once. Free texts of the patient record are
// escaped where they are written. Cost: linear in the rows, views and photos of the model; the
// photos and views are JPEG-encoded once each.

#include "reports/clinical/ClinicalReferences.h"
#include "reports/clinical/MeasureChange.h"
#include "reports/cranial/ChartFrame.h"
#include "reports/cranial/ReportModel.h"

#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace fendral::reports::cranialreport {

QString renderClinicalReportHtml(const ScanReportModel& model, Lang lang);
// Always two pages: the result, points and figures, then home advice, next step and terms.
QString renderParentsReportHtml(const ScanReportModel& model, Lang lang);

namespace internal {

const char* clinicalReportCss();
const char* parentsReportCss();

struct ReportContext {
    const ScanReportModel* model = nullptr;
    Lang lang = Lang::Turkish;
    QString title;
    QString logoUri;
    QString clinicLogoUri;
    QString clinicName;
    int pageCount = 0;
};

ReportContext makeReportContext(const ScanReportModel& model, Lang lang);

struct KpiCard {
    QString title;
    QString hint;
    QString value;
    QString unit;
    QString chip;
    QString delta;
    QString scale;
    QString note;
    QString tone = QStringLiteral("neu");
};

using CaptionedPhoto = QPair<QString, QImage>;

// Formatters ("—" for a missing or negative value).
QString numberOrDash(double value);
QString lengthOrDash(double mm);
QString signedLength(double mm);
QString signedNumber(double value);
QString dateText(const QDate& date, Lang lang);
QString textOrDash(const QString& text);

// Page frame and blocks.
QString pageHtml(const ReportContext& ctx, int pageNo, const QString& header, const QString& body);
QString pageFooterHtml(const ReportContext& ctx, int pageNo);
QString coverHeaderHtml(const ReportContext& ctx, const QString& subtitle);
QString compactHeaderHtml(const ReportContext& ctx, const QString& pageTitle);
QString patientBoxHtml(const ReportContext& ctx, bool withNotes = true);
QString photoStripHtml(const QList<CaptionedPhoto>& photos);
QString kpiCardHtml(const KpiCard& card);
QString changeToneClass(const MeasureChange& change, bool sameDay, bool scaleMismatch);
QString kpiDeltaHtml(const MeasureChange& change, const QString& suffix, bool sameDay, bool scaleMismatch, Lang lang,
                     bool isLength);
QString choaChipHtml(double cvai, Lang lang);
QString choaLegendText(Lang lang);
QString figureHtml(const QString& title, const QString& body, const QString& caption);
QString contourLegendHtml(Lang lang);
QString levelCellHtml(const ScanReportModel& model, int sliceId, Lang lang);
QString levelLabel(int sliceId, double headHeightMm, Lang lang);

// Cells and cards.
QString rowValueText(const SliceRow* row, double SliceRow::*measure, bool isLength);
QString cvaiPercentText(const SliceRow* row, Lang lang);
QString rowDeltaText(const SliceRow* previous, const SliceRow* current, double SliceRow::*measure, int decimals);
QString comparisonCellsHtml(const SliceRow* previous, const SliceRow* current, bool sameDay, bool scaleMismatch,
                            MeasureKind kind, double SliceRow::*measure, bool isLength);
void appendValueRow(QStringList& rows, const QString& label, const QString& value);
QList<double> seriesValues(const VisitModel& visit, const QList<int>& levels, double SliceRow::*measure);
QList<ChartSeries> levelSeries(const ScanReportModel& model, Lang lang, const QList<int>& levels,
                               double SliceRow::*measure, bool isLength);
QString quadrantCellHtml(double total, const char* cssClass, const QString& label, double quadrantMm3);
void appendCaptionedPhotos(QList<CaptionedPhoto>& photos, const VisitModel& visit, const QString& prefix);
QString scanCardHtml(const ScanReportModel& model, Lang lang, const VisitModel& visit, const QString& title,
                     const QString& cssClass);
QString ageContextCardHtml(const ScanReportModel& model, Lang lang);
QString classChipHtml(const CephalicIndexClass& ciClass);
QString measureLegendHtml(Lang lang);

// Verdict, WHO block, views.
QString verdictHtml(const QStringList& notes, const QString& headline, const QString& subLine,
                    const CvaiSeverity& classification);
QString toneClass(int tone);
QString whoOfcKpiHtml(double ofcCm, double ageMonths, int sex, Lang lang);
QString viewImageHtml(const QMap<QString, QImage>* views, const QString& key, Lang lang);
QString viewCaption(const QString& key, Lang lang);
const QStringList& viewKeys();
QString viewGridHtml(const VisitModel& visit, Lang lang);
QString viewPairsHtml(const ScanReportModel& model, Lang lang);
QString visitPairHtml(const ScanReportModel& model, Lang lang);

// Sections.
struct SummaryChanges {
    bool sameDay = false;
    bool scaleMismatch = false;
    MeasureChange cvai{MeasureKind::Cvai};
    MeasureChange cva{MeasureKind::Cva};
    MeasureChange cephalicIndex{MeasureKind::CephalicIndex};
    MeasureChange circumference{MeasureKind::Circumference};
};
SummaryChanges summaryChanges(const ScanReportModel& model);
QString comparisonSummaryHtml(const ReportContext& ctx);
QString assessmentSummaryHtml(const ReportContext& ctx);
// Rows of the per-level tables: the rows of one page are [first, first + count) of the
// model's levels; count < 0 means to the end.
QString comparisonTableHtml(const ScanReportModel& model, Lang lang, bool sameDay, bool scaleMismatch, int first = 0,
                            int count = -1);
QString measurementTableHtml(const ScanReportModel& model, Lang lang, int first = 0, int count = -1);
int measurementTableRowCount(const ScanReportModel& model);
QString levelChartsHtml(const ScanReportModel& model, Lang lang);
QString contourCardHtml(const ScanReportModel& model, int sliceId, Lang lang);
QString singleContourSvg(const SliceRow& row, Lang lang, int sizePx);
QString contourPairSvg(const SliceRow* previous, const SliceRow* current, Lang lang, int sizePx);
QString additionalMeasurementsCardHtml(const VisitModel& visit, Lang lang);
QString additionalMeasurementsTableHtml(const ScanReportModel& model, Lang lang);
// Empty when the interval is not positive or the ages are not known: without ages there is
// no expected growth to compare with.
QString growthExpectationText(double measuredChangeCm, int days, Lang lang, double previousAgeMonths,
                              double currentAgeMonths, int sex);
QString measurementGuideHtml(const ReportContext& ctx);
QString quadrantCardHtml(const SliceRow& row, double headHeightMm, Lang lang);
QString volumeLevelsHtml(const ScanReportModel& model, Lang lang);
QString slabRangeText(const SliceRow& row);

// Parents' report blocks.
struct ParentsVerdict {
    QString title;
    QString text;
    QString colour;
};
ParentsVerdict parentsVerdict(int level, Lang lang);
QString severityScaleHtml(int level, int previousLevel, Lang lang);
QString percentText(double value, Lang lang);
QString parentsFlatSideText(int axisSide, int backSide, Lang lang);

} // namespace internal
} // namespace fendral::reports::cranialreport
