/*
 * Builds one JSON object from the snapshot, the patient record and measures taken on the meshes.
 * Missing slice rows are cut first, then a summary slice is chosen for each scan, and the
 * comparison, the wording, the slice tables and the figures are derived from these. ScanWork
 * carries the per-scan values from stage to stage, and SliceCuts keeps the mesh cuts that several
 * stages ask for. Missing data mostly shows as an absent key, a null or an empty text, so a partly
 * measured series still gives a payload.
 */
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

// Shortest perimeter, in millimetres, that a cut made here may have to count as a head slice: a
// cut of 92 mm is dropped, one of exactly 100 mm is kept. It applies to the filled-in rows, the
// widest-plane level and the widest-plane circumference alike.
constexpr double kCircumferenceFloorMm = 100.0;

// An invalid date becomes an empty string, so the payload key is present either way.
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

// Without a row at the height the result stays at its defaults, and callers tell this by
// slice.valid and hasQuadrants.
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
    // Four zero quadrants count as no quadrant data: the sum must exceed 1e-9. Otherwise the
    // narrative would interpret a pattern from a row that holds none.
    out.hasQuadrants = row->q1 + row->q2 + row->q3 + row->q4 > 1e-9;
    return out;
}

// The height and the circumference mean something only when found is true. The height may be zero
// or negative then, because it can come from a widest plane at or below the ear plane.
struct OfcEstimate {
    bool found = false;
    int heightMm = 0;
    double circumferenceMm = 0.0;
};

// Reads the circumference from the rows alone, without cutting a mesh. A level of 0 or below from
// maxCircumferenceLevel, or a row without a positive circumference, gives the not-found estimate.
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
    // Invalid cuts are stored as well, so a failing height is not tried again. The key is the
    // scan's index and not its mesh, so an index must stand for the same mesh during the whole
    // build. With no mesh or no cutting function the result is an empty slice and nothing is
    // stored.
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
    // Held by reference: the measures must outlive this object.
    const cranialreport::HeadMeasures& measures_;
    QHash<QPair<int, int>, cranialreport::MeasuredSlice> cuts_;
};

// Callers test this before topZ, which dereferences the mesh without a check of its own.
bool hasPoints(const vtkSmartPointer<vtkPolyData>& mesh)
{
    return mesh && mesh->GetNumberOfPoints() > 0;
}

// VTK orders the bounds as x min, x max, y min, y max, z min, z max, so index 5 is the highest z.
// This is the height above z = 0 and not the extent of the mesh: a head from -60 to 130 gives 130.
double topZ(const vtkSmartPointer<vtkPolyData>& mesh)
{
    double bounds[6];
    mesh->GetBounds(bounds);
    return bounds[5];
}

// Shrinks but never enlarges, keeping the proportions: with a limit of 1000, an image of 2000 by
// 1500 becomes 1000 by 750, and one of 800 by 600 is returned as it is.
QImage bounded(const QImage& image, int maxSide)
{
    if (image.isNull() || (image.width() <= maxSide && image.height() <= maxSide))
        return image;
    return image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The per-scan working values of the slice stage.
struct ScanWork {
    Rows rows;
    // True when the rows were calculated locally, either as the snapshot says or because they were
    // cut during this build. It is a mark for the whole scan, not for single rows.
    bool local = false;
    bool needsAlignment = false;
    // 0 means that no summary level was chosen for the scan.
    int summaryHeight = 0;
    Indices summary;
    cranialreport::FlatSideEvidence evidence;
    OfcEstimate ofc;
    // Whether the stored value disagreed with the slice, in the fixed order CVAI, CVA, CI, OFC;
    // checkStoredValues writes by these positions.
    bool overridden[4] = {false, false, false, false};
};

// The fallback counts from one, as the snapshot's own labels do: index 1 without a label reads T2.
QString scanLabel(const CranialLongitudinalScanSnapshot& scan, int i)
{
    return scan.label.isEmpty() ? QStringLiteral("T%1").arg(i + 1) : scan.label;
}

QString dateTimeText(const QDateTime& dt, Lang lang)
{
    return dt.isValid() ? dt.toString(cranialreport::dateFormat(lang) + QStringLiteral(" HH:mm")) : QString();
}

// Looks in the patient record first, then in the environment variable, then in the application
// settings. A name of blanks in the record counts as absent, so the search goes on.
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

// Same search as for the clinic name but without an environment step: the record's path, else the
// one in the settings.
QString clinicLogoOf(const CranialPatientDemographics& d)
{
    const QString own = d.clinicLogoPath.trimmed();
    if (!own.isEmpty())
        return own;
    QSettings settings(QStringLiteral("FendralLabs"), QStringLiteral("Fendral"));
    return settings.value(QStringLiteral("report/clinicLogoPath")).toString().trimmed();
}

} // namespace

// The current scan is always the last one, and a baseline index outside the series falls back to
// the first scan. With three scans, baseline 0 compares index 0 with index 2; baseline 2 would
// compare the last scan with itself, so deltas are refused and a warning is set. A single scan
// refuses deltas without a warning, and an empty series returns the defaults.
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

// A scan's own date needs no remark, hence the empty text; a code outside the known ones reads as
// no date.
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

// Fallback dates do not count: two scans that were merely uploaded on the same day must not switch
// the report to its repeatability mode.
bool isSameRealDate(const QDate& a, const QDate& b, int sourceA, int sourceB)
{
    return a.isValid() && b.isValid() && a == b && sourceA == DateOwn && sourceB == DateOwn;
}

