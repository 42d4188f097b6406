/*
 * Finds the horizontal head slice of largest tape length, either directly, through a small
 * process-wide cache or on a background thread. The mesh is reduced to a triangle soup, cut at a
 * ladder of heights in one call, and the longest contour that passes the filters is kept. The
 * background scanner works on its own soup, files a found slice in the cache the synchronous route
 * reads, and only then reports itself finished. Its state and the cache have separate mutexes,
 * which are never held together.
 */
#include "geometry/head/MaxCircumferenceScan.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <exception>

namespace fendral::geometry::head {

namespace {

// The mesh pointer is only an identity and keeps nothing alive. A new mesh at a reused address
// still misses, because VTK takes modification times from one process-wide rising counter.
struct ScanCacheEntry {
    const vtkPolyData* mesh = nullptr;
    vtkMTimeType modified = 0;
    bool used = false;
    MaxCircumferenceScanResult result;
};

constexpr std::size_t kScanCacheSize = 4;

// A head slice is nearly convex; a cut whose largest loop is far from round is a tangle of
// noise (near a flat top or bottom) and cannot be the widest slice.
constexpr double kLargestHeadSliceRatio = 1.5;

struct ScanCache {
    std::mutex mutex;
    std::array<ScanCacheEntry, kScanCacheSize> entries;
    std::size_t next = 0;
};

ScanCache& scanCache()
{
    // Never destroyed: the background scanner, itself a static, may still store its result
    // while the process's statics are torn down.
    static ScanCache* cache = new ScanCache;
    return *cache;
}

bool lookUpScan(const vtkPolyData* mesh, vtkMTimeType modified, MaxCircumferenceScanResult& out)
{
    ScanCache& cache = scanCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    for (const auto& entry : cache.entries) {
        if (entry.used && entry.mesh == mesh && entry.modified == modified) {
            out = entry.result;
            return true;
        }
    }
    return false;
}

void storeScan(const vtkPolyData* mesh, vtkMTimeType modified, const MaxCircumferenceScanResult& result)
{
    ScanCache& cache = scanCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    // A key already present is refreshed in place, so two threads that scanned the same mesh at
    // once fill one slot and do not push out another mesh.
    for (auto& entry : cache.entries) {
        if (entry.used && entry.mesh == mesh && entry.modified == modified) {
            entry.result = result;
            return;
        }
    }
    cache.entries[cache.next] = ScanCacheEntry{mesh, modified, true, result};
    cache.next = (cache.next + 1) % kScanCacheSize;
}

} // namespace

MaxCircumferenceScanResult scanMaxCircumference(const mesh::TriangleSoup& soup, double floorZ)
{
    MaxCircumferenceScanResult result;
    if (soup.empty()) {
        return result;
    }
    const double base = automaticBaseZ(soup);
    // Ceiling minus one keeps the last cut strictly below the highest point: 148.4 mm above the
    // base gives 148 cuts, exactly 148.0 gives 147. A head that rises 1 mm or less above its base
    // gets none.
    const int top = static_cast<int>(std::ceil(mesh::heightRange(soup).second - base)) - 1;
    if (top < 1) {
        return result;
    }
    std::vector<double> heights;
    heights.reserve(static_cast<std::size_t>(top));
    for (int h = 1; h <= top; ++h) {
        heights.push_back(base + h);
    }
    const auto cuts = cutAtHeights(soup, heights);
    // A head tilted in its frame, or a neck cut at a slant, leaves part of the open rim above
    // the base; an outline bridged across the rim is no slice of the head.
    const double rimTop = std::max(openRimTopZ(soup), floorZ);
    double bestPerimeter = 0.0;
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        if (heights[i] <= rimTop) {
            continue;
        }
        const Loop2 contour = largestLoop(cuts[i]);
        if (contour.size() <= 2) {
            continue;
        }
        const double tape = tapeCircumference(contour);
        // The comparison with the best so far comes first, so the ratio is worked out only for a
        // candidate that could win. Equal lengths are rejected, which keeps the lower slice.
        if (tape <= bestPerimeter || isoperimetricRatio(contour, tape) > kLargestHeadSliceRatio) {
            continue;
        }
        SliceContourMetrics metrics = metricsOfContour(contour, base, heights[i]);
        if (!metrics.valid) {
            continue;
        }
        // Raised only once the slice has proved valid; a long but unusable outline must not shut
        // out shorter ones.
        bestPerimeter = metrics.perimeter;
        result.found = true;
        result.height = static_cast<int>(i) + 1;
        result.slice = std::move(metrics);
    }
    return result;
}

MaxCircumferenceScanResult scanMaxCircumference(const vtkSmartPointer<vtkPolyData>& mesh, double floorZ)
{
    if (mesh == nullptr || mesh->GetNumberOfPoints() == 0) {
        return {};
    }
    return scanMaxCircumference(mesh::triangleSoupOf(mesh), floorZ);
}

MaxCircumferenceScanResult scanMaxCircumferenceCached(const vtkSmartPointer<vtkPolyData>& mesh)
{
    if (mesh == nullptr || mesh->GetNumberOfPoints() == 0) {
        return {};
    }
    const vtkMTimeType modified = mesh->GetMTime();
    MaxCircumferenceScanResult cached;
    if (lookUpScan(mesh.Get(), modified, cached)) {
        return cached;
    }
    MaxCircumferenceScanResult result = scanMaxCircumference(mesh);
    // Also stores a scan that found nothing, unlike storeMaxCircumferenceResult, so an unchanged
    // mesh without a usable slice is not scanned again on every call.
    storeScan(mesh.Get(), modified, result);
    return result;
}

