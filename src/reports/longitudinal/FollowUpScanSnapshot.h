#pragma once

#include "reports/clinical/ReportTexts.h"
#include "reports/compare/ScanSeries.h"
#include "reports/longitudinal/LongitudinalSnapshot.h"

#include <functional>
#include <optional>

// One scan record of the follow-up report, assembled from the compare screen's series entry,
// the panel that shows the scan, the analyses delivered for it and its stored data. Pure.
namespace fendral::reports::longitudinal {

// What the compare screen keeps of one scan: its slice rows, views and photos, where the rows
// and views came from (0 none, 1 computed here, 2 the backend, 3 the head-scan tools) and how
// the mesh was aligned (0 unknown, 1 "frankfurt-history", 2 "pca-only", 3 "hsc-pipeline").
struct StoredScanData {
    QList<core::HeadSlicerSliceRow> sliceRows;
    QMap<QString, QImage> views;
    QMap<QString, QImage> photos;
    int sliceRowsRank = 0;
    int viewsRank = 0;
    int alignmentMethod = 0;
};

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
                                                  const ScanAnalyses& analyses, const StoredScanData* stored,
                                                  const std::function<QMap<QString, QImage>()>& photoProvider,
                                                  cranialreport::Lang lang);

} // namespace fendral::reports::longitudinal
