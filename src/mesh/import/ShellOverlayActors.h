#pragma once

#include "mesh/repair/ShellAnalysis.h"

#include <vtkSmartPointer.h>

#include <vector>

class vtkActor;
class vtkPolyData;

namespace fendral::mesh {

namespace import_analysis {

// The colour of the shell of rank index (0 the largest) in the repair preview: the kept
// shell green, shells inside it red and other extra shells orange, darker with their rank.
void shellOverlayColour(std::size_t index, bool insideLargest, double rgb[3]);

// One actor per non-empty shell of the report, in its order; empty for a null mesh.
std::vector<vtkSmartPointer<vtkActor>> buildShellComponentActors(vtkPolyData* mesh,
                                                                 const std::vector<mesh::ShellInfo>& shells);

} // namespace import_analysis

} // namespace fendral::mesh
