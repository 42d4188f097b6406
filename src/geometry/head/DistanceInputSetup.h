#pragma once

// Setting the surface of a vtkImplicitPolyDataDistance from code that may itself run inside a
// parallel loop: the locator the input builds is built serially, inside a vtkSMPTools scope
// limited to one thread. The scope changes vtkSMPTools' process-wide configuration for its
// duration, so two threads must not set distance inputs at the same moment; afterwards the
// thread count in force before is back.

class vtkImplicitPolyDataDistance;
class vtkPolyData;

namespace fendral::geometry::head {

// Builds the mesh's cells when needed and sets the mesh as the distance's input in a
// one-thread scope. Afterwards the distance answers signed distances to the mesh (negative
// inside). Does nothing when either argument is null.
void setDistanceInputSingleThreaded(vtkImplicitPolyDataDistance* distance, vtkPolyData* mesh);

// Sets the surface as the evaluator's input in a one-thread scope on the current backend with
// nested parallelism off, and evaluates it once at the origin so that everything it builds
// lazily exists before concurrent use. The previous configuration is restored, also when an
// exception passes (it is rethrown). Does nothing when either argument is null.
void setDistanceInputInSingleThreadScope(vtkImplicitPolyDataDistance* evaluator, vtkPolyData* surface);

} // namespace fendral::geometry::head
