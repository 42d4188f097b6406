#pragma once

// Whether a helmet can be put on over the head: the opening against the head's widths, and,
// when the opening is too narrow, whether the shell is split so the opening can spread.

#include "geometry/helmet/HelmetCheckRecords.h"

#include <array>
#include <cstdint>
#include <vector>

class vtkDataObject;
class vtkPolyData;

namespace fendral::tools::helmet::validation {

struct OrientedShellMesh;

struct DonningAssessment {
    double openingWidthXMm = 0.0;
    double openingWidthYMm = 0.0;
    double headWidthXMm = 0.0;
    double headWidthYMm = 0.0;
    double undercutMm = 0.0;
    bool openingVerified = false; // every scanned level is split wide enough
    std::int32_t closedRingLevels = 0;
    double narrowestSlitMm = 0.0;
    bool needsCut = false; // a hinge or side cut is needed
    bool assessed = false;
};

// One polyline of a horizontal cut; a closed contour repeats its first point at the end.
struct SliceContour {
    std::vector<std::array<double, 3>> points;
    bool closed = false;
};

std::vector<SliceContour> sliceContoursAtHeight(vtkPolyData* mesh, double z);

// Winding-number test of (x, y) against the contour's xy projection.
bool contourContainsPoint(const SliceContour& contour, double x, double y);

// The opening 3 mm above the shell's lowest point against the head above it; when the head is
// wider, counts the levels at which the shell encircles the head. Without a ring around the
// head at the opening level the opening counts as 0 wide, so closed levels above it keep
// donningOk false with an undercut above 0. Fills donningChecked,
// donningUndercutMm, donningOk and closedRingLevels.
void checkOpeningDonning(const OrientedShellMesh& oriented, vtkPolyData* head, ShellCheckFigures& checks);

// The opening given by the boundary rim of an open surface against the head above the rim,
// and, when the head is wider, the slits at levels up to the head's widest level.
DonningAssessment assessDonningUndercut(vtkDataObject* head, vtkDataObject* rimSurface, double toleranceMm);

} // namespace fendral::tools::helmet::validation