// Gives -1 when either date is missing or is a fallback. If b lies before a the count is negative
// too, and the callers' test for >= 0 treats both cases as an unknown interval. Two own dates 30
// days apart give 30.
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
    // A negative number marks hours that were not entered, so an entered 0 is still printed, as
    // 0.0.
    if (treatment.helmetDailyHours >= 0.0)
        parts << reportText(lang, "crp_1_h_day")
                     .arg(cranialreport::localizeDecimal(QString::number(treatment.helmetDailyHours, 'f', 1), lang));
    // The assessment compares its text with this very phrase to learn that there is no context, so
    // both places must use the same key.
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
    // For an anonymised patient the birth date, the doctor and the notes are emptied while their
    // keys stay in the record.
    patient.insert("birthDate", anonymised ? QString() : isoDate(demographics.birthDate));
    patient.insert("gender", demographics.gender);
    patient.insert("doctorName", anonymised ? QString() : demographics.doctorName);
    patient.insert("diagnosis", cranialreport::diagnosisText(demographics, lang));
    patient.insert("notes", anonymised ? QString() : demographics.notes);
    patient.insert("anonymised", anonymised);
    patient.insert("evaluationDate", isoDate(demographics.evalDate));
    // Zero or less means no tape measurement, and the key is then left out altogether.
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
    // Merged field by field, with the snapshot taking precedence: a start date in the snapshot is
    // kept while missing daily hours still come from the record. The ruler flag is different,
    // since a request on either side is enough.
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
    // The set drops duplicates and sorts: stored heights 40 and 60 in one scan and 60 and 80 in
    // another give the probes 40, 60 and 80. Cutting at the heights other scans stored makes the
    // new rows comparable with theirs.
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
        // The heights are levels of the aligned head, so cutting an unaligned mesh at them would
        // give planes that do not correspond to the other scans. The mark lets the slice cells
        // tell this case from a level that is merely missing.
        if (!scans[i].frankfurtAligned) {
            work[i].needsAlignment = true;
            continue;
        }
        Rows local;
        for (int h : probes) {
            const cranialreport::MeasuredSlice slice = cuts.at(i, scans[i].mesh, h);
            // A failed or too small cut leaves its level out instead of adding a row of zeros,
            // which later stages would read as a measurement.
            if (slice.valid && slice.perimeterMm >= kCircumferenceFloorMm)
                local.push_back(cranialreport::internal::makeSliceRow(h, slice));
        }
        // The scan is marked local only when at least one row came out; otherwise it stays without
        // rows and keeps the flag it was stored with.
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

// One build of the payload. The stages run in this order and share the inputs, the delta basis,
// the working rows and what the earlier stages found (same-day mode, plausibility, mirror
// check, metric series); each writes its keys into the payload.
class PayloadBuild {
public:
    // Members are initialised in the order of their declaration: basis_ needs n_ and lang_, and
    // base_, curr_ and currValid_ need basis_, so the declarations must not be reordered. With no
    // scans base_ and curr_ are still 0, hence indexing by them needs currValid_ or deltasAllowed
    // as a guard. The measures, the demographics and the snapshot are held by reference and must
    // outlive the build.
    PayloadBuild(const cranialreport::HeadMeasures& measures, const CranialPatientDemographics& demographics,
                 const CranialLongitudinalReportSnapshot& snapshot, Lang lang)
        : measures_(measures)
        , demographics_(demographics)
        , snapshot_(snapshot)
        , lang_(lang)
        , scans_(snapshot.scans)
        , n_(static_cast<int>(snapshot.scans.size()))
        , cuts_(measures)
        , basis_(resolveDeltaBasis(snapshot.baselineIndex, n_, lang))
        , base_(std::max(basis_.baseIdx, 0))
        , curr_(std::max(basis_.currIdx, 0))
        , currValid_(basis_.currIdx >= 0 && basis_.currIdx < n_)
    { }

    // Call once per object: the stages append to member lists such as the scans of context_, so a
    // second run would double them.
    QJsonObject build()
    {
        insertFrame();
        // Comes before the auto slice, which adds rows to work_; the summaries then choose their
        // levels from the completed rows.
        work_ = workingRows(scans_, cuts_);
        insertAutoSlice();
        insertSummaries();
        insertIntervals();
        insertPlausibility();
        insertMirrorCheck();
        insertScans();
        // Fills context_, changes_ and series_, which the narrative reads; the trajectory at the
        // end needs context_ as well. It takes suppressStable from the plausibility stage, so it
        // cannot move above that one.
        insertMetricSeries();
        insertComparability();
        insertNarrative();
        insertAxialSlices();
        insertPicturesAndTrajectory();
        return payload_;
    }

private:
    // Delta basis, patient and the current head's top.
    void insertFrame()
    {
        payload_.insert("mode", "longitudinal");
        payload_.insert("generatedAt", isoDate(QDate::currentDate()));
        payload_.insert("deltaBasis", QJsonObject{{"baseIdx", base_},
                                                  {"currIdx", curr_},
                                                  {"deltasAllowed", basis_.deltasAllowed},
                                                  {"warning", basis_.warning}});
        payload_.insert("patient", patientRecord(demographics_, lang_));
        // The key is absent when the current scan has no mesh or its highest point does not lie
        // above z = 0.
        if (currValid_ && hasPoints(scans_[curr_].mesh) && topZ(scans_[curr_].mesh) > 0.0)
            payload_.insert("headTopMm", topZ(scans_[curr_].mesh));
    }

    // The current scan's widest plane as a slice level of every aligned scan: a row of its own
    // when no stored row lies within 2 mm of it (then marked synthetic).
    void insertAutoSlice()
    {
        // A widest plane that the snapshot brings is used as it is; the mesh is searched only when
        // there is none.
        autoRow_ = snapshot_.autoMaxRow;
        if (!autoRow_ && currValid_ && hasPoints(scans_[curr_].mesh) && measures_.maxCircumference) {
            const cranialreport::MaxCircumferencePlane plane = measures_.maxCircumference(scans_[curr_].mesh);
            if (plane.found)
                autoRow_ = cranialreport::internal::makeSliceRow(plane.heightMm, plane.slice);
        }
        if (autoRow_ && autoRow_->nominalMm > 0 && currValid_) {
            // With the widest plane at 61 mm and a stored row at 60 mm, the stored row serves and
            // the level is 60. With the nearest stored row at 55 mm, a new row at 61 mm is added
            // and synthetic_ is set. This avoids two almost equal levels side by side.
            const auto near = cranialreport::internal::nearestRowWithin(work_[curr_].rows, autoRow_->nominalMm, 2);
            if (near) {
                autoHeight_ = near->get().nominalMm;
            } else {
                autoHeight_ = autoRow_->nominalMm;
                work_[curr_].rows.push_back(*autoRow_);
                synthetic_ = true;
            }
            // The other scans are cut at the very height settled above, so the level can be
            // compared across the series. The tolerance here is 0: a row 1 mm away does not stand
            // in for it. Scans without a mesh or without alignment simply get no row at this
            // level.
            for (int i = 0; i < n_; ++i) {
                if (i == curr_ || !hasPoints(scans_[i].mesh) || !scans_[i].frankfurtAligned)
                    continue;
                if (cranialreport::internal::hasRowNear(work_[i].rows, autoHeight_, 0))
                    continue;
                const cranialreport::MeasuredSlice slice = cuts_.at(i, scans_[i].mesh, autoHeight_);
                if (slice.valid && slice.perimeterMm >= kCircumferenceFloorMm)
                    work_[i].rows.push_back(cranialreport::internal::makeSliceRow(autoHeight_, slice));
            }
        }
        payload_.insert("autoSliceMm", autoHeight_);
        payload_.insert("autoSliceSynthetic", synthetic_);
        // A current head whose widest plane lies at or below the ear plane has no level there:
        // the summary slice lies above every scan's widest plane, so each scan's head
        // circumference (its OFC) is read from its own widest plane and printed in place of the
        // summary slice's.
        widestBelowLevels_ = currValid_ && autoRow_ && autoRow_->nominalMm <= 0 && autoRow_->circumference > 0.0;
    }

