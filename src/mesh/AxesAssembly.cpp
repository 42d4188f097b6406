/*
 * Builds three square grid planes through the origin and collects them in one vtkAssembly. The
 * constructor does the work in one pass, and the accessors hand out what it made. The assembly and
 * planes_ refer to the same actors, so a change made to a plane through planes() also shows in the
 * assembly.
 */
#include "mesh/AxesAssembly.h"

#include <vtkActor.h>
#include <vtkAssembly.h>
#include <vtkPlaneSource.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

namespace fendral::mesh {

AxesAssembly::AxesAssembly(double edgeLength, double opacity)
    : assembly_(vtkSmartPointer<vtkAssembly>::New())
{
    const double h = edgeLength / 2.0;
    struct PlaneLayout {
        double origin[3];
        double point1[3];
        double point2[3];
        double colour[3];
    };
    // Each plane lies at zero on one axis and spans -h to h on the other two; an edge of 200 gives
    // h = 100 and an XY square from (-100, -100, 0) to (100, 100, 0).
    const PlaneLayout layouts[3] = {
        {{-h, -h, 0.0}, {h, -h, 0.0}, {-h, h, 0.0}, {0.2, 0.4, 0.8}},
        {{-h, 0.0, -h}, {h, 0.0, -h}, {-h, 0.0, h}, {0.2, 0.8, 0.4}},
        {{0.0, -h, -h}, {0.0, h, -h}, {0.0, -h, h}, {0.8, 0.2, 0.4}},
    };
    for (int i = 0; i < 3; ++i) {
        const PlaneLayout& layout = layouts[i];
        auto source = vtkSmartPointer<vtkPlaneSource>::New();
        source->SetOrigin(layout.origin[0], layout.origin[1], layout.origin[2]);
        source->SetPoint1(layout.point1[0], layout.point1[1], layout.point1[2]);
        source->SetPoint2(layout.point2[0], layout.point2[1], layout.point2[2]);
        source->SetResolution(10, 10);
        auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        mapper->SetInputConnection(source->GetOutputPort());
        auto actor = vtkSmartPointer<vtkActor>::New();
        actor->SetMapper(mapper);
        vtkProperty* property = actor->GetProperty();
        property->SetColor(layout.colour[0], layout.colour[1], layout.colour[2]);
        property->SetOpacity(opacity);
        property->EdgeVisibilityOn();
        property->SetEdgeColor(0.7 * layout.colour[0], 0.7 * layout.colour[1], 0.7 * layout.colour[2]);
        property->SetLineWidth(1.0);
        property->LightingOff();
        assembly_->AddPart(actor);
        planes_[i] = actor;
    }
}

AxesAssembly::~AxesAssembly() = default;

vtkAssembly* AxesAssembly::assembly() const
{
    return assembly_;
}

} // namespace fendral::mesh
