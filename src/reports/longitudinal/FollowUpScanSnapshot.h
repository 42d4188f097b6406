#pragma once

#include "reports/clinical/ReportTexts.h"
#include "reports/compare/ScanDataStore.h"
#include "reports/compare/ScanSeries.h"
#include "reports/longitudinal/LongitudinalSnapshot.h"

#include <functional>
#include <optional>

// One scan record of the follow-up report, assembled from the compare screen's series entry,
// the panel that shows the scan, the analyses delivered for it and its stored data. Pure.
namespace fendral::reports::longitudinal {

// The panel that shows the scan: its index and mesh; null when no loaded panel does.
struct ShowingPanel {
    int index = 0;
    vtkSmartPointer<vtkPolyData> mesh;
};

struct ScanAnalyses {
    std::optional<ScanAnthropometry> anthropometry;
    std::optional<ScanAsymmetry> asymmetry;
    std::optional<cranialreport::internal::VolumeSplit> volume;
};

// An index outside the series gives the empty record. photoProvider is asked only when the
// stored photos are empty (the working scan's capture page).
CranialLongitudinalScanSnapshot buildScanSnapshot(const compare::ScanSeries& series, int seriesIndex,
                                                  const QDate& birthDate, const ShowingPanel* panel,
                                                  const ScanAnalyses& analyses, const compare::ScanDataEntry* stored,
                                                  const std::function<QMap<QString, QImage>()>& photoProvider,
                                                  cranialreport::Lang lang);

} // namespace fendral::reports::longitudinal
