#include "reports/longitudinal/LongitudinalPayload.h"

#include "core/units/MeasurementFormat.h"
#include "reports/clinical/ClinicalReferences.h"
#include "reports/clinical/FollowUpNarrative.h"
#include "reports/clinical/FollowUpQuality.h"
#include "reports/clinical/InterpretationTexts.h"
#include "reports/clinical/MeasureChange.h"
#include "reports/clinical/ReportPdf.h"
#include "reports/clinical/ReportWording.h"
#include "reports/compare/SliceLevels.h"
#include "reports/cranial/ChartFrame.h"
#include "reports/cranial/ContourFigures.h"
#include "reports/cranial/MirrorAsymmetry.h"
#include "reports/cranial/ReportModel.h"
#include "reports/cranial/ReportSliceRows.h"
#include "reports/cranial/SvgFragments.h"

#include <QHash>
#include <QJsonArray>
#include <QPair>
#include <QSettings>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace fendral::reports::longitudinal {

namespace {

using Row = core::HeadSlicerSliceRow;
using Rows = QList<Row>;
using cranialreport::MeasureChange;
using cranialreport::reportText;

constexpr double kCircumferenceFloorMm = 100.0;

QString isoDate(const QDate& date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// The slice indices the payload reads, with the quadrant volumes of the row.
struct Indices {
    compare::SliceIndices slice;
    bool hasQuadrants = false;
    double q[4] = {0.0, 0.0, 0.0, 0.0};
};

Indices indicesAtHeight(const Rows& rows, int height)
{
    Indices out;
    const Row* row = compare::rowAtLevel(rows, height);
    if (!row)
        return out;
    out.slice = compare::computeSliceIndices(*row);
    out.q[0] = row->q1;
    out.q[1] = row->q2;
    out.q[2] = row->q3;
    out.q[3] = row->q4;
    out.hasQuadrants = row->q1 + row->q2 + row->q3 + row->q4 > 1e-9;
    return out;
}

struct OfcEstimate {
    bool found = false;
    int heightMm = 0;
    double circumferenceMm = 0.0;
};

OfcEstimate scanOfcEstimate(const Rows& rows)
{
    const int h = compare::maxCircumferenceLevel(rows);
    const Row* row = h > 0 ? compare::rowAtLevel(rows, h) : nullptr;
    if (!row || row->circumference <= 0.0)
        return {};
    return {true, h, row->circumference};
}

// One build's cuts: each (scan, height) is cut once, whatever the cache of the measures holds.
class SliceCuts {
public:
    SliceCuts(const cranialreport::HeadMeasures& measures)
        : measures_(measures)
    { }
    cranialreport::MeasuredSlice at(int scan, const vtkSmartPointer<vtkPolyData>& mesh, int heightMm)
    {
        if (!measures_.sliceAt || !mesh)
            return {};
        const auto key = qMakePair(scan, heightMm);
        auto found = cuts_.find(key);
        if (found != cuts_.end())
            return *found;
        return *cuts_.insert(key, measures_.sliceAt(mesh, heightMm));
    }

private:
    const cranialreport::HeadMeasures& measures_;
    QHash<QPair<int, int>, cranialreport::MeasuredSlice> cuts_;
};

bool hasPoints(const vtkSmartPointer<vtkPolyData>& mesh)
{
    return mesh && mesh->GetNumberOfPoints() > 0;
}

double topZ(const vtkSmartPointer<vtkPolyData>& mesh)
{
    double bounds[6];
    mesh->GetBounds(bounds);
    return bounds[5];
}

QImage bounded(const QImage& image, int maxSide)
{
    if (image.isNull() || (image.width() <= maxSide && image.height() <= maxSide))
        return image;
    return image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The per-scan working values of the slice stage.
struct ScanWork {
    Rows rows;
    bool local = false;
    bool needsAlignment = false;
    int summaryHeight = 0;
    Indices summary;
    cranialreport::FlatSideEvidence evidence;
    OfcEstimate ofc;
    bool overridden[4] = {false, false, false, false};
};

QString scanLabel(const CranialLongitudinalScanSnapshot& scan, int i)
{
    return scan.label.isEmpty() ? QStringLiteral("T%1").arg(i + 1) : scan.label;
}

QString dateTimeText(const QDateTime& dt, Lang lang)
{
    return dt.isValid() ? dt.toString(cranialreport::dateFormat(lang) + QStringLiteral(" HH:mm")) : QString();
}

QString clinicNameOf(const CranialPatientDemographics& d)
{
    const QString own = d.clinicName.trimmed();
    if (!own.isEmpty())
        return own;
    const QByteArray env = qgetenv("FENDRAL_REPORT_CLINIC_NAME");
    if (!env.isEmpty())
        return QString::fromUtf8(env).trimmed();
    QSettings settings(QStringLiteral("FendralLabs"), QStringLiteral("Fendral"));
    return settings.value(QStringLiteral("report/clinicName")).toString().trimmed();
}

QString clinicLogoOf(const CranialPatientDemographics& d)
{
    const QString own = d.clinicLogoPath.trimmed();
    if (!own.isEmpty())
        return own;
    QSettings settings(QStringLiteral("FendralLabs"), QStringLiteral("Fendral"));
    return settings.value(QStringLiteral("report/clinicLogoPath")).toString().trimmed();
}

} // namespace

DeltaBasis resolveDeltaBasis(int baselineIndex, int scanCount, Lang lang)
{
    DeltaBasis basis;
    if (scanCount <= 0)
        return basis;
    basis.currIdx = scanCount - 1;
    const int b = baselineIndex < 0 || baselineIndex >= scanCount ? 0 : baselineIndex;
    basis.baseIdx = b;
    if (scanCount >= 2 && b != scanCount - 1) {
        basis.deltasAllowed = true;
    } else if (scanCount >= 2) {
        basis.warning = reportText(lang, "crp_the_baseline_is_the_current_scan");
    }
    return basis;
}

QString dateSourceText(int code, Lang lang)
{
    switch (code) {
    case DateOwn:
        return {};
    case DateUserOrder:
        return reportText(lang, "crp_user_order");
    case DateFile:
        return reportText(lang, "crp_file_date");
    case DateUpload:
        return reportText(lang, "crp_upload_date");
    default:
        return reportText(lang, "crp_no_date");
    }
}

double ageMonthsAt(const CranialPatientDemographics& demographics, const QDate& date)
{
    return cranialreport::monthsBetween(demographics.birthDate, date);
}

bool isSameRealDate(const QDate& a, const QDate& b, int sourceA, int sourceB)
{
    return a.isValid() && b.isValid() && a == b && sourceA == DateOwn && sourceB == DateOwn;
}

int realDaysBetween(const QDate& a, const QDate& b, int sourceA, int sourceB)
{
    if (!a.isValid() || !b.isValid() || sourceA != DateOwn || sourceB != DateOwn)
        return -1;
    return static_cast<int>(a.daysTo(b));
}

QString treatmentContextText(const TreatmentContext& treatment, Lang lang)
{
    QStringList parts;
    if (!treatment.treatmentLabel.trimmed().isEmpty())
        parts << treatment.treatmentLabel.trimmed();
    if (treatment.helmetStartDate.isValid())
        parts << reportText(lang, "crp_helmet_start_1")
                     .arg(treatment.helmetStartDate.toString(cranialreport::dateFormat(lang)));
    if (treatment.helmetDailyHours >= 0.0)
        parts << reportText(lang, "crp_1_h_day")
                     .arg(cranialreport::localizeDecimal(QString::number(treatment.helmetDailyHours, 'f', 1), lang));
    if (parts.isEmpty())
        return reportText(lang, "crp_no_treatment_context_entered");
    return parts.join(QStringLiteral(" \u00b7 "));
}

namespace {

QJsonObject patientRecord(const CranialPatientDemographics& demographics, Lang lang)
{
    const bool anonymised = demographics.anonymised;
    QJsonObject patient;
    patient.insert("fullName", demographics.fullName);
    patient.insert("birthDate", anonymised ? QString() : isoDate(demographics.birthDate));
    patient.insert("gender", demographics.gender);
    patient.insert("doctorName", anonymised ? QString() : demographics.doctorName);
    patient.insert("diagnosis", cranialreport::diagnosisText(demographics, lang));
    patient.insert("notes", anonymised ? QString() : demographics.notes);
    patient.insert("anonymised", anonymised);
    patient.insert("evaluationDate", isoDate(demographics.evalDate));
    if (demographics.tapeOfcCm > 0.0)
        patient.insert("tapeOfcCm", demographics.tapeOfcCm);
    patient.insert("clinicName", clinicNameOf(demographics));
    patient.insert("clinicLogoPath", clinicLogoOf(demographics));
    return patient;
}

// The snapshot's treatment, completed from the patient record where it says nothing.
TreatmentContext treatmentOf(const CranialLongitudinalReportSnapshot& snapshot,
                             const CranialPatientDemographics& demographics)
{
    TreatmentContext treatment = snapshot.treatment;
    if (!treatment.helmetStartDate.isValid())
        treatment.helmetStartDate = demographics.helmetStartDate;
    if (treatment.helmetDailyHours < 0.0)
        treatment.helmetDailyHours = demographics.helmetDailyHours;
    if (treatment.treatmentLabel.isEmpty())
        treatment.treatmentLabel = demographics.treatmentLabel;
    treatment.helmetRulerRequested = treatment.helmetRulerRequested || demographics.helmetRulerRequested;
    return treatment;
}

// Each scan's slice rows: the stored ones, else cut here at the heights any scan stored (the
// default heights when none did) on a Frankfurt-aligned mesh; an unaligned mesh without
// rows is marked as needing alignment.
QList<ScanWork> workingRows(const QList<CranialLongitudinalScanSnapshot>& scans, SliceCuts& cuts)
{
    const int n = static_cast<int>(scans.size());
    QList<ScanWork> work(n);
    std::set<int> probeSet;
    for (int i = 0; i < n; ++i) {
        work[i].rows = scans[i].sliceRows;
        work[i].local = scans[i].sliceRowsLocal;
        for (const Row& row : scans[i].sliceRows)
            if (row.nominalMm > 0)
                probeSet.insert(row.nominalMm);
    }
    QList<int> probes(probeSet.begin(), probeSet.end());
    if (probes.isEmpty())
        probes = compare::defaultSliceHeightsMm();
    for (int i = 0; i < n; ++i) {
        if (!work[i].rows.isEmpty() || !hasPoints(scans[i].mesh))
            continue;
        if (!scans[i].frankfurtAligned) {
            work[i].needsAlignment = true;
            continue;
        }
        Rows local;
        for (int h : probes) {
            const cranialreport::MeasuredSlice slice = cuts.at(i, scans[i].mesh, h);
            if (slice.valid && slice.perimeterMm >= kCircumferenceFloorMm)
                local.push_back(cranialreport::internal::makeSliceRow(h, slice));
        }
        if (!local.isEmpty()) {
            work[i].rows = local;
            work[i].local = true;
            qWarning().noquote() << QStringLiteral(
                                        "[LongitudinalReport] %1: bulut kesit verisi yok — %2 kesit yerelde hesaplandı")
                                        .arg(scans[i].label)
                                        .arg(local.size());
        }
    }
    return work;
}

} // namespace

QJsonObject buildLongitudinalPayload(const cranialreport::HeadMeasures& measures,
                                     const CranialPatientDemographics& demographics,
                                     const CranialLongitudinalReportSnapshot& snapshot, Lang lang)
{
    const QList<CranialLongitudinalScanSnapshot>& scans = snapshot.scans;
    const int n = static_cast<int>(scans.size());
    SliceCuts cuts(measures);
    QJsonObject payload;

    // Frame: delta basis and patient.
    const DeltaBasis basis = resolveDeltaBasis(snapshot.baselineIndex, n, lang);
    const int base = std::max(basis.baseIdx, 0);
    const int curr = std::max(basis.currIdx, 0);
    const bool currValid = basis.currIdx >= 0 && basis.currIdx < n;
    payload.insert("mode", "longitudinal");
    payload.insert("generatedAt", isoDate(QDate::currentDate()));
    payload.insert("deltaBasis", QJsonObject{{"baseIdx", base},
                                             {"currIdx", curr},
                                             {"deltasAllowed", basis.deltasAllowed},
                                             {"warning", basis.warning}});
    const bool anonymised = demographics.anonymised;
    payload.insert("patient", patientRecord(demographics, lang));
    const TreatmentContext treatment = treatmentOf(snapshot, demographics);

    // Slice stage, first half: head top, working rows, auto slice, summaries.
    if (currValid && hasPoints(scans[curr].mesh) && topZ(scans[curr].mesh) > 0.0)
        payload.insert("headTopMm", topZ(scans[curr].mesh));

    QList<ScanWork> work = workingRows(scans, cuts);

    std::optional<Row> autoRow = snapshot.autoMaxRow;
    if (!autoRow && currValid && hasPoints(scans[curr].mesh) && measures.maxCircumference) {
        const cranialreport::MaxCircumferencePlane plane = measures.maxCircumference(scans[curr].mesh);
        if (plane.found)
            autoRow = cranialreport::internal::makeSliceRow(plane.heightMm, plane.slice);
    }
    int autoHeight = 0;
    bool synthetic = false;
    if (autoRow && autoRow->nominalMm > 0 && currValid) {
        const auto near = cranialreport::internal::nearestRowWithin(work[curr].rows, autoRow->nominalMm, 2);
        if (near) {
            autoHeight = near->get().nominalMm;
        } else {
            autoHeight = autoRow->nominalMm;
            work[curr].rows.push_back(*autoRow);
            synthetic = true;
        }
        for (int i = 0; i < n; ++i) {
            if (i == curr || !hasPoints(scans[i].mesh) || !scans[i].frankfurtAligned)
                continue;
            if (cranialreport::internal::hasRowNear(work[i].rows, autoHeight, 0))
                continue;
            const cranialreport::MeasuredSlice slice = cuts.at(i, scans[i].mesh, autoHeight);
            if (slice.valid && slice.perimeterMm >= kCircumferenceFloorMm)
                work[i].rows.push_back(cranialreport::internal::makeSliceRow(autoHeight, slice));
        }
    }
    payload.insert("autoSliceMm", autoHeight);
    payload.insert("autoSliceSynthetic", synthetic);

    // A current head whose widest plane lies at or below the ear plane has no level there: the
    // summary slice lies above every scan's widest plane, so each scan's head circumference
    // (its OFC) is read from its own widest plane and printed in place of the summary slice's.
    const bool widestBelowLevels = currValid && autoRow && autoRow->nominalMm <= 0 && autoRow->circumference > 0.0;
    auto widestPlaneOf = [&](int i) -> OfcEstimate {
        if (i == curr)
            return {true, autoRow->nominalMm, autoRow->circumference};
        if (hasPoints(scans[i].mesh) && scans[i].frankfurtAligned && measures.maxCircumference) {
            const cranialreport::MaxCircumferencePlane plane = measures.maxCircumference(scans[i].mesh);
            if (plane.found && plane.slice.valid && plane.slice.perimeterMm >= kCircumferenceFloorMm)
                return {true, plane.heightMm, plane.slice.perimeterMm};
        }
        return scanOfcEstimate(work[i].rows);
    };

    QList<Rows> allRows;
    for (const ScanWork& w : work)
        allRows.push_back(w.rows);
    const QList<int> summaryHeights = n > 0 ? compare::chooseSliceLevels(allRows, curr, base) : QList<int>();
    QJsonArray summaries;
    QJsonArray overrideLog;
    QJsonArray overrideTexts;
    for (int i = 0; i < n; ++i) {
        ScanWork& w = work[i];
        w.summaryHeight = summaryHeights.value(i, 0);
        w.ofc = widestBelowLevels ? widestPlaneOf(i) : scanOfcEstimate(w.rows);
        w.summary = indicesAtHeight(w.rows, w.summaryHeight);
        if (const Row* row = compare::rowAtLevel(w.rows, w.summaryHeight))
            w.evidence =
                cranialreport::flatSideEvidence({row->diagonal1, row->diagonal2, row->q1, row->q2, row->q3, row->q4});
        const compare::SliceIndices& s = w.summary.slice;
        if (s.valid) {
            const auto& asym = scans[i].asymmetry;
            const auto& anthro = scans[i].anthropometry;
            QStringList lines;
            // Each disagreement is also told to the reader, in the report's language, with both
            // values: the report prints the slice's.
            const auto check = [&](std::optional<double> stored, double slice, double band, const QString& logName,
                                   const char* shownName, bool length, int height, bool& overridden) {
                const qsizetype before = lines.size();
                cranialreport::checkCachedAgainstSlice(stored, slice, band, logName, scans[i].label, height, overridden,
                                                       lines);
                if (lines.size() == before)
                    return;
                const auto shown = [&](double value) {
                    const double v = length ? core::measure::toDisplayLength(value) : value;
                    return cranialreport::localizeDecimal(QString::number(v, 'f', 1), lang);
                };
                overrideTexts.append(cranialreport::reportText(lang, "clr_stored_value_differs_from_slice")
                                         .arg(scanLabel(scans[i], i),
                                              core::measure::withUnits(QString::fromUtf8(shownName)), shown(slice),
                                              core::measure::formatLength(height, 0), shown(*stored)));
            };
            if (s.cvai >= 0.0)
                check(asym ? std::optional<double>(asym->cvaiPercent) : std::nullopt, s.cvai, 0.5, "CVAI", "CVAI (%)",
                      false, w.summaryHeight, w.overridden[0]);
            if (s.cva >= 0.0)
                check(asym ? std::optional<double>(asym->cvaMm) : std::nullopt, s.cva, 1.0, "CVA", "CVA ({mm})", true,
                      w.summaryHeight, w.overridden[1]);
            check(anthro ? std::optional<double>(anthro->cephalicIndex) : std::nullopt, s.cephalicIndex, 0.5, "CI",
                  "CI (%)", false, w.summaryHeight, w.overridden[2]);
            check(anthro ? std::optional<double>(anthro->headCircumferenceMm) : std::nullopt,
                  widestBelowLevels && w.ofc.found ? w.ofc.circumferenceMm : s.circumference, 2.0,
                  QStringLiteral("çevre"), "OFC ({mm})", true,
                  widestBelowLevels && w.ofc.found ? w.ofc.heightMm : w.summaryHeight, w.overridden[3]);
            for (const QString& line : lines) {
                qWarning().noquote() << "[LongitudinalReport]" << line;
                overrideLog.append(line);
            }
        }
        QJsonObject summary;
        summary.insert("valid", s.valid);
        summary.insert("sliceMm", s.valid ? s.level : 0);
        summary.insert("source", s.valid ? (w.local ? "local" : "slice")
                                         : (scans[i].asymmetry || scans[i].anthropometry ? "cache" : "none"));
        summary.insert("cacheOverridden", w.overridden[0] || w.overridden[1] || w.overridden[2] || w.overridden[3]);
        summary.insert("flatSide", cranialreport::lateralityText(w.evidence, lang));
        summary.insert("ofcCm", w.ofc.found ? QJsonValue(w.ofc.circumferenceMm / 10.0) : QJsonValue(QJsonValue::Null));
        summary.insert("ofcSliceMm", w.ofc.found ? w.ofc.heightMm : 0);
        const int diagonalSide = w.evidence.axisSide;
        const int backSide = w.evidence.quadrantSide;
        const int resolved =
            diagonalSide != 0 ? (backSide == 0 || backSide == diagonalSide ? diagonalSide : 0) : backSide;
        summary.insert("flatSideKnown", resolved != 0);
        summaries.append(summary);
    }
    payload.insert("summaries", summaries);
    payload.insert("summaryOverrideLog", overrideLog);
    payload.insert("summaryOverrideTexts", overrideTexts);

    // Assessment stage, first half: same day, intervals, plausibility, mirror.
    auto scanAt = [&scans](int i) -> CranialLongitudinalScanSnapshot {
        return i >= 0 && i < scans.size() ? scans[i] : CranialLongitudinalScanSnapshot{};
    };
    const CranialLongitudinalScanSnapshot baseScan = scanAt(base);
    const CranialLongitudinalScanSnapshot currScan = scanAt(curr);
    const QDate firstDate = n > 0 ? scans.first().scanDate : QDate();
    const QDate lastDate = n > 0 ? scans.last().scanDate : QDate();
    const bool testRetest = basis.deltasAllowed && isSameRealDate(baseScan.scanDate, currScan.scanDate,
                                                                  baseScan.dateSource, currScan.dateSource);
    const int intervalDays =
        realDaysBetween(baseScan.scanDate, currScan.scanDate, baseScan.dateSource, currScan.dateSource);
    const int sex = cranialreport::parseSex(demographics.gender);
    payload.insert("testRetest", testRetest);
    payload.insert("testRetestNotice",
                   testRetest ? reportText(lang, "crp_repeatability_testretest_mode_the_scans_were") : QString());
    payload.insert("followUpText", cranialreport::intervalText(firstDate, lastDate, lang));
    payload.insert("followUpDays",
                   firstDate.isValid() && lastDate.isValid() ? QJsonValue(firstDate.daysTo(lastDate)) : QJsonValue(-1));
    cranialreport::GrowthPlausibility plausibility;
    if (basis.deltasAllowed) {
        cranialreport::GrowthPlausibilityInput input;
        for (const Row& row : work[base].rows)
            input.baselineRows.push_back({row.nominalMm, row.circumference});
        for (const Row& row : work[curr].rows)
            input.currentRows.push_back({row.nominalMm, row.circumference});
        input.baselineOfcCm = work[base].ofc.found ? work[base].ofc.circumferenceMm / 10.0 : 0.0;
        input.currentOfcCm = work[curr].ofc.found ? work[curr].ofc.circumferenceMm / 10.0 : 0.0;
        input.intervalDays = intervalDays;
        if (intervalDays >= 0) {
            input.ageFromMonths = ageMonthsAt(demographics, baseScan.scanDate);
            input.ageToMonths = ageMonthsAt(demographics, currScan.scanDate);
        }
        input.sex = sex;
        plausibility = cranialreport::growthPlausibility(input, lang);
    }
    payload.insert("plausibility", QJsonObject{{"scaleMismatch", plausibility.scaleMismatch},
                                               {"medianCircRatio", plausibility.medianCircRatio},
                                               {"comparedSlices", plausibility.comparedSlices},
                                               {"ofcRateImplausible", plausibility.ofcRateImplausible},
                                               {"ofcDeltaCm", plausibility.ofcDeltaCm},
                                               {"expectedOfcGrowthCm", plausibility.expectedOfcGrowthCm},
                                               {"suppressStable", plausibility.suppressStable},
                                               {"warning", plausibility.warning}});
    QList<cranialreport::FlatSideEvidence> evidences;
    for (const ScanWork& w : work)
        evidences.push_back(w.evidence);
    const cranialreport::MirrorCheck mirror = cranialreport::mirrorCheck(evidences, lang);
    QJsonArray sides;
    for (int side : mirror.sides)
        sides.append(cranialreport::backSideText(side, lang));
    payload.insert("mirror", QJsonObject{{"conflict", mirror.conflict},
                                         {"intraScanConflict", mirror.intraScanConflict},
                                         {"warning", mirror.warning},
                                         {"sides", sides}});

    // Frame: the scans.
    QJsonArray scanList;
    QJsonArray editedLabels;
    for (int i = 0; i < n; ++i) {
        const CranialLongitudinalScanSnapshot& scan = scans[i];
        const ScanWork& w = work[i];
        QJsonObject entry;
        entry.insert("idx", i);
        entry.insert("uuid", scan.uuid);
        entry.insert("fileName", anonymised ? QString() : scan.fileName);
        entry.insert("label", scanLabel(scan, i));
        entry.insert("scanDate", isoDate(scan.scanDate));
        entry.insert("dateSourceLabel", dateSourceText(scan.dateSource, lang));
        entry.insert("dateIsFallback", scan.dateSource != DateOwn);
        entry.insert("panelLabel", scan.panelLabel);
        entry.insert("ageMonths", scan.ageMonths);
        entry.insert("isBaseline", i == base);
        entry.insert("isCurrent", i == curr);
        entry.insert("color", cranialreport::internal::seriesColour(i, n));
        entry.insert("sliceRowsLocal", w.local);
        entry.insert("needsAlignment", w.needsAlignment);
        entry.insert("viewsLocal", scan.viewsLocal);
        entry.insert("frankfurtAligned", scan.frankfurtAligned);
        entry.insert("vertexCount", scan.vertexCount);
        QString source = scan.dataSourceLabel;
        if (source.isEmpty())
            source = w.local ? reportText(lang, "clr_local_calc")
                             : reportText(lang, w.rows.isEmpty() ? "clr_no_measurement" : "clr_cloud");
        entry.insert("dataSourceLabel", source);
        entry.insert("snapshotId", scan.snapshotId);
        entry.insert("measuredAt", dateTimeText(scan.measuredAt, lang));
        entry.insert("uploadedAt", dateTimeText(scan.uploadedAt, lang));
        entry.insert("scanDateEdited", scan.scanDateEdited);
        if (hasPoints(scan.mesh)) {
            const double top = topZ(scan.mesh);
            if (top > 0.0)
                entry.insert("headHeightMm", top);
            if (w.summaryHeight > 0) {
                const cranialreport::MeasuredSlice slice = cuts.at(i, scan.mesh, w.summaryHeight);
                if (slice.valid && slice.contour.size() >= 8) {
                    const auto asymmetry = cranialreport::internal::mirrorAsymmetry(slice.contour);
                    if (asymmetry.valid) {
                        const QImage figure =
                            cranialreport::internal::mirrorFigureImage(slice.contour, asymmetry, lang);
                        entry.insert("mirror",
                                     QJsonObject{{"maxDiffMm", asymmetry.maxDiffMm},
                                                 {"region", cranialreport::internal::sideName(asymmetry, lang)},
                                                 {"img", report::imageDataUri(bounded(figure, kViewImageMaxPx))}});
                    }
                }
            }
            const auto tpd = cranialreport::estimateEarShift(measures, scan.landmarks);
            if (tpd.valid)
                entry.insert("tpd", QJsonObject{{"angleDeg", tpd.angleDeg},
                                                {"offsetMm", tpd.offsetMm},
                                                {"rightForward", tpd.rightForward}});
        }
        scanList.append(entry);
        if (scan.scanDateEdited)
            editedLabels.append(scanLabel(scan, i));
    }
    payload.insert("scans", scanList);
    payload.insert("scanDateEditedLabels", editedLabels);

    // Slice stage, second half: the metric series.
    cranialreport::MetricSeriesContext context;
    for (int i = 0; i < n; ++i) {
        const compare::SliceIndices& s = work[i].summary.slice;
        cranialreport::ScanMetricInput in;
        in.summaryValid = s.valid;
        in.summaryHeightMm = s.level;
        in.summaryCircumferenceMm =
            widestBelowLevels && work[i].ofc.found ? work[i].ofc.circumferenceMm : s.circumference;
        in.summaryCi = s.cephalicIndex;
        in.summaryCva = s.cva;
        in.summaryCvai = s.cvai;
        in.sliceRowsLocal = work[i].local;
        if (scans[i].anthropometry) {
            in.anthropometryValid = true;
            in.storedHeadCircumferenceMm = scans[i].anthropometry->headCircumferenceMm;
            in.storedCi = scans[i].anthropometry->cephalicIndex;
        }
        if (scans[i].asymmetry) {
            in.asymmetryValid = true;
            in.storedCva = scans[i].asymmetry->cvaMm;
            in.storedCvai = scans[i].asymmetry->cvaiPercent;
        }
        context.scans.push_back(in);
    }
    QHash<QString, MeasureChange> changes;
    context.baselineIndex = basis.baseIdx;
    context.currentIndex = basis.currIdx;
    context.deltasAllowed = basis.deltasAllowed;
    context.sameDay = testRetest;
    context.mismatch = plausibility.suppressStable;
    context.lang = lang;
    context.changes = &changes;
    QJsonObject series;
    series.insert("cvai", cranialreport::buildMetricSeries(
                              context, "cvai", cranialreport::MeasureKind::Cvai, "%", true,
                              [lang](double v) { return cranialreport::classifyCvaiSeverity(v, lang).label; }));
    series.insert("ci", cranialreport::buildMetricSeries(
                            context, "ci", cranialreport::MeasureKind::CephalicIndex, "%", false,
                            [lang](double v) { return cranialreport::classifyCephalicIndex(v, lang).label; }));
    series.insert("diagDiff",
                  cranialreport::buildMetricSeries(context, "diagDiff", cranialreport::MeasureKind::Cva, "mm", true));
    series.insert("circumference",
                  cranialreport::buildMetricSeries(context, "circumference", cranialreport::MeasureKind::Circumference,
                                                   "mm", false));
    QJsonArray volumes;
    for (int i = 0; i < n; ++i) {
        const auto& v = scans[i].volume;
        volumes.append(v && v->valid && v->totalVolumeCm3 > 1e-6 ? QJsonValue(v->totalVolumeCm3)
                                                                 : QJsonValue(QJsonValue::Null));
    }
    series.insert("totalVolume", QJsonObject{{"values", volumes}, {"unit", QStringLiteral("cm³")}});
    payload.insert("series", series);

    // Assessment stage, second half.
    QList<cranialreport::QualityScanInput> quality;
    for (int i = 0; i < n; ++i) {
        const CranialLongitudinalScanSnapshot& scan = scans[i];
        cranialreport::QualityScanInput q;
        q.label = scanLabel(scan, i);
        q.alignmentMethod = scan.alignmentMethod;
        q.alignmentVersion = scan.alignmentVersion;
        q.frankfurtAligned = scan.frankfurtAligned;
        q.meshFingerprint = scan.meshFingerprint;
        q.holesNote = scan.holesNote;
        q.vertexCount = scan.vertexCount >= 1 ? scan.vertexCount
                                              : (scan.mesh ? static_cast<int>(scan.mesh->GetNumberOfPoints()) : 0);
        for (const Row& row : work[i].rows)
            if (row.nominalMm > 0)
                q.sliceHeights.push_back(row.nominalMm);
        q.summaryCircumferenceMm = work[i].summary.slice.valid ? work[i].summary.slice.circumference : 0.0;
        q.localCalc = work[i].local;
        q.definitionVersion = work[i].local || scan.snapshotId.isEmpty() ? 2 : 0;
        quality.push_back(q);
    }
    const int followDays =
        n > 0 ? realDaysBetween(firstDate, lastDate, scans.first().dateSource, scans.last().dateSource) : -1;
    const double expected = followDays >= 0
                                ? cranialreport::expectedOfcGrowthCm(followDays, ageMonthsAt(demographics, firstDate),
                                                                     ageMonthsAt(demographics, lastDate), sex)
                                : 0.0;
    const cranialreport::FollowUpQuality q = cranialreport::followUpQualityRows(quality, lang, expected);
    QJsonArray qualityRows;
    for (const cranialreport::QualityRow& row : q.rows)
        qualityRows.append(QJsonObject{{"label", row.label}, {"value", row.value}, {"ok", row.ok}});
    payload.insert("comparability", QJsonObject{{"rows", qualityRows},
                                                {"mismatch", q.mismatch},
                                                {"warnings", QJsonArray::fromStringList(q.warnings)},
                                                {"scaleRatio", q.scaleRatio}});

    auto changeFor = [&changes](const char* key) {
        MeasureChange none;
        none.samePlane = true;
        return changes.value(QString::fromLatin1(key), none);
    };
    cranialreport::FollowUpAssessment a;
    a.scanCount = n;
    a.followUpText = payload.value("followUpText").toString();
    a.testRetest = testRetest;
    a.deltasAllowed = basis.deltasAllowed;
    a.suppressStable = plausibility.suppressStable;
    a.cvai = changeFor("cvai");
    a.diagDiff = changeFor("diagDiff");
    a.ci = changeFor("ci");
    a.circumference = changeFor("circumference");
    a.cvaiClassFrom = series.value("cvai").toObject().value("classFrom").toString();
    a.cvaiClassTo = series.value("cvai").toObject().value("classTo").toString();
    a.ciClassTo = series.value("ci").toObject().value("classTo").toString();
    a.mirrorWarning = mirror.warning;
    a.plausibilityWarning = plausibility.warning;
    a.deltaBasisWarning = basis.warning;
    a.intervalDays = intervalDays;
    if (intervalDays >= 0) {
        a.ageFromMonths = ageMonthsAt(demographics, baseScan.scanDate);
        a.ageToMonths = ageMonthsAt(demographics, currScan.scanDate);
    }
    a.sex = sex;
    a.ageFromText = cranialreport::ageText(demographics.birthDate, baseScan.scanDate, lang);
    a.ageToText = cranialreport::ageText(demographics.birthDate, currScan.scanDate, lang);
    if (basis.deltasAllowed && !plausibility.suppressStable && sex >= 0 && demographics.tapeOfcCm > 0.0 &&
        currScan.scanDate.isValid()) {
        const double age = ageMonthsAt(demographics, currScan.scanDate);
        if (age >= 0.0) {
            const cranialreport::OfcReference p = cranialreport::ofcPercentile(demographics.tapeOfcCm, age, sex == 1);
            if (p.valid)
                a.currentOfcPercentile = p.percentile;
        }
    }
    const cranialreport::FlatSideEvidence none;
    auto evidenceAt = [&work, &none](int i) -> const cranialreport::FlatSideEvidence& {
        return i >= 0 && i < work.size() ? work[i].evidence : none;
    };
    if (evidenceAt(base).axisSide != 0 || evidenceAt(base).quadrantSide != 0)
        a.baselineFlatSide = cranialreport::lateralityText(evidenceAt(base), lang);
    if (evidenceAt(curr).axisSide != 0 || evidenceAt(curr).quadrantSide != 0)
        a.currentFlatSide = cranialreport::lateralityText(evidenceAt(curr), lang);
    if (currValid && work[curr].summary.slice.valid && work[curr].summary.hasQuadrants) {
        const double* qv = work[curr].summary.q;
        const QString pattern = cranialreport::quadrantInterpretation(qv[0], qv[1], qv[2], qv[3], lang).pattern;
        if (pattern != reportText(lang, "cri_no_quadrant_data"))
            a.quadrantPattern = pattern;
    }
    const QString treatmentText = treatmentContextText(treatment, lang);
    // The narrative is markup (dictionary sentences with <b> around values): the free-typed
    // treatment label enters it escaped.
    if (treatmentText != reportText(lang, "crp_no_treatment_context_entered"))
        a.treatmentContext = cranialreport::internal::xmlEscape(treatmentText);
    payload.insert("narrative", QJsonArray::fromStringList(cranialreport::followUpNarrative(a, lang)));
    QJsonArray sections;
    for (const cranialreport::FollowUpSection& section : cranialreport::followUpSummary(a, lang))
        sections.append(
            QJsonObject{{"heading", section.heading}, {"sentences", QJsonArray::fromStringList(section.sentences)}});
    payload.insert("narrativeSections", sections);
    payload.insert("headlineWord",
                   cranialreport::changeStatusText(a.cvai, testRetest, plausibility.suppressStable, lang));
    const std::optional<double> currentCvai =
        currValid ? cranialreport::scanMetricValue(context, curr, cranialreport::MeasureKind::Cvai) : std::nullopt;
    payload.insert("treatment", QJsonObject{{"text", treatmentText},
                                            {"showHelmetRuler", treatment.helmetRulerRequested ||
                                                                    treatment.helmetStartDate.isValid() ||
                                                                    (currentCvai && *currentCvai >= 3.5)},
                                            {"helmetWindowText", cranialreport::helmetWindowText(lang)}});

    // Slice stage, last: the slice levels.
    std::set<int> levelSet;
    for (const ScanWork& w : work)
        for (const Row& row : w.rows)
            if (row.nominalMm > 0)
                levelSet.insert(row.nominalMm);
    const int currentSummary = currValid ? work[curr].summaryHeight : 0;
    QJsonArray axial;
    int previous = 0;
    for (int level : levelSet) {
        QJsonObject slice;
        slice.insert("nominalMm", level);
        slice.insert("slabFromMm", previous);
        slice.insert("isSummary", level == currentSummary);
        slice.insert("isAutoMax", synthetic && level == autoHeight);
        QJsonArray mm;
        QJsonArray perScan;
        QList<cranialreport::internal::SliceOverlayContour> overlay;
        for (int i = 0; i < n; ++i) {
            mm.append(level);
            const Row* row = compare::rowAtLevel(work[i].rows, level);
            QJsonObject cell;
            if (row) {
                const compare::SliceIndices s = compare::computeSliceIndices(*row);
                cell = QJsonObject{{"hasData", true},
                                   {"source", work[i].local ? "local" : "cloud"},
                                   {"circumference", row->circumference},
                                   {"ap", row->ap},
                                   {"ml", row->ml},
                                   {"diagonal1", row->diagonal1},
                                   {"diagonal2", row->diagonal2},
                                   {"ci", s.cephalicIndex},
                                   {"cva", s.cva},
                                   {"cvai", s.cvai},
                                   {"vol", row->vol},
                                   {"q1", row->q1},
                                   {"q2", row->q2},
                                   {"q3", row->q3},
                                   {"q4", row->q4}};
            } else {
                cell = QJsonObject{{"hasData", false}, {"needsAlignment", work[i].needsAlignment}};
            }
            perScan.append(cell);
            if (basis.deltasAllowed && hasPoints(scans[i].mesh)) {
                const cranialreport::MeasuredSlice cut = cuts.at(i, scans[i].mesh, level);
                if (cut.valid && cut.contour.size() >= 3)
                    overlay.push_back(
                        {cut.contour, cranialreport::internal::seriesColour(i, n), false, i == curr, scans[i].label});
            }
        }
        slice.insert("mmPerScan", mm);
        slice.insert("perScan", perScan);
        slice.insert("overlaySvg",
                     overlay.isEmpty() ? QString() : cranialreport::internal::sliceOverlaySvg(overlay, lang));
        axial.append(slice);
        previous = level;
    }
    payload.insert("axialSlices", axial);
    QJsonArray summaryMm;
    for (const ScanWork& w : work)
        summaryMm.append(w.summaryHeight);
    payload.insert("summaryMmPerScan", summaryMm);
    payload.insert("summarySliceMm", currentSummary);

    // Frame: pictures and trajectory.
    static const char* const kViews[] = {"front", "right", "left", "back", "top"};
    QJsonArray views;
    QJsonArray photos;
    QJsonArray trajectory;
    for (int i = 0; i < n; ++i) {
        const CranialLongitudinalScanSnapshot& scan = scans[i];
        QJsonObject v;
        for (const char* name : kViews) {
            const QImage image = scan.viewImages.value(QString::fromLatin1(name));
            if (!image.isNull())
                v.insert(QString::fromLatin1(name), report::imageDataUri(bounded(image, kViewImageMaxPx)));
        }
        views.append(v);
        QJsonArray p;
        if (!anonymised) {
            for (auto it = scan.photoImages.cbegin(); it != scan.photoImages.cend(); ++it)
                if (!it.value().isNull())
                    p.append(QJsonObject{
                        {"name", it.key()},
                        {"url", cranialreport::internal::jpegDataUri(bounded(it.value(), kPhotoImageMaxPx), 85)}});
        }
        photos.append(p);
        const std::optional<double> cvai = cranialreport::scanMetricValue(context, i, cranialreport::MeasureKind::Cvai);
        if (scan.ageMonths >= 0.0 && cvai)
            trajectory.append(QJsonArray{scan.ageMonths, *cvai});
    }
    payload.insert("images", QJsonObject{{"views", views}});
    payload.insert("photos", photos);
    payload.insert("ageCvaiTrajectory", trajectory);
    return payload;
}

} // namespace fendral::reports::longitudinal
