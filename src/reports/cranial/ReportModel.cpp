/*
 * Turns scan inputs into the visits a report prints and derives its summary values, notes and
 * trend from them. buildVisitModel collects one visit's rows, its widest plane and its volumes.
 * The comparison builder then measures the levels one visit has and the other lacks, and only
 * after that picks the summary level, because a level can be shared only once both visits have
 * been filled. The summary level in turn feeds mirror asymmetry, flat-side evidence and growth
 * check. cvaiTrend and modelNotes work on the finished model and change nothing in it.
 */
#include "reports/cranial/ReportModel.h"

#include "core/units/MeasurementFormat.h"
#include "reports/clinical/ClinicalReferences.h"
#include "reports/clinical/MeasureChange.h"
#include "reports/cranial/ClinicalReport.h"
#include "reports/cranial/SvgFragments.h"

#include <algorithm>
#include <cmath>

namespace fendral::reports::cranialreport {
namespace {

// The mean month of a 365.25 day year, 365.25 / 12.
constexpr double kDaysPerMonth = 30.4375;
// Applied both to rows handed in and to cuts made here, so the two sources accept the same sizes;
// exactly 100 mm still counts.
constexpr double kShortestUsablePerimeterMm = 100.0;

bool hasPoints(const vtkSmartPointer<vtkPolyData>& mesh)
{
    return mesh && mesh->GetNumberOfPoints() > 0;
}

// The finite test is needed for infinity, which would pass the comparison with the minimum.
bool usable(const MeasuredSlice& slice)
{
    return slice.valid && std::isfinite(slice.perimeterMm) && slice.perimeterMm >= kShortestUsablePerimeterMm;
}

// The measure is optional and the mesh may be null, so both are tested first; callers then judge
// the returned slice by its valid flag.
MeasuredSlice sliceAt(const HeadMeasures& measures, const vtkSmartPointer<vtkPolyData>& mesh, int level)
{
    if (!measures.sliceAt || !hasPoints(mesh))
        return {};
    return measures.sliceAt(mesh, level);
}

void sortRows(QList<SliceRow>& rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const SliceRow& a, const SliceRow& b) { return a.id < b.id; });
}