    // Call it only while widestBelowLevels_ is true: the branch for the current scan reads
    // autoRow_ without a test, and that flag guarantees it is set. Another scan is measured on its
    // aligned mesh, and where this gives no usable plane its rows provide the estimate.
    OfcEstimate widestPlaneOf(int i) const
    {
        if (i == curr_)
            return {true, autoRow_->nominalMm, autoRow_->circumference};
        if (hasPoints(scans_[i].mesh) && scans_[i].frankfurtAligned && measures_.maxCircumference) {
            const cranialreport::MaxCircumferencePlane plane = measures_.maxCircumference(scans_[i].mesh);
            if (plane.found && plane.slice.valid && plane.slice.perimeterMm >= kCircumferenceFloorMm)
                return {true, plane.heightMm, plane.slice.perimeterMm};
        }
        return scanOfcEstimate(work_[i].rows);
    }

    // The summary slice of every scan, with its indices, OFC and flat side, checked against the
    // values the scan stored.
    void insertSummaries()
    {
        // The copies include the rows added for the widest plane, so that level can be chosen too.
        // The choice is made over all scans at once but gives a height per scan, and value(i, 0)
        // yields 0 where the list has none.
        QList<Rows> allRows;
        for (const ScanWork& w : work_)
            allRows.push_back(w.rows);
        const QList<int> summaryHeights = n_ > 0 ? compare::chooseSliceLevels(allRows, curr_, base_) : QList<int>();
        QJsonArray summaries;
        QJsonArray overrideLog;
        QJsonArray overrideTexts;
        for (int i = 0; i < n_; ++i)
            summaries.append(scanSummary(i, summaryHeights.value(i, 0), overrideLog, overrideTexts));
        payload_.insert("summaries", summaries);
        payload_.insert("summaryOverrideLog", overrideLog);
        payload_.insert("summaryOverrideTexts", overrideTexts);
    }

    // Leaves the height, the OFC, the indices and the flat side in work_, where the later stages
    // read them, and returns the JSON form. The height has to be set first, because the indices
    // and the evidence are read from the row at that height.
    QJsonObject scanSummary(int i, int summaryHeight, QJsonArray& overrideLog, QJsonArray& overrideTexts)
    {
        ScanWork& w = work_[i];
        w.summaryHeight = summaryHeight;
        w.ofc = widestBelowLevels_ ? widestPlaneOf(i) : scanOfcEstimate(w.rows);
        w.summary = indicesAtHeight(w.rows, w.summaryHeight);
        // Without a row the evidence keeps its defaults, and the mirror check still receives one
        // entry per scan.
        if (const Row* row = compare::rowAtLevel(w.rows, w.summaryHeight))
            w.evidence =
                cranialreport::flatSideEvidence({row->diagonal1, row->diagonal2, row->q1, row->q2, row->q3, row->q4});
        const compare::SliceIndices& s = w.summary.slice;
        if (s.valid)
            checkStoredValues(i, overrideLog, overrideTexts);
        QJsonObject summary;
        summary.insert("valid", s.valid);
        summary.insert("sliceMm", s.valid ? s.level : 0);
        // A valid slice is named by where its rows came from. Without one, cache says that at
        // least a stored analysis exists for the scan, and none that there is neither.
        summary.insert("source", s.valid ? (w.local ? "local" : "slice")
                                         : (scans_[i].asymmetry || scans_[i].anthropometry ? "cache" : "none"));
        summary.insert("cacheOverridden", w.overridden[0] || w.overridden[1] || w.overridden[2] || w.overridden[3]);
        summary.insert("flatSide", cranialreport::lateralityText(w.evidence, lang_));
        // Rows hold millimetres and the payload centimetres: 452 mm becomes 45.2. A missing
        // estimate is null, so it cannot be taken for a measured zero.
        summary.insert("ofcCm", w.ofc.found ? QJsonValue(w.ofc.circumferenceMm / 10.0) : QJsonValue(QJsonValue::Null));
        summary.insert("ofcSliceMm", w.ofc.found ? w.ofc.heightMm : 0);
        // The diagonals lead and the back quadrants may confirm or contradict them. Diagonal side
        // 1 with back side 1 or 0 resolves to 1; with a different nonzero back side it resolves to
        // 0, so the side counts as unknown. With diagonal side 0 the back side decides alone.
        const int diagonalSide = w.evidence.axisSide;
        const int backSide = w.evidence.quadrantSide;
        const int resolved =
            diagonalSide != 0 ? (backSide == 0 || backSide == diagonalSide ? diagonalSide : 0) : backSide;
        summary.insert("flatSideKnown", resolved != 0);
        return summary;
    }

