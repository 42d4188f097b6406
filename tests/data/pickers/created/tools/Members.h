// A picker held, not created, counts for nothing.
#include <vtkCellPicker.h>
#include <vtkSmartPointer.h>

struct Members {
    vtkSmartPointer<vtkCellPicker> picker;
};