void storeMaxCircumferenceResult(const vtkPolyData* mesh, vtkMTimeType modified,
                                 const MaxCircumferenceScanResult& result)
{
    if (mesh == nullptr || !result.found) {
        return;
    }
    storeScan(mesh, modified, result);
}

LargestContourResult scanLargestContourPerimeter(const vtkSmartPointer<vtkPolyData>& mesh, int count)
{
    LargestContourResult result;
    if (mesh == nullptr || mesh->GetNumberOfPoints() <= 2) {
        return result;
    }
    const mesh::TriangleSoup soup = mesh::triangleSoupOf(mesh);
    const auto [zMin, zMax] = mesh::heightRange(soup);
    const double extent = zMax - zMin;
    if (!(extent > 0.001)) {
        return result;
    }
    // At least two cuts keep the divisor cuts - 1 above zero. With zMin 0, an extent of 200 and a
    // count of 10 the cuts lie at 10, 30 and so on up to 190.
    const int cuts = std::max(count, 2);
    std::vector<double> heights;
    for (int i = 0; i < cuts; ++i) {
        heights.push_back(zMin + extent * (0.05 + 0.9 * static_cast<double>(i) / (cuts - 1)));
    }
    const auto loops = cutAtHeights(soup, heights);
    for (std::size_t i = 0; i < loops.size(); ++i) {
        for (const auto& loop : loops[i]) {
            const double perimeter = tapeCircumference(loop);
            if (perimeter > result.perimeter) {
                result.found = true;
                result.height = heights[i];
                result.perimeter = perimeter;
                result.contour = loop;
            }
        }
    }
    return result;
}

AutoMaxSliceScanner& AutoMaxSliceScanner::instance()
{
    static AutoMaxSliceScanner scanner([](const mesh::TriangleSoup& soup) { return scanMaxCircumference(soup); });
    return scanner;
}

AutoMaxSliceScanner::AutoMaxSliceScanner(ScanFunction scan)
    : scan_(std::move(scan))
{ }

// The worker uses this object's members, and destroying a joinable std::thread ends the process,
// so the destructor waits for the scan.
AutoMaxSliceScanner::~AutoMaxSliceScanner()
{
    if (worker_.joinable()) {
        worker_.join();
    }
}

// Calls must come one at a time, because worker_ is joined and replaced outside mutex_.
bool AutoMaxSliceScanner::start(const vtkSmartPointer<vtkPolyData>& mesh)
{
    if (mesh == nullptr || mesh->GetNumberOfPoints() == 0) {
        return false;
    }
    const vtkMTimeType modified = mesh->GetMTime();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (mesh_ == mesh.Get() && modified_ == modified && points_ == mesh->GetPoints() && (running_ || hasResult_)) {
            return false;
        }
    }
    // Joined without holding mutex_, which the worker needs to publish its result; waiting under
    // the lock would deadlock. Assigning to a std::thread that is still joinable would terminate
    // the process.
    if (worker_.joinable()) {
        worker_.join();
    }
    // The copy is taken on the caller's thread so the mesh may change while the scan runs.
    mesh::TriangleSoup soup = mesh::triangleSoupOf(mesh);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = true;
        hasResult_ = false;
        mesh_ = mesh.Get();
        points_ = mesh->GetPoints();
        modified_ = modified;
        result_ = {};
        lastError_.clear();
    }
    const vtkPolyData* key = mesh.Get();
    worker_ = std::thread([this, soup = std::move(soup), key, modified]() {
        MaxCircumferenceScanResult result;
        std::string error;
        try {
            result = scan_(soup);
        } catch (const std::exception& e) {
            error = e.what();
            result = {};
        } catch (...) {
            error = "unknown error";
            result = {};
        }
        // Runs before running_ drops, so whoever sees the scan finished finds a found slice
        // already cached. After an exception the result is empty and nothing is stored.
        storeMaxCircumferenceResult(key, modified, result);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            result_ = result;
            // A scan that ends normally without a slice still counts as a result, so start does
            // not repeat it for the unchanged mesh; one that leaves an error message can be
            // started again.
            hasResult_ = error.empty();
            lastError_ = error;
            running_ = false;
        }
        finished_.notify_all();
    });
    return true;
}

bool AutoMaxSliceScanner::isScanningMesh(const vtkPolyData* mesh) const
{
    if (mesh == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Another polydata that shares the points object counts as the same mesh here, whereas
    // waitForResult also compares the polydata and its modification time.
    return running_ && points_ == const_cast<vtkPolyData*>(mesh)->GetPoints();
}

bool AutoMaxSliceScanner::busy() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

MaxCircumferenceScanResult AutoMaxSliceScanner::waitForResult(const vtkPolyData* mesh, int timeoutMs)
{
    if (mesh == nullptr) {
        return {};
    }
    vtkPolyData* polydata = const_cast<vtkPolyData*>(mesh);
    std::unique_lock<std::mutex> lock(mutex_);
    const auto same = [&]() {
        return mesh_ == mesh && points_ == polydata->GetPoints() && modified_ == polydata->GetMTime();
    };
    if (!same()) {
        return {};
    }
    if (running_ && timeoutMs > 0) {
        finished_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&]() { return !running_; });
    }
    // Tested again because the wait gives up the lock: another scan may have begun or the mesh may
    // have been modified meanwhile. A timeout leaves running_ true and ends here as not found.
    if (running_ || !hasResult_ || !same()) {
        return {};
    }
    return result_;
}

std::string AutoMaxSliceScanner::lastError() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lastError_;
}

} // namespace fendral::geometry::head
