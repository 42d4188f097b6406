#pragma once

// The generated scans the whole-surface benchmarks compare on: noisy scan-like ellipsoids with
// small holes, of about 250,000 and 1,000,000 triangles.

#include "ScanCorpus.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <iterator>

namespace bench {

struct GeneratedScan {
    const char* name;
    vtkSmartPointer<vtkPolyData> (*build)();
};

inline vtkSmartPointer<vtkPolyData> quarterMillionScan()
{
    auto scan = fendral::corpus::ellipsoid(150.0, 110.0, 100.0, 251, 500);
    fendral::corpus::addScanNoise(scan, 0.3, 0.08, 17u);
    return fendral::corpus::punchHoles(scan, {400, 2, 0}, 23u).mesh;
}

inline vtkSmartPointer<vtkPolyData> millionScan()
{
    return fendral::corpus::punchHoles(fendral::corpus::millionTriangleScan(), {1000, 2, 0}, 23u).mesh;
}

// In the order the benchmarks' first argument numbers them.
inline const GeneratedScan kGeneratedScans[] = {
    {"250k scan, 400 small holes", quarterMillionScan},
    {"1M scan, 1000 small holes", millionScan},
};
constexpr int kGeneratedScanCount = static_cast<int>(std::size(kGeneratedScans));

} // namespace bench
