#pragma once

#include <vtkType.h>

#include <memory>
#include <vector>

class vtkPolyData;

namespace fendral::geometry::region {

// What happens to the cells of a confirmed region. The region select tool hands every
// confirmed region to one; a deformation of the selected cells plugs in here.
class IRegionDeformationStrategy {
public:
    virtual ~IRegionDeformationStrategy() = default;
    virtual void apply(vtkPolyData* mesh, const std::vector<vtkIdType>& cells) = 0;
    virtual const char* name() const = 0;
};

// Leaves the mesh as it is: the region is only shown.
class NoOpRegionDeformationStrategy : public IRegionDeformationStrategy {
public:
    void apply(vtkPolyData*, const std::vector<vtkIdType>&) override { }
    const char* name() const override { return "none"; }
};

// The strategy of a kind; every kind is the no-op one for now.
std::unique_ptr<IRegionDeformationStrategy> makeRegionDeformationStrategy(int kind);

} // namespace fendral::geometry::region
