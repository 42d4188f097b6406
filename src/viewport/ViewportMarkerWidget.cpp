#include "viewport/ViewportMarkerWidget.h"

#include <vtkObjectFactory.h>

vtkStandardNewMacro(ViewportMarkerWidget);
