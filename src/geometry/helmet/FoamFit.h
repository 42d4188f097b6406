#pragma once

// How the foam contact surface of a helmet sits on the head: per head point the clearance to
// the contact surface (positive for a gap, negative where the head lies beyond the foam), a
// pressure proxy, how abruptly the clearance changes and how much of the head is in contact,
// condensed into a HelmetFitReport with its issues. Stateless; the only lasting effect is the
// point arrays written onto the analysed (head) surface. The signed distances run on every
// vtkSMPTools thread with one distance evaluator per thread; everything else on the caller's.

#include "geometry/helmet/HelmetCheckRecords.h"

#include <vtkSmartPointer.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class vtkAbstractArray;
class vtkDataSet;
class vtkDoubleArray;
class vtkPolyData;

namespace fendral::tools::helmet {

namespace validation {

// One byte per analysed point, 0 or 1; an index at or beyond the end reads as 0.
using PointMask = std::vector<std::uint8_t>;

struct FoamFitParams {
    double overCompressionMm = 0.75; // hold-zone minimum clearance below it: OVER_COMPRESSION
    double looseHoldMm = 4.5; // hold-zone median clearance above it: LOOSE_HOLD
    double insufficientMarginMm = 1.0; // growth median below defaultTauMm minus it: INSUFFICIENT_CLEARANCE
    double defaultTauMm = 6.0; // target clearance of points without a per-point one
    double holdPressureWeight = 2.0;
    double otherPressureWeight = 1.0;
};

struct ClearanceGradientReport {
    double maxGradient = 0.0; // mm of clearance per mm of surface distance
    double p95Gradient = 0.0;
    std::array<double, 3> maxGradientPosition{0.0, 0.0, 0.0};
    double contactFraction = 0.0;
    double contactAreaMm2 = 0.0;
    double measuredAreaMm2 = 0.0;
    std::vector<HelmetFitIssue> issues;
    bool valid = false;
};

// Marks the analysed points whose nearest contact point lies within searchRadiusMm and is
// zoned ("helmetZoneType" not 255) as considered, and those whose zone is the holding one (0)
// as held. Without a zone array every point in reach is considered and none held. Both masks
// stay empty when a surface is missing or the contact surface has no points.
void mapZoneTypes(vtkPolyData* analysed, vtkPolyData* contact, PointMask& consideredMask, PointMask& holdMask,
                  double searchRadiusMm);

// The zones' planned foam gap ("helmetClearanceMm" of the contact surface, which the liner
// carries over from the target it was offset from) read at each analysed point's nearest
// contact point within searchRadiusMm, the point mapZoneTypes judges it by: a double array of
// that name with one tuple per analysed point, NaN where no contact point lies within reach.
// Null when a surface is missing or empty or the contact surface has no such array.
vtkSmartPointer<vtkDoubleArray> plannedClearanceOnAnalysed(vtkPolyData* analysed, vtkPolyData* contact,
                                                           double searchRadiusMm);

// The fit report of the analysed surface against the contact surface; writes "fitClearanceMm"
// (NaN where not considered) and "fitPressureProxy" onto the analysed surface once both
// surfaces have points. `tau` (per-point target clearance), `holdMask` and `consideredMask`
// may be null; a point past the end of `tau` or whose target there is not finite is judged by
// defaultTauMm. Invalid when no point was considered, or when cancel (may be null) was set
// while the distances were measured.
HelmetFitReport analyzeFoamFit(vtkPolyData* analysed, vtkPolyData* contact, vtkAbstractArray* tau,
                               const PointMask* holdMask, const FoamFitParams& params, const PointMask* consideredMask,
                               const std::atomic<bool>* cancel = nullptr);

// The steepest clearance change to a cell neighbour at every point ("fitClearanceGradient")
// and the share of the measured area within contactBandMm of the foam. Needs the double
// "fitClearanceMm" of analyzeFoamFit; invalid without it.
ClearanceGradientReport checkClearanceGradient(vtkPolyData* analysed, double contactBandMm, double gradientLimit,
                                               double minContactFraction);

// Signed distance of every query point to the surface (negative on the side opposite its
// normals), on every vtkSMPTools thread. Once cancel (may be null) is set the points left are
// not measured (0).
std::vector<double> signedPointSurfaceDistances(vtkDataSet* query, vtkPolyData* surface,
                                                const std::atomic<bool>* cancel = nullptr);

// Clearance of every query point to the surface, seen from `centre` (inside both): the distance
// to its closest surface point, positive where that point lies farther out from the centre than
// the query point (the query point is inside), negative where it lies nearer and the segment
// from the centre to the query point crosses the surface an odd number of times (the query point
// is beyond the surface). The side comes from the centre, not from the surface's normals, which
// are unreliable on a scan's folds and on the slivers of a fan at a pole. The distances on every
// vtkSMPTools thread, the crossings of the few nearer ones on the calling thread; each value
// depends on its point alone, so the thread count does not change them. Once cancel (may be
// null) is set the points left are not measured (0).
std::vector<double> radialClearances(vtkDataSet* query, vtkPolyData* surface, const std::array<double, 3>& centre,
                                     const std::atomic<bool>* cancel = nullptr);

// One third of each fan triangle's area to each of its corners; empty for a null surface.
std::vector<double> vertexAreas(vtkPolyData* surface);

} // namespace validation

// The short seating check of a built liner: true when no considered head point lies deeper
// than toleranceMm beyond the contact surface. *minClearanceMm (may be null) receives the
// smallest clearance, 0 when nothing was measured; it is not touched for missing surfaces.
// Writes the fit arrays onto `analysed`. A set cancel (may be null) stops it early: false, not
// measured.
bool isFoamSeatingClean(vtkPolyData* analysed, vtkPolyData* contact, double toleranceMm, double* minClearanceMm,
                        const std::atomic<bool>* cancel = nullptr);

} // namespace fendral::tools::helmet
