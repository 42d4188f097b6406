#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/geometry/Vec3.h"
#include "core/tools/ITool.h"
#include "tools/fingers/FingerRotationOverlays.h"
#include "tools/fingers/FingerSegmentStrategy.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class vtkPolyData;
class vtkRenderer;
class vtkUnsignedCharArray;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
} // namespace fendral::mesh

namespace fendral::tools::fingers {

struct FingerRotationSegment {
    std::int32_t id = -1;
    std::int32_t parentId = -1; // the split segment for a piece, -1 otherwise
    bool split = false; // split into pieces: takes no lasso and no joints
    bool custom = false; // a region the user added
    std::string name;
    std::array<std::uint8_t, 3> colour{};
    std::vector<vtkIdType> pointIds; // working-mesh points, in selection order
};

struct FingerRotationSelectionDeps {
    core::EventBus* bus = nullptr;
    mesh::IMeshModule* meshModule = nullptr;
    std::function<vtkRenderer*()> mainRenderer;
};

// The selection half of the finger rotation step (tool 27): keeps the named segments of the
// working mesh (the product's strategy segments, user regions and joint-split pieces),
// fills them from a confirmed screen lasso, splits them at joint points and paints them in
// the mesh's point colours while the step is shown (the saved colours come back when it is
// left). It never moves mesh points and records no command. A surface replacement that
// changes the point count drops every segment's points (their ids would name other points)
// and says so. GUI thread only; the module and renderer must outlive it.
class FingerRotationSelectionHandler : public core::ITool {
public:
    static const std::array<std::array<std::uint8_t, 3>, 6> kPalette;

    explicit FingerRotationSelectionHandler(FingerRotationSelectionDeps deps);
    ~FingerRotationSelectionHandler() override;

    void activate() override { active_ = true; }
    void deactivate() override;
    bool isActive() const override { return active_; }

    void subscribeEvents();

    const std::vector<FingerRotationSegment>& segments() const { return segments_; }
    // The points that move when the segment turns: its own, plus (for a chain strategy)
    // those of every later chain segment with points; none for the chain's base.
    std::vector<vtkIdType> rotationPointIds(std::int32_t segmentId) const;
    std::vector<std::int32_t> distalSegmentIds(std::int32_t segmentId) const;

    // The operations behind the bus events, also used by tests.
    void selectWorkspace(const std::string& productName);
    void setStepActive(bool active);
    void addCustomRegion();
    void selectRegion(std::int32_t id) { selectedSegmentId_ = id; }
    void startLasso(double x, double y);
    void extendLasso(double x, double y);
    void finishLasso();
    void grabHandle(double x, double y);
    void moveHandle(double x, double y);
    void releaseHandle();
    void confirmLasso();
    void leaveLassoEditMode();
    void applyLassoSelection(const geometry::fingers::DisplayPolygon& polygon);
    void toggleAddJointMode(bool enabled, std::int32_t targetId);
    void addJointPoint(double x, double y);
    void removeSegment(std::int32_t id);
    void onSurfaceReplaced();

    bool lassoEditMode() const { return lassoEditMode_; }
    std::int32_t addJointSegmentId() const { return addJointSegmentId_; }
    const std::vector<core::Vec3>& jointPoints() const { return jointPoints_; }
    const FingerRotationLassoEditOverlay& lassoEditOverlay() const { return lassoEditOverlay_; }
    const FingerRotationJointMarkers& jointMarkers() const { return jointMarkers_; }

private:
    FingerRotationSegment* find(std::int32_t id);
    const FingerRotationSegment* find(std::int32_t id) const;
    vtkPolyData* workingPolyData() const;
    vtkRenderer* renderer() const;
    void render();
    std::array<std::uint8_t, 3> nextColour();
    void appendSegment(FingerRotationSegment segment);
    void publishContentChanged();
    void splitSegment(FingerRotationSegment& segment);
    void clearJoints();
    // The page's status line says the text of the key.
    void publishStatus(const char* key);
    // Usable colours: unsigned 8-bit, three components, one tuple per point.
    vtkUnsignedCharArray* usableColours() const;
    std::array<std::uint8_t, 3> baseColour() const;
    void ensureColourArray();
    void saveColours();
    bool snapshotUsable() const;
    void restoreColours(const std::vector<vtkIdType>& ids);
    void paintPoints(const std::vector<vtkIdType>& ids, const std::array<std::uint8_t, 3>& colour);
    void paintAll();
    void restoreAllOnLeave();
    void markColoursModified();

    FingerRotationSelectionDeps deps_;
    core::BusSubscriptions subscriptions_;
    bool active_ = false;
    bool lassoDrawing_ = false;
    bool lassoEditMode_ = false;
    std::int32_t addJointSegmentId_ = -1;
    std::int32_t selectedSegmentId_ = -1;
    std::unique_ptr<IFingerRotationSegmentStrategy> strategy_;
    std::unordered_set<std::int32_t> baseSegmentIds_;
    std::int32_t cascadeRootId_ = -1;
    std::vector<std::int32_t> cascadeOrder_;
    int grabbedHandle_ = -1;
    std::int32_t nextSegmentId_ = 1;
    std::int32_t nextColourNumber_ = 1;
    std::int32_t nextPieceNumber_ = 1;
    std::int32_t nextCustomNumber_ = 1;
    std::vector<FingerRotationSegment> segments_;
    std::vector<core::Vec3> jointPoints_;
    FingerRotationLassoOverlay lassoOverlay_;
    FingerRotationLassoEditOverlay lassoEditOverlay_;
    FingerRotationJointMarkers jointMarkers_;
    vtkSmartPointer<vtkUnsignedCharArray> savedColours_;
    // The point count the segments' ids were taken on; -1 while no segment has points.
    vtkIdType segmentPointCount_ = -1;
};

} // namespace fendral::tools::fingers
