#pragma once

#include <vtkSmartPointer.h>

#include <array>
#include <vector>

class vtkPolyData;

// Limb lengthening: the surface is cut by the horizontal plane z = a, the part above stays,
// the part below moves down by b, and a bridge of Hermite rings fills the gap between the
// lowered cut contour and the one left in place. Bridge cells are painted orange, the rest
// beige ("Colors" cell scalars), and the pieces are welded into one surface.
//
// Free functions over VTK filters: no Qt, no scene, no state. Each call builds its own
// filters, so separate surfaces may be processed on separate threads. Cost: preparing a surface
// is linear in it with VTK's filters (triangulation, normals) and a shell check; a preview of a
// prepared one-shell surface clips and cuts only the triangles the plane crosses and copies the
// rest (one plain pass), other surfaces go through the whole clip, cut, weld and orientation;
// plus 2 x N x rows bridge triangles per contour of N points.

namespace fendral::geometry::limb {

inline constexpr unsigned char kLengtheningBodyRgb[3] = {235, 222, 199};
inline constexpr unsigned char kLengtheningBridgeRgb[3] = {255, 140, 0};
inline constexpr int kMaxLengtheningRows = 600;

// The lengthened surface. Null for a null input or one without points; a plain deep copy
// (no cut, no colours) when b <= 0. A plane that misses the surface leaves it whole (in
// place below, moved down by b above). The input is never modified.
vtkSmartPointer<vtkPolyData> buildLengthenedPreview(vtkPolyData* surface, double a, double b);

// The surface the cut works on: the input triangulated, with consistent point normals that
// orient the bridge. It depends on the input only, so a caller previewing many cut heights
// of one surface prepares it once. Null for a null input or one without points.
vtkSmartPointer<vtkPolyData> prepareLengtheningSurface(vtkPolyData* surface);

// buildLengthenedPreview on a surface prepared by prepareLengtheningSurface. Null for a null
// surface; a deep copy of original (no cut, no colours) when b <= 0.
vtkSmartPointer<vtkPolyData> buildLengthenedPreviewFromPrepared(vtkPolyData* prepared, vtkPolyData* original, double a,
                                                                double b);

// The plane's cut of a prepared surface: what a preview needs that does not depend on the
// lengthening amount, so a caller changing only the amount cuts once. The parts are read, never
// changed, by buildLengthenedPreviewFromCut.
//
// On a prepared surface that is one consistently oriented manifold shell (the common scan), only
// the band of triangles the plane crosses is clipped and cut; the triangles wholly above or below
// are taken from the prepared surface as they are when the preview is assembled. Otherwise the
// whole surface is clipped (upper, lower).
struct LengtheningCut {
    double requestedHeight = 0.0; // the cut height asked for
    double height = 0.0; // the plane used, moved clear of the surface's points
    vtkSmartPointer<vtkPolyData> upper; // the part above the plane (whole-surface cut only)
    vtkSmartPointer<vtkPolyData> lower; // the part below, not yet moved down (whole-surface cut only)
    vtkSmartPointer<vtkPolyData> contours; // the cut's polylines with point normals
    double averageEdge = 0.0; // of the prepared surface (the bridge's row spacing)
    // Band cut: the prepared surface, each of its cells' side (+1 above, -1 below, 0 crossing)
    // and the clipped crossing cells; their points carry "LengtheningSourcePoint", the prepared
    // surface's point id (interpolated, so meaningless, on the points the clip made).
    vtkSmartPointer<vtkPolyData> prepared;
    std::vector<signed char> side;
    vtkSmartPointer<vtkPolyData> upperBand;
    vtkSmartPointer<vtkPolyData> lowerBand;
    bool band() const { return prepared != nullptr; }
    bool empty() const;
};

// The cut at height a of a surface prepared by prepareLengtheningSurface; empty for a null one.
// A band cut costs a pass over the cells and a clip of the crossing ones; a whole-surface cut a
// clip and a cut of the whole surface, its parts holding about one more copy of it.
LengtheningCut cutLengtheningSurface(vtkPolyData* prepared, double a);

// How a preview was built: from the band (the kept triangles copied, the normals summed and the
// orientation carried over from the prepared surface) or by the whole-surface clip, weld and
// VTK's orientation pass.
enum class LengtheningBuild { Band, WholeSurface };

// buildLengthenedPreviewFromPrepared from a cut made beforehand: the same polydata, bit for bit.
// Null for an empty cut or a null original; a deep copy of original when b <= 0. A band cut whose
// seam does not join into one consistently oriented shell is built the whole-surface way.
vtkSmartPointer<vtkPolyData> buildLengthenedPreviewFromCut(const LengtheningCut& cut, vtkPolyData* original, double b,
                                                           LengtheningBuild* how = nullptr);

// The reference the band build is held to: the whole prepared surface clipped, cut, moved,
// bridged, welded and oriented by VTK's normals filter, whatever the surface.
vtkSmartPointer<vtkPolyData> buildLengthenedPreviewWholeSurface(vtkPolyData* surface, double a, double b);

// Bridge rows for a gap of b on a surface of average edge length L: round(b / L) clamped to
// 1..600; 1 when L <= 1e-6.
int lengtheningBridgeRows(double averageEdge, double b);

// Triangles between the cut contours (polylines with point normals, as vtkCutter and
// vtkStripper give them) lowered by b and left at a, rows rings apart. Polylines whose ends
// meet within 1e-4 are joined first; a chain whose ends meet is a closed loop and its rings
// close. A chain that stays open ends at a hole of the scan and gets an open strip, so no
// band spans the hole. A closed loop with fewer than 3 distinct points or an open chain with
// fewer than 2 is skipped. Point scalars of the contour are carried to the ring points made
// from them.
vtkSmartPointer<vtkPolyData> buildLengtheningBridge(vtkPolyData* contours, double a, double b, int rows);

// Index triples joining rings 0..rows of N points (ring j holds points j N .. j N + N - 1),
// diagonals alternating like a checkerboard. Closed rings: 2 N rows triangles, empty unless
// N > 2 and rows > 0. Open strips: 2 (N - 1) rows triangles, empty unless N > 1 and rows > 0.
std::vector<std::array<int, 3>> ringStripTriangles(int N, int rows, bool closed = true);

// Mean edge length over about 2000 cells sampled at a fixed stride; 0 without cells.
double averageEdgeLength(vtkPolyData* surface);

// A deep copy moved by (0, 0, dz).
vtkSmartPointer<vtkPolyData> translatedCopyZ(vtkPolyData* surface, double dz);

// Sets a constant unsigned-char "Colors" cell array (3 components) as the cell scalars.
void paintCellColors(vtkPolyData* surface, const unsigned char rgb[3]);

} // namespace fendral::geometry::limb
