#pragma once

// The one check every device file passes before it is written: what the surface is as a file
// stores it (corners at one single-precision position are one point), measured, and judged
// against what the product says its device is. measureSolid is pure and safe on any thread for
// a mesh no other thread changes; the texts of judgeForExport are translated, so they are made
// on the GUI thread or after the language is set.

#include "mesh/MeasuredCrossings.h"
#include "mesh/WallFigures.h"
#include "mesh/geom/WallRays.h"

#include <QString>
#include <QStringList>

#include <vtkSmartPointer.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class vtkPolyData;

namespace fendral::mesh {

// One connected piece: triangles sharing corner positions.
struct SolidPiece {
    std::int64_t triangles = 0;
    // Signed volume of its triangles in mm3: positive when a closed piece faces outwards.
    double volumeMm3 = 0.0;
    bool closed = false; // no open and no non-manifold edge
    double bounds[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
};

struct SolidMeasure {
    std::int64_t triangles = 0;
    // Largest |volume| first.
    std::vector<SolidPiece> pieces;
    // Edges of one triangle, and of three or more.
    std::int64_t openEdges = 0;
    std::int64_t nonManifoldEdges = 0;
    // Edges of two triangles that both run it the same way (one of them faces the wrong way).
    std::int64_t wronglyWoundEdges = 0;
    // Closed, consistently wound pieces that face inwards and lie inside no other piece's box.
    std::int32_t inwardPieces = 0;
    // Pairs of triangles that cross each other (detectSelfIntersections); -1 when not measured.
    std::int64_t crossingPairs = -1;
    // The wall by rays (measureWallByRays); no samples when not measured.
    WallRayFigures wall;
    // The measure gave up on SolidMeasureOptions::cancel: none of its figures is to be used.
    bool stopped = false;

