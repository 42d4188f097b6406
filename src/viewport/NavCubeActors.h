#pragma once

#include "viewport/NavCubeGeometry.h"

#include <QString>

#include <vtkSmartPointer.h>

#include <array>

class vtkActor;

namespace fendral::viewport {

// The 26 region actors of the orientation cube in one colour scheme: textured face
// plates, cylinder edge bars and corner balls, indexed like viewCubeDirections().
std::array<vtkSmartPointer<vtkActor>, kCubeRegionCount>
buildCubeActors(const std::array<QString, kCubeFaceCount>& labels, bool dark);

// The invisible, unpickable unit cube given to the orientation widget as its marker.
vtkSmartPointer<vtkActor> makeCubeBase();

} // namespace fendral::viewport
