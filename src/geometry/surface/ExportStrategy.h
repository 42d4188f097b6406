#pragma once

// Whether a product's export needs a watertight mesh, and the repair that makes it so.

#include <vtkSmartPointer.h>

#include <functional>
#include <memory>
#include <string>

class vtkPolyData;

namespace fendral::geometry::surface {

class IExportStrategy {
public:
    virtual ~IExportStrategy() = default;
    virtual bool requiresWatertight() const = 0;
    // A new closed surface, or null on failure; progress (may be empty) gets percentages.
    // droppedRegions (may be null) receives how many separate pieces the repair removed.
    // Only reads the mesh: any thread.
    virtual vtkSmartPointer<vtkPolyData> makeWatertight(vtkPolyData* mesh, const std::function<void(int)>& progress,
                                                        int* droppedRegions = nullptr) const = 0;
};

// Exports the mesh as it is.
class StandardExportStrategy : public IExportStrategy {
public:
    bool requiresWatertight() const override { return false; }
    vtkSmartPointer<vtkPolyData> makeWatertight(vtkPolyData* mesh, const std::function<void(int)>& progress,
                                                int* droppedRegions = nullptr) const override;
};

// For milling: every hole closed with a fitted patch, the patches relaxed; a hole no plane
// can patch (scan holes notching an open end) then gets the faired 3D fill, and what that
// leaves is closed by VTK's hole filler; only the largest connected piece kept, normals made
// consistent.
class CncWatertightExportStrategy : public IExportStrategy {
public:
    bool requiresWatertight() const override { return true; }
    vtkSmartPointer<vtkPolyData> makeWatertight(vtkPolyData* mesh, const std::function<void(int)>& progress,
                                                int* droppedRegions = nullptr) const override;
};

// "AFO" and "Lower Extremity" (exact names) in CNC mode repair; everything else exports as is.
std::unique_ptr<IExportStrategy> makeExportStrategy(const std::string& productName, bool cncMode);

} // namespace fendral::geometry::surface
