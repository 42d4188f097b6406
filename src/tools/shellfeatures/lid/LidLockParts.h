#pragma once

// Fitting a buckle lock (frame, key and keeper parts plus two fill solids) to a helmet shell
// at a seam point. Lock-local coordinates are millimetres: x along the seam, y across it
// (positive away from the seam, which lies at y = -5), z along the outward surface normal;
// a LidLockFrame maps them to the world.
//
// Pure functions: the mesh and the locator are only read, so a caller on a worker passes a
// mesh and a locator that no other thread uses meanwhile. buildLidLocks samples a 75 x 199
// height grid once per lock (one pass over the mesh's faces, then exact tests of the faces
// under each ray; about 70 ms on a million triangles) and reuses it for the survey, the tilt
// search and both fills.

#include "tools/shellfeatures/lid/LidEvents.h"

#include <vtkSmartPointer.h>

#include <string>

class vtkAbstractCellLocator;
class vtkPolyData;

namespace fendral::tools::shellfeatures {

// A rounded-rectangle footprint in the lock's (x, y) plane.
struct LidLockShape {
    double halfWidth = 0.0;
    double vMin = 0.0;
    double vMax = 0.0;
    double cornerRadius = 0.0;
};

inline constexpr LidLockShape kLidFramePlateShape{7.0, -1.65, 24.6, 6.5};
inline constexpr LidLockShape kLidKeeperPlateShape{7.0, -24.6, -16.0, 6.5};
inline constexpr LidLockShape kLidKeyShape{3.6, -3.6, 3.0, 1.0};

// The keeper turns about the line y = 0, z = kLidKeeperHingeZ parallel to x.
inline constexpr double kLidKeeperHingeZ = 2.854;

// Signed distance from (u, v) to the footprint's outline; inside when <= 0.
double roundedRectDistance(const LidLockShape& shape, double u, double v);

// The height of the tilted keeper plate's bottom at position v for the tilt (radians).
double keeperTiltHeight(double v, double tiltRad);

// The three rigid parts in lock-local coordinates; any may be null when it could not be read.
struct LidLockPartMeshes {
    vtkSmartPointer<vtkPolyData> frame;
    vtkSmartPointer<vtkPolyData> key;
    vtkSmartPointer<vtkPolyData> keeper;
};

struct LidLockResult {
    bool ok = false;
    // Empty when ok; otherwise "hsd_lid_status_auto_failed", "hsd_lid_status_no_model",
    // "hsd_lid_status_lock_off_edge" or "hsd_lid_status_lock_too_curved".
    std::string statusKey;
    vtkSmartPointer<vtkPolyData> frameMesh; // world coordinates, null when absent
    vtkSmartPointer<vtkPolyData> keyMesh;
    vtkSmartPointer<vtkPolyData> keeperMesh;
    vtkSmartPointer<vtkPolyData> frameFill;
    vtkSmartPointer<vtkPolyData> keeperFill;
    double liftMm = 0.0; // how far the lock sits above its frame origin along the normal
    double tiltDeg = 0.0; // keeper tilt about its hinge axis
    double maxFillMm = 0.0; // deepest gap between the plates and the surface
};

// The surface normal at q averaged over 25 samples on a 3 mm grid in the plane across hint,
// each turned to the hint's side; the hint itself when the samples disagree too much.
LidPoint averagedSurfaceNormal(vtkPolyData* mesh, vtkAbstractCellLocator* locator, const LidPoint& q,
                               const LidPoint& hint);

// The lock frame at a seam point p on the surface for the split plane's unit normal: the
// normal is the averaged surface normal 16 mm across the seam (towards -seamNormal), and the
// frame origin lies 5 mm across from p, so p sits at lock-local y = -5.
LidLockFrame lockFrameAt(vtkPolyData* mesh, vtkAbstractCellLocator* locator, const LidPoint& p,
                         const LidPoint& seamNormal);

// As lockFrameAt, with the normals taken on a smoothed copy of the surface within 40 mm of p
// (the first one still turned away from the centre of the whole mesh): on a scan whose noise
// tilts single triangles by tens of degrees, the averaged normals still tilt the frame by
// degrees, and that reads as millimetres of fill. Costs one pass over the faces and a 20-pass
// windowed sinc of that patch; lockFrameAt's answer when no face lies that near.
LidLockFrame lockFrameOnSmoothedSurface(vtkPolyData* mesh, vtkAbstractCellLocator* locator, const LidPoint& p,
                                        const LidPoint& seamNormal);

// Fits the lock of the program's resources (loaded once per process) to the surface under
// the frame; offsetMm raises the sampled surface (the preview sits on the later outer wall).
// Failures are values: the result says why, and a lock refused as too curved keeps its lift,
// tilt and fill depth. The mesh and the locator are only read.
LidLockResult buildLidLocks(const LidLockFrame& frame, vtkPolyData* mesh, vtkAbstractCellLocator* locator,
                            double offsetMm);

// As above with the given part meshes; a missing part gives "hsd_lid_status_no_model".
LidLockResult buildLidLocks(const LidLockPartMeshes& parts, const LidLockFrame& frame, vtkPolyData* mesh,
                            vtkAbstractCellLocator* locator, double offsetMm);

// The part meshes with at least one cell, appended in the order frame, key, keeper, frame
// fill, keeper fill into a new polydata; null when none has a cell.
vtkSmartPointer<vtkPolyData> appendLidParts(const LidLockResult& result);

// A copy of the keeper turned by tiltRad about its hinge axis; the mesh itself when null or
// the tilt is below 1e-9.
vtkSmartPointer<vtkPolyData> tiltKeeper(vtkPolyData* keeper, double tiltRad);

// A copy of a lock-local mesh placed in the world, raised by liftMm along the normal; never
// scaled. Null stays null.
vtkSmartPointer<vtkPolyData> placeInLockFrame(vtkPolyData* mesh, const LidLockFrame& frame, double liftMm);

} // namespace fendral::tools::shellfeatures
