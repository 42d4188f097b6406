/*
 * Fills one scan record in layers: identity and date from the series entry, mesh and panel name
 * from the showing panel, the analyses as delivered, then rows, views and photos from the stored
 * data. A source that is absent leaves its fields at the record's defaults, so a reader has to
 * treat them as optional. The photo provider comes last because whether it is asked depends on
 * what the stored data brought.
 */
#include "reports/longitudinal/FollowUpScanSnapshot.h"

namespace fendral::reports::longitudinal {

CranialLongitudinalScanSnapshot buildScanSnapshot(const compare::ScanSeries& series, int seriesIndex,
                                                  const QDate& birthDate, const ShowingPanel* panel,
                                                  const ScanAnalyses& analyses, const compare::ScanDataEntry* stored,
                                                  const std::function<QMap<QString, QImage>()>& photoProvider,
                                                  cranialreport::Lang lang)
{
    CranialLongitudinalScanSnapshot s;
    if (seriesIndex < 0 || seriesIndex >= series.entries.size())
        return s;
    const compare::ScanSeriesEntry& entry = series.entries[seriesIndex];
    s.uuid = entry.scanId;
    s.fileName = entry.label;
    // Labels count from one: index 0 gives T1, index 2 gives T3.
    s.label = QStringLiteral("T%1").arg(seriesIndex + 1);
    // The day the entry was added stands in for a missing scan date, and dateSource records which
    // of the two was taken: the payload builder counts real days only between dates marked
    // DateOwn. With neither date, both fields keep their defaults.
    if (entry.scanDate.isValid()) {
        s.scanDate = entry.scanDate;
        s.dateSource = DateOwn;
    } else if (entry.addedAt.isValid()) {
        s.scanDate = entry.addedAt.date();
        s.dateSource = DateUpload;
    }
    s.scanDateEdited = entry.dateEdited;
    s.uploadedAt = entry.addedAt;
    s.snapshotId = compare::isCloudScanId(entry.scanId) ? entry.scanId : QString();
    // Calculated from the date chosen above, so a scan without its own date gets its age at the
    // upload day.
    s.ageMonths = compare::ageInMonths(birthDate, s.scanDate);
    s.isBaseline = seriesIndex == series.baselineIndex();
    if (panel && panel->mesh) {
        s.mesh = panel->mesh;
        s.vertexCount = static_cast<int>(panel->mesh->GetNumberOfPoints());
        s.panelLabel = panel->index == 0 ? cranialreport::reportText(lang, "clr_panel_current_scan")
                       : panel->index == 1
                           ? cranialreport::reportText(lang, "clr_panel_previous_scan")
                           : cranialreport::reportText(lang, "clr_panel_nth_scan").arg(panel->index + 1);
    }
    s.anthropometry = analyses.anthropometry;
    s.asymmetry = analyses.asymmetry;
    s.volume = analyses.volume;
    if (stored) {
        s.sliceRows = stored->sliceRows;
        s.viewImages = stored->views;
        s.photoImages = stored->photos;
        s.sliceRowsLocal = stored->sliceRowsRank == compare::DataSourceRank::localCalculation;
        s.viewsLocal = stored->viewsRank == compare::DataSourceRank::localCalculation;
        // The dereference tests for an empty key: such a rank leaves the label empty, and the
        // payload then words the source from the scan's rows.
        if (*compare::dataSourceKey(stored->sliceRowsRank))
            s.dataSourceLabel = cranialreport::reportText(lang, compare::dataSourceKey(stored->sliceRowsRank));
        s.frankfurtAligned = compare::isFrankfurtAligned(stored->alignmentMethod);
        s.alignmentMethod = compare::alignmentMethodWord(stored->alignmentMethod);
    }
    if (s.photoImages.isEmpty() && photoProvider)
        s.photoImages = photoProvider();
    return s;
}

} // namespace fendral::reports::longitudinal