    // The scan's stored CVAI, CVA, CI and OFC against its summary slice: each disagreement is
    // logged and also told to the reader, in the report's language, with both values; the
    // report prints the slice's.
    void checkStoredValues(int i, QJsonArray& overrideLog, QJsonArray& overrideTexts)
    {
        ScanWork& w = work_[i];
        const compare::SliceIndices& s = w.summary.slice;
        const auto& asym = scans_[i].asymmetry;
        const auto& anthro = scans_[i].anthropometry;
        QStringList lines;
        // The helper reports a disagreement by adding a line, so the growth of lines is the signal
        // to write the reader's text as well. Reading *stored further down relies on the helper
        // adding no line for an absent value.
        const auto check = [&](std::optional<double> stored, double slice, double band, const QString& logName,
                               const char* shownName, bool length, int height, bool& overridden) {
            const qsizetype before = lines.size();
            cranialreport::checkCachedAgainstSlice(stored, slice, band, logName, scans_[i].label, height, overridden,
                                                   lines);
            if (lines.size() == before)
                return;
            // Lengths are converted to the display unit, percentages are not, and both get one
            // decimal. The comparison itself has already been made on the unconverted values.
            const auto shown = [&](double value) {
                const double v = length ? core::measure::toDisplayLength(value) : value;
                return cranialreport::localizeDecimal(QString::number(v, 'f', 1), lang_);
            };
            overrideTexts.append(cranialreport::reportText(lang_, "clr_stored_value_differs_from_slice")
                                     .arg(scanLabel(scans_[i], i),
                                          core::measure::withUnits(QString::fromUtf8(shownName)), shown(slice),
                                          core::measure::formatLength(height, 0), shown(*stored)));
        };
        // A negative CVAI or CVA from the slice is not compared. The bands differ by measure: 0.5
        // for the two percentages, 1.0 for CVA and 2.0 for the circumference.
        if (s.cvai >= 0.0)
            check(asym ? std::optional<double>(asym->cvaiPercent) : std::nullopt, s.cvai, 0.5, "CVAI", "CVAI (%)",
                  false, w.summaryHeight, w.overridden[0]);
        if (s.cva >= 0.0)
            check(asym ? std::optional<double>(asym->cvaMm) : std::nullopt, s.cva, 1.0, "CVA", "CVA ({mm})", true,
                  w.summaryHeight, w.overridden[1]);
        check(anthro ? std::optional<double>(anthro->cephalicIndex) : std::nullopt, s.cephalicIndex, 0.5, "CI",
              "CI (%)", false, w.summaryHeight, w.overridden[2]);
        // Where the head circumference is read from the widest plane, the stored value is checked
        // against that plane and its height, since this is the value the report prints. Against
        // the summary slice it could be reported as a disagreement although both describe the
        // widest plane.
        check(anthro ? std::optional<double>(anthro->headCircumferenceMm) : std::nullopt,
              widestBelowLevels_ && w.ofc.found ? w.ofc.circumferenceMm : s.circumference, 2.0, QStringLiteral("çevre"),
              "OFC ({mm})", true, widestBelowLevels_ && w.ofc.found ? w.ofc.heightMm : w.summaryHeight,
              w.overridden[3]);
        for (const QString& line : lines) {
            qWarning().noquote() << "[LongitudinalReport]" << line;
            overrideLog.append(line);
        }
    }

    // Same-day mode and the intervals between the compared scans and across the series.
    void insertIntervals()
    {
        // An index outside the series gives an empty record, so an empty series leaves both
        // compared scans with invalid dates and an unknown interval.
        const auto scanAt = [this](int i) -> CranialLongitudinalScanSnapshot {
            return i >= 0 && i < scans_.size() ? scans_[i] : CranialLongitudinalScanSnapshot{};
        };
        baseScan_ = scanAt(base_);
        currScan_ = scanAt(curr_);
        firstDate_ = n_ > 0 ? scans_.first().scanDate : QDate();
        lastDate_ = n_ > 0 ? scans_.last().scanDate : QDate();
        // Needs an allowed comparison besides equal dates; without it, a single scan would match
        // its own date and count as a repeat measurement.
        testRetest_ = basis_.deltasAllowed && isSameRealDate(baseScan_.scanDate, currScan_.scanDate,
                                                             baseScan_.dateSource, currScan_.dateSource);
        // This interval runs from the baseline to the current scan and insists on own dates. The
        // follow-up text and days written below run from the first to the last scan and accept
        // fallback dates. For scans on days 0, 31 and 59 with the second as baseline, the interval
        // is 28 and the follow-up is 59.
        intervalDays_ =
            realDaysBetween(baseScan_.scanDate, currScan_.scanDate, baseScan_.dateSource, currScan_.dateSource);
        sex_ = cranialreport::parseSex(demographics_.gender);
        payload_.insert("testRetest", testRetest_);
        payload_.insert("testRetestNotice", testRetest_
                                                ? reportText(lang_, "crp_repeatability_testretest_mode_the_scans_were")
                                                : QString());
        payload_.insert("followUpText", cranialreport::intervalText(firstDate_, lastDate_, lang_));
        payload_.insert("followUpDays", firstDate_.isValid() && lastDate_.isValid()
                                            ? QJsonValue(firstDate_.daysTo(lastDate_))
                                            : QJsonValue(-1));
    }

    void insertPlausibility()
    {
        // An allowed comparison implies at least two scans, which makes indexing work_ by base_
        // and curr_ valid. Otherwise the default result is written, so the plausibility keys exist
        // in either case.
        if (basis_.deltasAllowed) {
            cranialreport::GrowthPlausibilityInput input;
            for (const Row& row : work_[base_].rows)
                input.baselineRows.push_back({row.nominalMm, row.circumference});
            for (const Row& row : work_[curr_].rows)
                input.currentRows.push_back({row.nominalMm, row.circumference});
            // Both circumferences go in as centimetres, and 0.0 stands for a scan without an
            // estimate.
            input.baselineOfcCm = work_[base_].ofc.found ? work_[base_].ofc.circumferenceMm / 10.0 : 0.0;
            input.currentOfcCm = work_[curr_].ofc.found ? work_[curr_].ofc.circumferenceMm / 10.0 : 0.0;
            input.intervalDays = intervalDays_;
            // Ages are given only when the interval is known, because an age taken from a fallback
            // date would distort the expected growth.
            if (intervalDays_ >= 0) {
                input.ageFromMonths = ageMonthsAt(demographics_, baseScan_.scanDate);
                input.ageToMonths = ageMonthsAt(demographics_, currScan_.scanDate);
            }
            input.sex = sex_;
            plausibility_ = cranialreport::growthPlausibility(input, lang_);
        }
        payload_.insert("plausibility", QJsonObject{{"scaleMismatch", plausibility_.scaleMismatch},
                                                    {"medianCircRatio", plausibility_.medianCircRatio},
                                                    {"comparedSlices", plausibility_.comparedSlices},
                                                    {"ofcRateImplausible", plausibility_.ofcRateImplausible},
                                                    {"ofcDeltaCm", plausibility_.ofcDeltaCm},
                                                    {"expectedOfcGrowthCm", plausibility_.expectedOfcGrowthCm},
                                                    {"suppressStable", plausibility_.suppressStable},
                                                    {"warning", plausibility_.warning}});
    }

