#pragma once

#include "tools/limb/flange/FlangeEdgeSelection.h"

#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <vector>

class vtkActor;
class vtkPolyData;

// The actors of the flange preview. GUI thread (they build VTK pipelines for the view).

namespace fendral::tools::flange {

using Colour = std::array<std::uint8_t, 3>;

// A tube along the run's points in the colour; null with fewer than 2 points.
vtkSmartPointer<vtkActor> makeRunEdgeActor(const std::vector<Vec3>& points, const Colour& colour, double tubeRadius);
// Gives every point of the polydata the colour as its "Colors" scalars.
void paintSolidColor(vtkPolyData* polyData, const Colour& colour);
// A translucent actor coloured by the point scalars; null without points.
vtkSmartPointer<vtkActor> makeFlangePreviewActor(vtkPolyData* polyData);

} // namespace fendral::tools::flange
