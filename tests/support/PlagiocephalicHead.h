#pragma once

// An aligned head for the helmet target tests and benchmarks: an ellipsoid 140 mm wide,
// 170 mm long and 150 mm high whose centre sits 40 mm above z = 0, its back-right quadrant
// flattened by up to `flattening` (a share of the radius) like a positional plagiocephaly,
// with scanner noise; optionally open below z = 0 like a scan that stops at the neck. The
// flattening is centred on `flatAzimuth`, radians from +y (front) towards +x (the patient's
// right): 0.75 pi, the default, is the right-back.

#include "ScanCorpus.h"

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace fendral::test {

inline vtkSmartPointer<vtkPolyData> plagiocephalicHead(int rings, int segments, double flattening,
                                                       std::uint32_t noiseSeed, bool openNeck = false,
                                                       double flatAzimuth = 0.75 * M_PI)
{
    vtkSmartPointer<vtkPolyData> head = corpus::ellipsoid(70.0, 85.0, 75.0, rings, segments);
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        double p[3];
        head->GetPoint(i, p);
        const double w = std::max(0.0, std::cos(std::atan2(p[0], p[1]) - flatAzimuth));
        const double scale = 1.0 - flattening * w * w;
        head->GetPoints()->SetPoint(i, p[0] * scale, p[1] * scale, p[2] + 40.0);
    }
    if (openNeck) {
        vtkNew<vtkCellArray> kept;
        vtkNew<vtkIdList> ids;
        for (vtkIdType c = 0; c < head->GetNumberOfCells(); ++c) {
            head->GetCellPoints(c, ids);
            bool above = true;
            for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
                above = above && head->GetPoint(ids->GetId(k))[2] >= 0.0;
            }
            if (above) {
                kept->InsertNextCell(ids);
            }
        }
        vtkNew<vtkPolyData> open;
        open->SetPoints(head->GetPoints());
        open->SetPolys(kept);
        vtkNew<vtkCleanPolyData> clean;
        clean->SetInputData(open);
        clean->PointMergingOff();
        clean->Update();
        head = vtkSmartPointer<vtkPolyData>::New();
        head->DeepCopy(clean->GetOutput());
    }
    corpus::addScanNoise(head, 0.2, 0.2, noiseSeed);
    return head;
}

} // namespace fendral::test