    void insertMirrorCheck()
    {
        // One entry per scan in series order, with default evidence for scans that have no summary
        // row.
        QList<cranialreport::FlatSideEvidence> evidences;
        for (const ScanWork& w : work_)
            evidences.push_back(w.evidence);
        mirror_ = cranialreport::mirrorCheck(evidences, lang_);
        QJsonArray sides;
        for (int side : mirror_.sides)
            sides.append(cranialreport::backSideText(side, lang_));
        payload_.insert("mirror", QJsonObject{{"conflict", mirror_.conflict},
                                              {"intraScanConflict", mirror_.intraScanConflict},
                                              {"warning", mirror_.warning},
                                              {"sides", sides}});
    }

    void insertScans()
    {
        QJsonArray scanList;
        QJsonArray editedLabels;
        for (int i = 0; i < n_; ++i) {
            scanList.append(scanEntry(i));
            if (scans_[i].scanDateEdited)
                editedLabels.append(scanLabel(scans_[i], i));
        }
        payload_.insert("scans", scanList);
        payload_.insert("scanDateEditedLabels", editedLabels);
    }

    QJsonObject scanEntry(int i)
    {
        const CranialLongitudinalScanSnapshot& scan = scans_[i];
        const ScanWork& w = work_[i];
        const bool anonymised = demographics_.anonymised;
        QJsonObject entry;
        entry.insert("idx", i);
        entry.insert("uuid", scan.uuid);
        // The file name is emptied for an anonymised patient, because it can carry the patient's
        // name.
        entry.insert("fileName", anonymised ? QString() : scan.fileName);
        entry.insert("label", scanLabel(scan, i));
        entry.insert("scanDate", isoDate(scan.scanDate));
        entry.insert("dateSourceLabel", dateSourceText(scan.dateSource, lang_));
        entry.insert("dateIsFallback", scan.dateSource != DateOwn);
        entry.insert("panelLabel", scan.panelLabel);
        entry.insert("ageMonths", scan.ageMonths);
        // Both marks follow the resolved delta basis and not the snapshot's own baseline flag:
        // with a baseline index outside the series the first scan is marked. A single scan is
        // marked as baseline and current at once.
        entry.insert("isBaseline", i == base_);
        entry.insert("isCurrent", i == curr_);
        entry.insert("color", cranialreport::internal::seriesColour(i, n_));
        entry.insert("sliceRowsLocal", w.local);
        entry.insert("needsAlignment", w.needsAlignment);
        entry.insert("viewsLocal", scan.viewsLocal);
        entry.insert("frankfurtAligned", scan.frankfurtAligned);
        entry.insert("vertexCount", scan.vertexCount);
        // A label from the snapshot takes precedence. Without one the rows decide: local when they
        // were calculated locally, no measurement when there are none, and cloud for the rest.
        QString source = scan.dataSourceLabel;
        if (source.isEmpty())
            source = w.local ? reportText(lang_, "clr_local_calc")
                             : reportText(lang_, w.rows.isEmpty() ? "clr_no_measurement" : "clr_cloud");
        entry.insert("dataSourceLabel", source);
        entry.insert("snapshotId", scan.snapshotId);
        entry.insert("measuredAt", dateTimeText(scan.measuredAt, lang_));
        entry.insert("uploadedAt", dateTimeText(scan.uploadedAt, lang_));
        entry.insert("scanDateEdited", scan.scanDateEdited);
        if (hasPoints(scan.mesh))
            insertHeadFigures(i, entry);
        return entry;
    }

    // The head height, the summary slice's mirror figure and the ear shift of a scan with a mesh.
    void insertHeadFigures(int i, QJsonObject& entry)
    {
        const CranialLongitudinalScanSnapshot& scan = scans_[i];
        const double top = topZ(scan.mesh);
        if (top > 0.0)
            entry.insert("headHeightMm", top);
        // A summary height of 0 means that none was chosen, so there is no plane to mirror.
        if (work_[i].summaryHeight > 0) {
            const cranialreport::MeasuredSlice slice = cuts_.at(i, scan.mesh, work_[i].summaryHeight);
            // The mirror comparison is tried from 8 contour points on; with fewer, or with an
            // invalid result, the mirror key is left out and the rest of the entry is unaffected.
            if (slice.valid && slice.contour.size() >= 8) {
                const auto asymmetry = cranialreport::internal::mirrorAsymmetry(slice.contour);
                if (asymmetry.valid) {
                    const QImage figure = cranialreport::internal::mirrorFigureImage(slice.contour, asymmetry, lang_);
                    entry.insert("mirror",
                                 QJsonObject{{"maxDiffMm", asymmetry.maxDiffMm},
                                             {"region", cranialreport::internal::sideName(asymmetry, lang_)},
                                             {"img", report::imageDataUri(bounded(figure, kViewImageMaxPx))}});
                }
            }
        }
        // Rests on the landmarks, not on the summary slice, so a scan without rows can still have
        // an ear shift.
        const auto tpd = cranialreport::estimateEarShift(measures_, scan.landmarks);
        if (tpd.valid)
            entry.insert("tpd", QJsonObject{{"angleDeg", tpd.angleDeg},
                                            {"offsetMm", tpd.offsetMm},
                                            {"rightForward", tpd.rightForward}});
    }

    void insertMetricSeries()
    {
        // All scans must be in the context before the first series is built, since a series reads
        // the values of the whole list. The indices set next come straight from basis_, without
        // the clamping that base_ and curr_ have.
        for (int i = 0; i < n_; ++i)
            context_.scans.push_back(metricInput(i));
        context_.baselineIndex = basis_.baseIdx;
        context_.currentIndex = basis_.currIdx;
        context_.deltasAllowed = basis_.deltasAllowed;
        context_.sameDay = testRetest_;
        // A suspected scale mismatch or an implausible growth is handed on here, so that the
        // series are judged by the same suppression as the headline and the narrative.
        context_.mismatch = plausibility_.suppressStable;
        context_.lang = lang_;
        // The changes found for the series are collected through this pointer into changes_, where
        // the assessment looks them up by the same keys. It points into this object, so the build
        // must not be copied or moved once it is set.
        context_.changes = &changes_;
        const Lang lang = lang_;
        series_.insert("cvai", cranialreport::buildMetricSeries(
                                   context_, "cvai", cranialreport::MeasureKind::Cvai, "%", true,
                                   [lang](double v) { return cranialreport::classifyCvaiSeverity(v, lang).label; }));
        series_.insert("ci", cranialreport::buildMetricSeries(
                                 context_, "ci", cranialreport::MeasureKind::CephalicIndex, "%", false,
                                 [lang](double v) { return cranialreport::classifyCephalicIndex(v, lang).label; }));
        series_.insert("diagDiff", cranialreport::buildMetricSeries(context_, "diagDiff",
                                                                    cranialreport::MeasureKind::Cva, "mm", true));
        series_.insert("circumference",
                       cranialreport::buildMetricSeries(context_, "circumference",
                                                        cranialreport::MeasureKind::Circumference, "mm", false));
        QJsonArray volumes;
        for (int i = 0; i < n_; ++i) {
            const auto& v = scans_[i].volume;
            // A volume that was not delivered, is invalid or is practically zero becomes null. The
            // value keeps its place in the list, so positions still match the scans.
            volumes.append(v && v->valid && v->totalVolumeCm3 > 1e-6 ? QJsonValue(v->totalVolumeCm3)
                                                                     : QJsonValue(QJsonValue::Null));
        }
        series_.insert("totalVolume", QJsonObject{{"values", volumes}, {"unit", QStringLiteral("cm³")}});
        payload_.insert("series", series_);
    }

