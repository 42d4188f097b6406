/*
 * Copies a contact surface and rewrites the copy's zone array: points with no inner shell within
 * reach get the not-zoned value, the others keep their zone. The input surfaces are left as they
 * were. A null result means either an empty contact or a cancelled run, so a caller that must tell
 * them apart has to look at its own cancel flag.
 */
#include "tools/helmet/FoamUnderShell.h"

#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>
#include <vtkUnsignedCharArray.h>

namespace fendral::tools::helmet {

namespace {

constexpr const char* kZoneTypeArray = "helmetZoneType";
constexpr unsigned char kNotZoned = 255;
constexpr unsigned char kNotHolding = 1;

} // namespace

vtkSmartPointer<vtkPolyData> foamUnderShell(vtkPolyData* contact, vtkPolyData* innerShell, double reachMm,
                                            const std::atomic<bool>* cancel)
{
    if (!contact || contact->GetNumberOfPoints() == 0) {
        return nullptr;
    }
    auto under = vtkSmartPointer<vtkPolyData>::New();
    under->DeepCopy(contact);
    // With no shell to measure against, the copy goes back with its zones as they came; nothing is
    // marked 255.
    if (!innerShell || innerShell->GetNumberOfPoints() == 0 || innerShell->GetNumberOfCells() == 0) {
        return under;
    }
    const vtkIdType count = under->GetNumberOfPoints();
    vtkDataArray* zones = under->GetPointData()->GetArray(kZoneTypeArray);
    auto marked = vtkSmartPointer<vtkUnsignedCharArray>::New();
    marked->SetName(kZoneTypeArray);
    marked->SetNumberOfTuples(count);
    // An array of another length cannot be matched point by point, so it counts as absent and
    // points within reach get 1.
    const bool zonesFit = zones && zones->GetNumberOfTuples() == count;
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(innerShell);
    locator->BuildLocator();
    // Only whether the shell lies within reach matters: the search stops there, which spares
    // the long searches from the points far outside a cropped shell.
    for (vtkIdType i = 0; i < count; ++i) {
        if (cancel && i % 1024 == 0 && cancel->load()) {
            return nullptr;
        }
        double p[3];
        under->GetPoint(i, p);
        double closest[3];
        vtkIdType cell = -1;
        int subId = 0;
        double distanceSquared = 0.0;
        const bool within =
            locator->FindClosestPointWithinRadius(p, reachMm, closest, cell, subId, distanceSquared) != 0;
        const unsigned char zone = zonesFit ? static_cast<unsigned char>(zones->GetComponent(i, 0)) : kNotHolding;
        marked->SetValue(i, !within || cell < 0 ? kNotZoned : zone);
    }
    // The old array is removed only after the loop, which still reads it through the zones
    // pointer.
    under->GetPointData()->RemoveArray(kZoneTypeArray);
    under->GetPointData()->AddArray(marked);
    return under;
}

} // namespace fendral::tools::helmet
