#pragma once

#include "core/geometry/Vec3.h"
#include "geometry/toecap/ToePlaneClip.h"

#include <vtkMatrix4x4.h>
#include <vtkSmartPointer.h>

#include <array>
#include <optional>
#include <vector>

class vtkPolyData;

namespace fendral::geometry::toecap {

// Replaces the toes of a foot by the toe box: the foot is cut a band's length C = max(bandMm, 2)
// behind the cut plane, the box at the cut plane, and the gap between the foot's open edge and
// the box mouth is closed by a lofted band (samples about 1.2 mm apart around and along), so
// the result is one surface. Parts of the foot beyond the band plane that are not connected to
// the toes (a second shell) are kept. With includeFoot false only the band and the box beyond
// the cut plane are returned (the preview). World coordinates; null on missing inputs, a
// degenerate frame (normal or lateral), no toe part, no open edge near either level, or no band
// triangles; the inputs are not modified. Cost: a few passes of VTK filters over the foot, at
// most 512 x 64 band samples. Any thread.
vtkSmartPointer<vtkPolyData> joinToeBoxToFoot(vtkPolyData* foot, vtkPolyData* box, const core::Vec3& origin,
                                              const core::Vec3& normal, const core::Vec3& lateral, double bandMm,
                                              bool includeFoot);

using Loop = std::vector<core::Vec3>;

// The foot's half of joinToeBoxToFoot, which depends on the foot, the cut plane and the band but
// not on the box: the local frame, the foot's open edge at the band plane (counter-clockwise in
// the frame) and, with includeFoot, the kept proximal foot and the pieces beyond the band plane
// that are not the toes. None on missing inputs, a degenerate frame, no toe part or no open edge
// near the band plane. Read, never changed, by joinToeBoxToFootSide, so one may serve many boxes.
// The foot is clipped by clipTrianglesBeyondPlane and, when the toes are one piece and the cut
// edges their only open edges near the band plane, the edge is read off the cut edges; VTK's
// clip and edge walk otherwise, or always with ToeCutPath::VtkOnly; the result is the same either
// way. use (may be null): what the own pass did.
struct ToeJoinFootSide {
    vtkSmartPointer<vtkMatrix4x4> toWorld;
    vtkSmartPointer<vtkMatrix4x4> toLocal;
    double bandMm = 0.0;
    bool includeFoot = false;
    ToeCutPath path = ToeCutPath::OwnWhereExact; // how joinToeBoxToFootSide cuts the box too
    Loop loop;
    vtkSmartPointer<vtkPolyData> proximal; // includeFoot only
    vtkSmartPointer<vtkPolyData> rest; // includeFoot only; may be empty
};
std::optional<ToeJoinFootSide> prepareToeJoinFootSide(vtkPolyData* foot, const core::Vec3& origin,
                                                      const core::Vec3& normal, const core::Vec3& lateral,
                                                      double bandMm, bool includeFoot,
                                                      ToeCutPath path = ToeCutPath::OwnWhereExact,
                                                      ToeCutUse* use = nullptr);
// The other half: the box clipped at the cut plane, the band and the weld; joinToeBoxToFoot gives
// the same polydata. The box is cut as the foot side's path says, the same way as the foot.
// Null on a null box, no open edge of the box at the cut plane or no band triangles. Cost: VTK
// filters over the box and the band only (and the kept foot with includeFoot).
vtkSmartPointer<vtkPolyData> joinToeBoxToFootSide(const ToeJoinFootSide& side, vtkPolyData* box);

// The band's sample counts: around from the two loop perimeters, along from the band length.
int bandSamplesAround(double perimeterFoot, double perimeterBox);
int bandRings(double bandMm);

// S points evenly spaced by arc length around the closed loop.
Loop resampleLoop(const Loop& loop, int samples);
// Triangles (as indices into a then b, b offset by a.size()) joining two closed loops, one per
// point of each loop.
std::vector<std::array<int, 3>> stitchLoops(const Loop& a, const Loop& b);

} // namespace fendral::geometry::toecap