    // Hands over the summary slice's values and the stored analyses side by side, each with its
    // own validity flag; choosing between them is left to the metric helpers. The circumference
    // follows the same widest-plane rule as the summary, so series and summary agree.
    cranialreport::ScanMetricInput metricInput(int i) const
    {
        const compare::SliceIndices& s = work_[i].summary.slice;
        cranialreport::ScanMetricInput in;
        in.summaryValid = s.valid;
        in.summaryHeightMm = s.level;
        in.summaryCircumferenceMm =
            widestBelowLevels_ && work_[i].ofc.found ? work_[i].ofc.circumferenceMm : s.circumference;
        in.summaryCi = s.cephalicIndex;
        in.summaryCva = s.cva;
        in.summaryCvai = s.cvai;
        in.sliceRowsLocal = work_[i].local;
        if (scans_[i].anthropometry) {
            in.anthropometryValid = true;
            in.storedHeadCircumferenceMm = scans_[i].anthropometry->headCircumferenceMm;
            in.storedCi = scans_[i].anthropometry->cephalicIndex;
        }
        if (scans_[i].asymmetry) {
            in.asymmetryValid = true;
            in.storedCva = scans_[i].asymmetry->cvaMm;
            in.storedCvai = scans_[i].asymmetry->cvaiPercent;
        }
        return in;
    }

    void insertComparability()
    {
        QList<cranialreport::QualityScanInput> quality;
        for (int i = 0; i < n_; ++i)
            quality.push_back(qualityInput(i));
        // Spans the whole series, first to last scan, unlike the plausibility check between
        // baseline and current. If either end has only a fallback date the count is -1, and the
        // expected growth is passed as 0.0.
        const int followDays =
            n_ > 0 ? realDaysBetween(firstDate_, lastDate_, scans_.first().dateSource, scans_.last().dateSource) : -1;
        const double expected =
            followDays >= 0 ? cranialreport::expectedOfcGrowthCm(followDays, ageMonthsAt(demographics_, firstDate_),
                                                                 ageMonthsAt(demographics_, lastDate_), sex_)
                            : 0.0;
        const cranialreport::FollowUpQuality q = cranialreport::followUpQualityRows(quality, lang_, expected);
        QJsonArray qualityRows;
        for (const cranialreport::QualityRow& row : q.rows)
            qualityRows.append(QJsonObject{{"label", row.label}, {"value", row.value}, {"ok", row.ok}});
        payload_.insert("comparability", QJsonObject{{"rows", qualityRows},
                                                     {"mismatch", q.mismatch},
                                                     {"warnings", QJsonArray::fromStringList(q.warnings)},
                                                     {"scaleRatio", q.scaleRatio}});
    }

    cranialreport::QualityScanInput qualityInput(int i) const
    {
        const CranialLongitudinalScanSnapshot& scan = scans_[i];
        cranialreport::QualityScanInput q;
        q.label = scanLabel(scan, i);
        q.alignmentMethod = scan.alignmentMethod;
        q.alignmentVersion = scan.alignmentVersion;
        q.frankfurtAligned = scan.frankfurtAligned;
        q.meshFingerprint = scan.meshFingerprint;
        q.holesNote = scan.holesNote;
        // A count below 1 in the snapshot falls back to the points of the mesh, and to 0 without a
        // mesh.
        q.vertexCount = scan.vertexCount >= 1 ? scan.vertexCount
                                              : (scan.mesh ? static_cast<int>(scan.mesh->GetNumberOfPoints()) : 0);
        for (const Row& row : work_[i].rows)
            if (row.nominalMm > 0)
                q.sliceHeights.push_back(row.nominalMm);
        q.summaryCircumferenceMm = work_[i].summary.slice.valid ? work_[i].summary.slice.circumference : 0.0;
        q.localCalc = work_[i].local;
        // The conditional applies to the whole of the or: local rows give 2, a scan without a
        // snapshot id gives 2, and rows that are not local on a scan with an id give 0.
        q.definitionVersion = work_[i].local || scan.snapshotId.isEmpty() ? 2 : 0;
        return q;
    }

    // The narrative and its sections, the headline word and the treatment block.
    void insertNarrative()
    {
        // Merged once so that the narrative and the treatment block quote the same text and cannot
        // contradict each other.
        const TreatmentContext treatment = treatmentOf(snapshot_, demographics_);
        const QString treatmentText = treatmentContextText(treatment, lang_);
        const cranialreport::FollowUpAssessment a = assessment(treatmentText);
        payload_.insert("narrative", QJsonArray::fromStringList(cranialreport::followUpNarrative(a, lang_)));
        QJsonArray sections;
        for (const cranialreport::FollowUpSection& section : cranialreport::followUpSummary(a, lang_))
            sections.append(QJsonObject{{"heading", section.heading},
                                        {"sentences", QJsonArray::fromStringList(section.sentences)}});
        payload_.insert("narrativeSections", sections);
        payload_.insert("headlineWord",
                        cranialreport::changeStatusText(a.cvai, testRetest_, plausibility_.suppressStable, lang_));
        // curr_ is 0 in an empty series, so the value is asked only when the current scan exists.
        const std::optional<double> currentCvai =
            currValid_ ? cranialreport::scanMetricValue(context_, curr_, cranialreport::MeasureKind::Cvai)
                       : std::nullopt;
        // One reason is enough to show the ruler: a request, a valid start date, or a current CVAI
        // of at least 3.5. With neither of the first two, 3.4 leaves it out and 3.5 shows it; a
        // missing CVAI does not count as a reason.
        payload_.insert("treatment", QJsonObject{{"text", treatmentText},
                                                 {"showHelmetRuler", treatment.helmetRulerRequested ||
                                                                         treatment.helmetStartDate.isValid() ||
                                                                         (currentCvai && *currentCvai >= 3.5)},
                                                 {"helmetWindowText", cranialreport::helmetWindowText(lang_)}});
    }

