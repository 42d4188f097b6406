#pragma once

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPolyData.h>

#include <vector>

namespace fendral::test {

// Every point and every line cell of a cut, for comparing two cuts exactly.
inline std::vector<double> cutRecord(vtkPolyData* cut)
{
    std::vector<double> record;
    for (vtkIdType i = 0; i < cut->GetNumberOfPoints(); ++i) {
        double p[3];
        cut->GetPoint(i, p);
        record.insert(record.end(), p, p + 3);
    }
    vtkNew<vtkIdList> ids;
    vtkCellArray* lines = cut->GetLines();
    for (lines->InitTraversal(); lines->GetNextCell(ids);) {
        record.push_back(-1.0 - double(ids->GetNumberOfIds()));
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k)
            record.push_back(double(ids->GetId(k)));
    }
    return record;
}

} // namespace fendral::test
