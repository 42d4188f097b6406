/*
 * Makes copies of a polydata at two depths: one fully separate, and one that owns its points and
 * attributes but shares the cell buffers, which saves copying the connectivity for edits that only
 * move points. Both start from an empty polydata and return it as it is for a null source.
 */
#include "mesh/DeepCopyPolyData.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkFieldData.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

namespace fendral::mesh {

namespace {

// Gives a new cell array object over the same buffers; a null input gives an empty array.
vtkSmartPointer<vtkCellArray> sharingBuffers(vtkCellArray* cells)
{
    auto shared = vtkSmartPointer<vtkCellArray>::New();
    if (cells) {
        shared->ShallowCopy(cells);
    }
    return shared;
}

} // namespace

vtkSmartPointer<vtkPolyData> deepCopyPolyData(vtkPolyData* source)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    if (source) {
        copy->DeepCopy(source);
    }
    return copy;
}

vtkSmartPointer<vtkPolyData> copySharingCells(vtkPolyData* source)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    if (!source) {
        return copy;
    }
    if (vtkPoints* points = source->GetPoints()) {
        // Of the source's type first: a deep copy into vtkPoints' default float array would
        // round double coordinates.
        auto own = vtkSmartPointer<vtkPoints>::Take(vtkPoints::New(points->GetDataType()));
        own->DeepCopy(points);
        copy->SetPoints(own);
    }
    // All four kinds are carried over because cell data is indexed across them in this order;
    // leaving one out would shift the ids of the later cells.
    copy->SetVerts(sharingBuffers(source->GetVerts()));
    copy->SetLines(sharingBuffers(source->GetLines()));
    copy->SetPolys(sharingBuffers(source->GetPolys()));
    copy->SetStrips(sharingBuffers(source->GetStrips()));
    copy->GetPointData()->DeepCopy(source->GetPointData());
    copy->GetCellData()->DeepCopy(source->GetCellData());
    copy->GetFieldData()->DeepCopy(source->GetFieldData());
    return copy;
}

} // namespace fendral::mesh
