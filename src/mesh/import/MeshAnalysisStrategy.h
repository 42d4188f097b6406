#pragma once

#include "mesh/repair/SelfIntersectionTest.h"
#include "mesh/repair/ShellAnalysis.h"

#include <vtkSmartPointer.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class vtkPolyData;

namespace fendral::mesh {

namespace import_analysis {

// Repair modes a caller may suggest or request.
inline constexpr std::int32_t kRepairNone = -1;
inline constexpr std::int32_t kRepairKeepLargest = 0;
inline constexpr std::int32_t kRepairDropEnclosed = 1;
inline constexpr std::int32_t kRepairVoxelRebuild = -2;

// What the import examination of a scan found.
struct MeshAnalysisResult {
    bool hasIssues = false;
    // A smaller shell lies inside the largest one (shell analysis only).
    bool nestedShell = false;
    // Shell analysis: connected shells; self-intersection analysis: 1.
    std::uint32_t issueCount = 0;
    // kRepairNone, kRepairKeepLargest, kRepairDropEnclosed or kRepairVoxelRebuild.
    std::int32_t suggestedRepairMode = kRepairNone;
    std::optional<mesh::ShellReport> shell;
    std::optional<mesh::SelfIntersectionReport> selfIntersection;
    // The analysis stopped on its cancel flag: nothing above was found.
    bool cancelled = false;
};

// How the scans of one product are examined at import and repaired on request. Stateless:
// one object may serve successive analyses on any thread, each call on its own input.
class IMeshAnalysisStrategy {
public:
    virtual ~IMeshAnalysisStrategy() = default;

    // mesh may be null. progress (may be empty) receives percentages, possibly from
    // worker threads. When cancel (may be null) becomes true an analysis that can stop
    // returns soon after with only cancelled set.
    virtual MeshAnalysisResult analyze(vtkPolyData* mesh, std::function<void(int)> progress,
                                       const std::atomic<bool>* cancel = nullptr) const = 0;
    // A new polydata, or null with the reason (already translated) in errorText, which is
    // left alone on success. The input is only read.
    virtual vtkSmartPointer<vtkPolyData> repair(vtkPolyData* mesh, std::int32_t mode, std::string& errorText) const = 0;
    // Whether issues found are shown as coloured shells with the repair dialog.
    virtual bool offersShellRepairDialog() const = 0;
    virtual std::string name() const = 0;
};

// Extra and nested shells, then the pairs of crossing triangles (a scan that crosses itself is
// not clean), with progress, cancellable. Crossings alone suggest the voxel rebuild. Repair
// mode 1 drops the enclosed shells; every other mode keeps the largest shell.
class ShellAnalysisStrategy : public IMeshAnalysisStrategy {
public:
    MeshAnalysisResult analyze(vtkPolyData* mesh, std::function<void(int)> progress,
                               const std::atomic<bool>* cancel = nullptr) const override;
    vtkSmartPointer<vtkPolyData> repair(vtkPolyData* mesh, std::int32_t mode, std::string& errorText) const override;
    bool offersShellRepairDialog() const override { return true; }
    std::string name() const override { return "Shell"; }
};

// Crossing triangles (thin folded parts such as a splint); runs to its end whatever cancel
// says. Repair rebuilds the surface from voxels whatever the mode.
class SelfIntersectionAnalysisStrategy : public IMeshAnalysisStrategy {
public:
    MeshAnalysisResult analyze(vtkPolyData* mesh, std::function<void(int)> progress,
                               const std::atomic<bool>* cancel = nullptr) const override;
    vtkSmartPointer<vtkPolyData> repair(vtkPolyData* mesh, std::int32_t mode, std::string& errorText) const override;
    bool offersShellRepairDialog() const override { return false; }
    std::string name() const override { return "SelfIntersection"; }
};

// The self-intersection strategy for the product name "splint" in any letter case (exactly,
// no blanks trimmed), the shell strategy for every other name.
std::unique_ptr<IMeshAnalysisStrategy> createMeshAnalysisStrategy(const std::string& productName);

} // namespace import_analysis

} // namespace fendral::mesh
