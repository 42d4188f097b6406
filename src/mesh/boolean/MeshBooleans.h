#pragma once

#include "core/Result.h"

#include <vtkSmartPointer.h>

#include <atomic>
#include <vector>

class vtkPolyData;

// Exact booleans of closed triangle surfaces (corefinement over an exact kernel), and the
// watertight test that guards them. Synchronous; run on the caller's thread; inputs are only
// read, so several calls may share inputs.

namespace fendral::mesh {

// Translation keys of the refusals.
inline constexpr const char* kBooleanNoInputKey = "mesh_boolean_no_input";
inline constexpr const char* kBooleanNotClosedKey = "mesh_boolean_not_closed";
inline constexpr const char* kBooleanSelfIntersectingKey = "mesh_boolean_self_intersecting";
inline constexpr const char* kBooleanFailedKey = "mesh_boolean_failed";
inline constexpr const char* kBooleanCancelledKey = "mesh_boolean_cancelled";

using BooleanResult = core::Result<vtkSmartPointer<vtkPolyData>>;

// base minus subtrahend (when given and not empty), then united with each tool in order that
// has cells. Every input is triangulated, its coincident points and repeated triangles
// merged, and it must then be closed and orientable; it is orientated to bound a volume.
// Refuses (null result, the key of the reason, inputs unchanged) a base without cells, an
// input that is not closed, an input that crosses itself, and a step whose result is empty
// or not closed. Cost: exact arithmetic, several times slower than floating point; the
// result's corners are rounded to doubles once at the end. Once cancel (may be null) is set it
// refuses with kBooleanCancelledKey at its next look: between the stages of reading each input
// and at the steps the corefinement reports.
BooleanResult booleanMeshesCgal(vtkPolyData* base, vtkPolyData* subtrahend, const std::vector<vtkPolyData*>& tools,
                                const std::atomic<bool>* cancel = nullptr);

// The closed shells of one mesh (a part modelled as blocks standing on a plate, say, whose
// shells overlap or share faces) united into one solid without crossing triangles. A mesh of
// one shell is returned as it is. Refuses as booleanMeshesCgal does, with the mesh unchanged.
// Cost: one corefinement per shell after the first.
BooleanResult uniteShells(vtkPolyData* mesh);

// True for a surface with cells whose triangles, after merging coincident points, use every
// edge exactly twice (closed and without non-manifold edges). Linear in the triangle count.
bool isWatertight(vtkPolyData* mesh);

} // namespace fendral::mesh
