/*
 * Builds one relief value for each target point, by plain index copy or by a nearest-point search
 * in the source. The choice rests on point count and connectivity, not on coordinates, because
 * moved points are just what the index copy is meant for. The new array is filled completely
 * before the target's point data is changed.
 */
#include "geometry/helmet/HelmetRelief.h"

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <limits>

namespace fendral::tools::helmet {

namespace {

// The target is the source with its points moved: the same points in the same order, joined
// by the same cells. Only then does index i mean the same place on both.
bool samePointOrder(vtkPolyData* target, vtkPolyData* source)
{
    // One mesh passed as both arguments needs no cell walk; the growth shell in the target chain
    // is handled this way.
    if (target == source) {
        return true;
    }
    // The cheap totals come first, so a decimated target is usually turned away before any cell is
    // read.
    if (target->GetNumberOfPoints() != source->GetNumberOfPoints() ||
        target->GetNumberOfCells() != source->GetNumberOfCells()) {
        return false;
    }
    vtkCellArray* const targetCells[] = {target->GetVerts(), target->GetLines(), target->GetPolys(),
                                         target->GetStrips()};
    vtkCellArray* const sourceCells[] = {source->GetVerts(), source->GetLines(), source->GetPolys(),
                                         source->GetStrips()};
    vtkNew<vtkIdList> a;
    vtkNew<vtkIdList> b;
    // Each kind is compared by itself, since equal totals can hide a different split, such as one
    // line and two polygons against three polygons. A missing array counts as zero cells.
    for (int kind = 0; kind < 4; ++kind) {
        vtkCellArray* t = targetCells[kind];
        vtkCellArray* s = sourceCells[kind];
        const vtkIdType count = t ? t->GetNumberOfCells() : 0;
        if (count != (s ? s->GetNumberOfCells() : 0)) {
            return false;
        }
        for (vtkIdType c = 0; c < count; ++c) {
            // Reached only when both arrays hold cells, so neither pointer is null here. Ids are
            // compared in stored order: triangle 0-1-2 against 1-2-0 counts as different and leads
            // to the nearest-point search.
            t->GetCellAtId(c, a);
            s->GetCellAtId(c, b);
            if (a->GetNumberOfIds() != b->GetNumberOfIds()) {
                return false;
            }
            for (vtkIdType k = 0; k < a->GetNumberOfIds(); ++k) {
                if (a->GetId(k) != b->GetId(k)) {
                    return false;
                }
            }
        }
    }
    return true;
}

} // namespace

HelmetReliefResult computeHelmetRelief(vtkPolyData* target, vtkPolyData* source, const std::vector<float>& values,
                                       double upperReferenceMm)
{
    HelmetReliefResult result;
    // The size check is what keeps every later index into the values in range, on both paths.
    if (!target || !source || target->GetNumberOfPoints() == 0 || source->GetNumberOfPoints() == 0 ||
        values.size() != static_cast<std::size_t>(source->GetNumberOfPoints())) {
        return result;
    }
    const vtkIdType targetCount = target->GetNumberOfPoints();
    const vtkIdType sourceCount = source->GetNumberOfPoints();
    auto relief = vtkSmartPointer<vtkFloatArray>::New();
    relief->SetName(kHelmetReliefArray);
    relief->SetNumberOfComponents(1);
    relief->SetNumberOfTuples(targetCount);
    if (samePointOrder(target, source)) {
        for (vtkIdType i = 0; i < targetCount; ++i) {
            relief->SetValue(i, values[static_cast<std::size_t>(i)]);
        }
    } else {
        auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
        locator->SetDataSet(source);
        locator->BuildLocator();
        for (vtkIdType i = 0; i < targetCount; ++i) {
            double p[3];
            target->GetPoint(i, p);
            // The locator gives a negative id when it finds nothing, and such a point gets NaN so
            // that it cannot be mistaken for a relief of zero.
            const vtkIdType nearest = locator->FindClosestPoint(p);
            relief->SetValue(i, nearest >= 0 && nearest < sourceCount ? values[static_cast<std::size_t>(nearest)]
                                                                      : std::numeric_limits<float>::quiet_NaN());
        }
    }
    // Removes the array of an earlier run, so the target carries a single one under this name.
    target->GetPointData()->RemoveArray(kHelmetReliefArray);
    target->GetPointData()->AddArray(relief);
    result.ok = true;
    result.rangeMinMm = 0.0;
    // The upper end is at least 1 mm, so the range never has zero width: a reference of 0.4 gives
    // 0 to 1, and 6.5 gives 0 to 6.5.
    result.rangeMaxMm = std::max(1.0, upperReferenceMm);
    return result;
}

} // namespace fendral::tools::helmet
