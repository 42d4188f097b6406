#pragma once

#include "torso/analysis/TorsoFrames.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <cstddef>
#include <vector>

class vtkPoints;
class vtkPolyData;

namespace fendral::scoliosis {

// The full landmark set of an aligned torso (x to the patient's right, y anterior, z up),
// derived from the user's C7 and ASIS pair on horizontal slices of the surface. Placed
// optional landmarks are copied as they are; every other point has a fixed fallback, so
// holes only move points to their fallbacks. Linear in the mesh size (one height index per
// estimate); pure, reads its inputs only.

// Vertebral levels: 0 C7, 1..12 T1..T12, 13..17 L1..L5, 18 sacrum.
struct TorsoLandmarks {
    Vec3 c7{}, upperAnterior{}, xiphoid{}, pubis{};
    Vec3 asisLeft{}, asisRight{};
    Vec3 posteriorPelvisLeft{}, posteriorPelvisRight{};
    Vec3 crestLeft{}, crestRight{};
    Vec3 trochanterLeft{}, trochanterRight{};
    Vec3 axillaLeft{}, axillaRight{};
    Vec3 scapulaLeft{}, scapulaRight{};
    std::vector<Vec3> thoracic; // T1..T12
    std::vector<Vec3> lumbar; // L1..L5
    Vec3 sacrum{};
    Vec3 ribHump{};
    bool valid = false;

    // The point of a vertebra level: C7 at 0 and below; 1..12 the thoracic point (the last
    // one when the list is shorter, C7 when empty); 13..17 the lumbar point (the last one,
    // or the sacrum when empty); the sacrum from 18 on.
    static Vec3 levelPoint(const TorsoLandmarks& torso, int level);
};

// Mesh points binned by height.
// The index holds the mesh's points (not a copy): they must not change while it is used.
class SliceIndex {
public:
    void build(vtkPolyData* mesh, double binSize);
    // The points with |p.z - z| <= halfWidth, in bin order and point order within a bin.
    void collect(double z, double halfWidth, std::vector<Vec3>& out) const;
    bool empty() const { return order_.empty(); }
    double lowest() const { return lowest_; }
    double highest() const { return highest_; }

private:
    int binOf(double z) const;
    Vec3 pointAt(vtkIdType i) const;

    vtkSmartPointer<vtkPoints> points_;
    const float* floats_ = nullptr; // the points' coordinates when kept as floats or doubles
    const double* doubles_ = nullptr;
    std::vector<int> order_; // point ids bin after bin
    std::vector<size_t> binStart_; // where each bin's ids start, and one past the last
    double binSize_ = 4;
    double lowest_ = 0;
    double highest_ = 0;
};

// The traced back groove, from the sacrum upward.
struct SpineLine {
    std::vector<double> z, x, y;
    bool valid = false;
};

// The groove (or spinous bump) of one slice nearest targetX; false with fewer than 20
// points or without any posterior point in [-80, 80).
bool spineGroovePoint(const std::vector<Vec3>& slice, double targetX, double z, Vec3& out);
// First point of smallest or largest x; false for an empty slice.
bool extremeX(const std::vector<Vec3>& slice, bool largest, Vec3& out);
// Dynamic programming over 5 mm rows between bottom and top (not valid below 20 apart).
SpineLine traceSpineLine(const SliceIndex& index, const Vec3& bottom, const Vec3& top);

// Not valid without a mesh, without C7 and both ASIS, or when C7 lies less than 50 above
// the mean ASIS height (C7 and the ASIS are then already copied).
TorsoLandmarks estimateTorsoLandmarks(vtkPolyData* alignedMesh, const UserLandmarks& landmarks);

} // namespace fendral::scoliosis