    cranialreport::FollowUpAssessment assessment(const QString& treatmentText) const
    {
        // A measure without a recorded change is passed as a default one with samePlane set, so
        // that missing data does not suggest the planes differed.
        const auto changeFor = [this](const char* key) {
            MeasureChange none;
            none.samePlane = true;
            return changes_.value(QString::fromLatin1(key), none);
        };
        cranialreport::FollowUpAssessment a;
        a.scanCount = n_;
        // Read back from the payload, so the interval stage must have run before; an absent key
        // would silently give an empty text.
        a.followUpText = payload_.value("followUpText").toString();
        a.testRetest = testRetest_;
        a.deltasAllowed = basis_.deltasAllowed;
        a.suppressStable = plausibility_.suppressStable;
        a.cvai = changeFor("cvai");
        a.diagDiff = changeFor("diagDiff");
        a.ci = changeFor("ci");
        a.circumference = changeFor("circumference");
        // The class names come from the finished series objects. A series without these keys gives
        // empty strings.
        a.cvaiClassFrom = series_.value("cvai").toObject().value("classFrom").toString();
        a.cvaiClassTo = series_.value("cvai").toObject().value("classTo").toString();
        a.ciClassTo = series_.value("ci").toObject().value("classTo").toString();
        a.mirrorWarning = mirror_.warning;
        a.plausibilityWarning = plausibility_.warning;
        a.deltaBasisWarning = basis_.warning;
        a.intervalDays = intervalDays_;
        // The ages in months need own dates at both ends, as in the plausibility check. The age
        // texts below are made from whatever scan date there is.
        if (intervalDays_ >= 0) {
            a.ageFromMonths = ageMonthsAt(demographics_, baseScan_.scanDate);
            a.ageToMonths = ageMonthsAt(demographics_, currScan_.scanDate);
        }
        a.sex = sex_;
        a.ageFromText = cranialreport::ageText(demographics_.birthDate, baseScan_.scanDate, lang_);
        a.ageToText = cranialreport::ageText(demographics_.birthDate, currScan_.scanDate, lang_);
        a.currentOfcPercentile = currentOfcPercentile();
        const cranialreport::FlatSideEvidence none;
        // Returns a reference, to a work_ entry or to the local none, so none must be declared
        // before the lambda and live as long as its results are used. An empty series takes the
        // second way.
        const auto evidenceAt = [this, &none](int i) -> const cranialreport::FlatSideEvidence& {
            return i >= 0 && i < work_.size() ? work_[i].evidence : none;
        };
        // A side is worded when the diagonals or the quadrants name one. Otherwise the field stays
        // empty, and the wording for an unknown side does not enter the narrative.
        if (evidenceAt(base_).axisSide != 0 || evidenceAt(base_).quadrantSide != 0)
            a.baselineFlatSide = cranialreport::lateralityText(evidenceAt(base_), lang_);
        if (evidenceAt(curr_).axisSide != 0 || evidenceAt(curr_).quadrantSide != 0)
            a.currentFlatSide = cranialreport::lateralityText(evidenceAt(curr_), lang_);
        if (currValid_ && work_[curr_].summary.slice.valid && work_[curr_].summary.hasQuadrants) {
            const double* qv = work_[curr_].summary.q;
            const QString pattern = cranialreport::quadrantInterpretation(qv[0], qv[1], qv[2], qv[3], lang_).pattern;
            // The helper reports missing data as a phrase, so it is recognised by comparing with
            // the same dictionary key and then not passed on as a pattern.
            if (pattern != reportText(lang_, "cri_no_quadrant_data"))
                a.quadrantPattern = pattern;
        }
        // The narrative is markup (dictionary sentences with <b> around values): the free-typed
        // treatment label enters it escaped.
        if (treatmentText != reportText(lang_, "crp_no_treatment_context_entered"))
            a.treatmentContext = cranialreport::internal::xmlEscape(treatmentText);
        return a;
    }

    // The tape OFC's percentile at the current scan, when a change is reported and the sex and
    // the age are known.
    std::optional<double> currentOfcPercentile() const
    {
        std::optional<double> percentile;
        // A negative sex_ means unknown and a tape value of 0 means not entered; without either,
        // no percentile is looked up. The value comes from the tape measurement and not from the
        // slices, and the age is taken at the current scan's date.
        if (basis_.deltasAllowed && !plausibility_.suppressStable && sex_ >= 0 && demographics_.tapeOfcCm > 0.0 &&
            currScan_.scanDate.isValid()) {
            const double age = ageMonthsAt(demographics_, currScan_.scanDate);
            // A negative age, such as with a scan date before birth, gives no percentile.
            if (age >= 0.0) {
                const cranialreport::OfcReference p =
                    cranialreport::ofcPercentile(demographics_.tapeOfcCm, age, sex_ == 1);
                if (p.valid)
                    percentile = p.percentile;
            }
        }
        return percentile;
    }

    // Every level any scan has a row at, with each scan's cell and the overlay of the cuts.
    void insertAxialSlices()
    {
        // The ascending order of the set matters: each slab starts at the level before it. Levels
        // 40, 60 and 80 give slabs starting at 0, 40 and 60. Heights of 0 or below are not levels
        // and stay out.
        std::set<int> levelSet;
        for (const ScanWork& w : work_)
            for (const Row& row : w.rows)
                if (row.nominalMm > 0)
                    levelSet.insert(row.nominalMm);
        const int currentSummary = currValid_ ? work_[curr_].summaryHeight : 0;
        QJsonArray axial;
        int previous = 0;
        for (int level : levelSet) {
            axial.append(axialSlice(level, previous, currentSummary));
            previous = level;
        }
        payload_.insert("axialSlices", axial);
        QJsonArray summaryMm;
        for (const ScanWork& w : work_)
            summaryMm.append(w.summaryHeight);
        payload_.insert("summaryMmPerScan", summaryMm);
        payload_.insert("summarySliceMm", currentSummary);
    }

