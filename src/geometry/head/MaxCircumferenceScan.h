#pragma once

#include "geometry/head/SliceContourMetrics.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>

class vtkPoints;
class vtkPolyData;

namespace fendral::geometry::head {

// The horizontal slice of largest circumference: its height in whole mm above the automatic
// base and its measures.
struct MaxCircumferenceScanResult {
    bool found = false;
    int height = 0;
    SliceContourMetrics slice;
};

// Cuts the head at every whole millimetre above its automatic base (from 1 mm up to the last
// millimetre below the top), all heights in one pass over the triangles, and keeps the valid
// slice of largest tape circumference among those whose outline is roughly round
// (isoperimetricRatio up to 1.5) and that lie above the open rim (openRimTopZ) and above
// floorZ. Not found for a null or empty mesh.
MaxCircumferenceScanResult scanMaxCircumference(const vtkSmartPointer<vtkPolyData>& mesh,
                                                double floorZ = -std::numeric_limits<double>::infinity());
MaxCircumferenceScanResult scanMaxCircumference(const mesh::TriangleSoup& soup,
                                                double floorZ = -std::numeric_limits<double>::infinity());

// scanMaxCircumference through a 4-entry round-robin cache keyed by mesh and modification
// time under one lock; repeated calls on an unchanged mesh do not rescan.
MaxCircumferenceScanResult scanMaxCircumferenceCached(const vtkSmartPointer<vtkPolyData>& mesh);

// Puts a found result into that cache; a result that found nothing is ignored.
void storeMaxCircumferenceResult(const vtkPolyData* mesh, vtkMTimeType modified,
                                 const MaxCircumferenceScanResult& result);

// The largest tape circumference of a contour over max(count, 2) cuts evenly spaced from 5 % to 95 % of the
// mesh's height. Needs more than 2 points and a height above 0.001 mm.
struct LargestContourResult {
    bool found = false;
    double height = 0.0; // z of the cut
    double perimeter = 0.0;
    Loop2 contour;
};
LargestContourResult scanLargestContourPerimeter(const vtkSmartPointer<vtkPolyData>& mesh, int count);

// The process-wide background maximum-circumference scan. One scan runs at a time, on its
// own copy of the mesh; its result goes into the scan cache. A scan that throws ends as
// not found with its message kept, and never leaves the scanner busy.
class AutoMaxSliceScanner {
public:
    using ScanFunction = std::function<MaxCircumferenceScanResult(const mesh::TriangleSoup&)>;

    static AutoMaxSliceScanner& instance();

    // A scanner of its own, running the given scan instead of scanMaxCircumference.
    explicit AutoMaxSliceScanner(ScanFunction scan);

    ~AutoMaxSliceScanner();
    AutoMaxSliceScanner(const AutoMaxSliceScanner&) = delete;
    AutoMaxSliceScanner& operator=(const AutoMaxSliceScanner&) = delete;

    // Starts a scan of the mesh unless this polydata at this modification time was scanned or
    // is being scanned. Returns whether a scan was started. Waits for a running scan of
    // another mesh to end first.
    bool start(const vtkSmartPointer<vtkPolyData>& mesh);
    // True while a scan of that mesh (the same points object) runs.
    bool isScanningMesh(const vtkPolyData* mesh) const;
    bool busy() const;
    // The result of the scan last run for this very mesh (same polydata and points) when it
    // has finished with a result, waiting at most timeoutMs while it still runs (0: no wait);
    // otherwise not found.
    MaxCircumferenceScanResult waitForResult(const vtkPolyData* mesh, int timeoutMs);
    // The message of the last scan that failed, empty when it did not.
    std::string lastError() const;

private:
    ScanFunction scan_;
    mutable std::mutex mutex_;
    std::condition_variable finished_;
    std::thread worker_;
    bool running_ = false;
    bool hasResult_ = false;
    const vtkPolyData* mesh_ = nullptr;
    const vtkPoints* points_ = nullptr;
    vtkMTimeType modified_ = 0;
    MaxCircumferenceScanResult result_;
    std::string lastError_;
};

} // namespace fendral::geometry::head
