// Pickers created around the view's own picker.
#include "mesh/ViewCellPicker.h"

#include <vtkCellPicker.h>
#include <vtkNew.h>
#include <vtkPointPicker.h>
#include <vtkPropPicker.h>
#include <vtkSmartPointer.h>
#include <vtkWorldPointPicker.h>

void hover()
{
    auto allowed = mesh::newViewCellPicker();
    vtkSmartPointer<vtkCellPicker> kept = mesh::newViewCellPicker();
    vtkCellPicker* cell = vtkCellPicker::New();
    vtkNew<vtkPropPicker> prop;
    auto point = vtkSmartPointer<vtkPointPicker>::New();
    vtkWorldPointPicker* world = vtkWorldPointPicker::New();
    auto plain = vtkSmartPointer< vtkPicker >::New();
    // vtkCellPicker::New() in a comment does not count,
    const char* text = "nor vtkNew<vtkCellPicker> in a string";
}
