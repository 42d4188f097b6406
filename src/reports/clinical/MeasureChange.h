#pragma once

#include "reports/clinical/ReportTexts.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The change judgement of one head measure between a baseline and a current scan, with the
// noise band of each measure (CVAI 0.5 points, CVA 1 mm, CI 0.5 points, circumference 2 mm;
// every band test is strict), and the words and colour class derived from it. Pure.
namespace fendral::reports::cranialreport {

enum class MeasureKind { Cvai = 0, Cva = 1, CephalicIndex = 2, Circumference = 3 };
enum class ChangeDirection { Stable = 0, Uncertain = 1, Improving = 2, Worsening = 3 };

struct MeasureChange {
    MeasureKind kind = MeasureKind::Cvai;
    bool samePlane = true;
    bool hasFrom = false;
    bool hasTo = false;
    double from = 0.0;
    double to = 0.0;
    bool comparable = false;
    double delta = 0.0;
    ChangeDirection direction = ChangeDirection::Stable;
    bool atClassBoundary = false;
};

// A CVAI or CVA below 0 counts as absent. Measured on different planes, a change that is not
// stable becomes uncertain.
MeasureChange compareMeasure(MeasureKind kind, std::optional<double> from, std::optional<double> to, bool allowed,
                             bool samePlane);
QString changeStatusText(const MeasureChange& change, bool sameDay, bool mismatch, Lang lang);
// "+1.3 mm" (the delta with one decimal in the active separator) or an em dash.
QString changeValueText(const MeasureChange& change, const QString& unit);
QJsonObject changeJson(const MeasureChange& change, const QString& unit, bool sameDay, bool mismatch, Lang lang);
QString changeColourLegend(Lang lang);

struct SummarySlice {
    bool valid = false;
    int heightMm = 0;
};
bool sameSummaryPlane(const QList<SummarySlice>& slices, int baselineIndex, int currentIndex);

// What the series builder reads of one scan: its summary slice row and the analysis values
// stored for it (each group with its own valid flag).
struct ScanMetricInput {
    bool summaryValid = false;
    int summaryHeightMm = 0;
    double summaryCircumferenceMm = 0.0;
    double summaryCi = 0.0;
    double summaryCva = -1.0;
    double summaryCvai = -1.0;
    bool sliceRowsLocal = false;
    bool anthropometryValid = false;
    double storedHeadCircumferenceMm = 0.0;
    double storedCi = 0.0;
    bool asymmetryValid = false;
    double storedCva = -1.0;
    double storedCvai = -1.0;
};

// The CVAI's noise band in percentage points: two CVAIs closer than this agree.
constexpr double kCvaiNoiseBandPoints = 0.5;

struct MetricSeriesContext {
    QList<ScanMetricInput> scans;
    int baselineIndex = -1;
    int currentIndex = -1;
    bool deltasAllowed = true;
    bool sameDay = false;
    bool mismatch = false;
    Lang lang = Lang::Turkish;
    // Filled by buildMetricSeries under the measure key; owned by the caller.
    QHash<QString, MeasureChange>* changes = nullptr;
};

// The value of one measure for one scan: the summary row's when the row is valid, else the
// stored value (CI above 1e-6, circumference from 100 mm, CVA and CVAI from 0).
std::optional<double> scanMetricValue(const MetricSeriesContext& context, int scanIndex, MeasureKind kind);
// {"values", "sources", "unit", "lowerBetter", "delta", "classFrom", "classTo"} of one measure
// over every scan; the baseline-to-current change is also stored in context.changes.
QJsonObject buildMetricSeries(const MetricSeriesContext& context, const QString& key, MeasureKind kind,
                              const QString& unit, bool lowerBetter,
                              const std::function<QString(double)>& classifier = {});

// Sets overridden and appends one diagnostic line when the stored value differs from the
// slice value by more than the band (the band itself agrees). The slice value is used anyway.
void checkCachedAgainstSlice(std::optional<double> stored, double sliceValue, double band, const QString& name,
                             const QString& label, int summaryHeightMm, bool& overridden, QStringList& lines);

} // namespace fendral::reports::cranialreport
