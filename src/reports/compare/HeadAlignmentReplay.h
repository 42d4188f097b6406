#pragma once

// Puts a scan back into the head frame it was aligned to in the head-scan tools, from the
// alignment history recorded there: either the stored final transform or the recorded
// operations (moves, landmark placements, the landmark alignment, rotations about a centre)
// replayed in order. Like the head-scan tools, the result is centred on the midpoint of the
// two ear landmarks when the history placed both, so a scan measures the same on both screens.
//
// Pure VTK on the given mesh; GUI-free and thread-safe for distinct meshes. Cost: one pass
// over the points per operation.

#include <QString>

#include <array>

class vtkPolyData;

namespace fendral::reports::compare {

using Point3 = std::array<double, 3>;

// Replays the history on the mesh in place. A final transform (JSON array of 16 numbers, row
// by row) that is not the identity within 0.001 is applied instead of the operations; any
// other final transform text falls back to them. Nothing changes for a null mesh or a history
// that is not a JSON array; unknown operations are skipped, missing numbers read as 0 and a
// missing marker type or axis as -1 (ignored). Returns true when the mesh was transformed.
bool replayHeadAlignmentHistory(vtkPolyData* mesh, const QString& history, const QString& finalTransform);

// The landmark alignment of the head-scan tools: p0..p2 the reference landmarks (0, 1, 2),
// hint landmark 3 (hintIsMarker3) or 4. The frame's x axis is the normal of the landmark
// plane, pointing away from landmark 3 (towards landmark 4); the origin lands on the line
// through the hint. On success the mesh is transformed and `applied` (when given) receives
// the 4x4 matrix used, row by row; degenerate landmarks leave the mesh unchanged and give
// false.
bool applyMarkerHeadAlignment(vtkPolyData* mesh, const Point3& p0, const Point3& p1, const Point3& p2,
                              const Point3& hint, bool hintIsMarker3, std::array<double, 16>* applied = nullptr);

// The name the alignment histories of a scan file are stored under: its base name with
// Turkish and accented letters folded, spaces as "_", only letters, digits, ".", "_" and "-"
// kept, and ".vtp" appended ("mesh.vtp" when nothing is left). "C:/scans/Bebek Ölçüm 2.ply"
// gives "Bebek_Olcum_2.vtp".
QString meshCacheFileName(const QString& path);

} // namespace fendral::reports::compare
