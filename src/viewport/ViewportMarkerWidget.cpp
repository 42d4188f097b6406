#include "viewport/ViewportMarkerWidget.h"

#include <vtkObjectFactory.h>

namespace fendral {

vtkStandardNewMacro(ViewportMarkerWidget);

} // namespace fendral
