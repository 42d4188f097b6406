#pragma once

#include "viewport/VtkWidget.h"

class vtkPolyData;
class vtkRenderer;

namespace fendral::workspace {

// The translucent copy of the working mesh that the 3D view can show over later edits.
// build replaces any previous preview: a deep copy of the surface (its cost), drawn by an
// invisible, unpickable actor added to the renderer; showing it is the view's business.
// Nothing happens without a surface or a renderer. GUI thread only.
void buildBodyPreview(viewport::VtkWidget::BodyPreview& preview, vtkPolyData* surface, vtkRenderer* renderer);

// Removes the actor from the renderer (when both exist) and releases everything.
void clearBodyPreview(viewport::VtkWidget::BodyPreview& preview, vtkRenderer* renderer);

} // namespace fendral::workspace
