#pragma once

#include "reports/clinical/FollowUpQuality.h"
#include "reports/clinical/ReportTexts.h"
#include "reports/clinical/ReportWording.h"
#include "reports/cranial/EarShift.h"
#include "reports/cranial/HeadMeasures.h"
#include "reports/cranial/MirrorAsymmetry.h"
#include "reports/cranial/ReportSliceRows.h"
#include "reports/cranial/VolumeSplit.h"
#include "ui/CranialPatientDemographics.h"

#include <QDate>
#include <QImage>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <optional>

// The report model of the clinician's cranial reports: one visit (assessment) or two
// (comparison), built once per export on the calling thread from the patient record and the
// scan inputs, then only read by the report documents. The model owns copies of everything it
// shows (rows, contours, scaled images), so the inputs may be released once it is built.
//
// Lengths are mm, volumes mm³ (the split in cm³), circumferences in cm are mm / 10. A level is
// the cut height above the head's base in whole mm; two visits are compared at equal levels.
// Missing numbers are -1 (or an invalid date). Nothing here fails: missing data leaves the
// documented defaults. Every slice is measured through HeadMeasures (and its caches).

namespace fendral::reports::cranialreport {

using Demographics = ui::CranialPatientDemographics;

// One scan handed to the model.
struct ScanInput {
    vtkSmartPointer<vtkPolyData> mesh; // aligned head; may be null or empty
    QString label;
    QDate scanDate; // may be invalid
    QList<ScanSlice> slices;
    // The report text key of where the slices came from ("clr_local_calc", "clr_cloud",
    // "clr_local_tools"); empty when unknown.
    QString slicesSourceKey;
    QMap<QString, QImage> views;
    QMap<QString, QImage> photos;
    ScanSlice maxSlice; // the measured slice at the maximum-circumference plane
    bool maxSliceFound = false;
    internal::PlacedLandmarks landmarks; // the ears and the nasion placed on the scan
};

struct SliceRow {
    int id = 0;
    double circumferenceMm = 0.0;
    double apMm = 0.0;
    double mlMm = 0.0;
    double diagonal1Mm = 0.0;
    double diagonal2Mm = 0.0;
    double cephalicIndex = 0.0; // ML / AP x 100; 0 when AP is not above 1e-6
    double cvaMm = -1.0; // |d1 - d2|; -1 when a diagonal is not above 1e-6
    double cvai = -1.0; // (longer - shorter) / shorter x 100; -1 likewise
    bool hasQuadrants = false;
    double slabVolumeMm3 = 0.0;
    std::array<double, 4> quadrantVolumesMm3{0.0, 0.0, 0.0, 0.0};
    int lowerSliceId = 0; // the next lower row of the first ordering; 0 for the lowest and for added rows
    bool atMaxPlane = false;
    bool measuredForReport = false; // measured on the mesh by the model, not from the scan input
    std::vector<QPointF> contour;
};

struct VisitModel {
    QString label;
    QDate scanDate;
    QString slicesSourceKey; // where the scan's own rows came from (ScanInput)
    double ageMonths = -1.0;
    double headHeightMm = 0.0; // top of the mesh bounds; 0 when unknown or not above 0
    QList<SliceRow> rows; // ascending id, each id once
    int maxPlaneSliceId = 0; // only the current visit gets one
    std::optional<double> maxCircumferenceCm;
    // The scan's own headline: its widest plane's level and CVAI, what its single-scan report,
    // the helmet and the screens print for it, also where a comparison reads it elsewhere.
    int widestLevel = 0;
    std::optional<double> widestCvai;
    std::optional<double> tapeOfcCm; // current visit only
    internal::MirrorAsymmetry mirror; // of the summary row's contour
    internal::TpdEstimate tpd;
    internal::VolumeSplit volumes; // cut in the middle of the front-back extent
    std::optional<FrontalShape> trigonocephaly; // present only when valid
    QMap<QString, QImage> views; // at most 900 px on the longer side
    QMap<QString, QImage> photos; // at most 1200 px on the longer side

    // The first row with that level, or null.
    const SliceRow* findSlice(int id) const;
};

// kind: 0 a scan date is missing, 1 same-day scans, 2 growth check mismatch, 3 mirror check
// conflict, 4 no shared summary level, 5 a visit's CVAI at the compared level differs from its
// own widest level's by more than the noise band. text is in the report language.
struct ReportNote {
    int kind = 0;
    QString text;
};

struct ScanReportModel {
    Demographics demographics;
    bool comparison = false;
    VisitModel current; // the later visit; the only one of an assessment
    VisitModel previous; // defaults in an assessment
    int currentSummarySliceId = 0; // 0 none
    int previousSummarySliceId = 0;
    bool summarySliceShared = true;
    QList<int> sliceIds; // ascending
    int daysBetween = -1;
    int sex = -1; // 1 male, 0 female, -1 unknown
    GrowthPlausibilityInput growthInput;
    GrowthPlausibility growth; // Turkish text; modelNotes words it in the report language
    FlatSideEvidence previousFlatSide;
    FlatSideEvidence currentFlatSide;
};

// (earlier, later) when both dates are valid and a is later than b, else (a, b).
std::pair<ScanInput, ScanInput> orderByScanDate(const ScanInput& a, const ScanInput& b);

ScanReportModel buildAssessmentModel(const HeadMeasures& measures, const Demographics& demographics,
                                     const ScanInput& input);
// earlier and later as orderByScanDate gives them.
ScanReportModel buildComparisonModel(const HeadMeasures& measures, const Demographics& demographics,
                                     const ScanInput& earlier, const ScanInput& later);

VisitModel buildVisitModel(const HeadMeasures& measures, const ScanInput& input, const Demographics& demographics,
                           const QDate& visitDate, bool markMaxPlane);
SliceRow toSliceRow(const ScanSlice& slice);
// The row measured at a level, when the cut is valid with a perimeter of at least 100 mm.
std::optional<SliceRow> measureLevel(const HeadMeasures& measures, const vtkSmartPointer<vtkPolyData>& mesh, int level);
void fillMissingLevels(const HeadMeasures& measures, const QSet<int>& levels, VisitModel& visit,
                       const ScanInput& input);
// The level of largest circumference among the rows whose id is allowed (empty: all); rows
// with id or circumference not above 0, or a circumference that is not finite, are no
// candidates. 0 for none.
int summarySliceId(const QList<SliceRow>& rows, const QSet<int>& allowed);
// 0 not assessable, 1 stable, 2 CVAI improved, 3 CVAI worsened.
int cvaiTrend(const ScanReportModel& model);
QList<ReportNote> modelNotes(const ScanReportModel& model, Lang lang);

// The ear shift of the landmarks placed on a scan, through the measures' ear shift. Not valid
// without the three landmarks or without that measure.
internal::TpdEstimate estimateEarShift(const HeadMeasures& measures, const internal::PlacedLandmarks& landmarks);

} // namespace fendral::reports::cranialreport
