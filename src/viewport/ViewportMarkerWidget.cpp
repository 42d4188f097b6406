#include "viewport/ViewportMarkerWidget.h"

#include <vtkObjectFactory.h>

namespace fendral::viewport {

vtkStandardNewMacro(ViewportMarkerWidget);

} // namespace fendral::viewport
