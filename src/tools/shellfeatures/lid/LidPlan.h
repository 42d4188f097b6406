#pragma once

// Where the lid's split plane meets a helmet band: the two lock positions (one each side of
// the head), the seam pieces to cut (stopping short of a cut hinge) and whether the seam is
// already cut. Coordinates of the aligned head in millimetres: x ear to ear (right side +x),
// y back to front, z up; the split plane's normal is (0, cos a, sin a) for the tilt a.
//
// Pure functions of their inputs: meshes are only read, any thread; the same result on any
// number of VTK's threads. Each test of the open
// edges extracts them again, linear in the mesh size; the plan builds one cell locator over
// its own copy of the mesh and casts 2 x 75 x 199 rays for the locks.

#include "tools/shellfeatures/lid/LidPreviewPlan.h"

#include <array>
#include <functional>
#include <vector>

class vtkPolyData;

namespace fendral::tools::shellfeatures {

// Fills the plan's outputs from its inputs (see LidPreviewPlan). On a refusal ok is false and
// statusKey says why: "hsd_lid_status_seam_no_band", a lock's key (LidLockResult) or the
// automatic hinge line's key. Never throws.
void computeLidPlan(LidPreviewPlan& plan);

// The section of the mesh with the plane, as polylines; ends closer than 0.75 mm are joined.
// Empty when the mesh has no points.
std::vector<LidPolyline> planeSectionLines(vtkPolyData* mesh, const LidPoint& origin, const LidPoint& normal);

// The runs of the lines' points that are not excluded and are at least minLengthMm long, or
// at least 3 mm long with both ends within 0.5 mm of the mesh's open edges; in the order found.
std::vector<LidPolyline> seamBandPieces(vtkPolyData* mesh, const std::vector<LidPolyline>& lines,
                                        const std::function<bool(const LidPoint&)>& excluded, double minLengthMm);

// True when open edges lying within halfWidthMm of the plane through point (midpoints within
// 30 mm of it) add up to more than minLengthMm on each side of the plane: the split exists.
bool isSeamCut(vtkPolyData* mesh, const LidPoint& point, const LidPoint& normal, double halfWidthMm,
               double minLengthMm);

// True when the known hinge has been cut: at least 12 open-edge points lie within 15 mm of it.
bool isHingeCut(vtkPolyData* mesh, const LidHingeState& hinge);

double distanceToHingeSegment(const LidHingeState& hinge, const LidPoint& p);

// Axis-aligned boxes as {xmin, xmax, ymin, ymax, zmin, zmax}.
using LidBox = std::array<double, 6>;

// True when some open-edge point lies outside every box (bounds inclusive); false for a null
// or empty mesh, or one without open edges.
bool hasBoundaryOutsideBoxes(vtkPolyData* mesh, const std::vector<LidBox>& boxes);

} // namespace fendral::tools::shellfeatures
