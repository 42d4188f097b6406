#pragma once

#include "core/events/StorageEvents.h"
#include "reports/cranial/HeadMeasures.h"

#include <QList>
#include <QString>

#include <vtkSmartPointer.h>

class vtkPolyData;

// The per-scan head measurement of the comparison screen: the common horizontal levels a
// scan is cut at, the cranial indices of one cut, the level each scan is compared at and the
// CVAI verdict between the baseline and the newest scan. Pure functions of their arguments;
// measureHeadSlices may run on any thread when the measures it is given may.

namespace fendral::reports::compare {

using SliceRow = core::HeadSlicerSliceRow;
using SliceRows = QList<SliceRow>;

QList<int> defaultSliceHeightsMm(); // 30, 40, 50, 60, 70

// The heights usable on this mesh, in input order: h > 0, h above the lowest z and the top at
// least `marginMm` above h. Empty for a null or empty mesh.
QList<int> filterSliceHeightsForMesh(vtkPolyData* mesh, const QList<int>& heights, double marginMm);

QList<int> sliceHeightsOf(const SliceRows& rows);
QList<int> mergeSliceHeights(const QList<int>& a, const QList<int>& b);

// One row per distinct positive height, ascending, through measures.sliceAt; a cut that missed
// the mesh (no perimeter) is dropped. Empty without a slice measure, a mesh or heights.
SliceRows measureHeadSlices(const cranialreport::HeadMeasures& measures, const vtkSmartPointer<vtkPolyData>& mesh,
                            const QList<int>& heights);

struct SliceIndices {
    bool valid = false;
    int level = 0;
    double circumference = 0.0;
    double ap = 0.0;
    double ml = 0.0;
    double cephalicIndex = 0.0; // ML / AP x 100; 0 for AP 0
    double cva = 0.0; // longer minus shorter diagonal (mm); -1 when not computable
    double cvai = 0.0; // (longer - shorter) / shorter x 100; -1 when not computable
};
SliceIndices computeSliceIndices(const SliceRow& row);

int pickMaxCircumferenceLevel(const QList<QPair<int, double>>& levelCircumferences);
int maxCircumferenceLevel(const SliceRows& rows);
QList<int> validSliceLevels(const SliceRows& rows);
int lastScanWithRows(const QList<SliceRows>& scans, int index);
int commonSliceLevel(const QList<SliceRows>& scans, const QList<int>& indices, int target);
int commonSliceLevelOfAll(const QList<SliceRows>& scans, int target);
// One level per scan (0 without rows): the level all scans share, else the one the baseline
// and the current scan share, else the scan's own level of largest circumference.
QList<int> chooseSliceLevels(const QList<SliceRows>& scans, int currentIndex, int baselineIndex);

// The first row at that level, or null.
const SliceRow* rowAtLevel(const SliceRows& rows, int level);

struct CvaiValue {
    double cvai = -1.0;
    bool fromSliceRow = false;
};

// The report-dictionary key of the change from the baseline's CVAI to the current one.
QString cvaiVerdictKey(const CvaiValue& baseline, const CvaiValue& current, bool samePlane, bool sameDay);

} // namespace fendral::reports::compare
