#pragma once

// A helmet target for an asymmetric head: the fuller half of the head is kept and the other
// half replaced by its mirror image across the head's symmetry plane, the seam between the
// halves merged and smoothed over a few rings. Runs on the calling thread with VTK objects of
// its own; the head is only read. Ring growth and smoothing touch the seam band only; the
// side choice evaluates one distance per head point.

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

class vtkDataObject;
class vtkPoints;
class vtkPolyData;

namespace fendral::tools::helmet {

struct MirrorTargetParams {
    int seamRings = 4; // neighbour rings around the seam that are smoothed
    double mergeToleranceFactor = 0.1; // point merge tolerance, times the median edge length
    double taubinLambda = 0.5; // shrinking step
    double taubinMu = -0.53; // inflating step
    int smoothIterations = 5; // (lambda, mu) pairs
    double minDominance = 0.15; // below it the low-dominance warning is given
    double hybridCvaiPct = 15.0; // above it the hybrid-flow warning is given
};

struct MirrorTargetResult {
    vtkSmartPointer<vtkPolyData> target; // set only when ok
    int keptSide = 1; // 1: the half the plane normal points to; 0: the other half
    double confidence = 0.0; // 0 .. 1
    double dominance = 0.0; // 0: both sides equally full .. 1: all the excess on one side
    double seamErrorMm = 0.0; // median mirror mismatch at the seam
    bool watertight = false;
    bool lowDominance = false;
    std::vector<std::string> messages; // Turkish warnings and errors
    bool ok = false;
};

// The head must be a vtkPolyData. A zero-length normal falls back to (1, 0, 0). An empty head
// or a plane that leaves the kept side empty gives ok false, a null target and a message.
MirrorTargetResult buildMirrorTarget(vtkDataObject* head, const double origin[3], const double normal[3],
                                     double cvaiPct, const MirrorTargetParams& params);

// The fuller side (1 or 0, ties keep 1) and in *dominance how one-sided the fullness is: each
// point's mirror image that falls inside the head adds its depth, weighted by the point's
// "curvatureAmixed" area when the head has that float array, to the side of the point.
// Inside is judged on an outward-oriented copy, so the head's winding does not matter.
int chooseMirrorSide(vtkPolyData* head, const double origin[3], const double normal[3], double* dominance);

// p - 2 ((p - origin) . n) n with n the unit normal; p itself for a normal shorter than 1e-12.
std::array<double, 3> reflectAcrossPlane(const double p[3], const double origin[3], const double normal[3]);

// One simultaneous Laplacian step of the band points (in band order) towards the mean of
// their neighbours: p + factor (mean - p). Neighbours outside the band do not move.
void relaxPointsTowardNeighbours(const std::vector<vtkIdType>& band,
                                 const std::unordered_map<vtkIdType, std::vector<vtkIdType>>& adjacency,
                                 vtkPoints* points, double factor);

} // namespace fendral::tools::helmet