// Only shrinks: with a limit of 900, a 3000 x 1500 image becomes 900 x 450 and a 600 x 400 one
// stays as it is. Null images are dropped, so their keys are absent from the result.
QMap<QString, QImage> scaledImages(const QMap<QString, QImage>& images, int longestSide)
{
    QMap<QString, QImage> out;
    for (auto it = images.cbegin(); it != images.cend(); ++it) {
        if (it->isNull())
            continue;
        const QImage& image = *it;
        out.insert(it.key(), std::max(image.width(), image.height()) > longestSide
                                 ? image.scaled(longestSide, longestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                 : image);
    }
    return out;
}

// Negative stands for unknown, also when the birth date lies after the visit. 183 days give 183 /
// 30.4375 = 6.01 months.
double ageInMonths(const QDate& birth, const QDate& visit)
{
    if (!birth.isValid() || !visit.isValid() || birth > visit)
        return -1.0;
    return static_cast<double>(birth.daysTo(visit)) / kDaysPerMonth;
}

// The plane is the row at its own level; a neighbouring level would give the scan a second
// CVAI beside the one its screens and other reports read at the widest plane.
void markMaxPlaneRow(const HeadMeasures& measures, VisitModel& visit, const ScanInput& input, int planeId)
{
    for (SliceRow& row : visit.rows) {
        if (row.id == planeId) {
            row.atMaxPlane = true;
            visit.maxPlaneSliceId = planeId;
            return;
        }
    }
    // No row exists at that level yet, so it is cut from the mesh. If the cut is unusable,
    // maxPlaneSliceId stays 0 and callers fall back to another summary level. The new row goes to
    // the end of the list, so the caller has to sort again.
    if (auto row = measureLevel(measures, input.mesh, planeId)) {
        row->atMaxPlane = true;
        visit.rows.append(*row);
        visit.maxPlaneSliceId = planeId;
    }
}

FlatSideSlice flatSideSlice(const SliceRow& row)
{
    // Filled by position: the two diagonals, then the quadrants 1 to 4.
    return {row.diagonal1Mm,           row.diagonal2Mm,           row.quadrantVolumesMm3[0],
            row.quadrantVolumesMm3[1], row.quadrantVolumesMm3[2], row.quadrantVolumesMm3[3]};
}

QList<PlausibilitySliceRow> plausibilityRows(const QList<SliceRow>& rows)
{
    QList<PlausibilitySliceRow> out;
    out.reserve(rows.size());
    for (const SliceRow& row : rows)
        out.append({row.id, row.circumferenceMm});
    return out;
}

// The mirror asymmetry and flat-side evidence of the visit's summary row.
void summariseVisit(VisitModel& visit, int summaryId, FlatSideEvidence& flatSide)
{
    // An id of 0 matches no row, as rows have levels of 1 or more; mirror and flat side then keep
    // their defaults.
    if (const SliceRow* row = visit.findSlice(summaryId)) {
        visit.mirror = internal::mirrorAsymmetry(row->contour);
        flatSide = flatSideEvidence(flatSideSlice(*row));
    }
}

// Head circumference for the growth check in cm: the widest plane's when known, else the summary
// row's, e.g. 432 mm as 43.2. 0 means there is neither.
double ofcCm(const VisitModel& visit, int summaryId)
{
    if (visit.maxCircumferenceCm)
        return *visit.maxCircumferenceCm;
    if (const SliceRow* row = visit.findSlice(summaryId))
        return row->circumferenceMm / 10.0;
    return 0.0;
}

QSet<int> levelsOf(const QList<SliceRow>& rows)
{
    QSet<int> levels;
    for (const SliceRow& row : rows)
        levels.insert(row.id);
    return levels;
}

} // namespace

