#pragma once

// The lid step's plan of a helmet band and the two lock seats it places, as the volume step
// hears them: for tests that take a band through the lid and volume steps.

#include "tools/shellfeatures/lid/LidPlan.h"
#include "tools/shellfeatures/lid/LidVolumeSeats.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

namespace fendral::test {

// The lid plan of the band: its seam and its two locks.
inline tools::shellfeatures::LidPreviewPlan lidPlanOf(const vtkSmartPointer<vtkPolyData>& band)
{
    tools::shellfeatures::LidPreviewPlan plan;
    plan.mesh = band;
    plan.sourceMesh = band;
    plan.sourcePointCount = band->GetNumberOfPoints();
    plan.sourceCellCount = band->GetNumberOfCells();
    tools::shellfeatures::computeLidPlan(plan);
    return plan;
}

// The plan's two locks on its seam cut cutWidthMm wide, as the volume step's seats.
inline tools::volume::HsdLidSeatDefinedEvent lidSeatsOf(const tools::shellfeatures::LidPreviewPlan& plan,
                                                        double cutWidthMm)
{
    tools::shellfeatures::LidSeatPlan seats;
    seats.defined = true;
    for (int side = 0; side < 2; ++side) {
        tools::shellfeatures::LidLockPlacement lock;
        lock.valid = true;
        lock.point = side == 0 ? plan.seamPoint : plan.mirrorPoint;
        lock.seamNormal = plan.seamNormal;
        lock.cutWidthMm = cutWidthMm;
        lock.frame = side == 0 ? plan.frame1 : plan.frame2;
        seats.locks.push_back(lock);
    }
    seats.seamLines = plan.seamPieces;
    return tools::shellfeatures::volumeSeatEvent(seats);
}

} // namespace fendral::test
