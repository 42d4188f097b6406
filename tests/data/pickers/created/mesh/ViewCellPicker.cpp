// The one place that may create VTK's picker.
#include <vtkCellPicker.h>
#include <vtkSmartPointer.h>

vtkSmartPointer<vtkCellPicker> make() { return vtkSmartPointer<vtkCellPicker>::New(); }
