#pragma once

#include <vtkSmartPointer.h>

class vtkPolyData;

// The volume and surface of a head mesh, whole and split by a plane across its front-back
// axis, for the anterior/posterior volume ratio of the cranial reports.
//
// Volumes are the divergence-theorem flux of the field (0, 0, z): every triangle adds its
// mean height times its signed area projected on the xy plane. Faces in a plane of constant
// y and faces in z = 0 add nothing, so an open base at z = 0 and the open cut of either half
// need no closing. The split clips each triangle at the plane while it is summed, so both
// halves and the whole come from one pass over the cells (no cleaned or clipped copies),
// after a pass that finds the triangles' front-back extent.
// Polygons are fanned from their first point and strips split into triangles; lines and
// vertices are ignored; degenerate triangles add nothing.
//
// Pure functions of the mesh, which they only read: any thread, on a mesh no other thread
// changes. Cost: O(cells + points).

namespace fendral::reports::cranialreport::internal {

struct VolumeSplit {
    double totalVolumeCm3 = 0.0;
    double frontVolumeCm3 = 0.0; // the part with y above the cut
    double backVolumeCm3 = 0.0;
    double frontBackVolumeRatio = 0.0; // 0 when the back volume is not above 1e-9
    double totalAreaCm2 = 0.0;
    double frontAreaCm2 = 0.0;
    double backAreaCm2 = 0.0;
    double frontBackAreaRatio = 0.0; // 0 when the back area is not above 1e-9
    bool valid = false; // total volume or total area above 0
};

// Cut at y = ymin + (ymax - ymin) x fraction (fraction clamped to 0 ... 1). A null mesh or
// one whose triangles have fewer than four distinct corners gives the zero split (valid
// false); a cut outside
// the mesh leaves one part at 0. Only the corners of triangles count as points.
VolumeSplit splitVolumes(const vtkSmartPointer<vtkPolyData>& mesh, double fraction);

// mm³, never negative; 0 for a null mesh or one without polygons.
double enclosedVolume(vtkPolyData* mesh);
// mm²; 0 for a null mesh or one without polygons.
double surfaceArea(vtkPolyData* mesh);

} // namespace fendral::reports::cranialreport::internal
