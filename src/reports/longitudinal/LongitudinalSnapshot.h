#pragma once

#include "core/events/StorageEvents.h"
#include "reports/cranial/EarShift.h"
#include "reports/cranial/VolumeSplit.h"

#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QMap>
#include <QString>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <optional>

// The follow-up report's input: one record per scan of the compare screen's series, oldest
// first, with what the screen measured and the per-scan analyses delivered for it. Plain
// values; the meshes are shared and only read by the report.
namespace fendral::reports::longitudinal {

// The first mesh's values of a basic anthropometry answer (mm; CI in percent).
struct ScanAnthropometry {
    double apLengthMm = 0.0;
    double mlWidthMm = 0.0;
    double headCircumferenceMm = 0.0;
    double cephalicIndex = 0.0;
};

// The first mesh's values of an asymmetry answer.
struct ScanAsymmetry {
    double diagonal1Mm = 0.0;
    double diagonal2Mm = 0.0;
    double cvaMm = 0.0;
    double cvaiPercent = 0.0;
};

struct TreatmentContext {
    QDate helmetStartDate;
    double helmetDailyHours = -1.0;
    QString treatmentLabel;
    bool helmetRulerRequested = false;
};

// Where a scan's date comes from: its own date, the user's order, the file date, the upload
// date, or none.
enum DateSource { DateOwn = 0, DateUserOrder = 1, DateFile = 2, DateUpload = 3, DateNone = 4 };

struct CranialLongitudinalScanSnapshot {
    QString uuid;
    QString fileName;
    QString label;
    QDate scanDate;
    int dateSource = DateNone;
    bool scanDateEdited = false;
    QDateTime uploadedAt;
    QString snapshotId;
    QString dataSourceLabel;
    QDateTime measuredAt;
    double ageMonths = -1.0;
    bool isBaseline = false;
    QString panelLabel;
    vtkSmartPointer<vtkPolyData> mesh;
    cranialreport::internal::PlacedLandmarks landmarks; // the ears and the nasion placed on the scan
    bool frankfurtAligned = false;
    QString alignmentMethod;
    QString alignmentVersion;
    QString meshFingerprint;
    QString holesNote;
    int vertexCount = 0;
    bool sliceRowsLocal = false;
    bool viewsLocal = false;
    std::optional<ScanAnthropometry> anthropometry;
    std::optional<ScanAsymmetry> asymmetry;
    std::optional<cranialreport::internal::VolumeSplit> volume;
    QList<core::HeadSlicerSliceRow> sliceRows;
    QMap<QString, QImage> viewImages;
    QMap<QString, QImage> photoImages;
};

struct CranialLongitudinalReportSnapshot {
    QList<CranialLongitudinalScanSnapshot> scans;
    int baselineIndex = 0;
    std::optional<core::HeadSlicerSliceRow> autoMaxRow;
    TreatmentContext treatment;
};

} // namespace fendral::reports::longitudinal
