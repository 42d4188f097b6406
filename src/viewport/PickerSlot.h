#pragma once

#include <vtkSmartPointer.h>

#include <vector>

class vtkCellPicker;
class vtkPolyData;
class vtkRenderer;
class vtkStaticCellLocator;

namespace fendral::viewport {

// One picker of the input router with its own tolerance, plus a small cache of cell
// locators for the large meshes it hits, so repeated picks on a scan stay fast. A locator
// is built after the first hit on a mesh of kLocatorMinCells cells or more and rebuilt only
// when its points or polygons change; at most kMaxLocators meshes are cached. GUI thread only.
class PickerSlot {
public:
    static constexpr int kLocatorMinCells = 4096;
    static constexpr std::size_t kMaxLocators = 8;

    // tolerance < 0 keeps VTK's default.
    explicit PickerSlot(double tolerance = -1.0);
    ~PickerSlot();

    // Picks (x, y, 0) in the renderer; true when the picker reports a hit.
    bool pick(double x, double y, vtkRenderer* renderer);
    // The picker, created on first use.
    vtkCellPicker* picker();

    void updatePickLocator(vtkPolyData* polyData);
    std::size_t locatorCount() const { return entries_.size(); }
    bool hasLocatorFor(vtkPolyData* polyData) const;

private:
    struct Entry {
        vtkPolyData* polyData = nullptr;
        vtkSmartPointer<vtkStaticCellLocator> locator;
        unsigned long pointsTime = 0;
        unsigned long polysTime = 0;
    };

    void dropOrphans();

    double tolerance_;
    vtkSmartPointer<vtkCellPicker> picker_;
    std::vector<Entry> entries_;
};

} // namespace fendral::viewport
