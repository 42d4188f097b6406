#pragma once

#include "reports/compare/SliceLevels.h"

#include <QHash>
#include <QImage>
#include <QMap>
#include <QString>

// What the comparison screen knows of each scan, by scan id: its slice rows, report views and
// photographs, each tagged with where it came from, and how its mesh was aligned. The panels,
// the timeline and the compare and follow-up reports all read this one record, so a number a
// report prints is the number the screen shows, with its source. Plain values, GUI thread only.

namespace fendral::reports::compare {

// Where a piece of a scan's data came from; a higher rank replaces a lower one, a lower one
// only fills empty data.
// The values are ints because the store keeps ranks as ints.
struct DataSourceRank {
    enum : int {
        none = 0,
        localCalculation = 1, // measured or rendered on this screen
        cloud = 2, // the scan's stored measurement record on the backend
        localTools = 3, // the head-scan session's own tools
    };
};

// How the mesh shown for a scan was aligned.
struct AlignmentMethod {
    enum : int {
        none = 0,
        frankfurtHistory = 1, // its recorded head alignment was replayed
        pcaOnly = 2, // no recorded alignment: only put into the working scan's frame
        hscPipeline = 3, // the head-scan session's own scan, or aligned by it
    };
};

// The report text key naming a source ("clr_local_calc", "clr_cloud", "clr_local_tools");
// empty for none or an unknown rank.
const char* dataSourceKey(int rank);
// The report's word for an alignment method ("frankfurt-history", "pca-only",
// "hsc-pipeline"); empty for an unknown method.
QString alignmentMethodWord(int method);
// Methods 1 and 3 put the head into the Frankfurt frame.
bool isFrankfurtAligned(int method);

struct ScanDataEntry {
    SliceRows sliceRows;
    int sliceRowsRank = DataSourceRank::none;
    QMap<QString, QImage> views; // "front", "back", "right", "left", "top"
    int viewsRank = DataSourceRank::none;
    QMap<QString, QImage> photos;
    int photosRank = DataSourceRank::none;
    int alignmentMethod = AlignmentMethod::none;
    bool cloudChecked = false; // the cloud answered for its stored measurements
    bool cloudHasData = false; // that answer held data, or a snapshot was stored since
    int meshRevision = 0; // bumped whenever the scan's mesh changes in its panel
    int sliceRowsRevision = -1; // meshRevision of locally measured rows; -1 for other sources
    int viewsRevision = -1; // meshRevision of locally rendered views; -1 for other sources
};

class ScanDataStore {
public:
    // Finds or creates the scan's record.
    ScanDataEntry& entry(const QString& scanId) { return entries_[scanId]; }
    // Null when absent; never creates.
    const ScanDataEntry* find(const QString& scanId) const;
    void remove(const QString& scanId) { entries_.remove(scanId); }

    // The setters refuse (false, nothing stored) empty data, rank 0, and a lower rank than
    // stored non-empty data of rank 1 to 3; otherwise the new data replaces the old. A refusal
    // after the rank test leaves the (possibly new, empty) entry behind.
    // Local rows (rank 1) remember the revision they were measured for (the current
    // meshRevision when revision is negative).
    bool setSliceRows(const QString& scanId, const SliceRows& rows, int rank, int revision);
    bool setViews(const QString& scanId, const QMap<QString, QImage>& views, int rank);
    // Adds the photos (non-null ones, by name) to those of the same rank; a different accepted
    // rank starts over with the new ones.
    bool mergePhotos(const QString& scanId, const QMap<QString, QImage>& photos, int rank);
    // The head-scan session's captured views (rank 3), added to its earlier ones.
    void mergeToolViews(const QString& scanId, const QMap<QString, QImage>& views);
    // Forgets the rows of whatever source (the surface they were cut from is gone).
    void clearSliceRows(const QString& scanId);
    void setCloudChecked(const QString& scanId, bool hasData);
    void bumpMeshRevision(const QString& scanId) { ++entry(scanId).meshRevision; }

private:
    QHash<QString, ScanDataEntry> entries_;
};

} // namespace fendral::reports::compare