    std::int32_t pieceCount() const { return static_cast<std::int32_t>(pieces.size()); }
    bool closed() const { return triangles > 0 && openEdges == 0 && nonManifoldEdges == 0; }
    double totalVolumeMm3() const;
};

struct SolidMeasureOptions {
    bool crossings = true;
    // The crossing pairs of this very surface when the caller counted them already (>= 0):
    // taken as the measure instead of testing again.
    std::int64_t knownCrossingPairs = -1;
    // Above 0: the wall is measured by rays reaching this deep (mm), starting only on the
    // wallPieces largest pieces (0: every piece) and nowhere wallLeftOut holds for (null:
    // nowhere). wallLeftOut is called on the measuring thread with a cell's centre.
    double wallProbeMm = 0.0;
    std::int32_t wallPieces = 0;
    std::function<bool(const double point[3])> wallLeftOut;
    // The shortest wall sample a thin patch of the wall counts (WallRayFigures::thinPatchMm).
    double wallPatchFloorMm = 0.0;
    // The wall of this very surface when the caller measured it already with these options
    // (samples > 0): taken as the measure instead of casting the rays again.
    WallRayFigures knownWall;
    // Rising percentages 0 to 100 (may be empty); called on the measuring thread and the SMP pool.
    std::function<void(int)> progress;
    // May be null. Looked at between the stages and every few ten thousand triangles inside
    // them (the crossing test and the wall rays included); once set, the measure returns
    // stopped, with no further progress.
    const std::atomic<bool>* cancel = nullptr;
};

// The surface with its points at the single-precision positions an STL file stores: the
// surface itself when its points are single precision already, otherwise a copy sharing its
// cells. Files of device surfaces are written from these positions, and a crossing can appear
// or go where two triangles nearly touch, so the crossings are counted on them.
vtkSmartPointer<vtkPolyData> withSinglePrecisionPoints(vtkPolyData* polyData);

// Cost: one hash of the corner positions and edges, a union-find over the triangles and, with
// crossings, the grid-accelerated self-intersection test (about linear, VTK SMP threads) of the
// single-precision positions; with a wall probe, the wall rays.
// Null or empty input gives an empty measure (no triangles, so not closed).
SolidMeasure measureSolid(vtkPolyData* polyData, const SolidMeasureOptions& options = {});

// What the product says its device is.
struct ExportExpectations {
    // Separate pieces the device is made of (a helmet's shell, its lid and two locks: 4); 0 when
    // the product cannot say, and the pieces are then named but not judged.
    std::int32_t parts = 1;
    WallFigures wall;
    // A wall thinner than this fails (0: no limit): the known thinnest, or the 5th percentile
    // of the wall measured by rays.
    double minimumWallMm = 0.0;
    // The wall the product built the device with (its thinnest and thickest where it varies);
    // when known, the gate measures the wall by rays, names its 5th to 95th percentile and fails
    // a 5th percentile under kBuiltWallShare of the thinnest.
    WallFigures builtWall;
    // The built wall is even wherever the rays start (a helmet's shell outside its lock seats):
    // a patch of it thinner than kBuiltWallShare of the thinnest (WallRayFigures::thinPatchMm,
    // from the samples of at least half the thinnest) fails too, though it covers too little of
    // the wall to move the 5th percentile.
    bool evenWall = false;
    // The pieces that make the device's wall, largest first (a helmet's shell and lid, not its
    // lock keys), and the places where it is thin on purpose (a lock seat's pocket): the wall
    // rays start only on those pieces and outside those places. 0 and null: everywhere.
    std::int32_t wallPieces = 0;
    std::function<bool(const double point[3])> wallLeftOut;
    // A surface that is not a solid (a scan exported as it is) is described, not refused.
    bool solidRequired = true;
};

struct ExportVerdict {
    SolidMeasure measure;
    // What was measured, e.g. "closed, 1 piece, 0 crossings, wall 2.9-3.1 mm".
    QString summary;
    // One translated line per criterion the surface fails; empty when it passes.
    QStringList failures;
    bool passed() const { return failures.isEmpty(); }
};

// Of the wall the product built, the share its 5th percentile must reach.
inline constexpr double kBuiltWallShare = 0.9;

// The wall rays measured on a surface for some expectations, with that surface's
// surfaceFingerprint: a later check of the very surface for the same expectations takes them.
struct MeasuredWall {
    WallRayFigures figures;
    std::uint64_t fingerprint = 0;
    bool known() const { return figures.samples > 0 && fingerprint != 0; }
    // Whether the figures describe surface as it is now: known, and measured in a surface with
    // its fingerprint. False for null. Cost: one pass over surface, only when known.
    bool isOf(vtkPolyData* surface) const;
};

// Where a wall measured by rays falls short of what the expectations ask of it.
struct WallShortfalls {
    // The least its 5th percentile may be: the least wall, or the built wall's share when higher.
    double leastMm = 0.0;
    bool underLeast = false; // the 5th percentile under minimumWallMm
    bool underBuilt = false; // the 5th percentile under kBuiltWallShare of the built thinnest
    bool thinPatch = false; // an even wall's thin patch under that share (not counted with underBuilt)
    bool any() const { return underLeast || underBuilt || thinPatch; }
};
WallShortfalls wallShortfalls(const WallRayFigures& wall, const ExportExpectations& expected);
// What the export says of each shortfall (translated, empty when the wall is sound or not measured).
QStringList wallShortfallTexts(const WallRayFigures& wall, const ExportExpectations& expected);

// What measureSolid measures for these expectations: the wall rays when the built wall is known.
SolidMeasureOptions measureOptionsFor(const ExportExpectations& expected);

ExportVerdict judgeForExport(const SolidMeasure& measure, const ExportExpectations& expected);

// The wall alone, as measureSolid with measureOptionsFor measures it (no samples when the
// expectations measure no wall, or once cancel is set). Any thread, on a mesh no other thread
// changes.
WallRayFigures measureWallForExport(vtkPolyData* polyData, const ExportExpectations& expected,
                                    const std::atomic<bool>* cancel = nullptr);

// measureSolid (with measureOptionsFor) then judgeForExport. A carried count (the record's
// crossings) stands for the crossing test, and a carried wall for the wall rays, when polyData
// is still the surface it was measured on.
ExportVerdict checkForExport(vtkPolyData* polyData, const ExportExpectations& expected,
                             const std::function<void(int)>& progress = {}, const MeasuredCrossings& carried = {},
                             const MeasuredWall& carriedWall = {});

} // namespace fendral::mesh