    // previous is the next lower level of the list, or 0 for the first one. Each scan contributes
    // a cell, with or without data, so cells can be matched to scans by position.
    QJsonObject axialSlice(int level, int previous, int currentSummary)
    {
        QJsonObject slice;
        slice.insert("nominalMm", level);
        slice.insert("slabFromMm", previous);
        slice.insert("isSummary", level == currentSummary);
        // Marks just a level that was added for the widest plane; when a stored row nearby took
        // its place, no level carries the mark.
        slice.insert("isAutoMax", synthetic_ && level == autoHeight_);
        QJsonArray mm;
        QJsonArray perScan;
        QList<cranialreport::internal::SliceOverlayContour> overlay;
        for (int i = 0; i < n_; ++i) {
            mm.append(level);
            perScan.append(sliceCell(work_[i], level));
            // Contours are laid over one another only when a comparison is allowed. The cuts go
            // through SliceCuts, so heights already cut in earlier stages cost nothing more.
            if (basis_.deltasAllowed && hasPoints(scans_[i].mesh)) {
                const cranialreport::MeasuredSlice cut = cuts_.at(i, scans_[i].mesh, level);
                // Fewer than three points do not enclose an area, so such a contour is left out of
                // the drawing while the scan's cell in the table remains.
                if (cut.valid && cut.contour.size() >= 3)
                    overlay.push_back({cut.contour, cranialreport::internal::seriesColour(i, n_), false, i == curr_,
                                       scans_[i].label});
            }
        }
        slice.insert("mmPerScan", mm);
        slice.insert("perScan", perScan);
        slice.insert("overlaySvg",
                     overlay.isEmpty() ? QString() : cranialreport::internal::sliceOverlaySvg(overlay, lang_));
        return slice;
    }

    // A cell without a row tells whether the reason is a missing alignment, so that the table can
    // say more than no data. The source is the scan's, since rows do not carry one of their own.
    static QJsonObject sliceCell(const ScanWork& w, int level)
    {
        const Row* row = compare::rowAtLevel(w.rows, level);
        if (!row)
            return QJsonObject{{"hasData", false}, {"needsAlignment", w.needsAlignment}};
        const compare::SliceIndices s = compare::computeSliceIndices(*row);
        return QJsonObject{{"hasData", true},
                           {"source", w.local ? "local" : "cloud"},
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
    }

    // The views and photos of every scan (no photos of an anonymised patient) and the CVAI
    // against age.
    void insertPicturesAndTrajectory()
    {
        static const char* const kViews[] = {"front", "right", "left", "back", "top"};
        QJsonArray views;
        QJsonArray photos;
        QJsonArray trajectory;
        for (int i = 0; i < n_; ++i) {
            const CranialLongitudinalScanSnapshot& scan = scans_[i];
            QJsonObject v;
            for (const char* name : kViews) {
                // A view the scan lacks gives a null image, and its key is left out. The scan's
                // object is appended even when empty, which keeps the list in step with the scans.
                const QImage image = scan.viewImages.value(QString::fromLatin1(name));
                if (!image.isNull())
                    v.insert(QString::fromLatin1(name), report::imageDataUri(bounded(image, kViewImageMaxPx)));
            }
            views.append(v);
            QJsonArray p;
            // For an anonymised patient the scan still gets an empty list, so positions in photos
            // keep matching the scans.
            if (!demographics_.anonymised) {
                for (auto it = scan.photoImages.cbegin(); it != scan.photoImages.cend(); ++it)
                    if (!it.value().isNull())
                        p.append(QJsonObject{
                            {"name", it.key()},
                            {"url", cranialreport::internal::jpegDataUri(bounded(it.value(), kPhotoImageMaxPx), 85)}});
            }
            photos.append(p);
            const std::optional<double> cvai =
                cranialreport::scanMetricValue(context_, i, cranialreport::MeasureKind::Cvai);
            // A point needs a known age and a CVAI, so this list can be shorter than the series
            // and its positions do not correspond to scan indices. A scan at 6 months with a CVAI
            // of 5.2 adds the pair 6, 5.2.
            if (scan.ageMonths >= 0.0 && cvai)
                trajectory.append(QJsonArray{scan.ageMonths, *cvai});
        }
        payload_.insert("images", QJsonObject{{"views", views}});
        payload_.insert("photos", photos);
        payload_.insert("ageCvaiTrajectory", trajectory);
    }

    const cranialreport::HeadMeasures& measures_;
    const CranialPatientDemographics& demographics_;
    const CranialLongitudinalReportSnapshot& snapshot_;
    const Lang lang_;
    const QList<CranialLongitudinalScanSnapshot>& scans_;
    const int n_;
    SliceCuts cuts_;
    const DeltaBasis basis_;
    const int base_;
    const int curr_;
    const bool currValid_;
    QJsonObject payload_;
    QList<ScanWork> work_;
    std::optional<Row> autoRow_;
    // 0 as long as no level stands for the widest plane; it is written to the payload with this
    // meaning.
    int autoHeight_ = 0;
    bool synthetic_ = false;
    // While set, the summary, the stored-value check and the metric series all take the head
    // circumference from the widest plane, so the three must be changed together.
    bool widestBelowLevels_ = false;
    CranialLongitudinalScanSnapshot baseScan_;
    CranialLongitudinalScanSnapshot currScan_;
    QDate firstDate_;
    QDate lastDate_;
    bool testRetest_ = false;
    // -1 until both compared scans prove to have own dates; readers test for >= 0 before using it.
    int intervalDays_ = -1;
    int sex_ = -1;
    cranialreport::GrowthPlausibility plausibility_;
    cranialreport::MirrorCheck mirror_;
    QHash<QString, MeasureChange> changes_;
    cranialreport::MetricSeriesContext context_;
    QJsonObject series_;
};

} // namespace

// The builder is a temporary that lives for this one call, so its references to the arguments stay
// valid throughout and no state passes from one report to the next.
QJsonObject buildLongitudinalPayload(const cranialreport::HeadMeasures& measures,
                                     const CranialPatientDemographics& demographics,
                                     const CranialLongitudinalReportSnapshot& snapshot, Lang lang)
{
    return PayloadBuild(measures, demographics, snapshot, lang).build();
}

} // namespace fendral::reports::longitudinal
