#pragma once

// The open tube the splint rim tests flare, and the records they ask for.

#include "ScanCorpus.h"
#include "geometry/splint/FlareSegment.h"
#include "geometry/splint/RimLoops.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <vector>

namespace fendral::test {

constexpr double kSplintRimTubeHeight = 60.0;

// An open cylinder of radius 30 mm and height 60 mm, 30 rings of 64 points: two rims.
inline vtkSmartPointer<vtkPolyData> splintRimTube()
{
    return corpus::openCylinder(30.0, kSplintRimTubeHeight, 30, 64);
}

// A segment covering the whole rim loop `ring`.
inline splintFlare::FlareSegment wholeRimSegment(int ring, double angle, double depth)
{
    splintFlare::FlareSegment s;
    s.ringIndex = ring;
    s.angleDeg = angle;
    s.offsetMm = depth;
    return s;
}

// Which of the tube's two loops is the top one.
inline int topRimIndex(const std::vector<geometry::splint::RimLoop>& loops)
{
    return loops.at(0).centroid[2] > kSplintRimTubeHeight / 2 ? 0 : 1;
}

} // namespace fendral::test