// The pointer refers into rows, so appending to or sorting the list invalidates it.
const SliceRow* VisitModel::findSlice(int id) const
{
    for (const SliceRow& row : rows) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

internal::TpdEstimate estimateEarShift(const HeadMeasures& measures, const internal::PlacedLandmarks& landmarks)
{
    if (!landmarks.known || !measures.earShift)
        return {};
    return measures.earShift(landmarks);
}

// Equal or invalid dates keep the given order, so the caller's order decides in those cases.
std::pair<ScanInput, ScanInput> orderByScanDate(const ScanInput& a, const ScanInput& b)
{
    if (a.scanDate.isValid() && b.scanDate.isValid() && a.scanDate > b.scanDate)
        return {b, a};
    return {a, b};
}

SliceRow toSliceRow(const ScanSlice& slice)
{
    SliceRow row;
    row.id = slice.nominalMm;
    row.circumferenceMm = slice.circumference;
    row.apMm = slice.ap;
    row.mlMm = slice.ml;
    row.diagonal1Mm = slice.diagonal1;
    row.diagonal2Mm = slice.diagonal2;
    row.slabVolumeMm3 = slice.vol;
    row.quadrantVolumesMm3 = {slice.q1, slice.q2, slice.q3, slice.q4};
    // AP 150 and ML 129 give 129 / 150 x 100 = 86. The threshold avoids dividing by zero.
    row.cephalicIndex = row.apMm > 1e-6 ? row.mlMm / row.apMm * 100.0 : 0.0;
    // Both diagonals are needed, else cvaMm and cvai keep their -1. Diagonals of 140 and 133 give
    // a cvaMm of 7 and a cvai of 7 / 133 x 100 = 5.26, whichever of the two is the longer.
    if (row.diagonal1Mm > 1e-6 && row.diagonal2Mm > 1e-6) {
        const double longer = std::max(row.diagonal1Mm, row.diagonal2Mm);
        const double shorter = std::min(row.diagonal1Mm, row.diagonal2Mm);
        row.cvaMm = longer - shorter;
        row.cvai = (longer - shorter) / shorter * 100.0;
    }
    row.hasQuadrants = slice.q1 + slice.q2 + slice.q3 + slice.q4 > 1e-9;
    return row;
}

// Cuts one level and sends the result through toSliceRow, so a measured row gets its indices by
// the same formulas as a row from the scan input. Levels of 0 or below are refused before any cut
// is made.
std::optional<SliceRow> measureLevel(const HeadMeasures& measures, const vtkSmartPointer<vtkPolyData>& mesh, int level)
{
    if (level <= 0)
        return std::nullopt;
    const MeasuredSlice slice = sliceAt(measures, mesh, level);
    if (!usable(slice))
        return std::nullopt;
    SliceRow row = toSliceRow(internal::makeSliceRow(level, slice));
    row.measuredForReport = true;
    row.contour = slice.contour;
    return row;
}

// Builds one visit in a fixed order: the scan's own rows, their lower neighbours, the widest
// plane, then the values taken from the whole mesh. visitDate is used for the age alone; scanDate
// is copied from the input even when invalid. Without a mesh the rows have no contour, and volumes
// and frontal shape keep their defaults.
VisitModel buildVisitModel(const HeadMeasures& measures, const ScanInput& input, const Demographics& demographics,
                           const QDate& visitDate, bool markMaxPlane)
{
    VisitModel visit;
    visit.label = input.label;
    visit.scanDate = input.scanDate;
    visit.slicesSourceKey = input.slicesSourceKey;
    visit.ageMonths = ageInMonths(demographics.birthDate, visitDate);
    const bool meshHasPoints = hasPoints(input.mesh);
    // Element 5 of the VTK bounds is the largest z. A mesh lying wholly below z = 0 gives 0.
    if (meshHasPoints)
        visit.headHeightMm = std::max(0.0, input.mesh->GetBounds()[5]);

    QSet<int> taken;
    for (const ScanSlice& slice : input.slices) {
        // A circumference that is not a number is missing data, not a row.
        if (slice.nominalMm < 1 || taken.contains(slice.nominalMm) || !std::isfinite(slice.circumference) ||
            slice.circumference < kShortestUsablePerimeterMm)
            continue;
        // Reserved only after the checks above, so an unusable slice does not block a later usable
        // one at the same level. Of several usable ones the first wins.
        taken.insert(slice.nominalMm);
        SliceRow row = toSliceRow(slice);
        // The numbers stay those of the scan input; only the outline is taken from the mesh, and
        // an invalid cut leaves it empty.
        if (meshHasPoints) {
            const MeasuredSlice cut = sliceAt(measures, input.mesh, row.id);
            if (cut.valid)
                row.contour = cut.contour;
        }
        visit.rows.append(row);
    }
    // The neighbours below are read from adjacent positions, so the rows must be in ascending
    // order first.
    sortRows(visit.rows);
    // Done before the plane row or missing levels are added, so added rows do not change these
    // links: with rows 40 and 50 and a plane added at 46, row 50 still points to 40.
    for (int i = 1; i < visit.rows.size(); ++i)
        visit.rows[i].lowerSliceId = visit.rows[i - 1].id;

    // The plane that came with the scan takes precedence; the mesh is searched only when there is
    // none.
    ScanSlice plane = input.maxSlice;
    bool planeFound = input.maxSliceFound;
    if (!planeFound && meshHasPoints && measures.maxCircumference) {
        const MaxCircumferencePlane scan = measures.maxCircumference(input.mesh);
        if (scan.found) {
            plane = internal::makeSliceRow(scan.heightMm, scan.slice);
            planeFound = true;
        }
    }
    if (planeFound) {
        // The head's largest circumference wherever its plane lies; a plane at or below the ear
        // plane is no level of the report's rows, so only a plane above it is marked among them.
        if (std::isfinite(plane.circumference) && plane.circumference > 0.0)
            visit.maxCircumferenceCm = plane.circumference / 10.0;
        // Marking may append a row, so it comes before the widest CVAI is read and before the
        // second sort.
        if (markMaxPlane && plane.nominalMm > 0)
            markMaxPlaneRow(measures, visit, input, plane.nominalMm);
        if (plane.nominalMm > 0) {
            visit.widestLevel = plane.nominalMm;
            // A marked row supplies the CVAI, so the headline equals the value printed in that
            // row. Without one, maxPlaneSliceId is 0, nothing is found, and the plane's own
            // diagonals are used.
            const SliceRow* marked = visit.findSlice(visit.maxPlaneSliceId);
            const double cvai = marked && marked->atMaxPlane ? marked->cvai : toSliceRow(plane).cvai;
            // -1 means a diagonal was missing; the optional then stays empty.
            if (cvai >= 0.0)
                visit.widestCvai = cvai;
        }
    }
    sortRows(visit.rows);

    visit.tpd = estimateEarShift(measures, input.landmarks);
    if (meshHasPoints) {
        visit.volumes = internal::splitVolumes(input.mesh, 0.5);
        if (measures.frontalShape) {
            FrontalShape shape = measures.frontalShape(input.mesh);
            if (shape.valid)
                visit.trigonocephaly = std::move(shape);
        }
    }
    visit.views = scaledImages(input.views, 900);
    visit.photos = scaledImages(input.photos, 1200);
    return visit;
}

void fillMissingLevels(const HeadMeasures& measures, const QSet<int>& levels, VisitModel& visit, const ScanInput& input)
{
    // A set has no defined order, so the levels are sorted to be measured from low to high on each
    // run.
    QList<int> ordered(levels.cbegin(), levels.cend());
    std::sort(ordered.begin(), ordered.end());
    for (int level : ordered) {
        if (visit.findSlice(level))
            continue;
        // A level without a usable cut stays missing, so the two visits of a comparison may still
        // differ in their levels afterwards.
        if (auto row = measureLevel(measures, input.mesh, level))
            visit.rows.append(*row);
    }
    sortRows(visit.rows);
}

int summarySliceId(const QList<SliceRow>& rows, const QSet<int>& allowed)
{
    const SliceRow* chosen = nullptr;
    for (const SliceRow& row : rows) {
        if (row.id <= 0 || !std::isfinite(row.circumferenceMm) || row.circumferenceMm <= 0.0 ||
            (!allowed.isEmpty() && !allowed.contains(row.id)))
            continue;
        // Circumferences within 1e-9 count as equal and the lower level wins: 40 with 420 mm, 45
        // with 425 and 50 with 425 give 45.
        if (!chosen || row.circumferenceMm > chosen->circumferenceMm + 1e-9 ||
            (std::abs(row.circumferenceMm - chosen->circumferenceMm) <= 1e-9 && row.id < chosen->id))
            chosen = &row;
    }
    return chosen ? chosen->id : 0;
}

ScanReportModel buildAssessmentModel(const HeadMeasures& measures, const Demographics& demographics,
                                     const ScanInput& input)
{
    ScanReportModel model;
    model.demographics = demographics;
    model.sex = parseSex(demographics.gender);
    // The evaluation date stands in for a missing scan date in the age only; the visit's scanDate
    // remains invalid.
    const QDate visitDate = input.scanDate.isValid() ? input.scanDate : demographics.evalDate;
    model.current = buildVisitModel(measures, input, demographics, visitDate, true);
    if (demographics.tapeOfcCm > 0.0)
        model.current.tapeOfcCm = demographics.tapeOfcCm;
    // The marked widest plane is preferred; the largest row is chosen only when no plane was found
    // above 0 or it could not be cut.
    model.currentSummarySliceId = model.current.maxPlaneSliceId > 0 ? model.current.maxPlaneSliceId
                                                                    : summarySliceId(model.current.rows, {});
    summariseVisit(model.current, model.currentSummarySliceId, model.currentFlatSide);
    for (const SliceRow& row : model.current.rows)
        model.sliceIds.append(row.id);
    return model;
}

ScanReportModel buildComparisonModel(const HeadMeasures& measures, const Demographics& demographics,
                                     const ScanInput& earlier, const ScanInput& later)
{
    ScanReportModel model;
    model.demographics = demographics;
    model.comparison = true;
    model.sex = parseSex(demographics.gender);
    // The earlier visit has no substitute date, so its age is unknown when its scan date is
    // missing. It gets no marked plane either.
    model.previous = buildVisitModel(measures, earlier, demographics, earlier.scanDate, false);
    const QDate currentDate = later.scanDate.isValid() ? later.scanDate : demographics.evalDate;
    model.current = buildVisitModel(measures, later, demographics, currentDate, true);
    if (demographics.tapeOfcCm > 0.0)
        model.current.tapeOfcCm = demographics.tapeOfcCm;

    // Collected before either visit is filled, so both are completed against the same union: rows
    // 40, 50 and 50, 60 make each visit try 40, 50 and 60.
    const QSet<int> allLevels = levelsOf(model.previous.rows) | levelsOf(model.current.rows);
    fillMissingLevels(measures, allLevels, model.previous, earlier);
    fillMissingLevels(measures, allLevels, model.current, later);
    // Taken again after filling, so it holds the levels that really exist in both visits. sliceIds
    // keeps the whole union, including levels only one visit has.
    const QSet<int> common = levelsOf(model.current.rows) & levelsOf(model.previous.rows);
    model.sliceIds = QList<int>(allLevels.cbegin(), allLevels.cend());
    std::sort(model.sliceIds.begin(), model.sliceIds.end());

    // summarySliceId treats an empty set as "all levels": only a non-empty common set restricts.
    // The later scan's widest plane where the earlier one is cut there too: the later scan then
    // reads as in its own report.
    const int shared = common.contains(model.current.maxPlaneSliceId) ? model.current.maxPlaneSliceId
                       : common.isEmpty()                            ? 0
                                                                     : summarySliceId(model.current.rows, common);
    if (shared > 0) {
        model.currentSummarySliceId = model.previousSummarySliceId = shared;
        model.summarySliceShared = true;
    } else {
        // Without a common level each visit is summarised at its own largest row, and the cleared
        // flag keeps cvaiTrend from comparing the two.
        model.currentSummarySliceId = summarySliceId(model.current.rows, {});
        model.previousSummarySliceId = summarySliceId(model.previous.rows, {});
        model.summarySliceShared = false;
    }
    summariseVisit(model.current, model.currentSummarySliceId, model.currentFlatSide);
    summariseVisit(model.previous, model.previousSummarySliceId, model.previousFlatSide);

    // Negative when the scans were passed in reverse order; the growth ages below are then
    // withheld.
    if (model.previous.scanDate.isValid() && model.current.scanDate.isValid())
        model.daysBetween = static_cast<int>(model.previous.scanDate.daysTo(model.current.scanDate));

    // A reference into the model: the filled input is kept so that modelNotes can run the same
    // check again in another language.
    GrowthPlausibilityInput& growth = model.growthInput;
    growth.baselineRows = plausibilityRows(model.previous.rows);
    growth.currentRows = plausibilityRows(model.current.rows);
    growth.baselineOfcCm = ofcCm(model.previous, model.previousSummarySliceId);
    growth.currentOfcCm = ofcCm(model.current, model.currentSummarySliceId);
    growth.intervalDays = model.daysBetween;
    growth.ageFromMonths = model.daysBetween >= 0 ? model.previous.ageMonths : -1.0;
    growth.ageToMonths = model.daysBetween >= 0 ? model.current.ageMonths : -1.0;
    growth.sex = model.sex;
    model.growth = growthPlausibility(growth, Lang::Turkish);
    return model;
}

// Needs a comparison with a shared summary level, two different valid dates and a growth check
// that does not suppress a stable verdict; anything less gives 0.
int cvaiTrend(const ScanReportModel& model)
{
    const SliceRow* previous = model.previous.findSlice(model.previousSummarySliceId);
    const SliceRow* current = model.current.findSlice(model.currentSummarySliceId);
    const QDate& from = model.previous.scanDate;
    const QDate& to = model.current.scanDate;
    if (!model.comparison || !previous || !current || !model.summarySliceShared || !from.isValid() || !to.isValid() ||
        from == to || model.growth.suppressStable)
        return 0;
    const MeasureChange change = compareMeasure(MeasureKind::Cvai, previous->cvai, current->cvai, true, true);
    if (!change.comparable)
        return 0;
    // Tested before the direction, so a difference of 1.5 is stable even if the direction says
    // improving, while exactly 2.0 goes on to the switch.
    if (std::abs(change.delta) < 2.0)
        return 1;
    switch (change.direction) {
    case ChangeDirection::Stable:
    case ChangeDirection::Uncertain:
        return 1;
    case ChangeDirection::Improving:
        return 2;
    default:
        return 3;
    }
}

// Notes are appended in ascending kind. Kinds 0 and 1 exclude each other, and kind 5 can occur
// twice, the previous visit first.
QList<ReportNote> modelNotes(const ScanReportModel& model, Lang lang)
{
    QList<ReportNote> notes;
    if (!model.comparison)
        return notes;
    const QDate& from = model.previous.scanDate;
    const QDate& to = model.current.scanDate;
    if (!from.isValid() || !to.isValid())
        notes.append({0, reportText(lang, "csr_scan_dates_unknown_order_assumed")});
    else if (from == to)
        notes.append({1, reportText(lang, "crp_repeatability_testretest_mode_the_scans_were")});
    if (model.growth.suppressStable) {
        const core::measure::DecimalSeparatorScope separator(decimalPoint(lang));
        // The stored growth text is in a fixed language, so the check is repeated from the stored
        // input to get the warning in lang.
        notes.append({2, growthPlausibility(model.growthInput, lang).warning});
    }
    const MirrorCheck mirror = mirrorCheck({model.previousFlatSide, model.currentFlatSide}, lang);
    if (!mirror.warning.isEmpty())
        notes.append({3, mirror.warning});
    if (!model.summarySliceShared)
        notes.append({4, reportText(lang, "csr_the_scans_share_no_slice_plane")});
    const core::measure::DecimalSeparatorScope separator(decimalPoint(lang));
    for (const auto& [visit, summaryId] : {std::pair<const VisitModel*, int>{&model.previous, model.previousSummarySliceId},
                                           {&model.current, model.currentSummarySliceId}}) {
        const SliceRow* compared = visit->findSlice(summaryId);
        // No note when either value is missing, when the visit was compared at its own widest
        // level, or when the gap is within the noise band, its limit included.
        if (!compared || compared->cvai < 0.0 || !visit->widestCvai || visit->widestLevel == summaryId ||
            std::abs(compared->cvai - *visit->widestCvai) <= kCvaiNoiseBandPoints)
            continue;
        // The label is free text and is escaped here. All values go into one arg call, which
        // replaces the placeholders in a single pass, so a "%2" inside a label is not taken for a
        // placeholder.
        notes.append({5, reportText(lang, "csr_cvai_read_at_another_level")
                             .arg(internal::xmlEscape(visit->label), internal::percentText(compared->cvai, lang),
                                  core::measure::formatLength(summaryId, 0),
                                  internal::percentText(*visit->widestCvai, lang),
                                  core::measure::formatLength(visit->widestLevel, 0))});
    }
    return notes;
}

} // namespace fendral::reports::cranialreport
