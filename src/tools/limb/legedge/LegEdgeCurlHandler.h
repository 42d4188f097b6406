#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "geometry/limb/legedge/BandFrameField.h"
#include "geometry/limb/legedge/CurlField.h"
#include "geometry/limb/legedge/CurlQuality.h"
#include "geometry/limb/legedge/CurlSegmentModel.h"
#include "geometry/limb/legedge/LegEdgeMesh.h"
#include "geometry/limb/legedge/LegFrame.h"
#include "geometry/limb/legedge/ScreenPick.h"
#include "tools/limb/legedge/LegEdgeCurlOverlay.h"

#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class vtkPolyData;
class vtkRenderer;

namespace fendral::core {
class CommandManager;
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
} // namespace fendral::mesh

namespace fendral::tools::legedge {

struct LegEdgeCurlSnapshot;

// What the leg edge curl tool works with: plain pointers that outlive it, and the view's
// renderer and interaction mode through small functions (none in tests without a view).
struct LegEdgeCurlDeps {
    core::EventBus* bus = nullptr;
    mesh::IMeshModule* meshModule = nullptr;
    mesh::ISceneView* scene = nullptr;
    core::CommandManager* commandManager = nullptr;
    std::function<vtkRenderer*()> renderer;
    std::function<void(int)> setToolMode;
};

// One open edge of the shell while the tool edits it: split points and segments, and the
// curl solution computed from them.
struct LegEdgeState {
    std::vector<double> splitPositions;
    std::vector<geometry::legedge::CurlSegment> segments;
    std::vector<double> cumulativeArc;
    geometry::legedge::LegFrame legFrame;
    std::vector<int> neighbourSeeds;
    bool seedsReady = false;
    geometry::legedge::BandFrameField frameCache;
    geometry::legedge::CurlField curlField;
    geometry::legedge::CurlVertexParams vertexParams;

    bool hasSplits() const { return !splitPositions.empty() && splitPositions.size() == segments.size(); }
};

struct PendingSplit {
    int edgeIndex = -1;
    double position = 0.0;
};

// The leg edge curl tool ("leg_edge_curl"): rolls the strip next to each open edge of the
// working mesh "default" outwards by a signed angle per segment. The live preview is written
// straight into the working mesh (the influenced points and their normals only); Apply
// commits it as one undoable ApplyLegEdgeCurlCommand, and a refused apply keeps the curl
// uncommitted and says so. Undo and Escape first drop what is not committed (handleUndo,
// cancelInteraction). Driven by the page's request events, the view's LegEdge pointer and
// key events and DefaultMeshSurfaceReplacedEvent; every change ends in one
// LegEdgeStatusEvent. Everything runs on the GUI thread: the open-edge analysis once per
// activation or replaced surface, a drag step re-solves one edge from the cached frame
// field and writes only the strip.
class LegEdgeCurlHandler : public core::ITool {
public:
    explicit LegEdgeCurlHandler(LegEdgeCurlDeps deps);
    ~LegEdgeCurlHandler() override;
    LegEdgeCurlHandler(const LegEdgeCurlHandler&) = delete;
    LegEdgeCurlHandler& operator=(const LegEdgeCurlHandler&) = delete;

    void activate() override;
    void deactivate() override;
    bool isActive() const override { return active_; }

    // Registering again replaces the earlier subscriptions.
    void subscribeToEvents();

    // The application's Undo asks here first: true when an uncommitted curl was dropped.
    bool handleUndo();
    // Whether handleUndo would drop something now.
    bool canUndoLocally() const;
    // Escape: split mode, a drag, the uncommitted curl, the splits, in that order; false when
    // there was nothing to drop.
    bool cancelInteraction();

    // State, for tests.
    const std::vector<geometry::legedge::LegEdgeLoop>& openEdges() const { return openEdges_; }
    const std::vector<LegEdgeState>& edgeStates() const { return edgeStates_; }
    int activeEdge() const { return activeEdge_; }
    int activeSegment() const { return activeSegment_; }
    bool applied() const { return applied_; }
    bool hasCurl() const { return hasCurl_; }
    bool splitMode() const { return splitMode_; }
    const std::vector<PendingSplit>& pendingSplits() const { return pendingSplits_; }
    const std::vector<int>& influencedVertices() const { return influencedVertices_; }
    const std::vector<int>& writtenVertices() const { return writtenVertices_; }
    const geometry::legedge::CurlQualityReport& quality() const { return quality_; }
    const std::vector<double>& previewPositions() const { return previewPositions_; }
    const LegEdgeCurlOverlay& overlay() const { return overlay_; }
    double taper() const { return taper_; }
    bool handleGrabbed() const { return handleGrabbed_; }
    // Where segment k's arrow is drawn and which way it points (false without a strip).
    bool handleGeometry(int edge, int segment, core::Vec3& base, core::Vec3& direction) const;

private:
    geometry::legedge::LegEdgeMeshView view() const
    {
        return geometry::legedge::meshViewOf(basePositions_, triangles_);
    }
    vtkPolyData* workingPolyData() const;
    void render();
    void resetToolState();
    bool rebuildFromMesh();
    void resetEdgeStates();
    void restoreRememberedSplits();
    void rememberSplitFractions();
    void select(int edge, int segment);
    bool validEdge(int edge) const { return edge >= 0 && edge < static_cast<int>(edgeStates_.size()); }
    bool validSegment(int edge, int segment) const;
    void fullRebuild();
    void zeroAllAngles();

    // Segments and split points.
    double reduced(int edge, double position) const;
    double circularDistance(int edge, double a, double b) const;
    double minimumSpacing() const;
    int insertSplit(int edge, double position);
    void moveSplit(int edge, int index, double position);
    void removeSegment(int edge, int segment);
    void setSegmentAngle(int edge, int segment, double angle);
    void setSegmentBand(int edge, int segment, double band);
    void addPendingSplit(int edge, double position);
    void commitSplits();
    void cancelSplitMode();
    void clear();
    void onSegmentRemoved(int edge, int segment);
    double segmentLength(int edge, int segment) const;
    double segmentMidpoint(int edge, int segment) const;
    int flatSegmentIndex(int edge, int segment) const;
    double activeAngle() const;
    core::Vec3 pointOnEdge(int edge, double position) const;
    void onParameterChanged();
    bool someEdgeIsSplit() const;

    // Preview.
    void rebuildCurl();
    void analyseReference();
    void solveEdge(int edge);
    void mergeInfluence();
    void collectDirtyVertices();
    void writePreview();
    void evaluateQuality();
    // Whether the current curl scaled by `share` folds an affected triangle or tears apart
    // touching surfaces.
    bool failsAtShare(double share, double maxBand, double curlAngle);
    // The largest share in [clean, failing] at which the curl neither folds nor tears, given
    // that `clean` passes and `failing` does not (bisection).
    double cleanShare(double clean, double failing, double maxBand, double curlAngle);
    void updateNormals();
    bool vertexNormal(int vertex, const std::vector<double>& positions, core::Vec3& normal) const;
    void revertPreview();
    void onMeshReplaced();
    void refreshAppliedSnapshot();
    void resolveEdgeAndWrite(int edge);

    // Status and apply.
    void publishStatus();
    void apply();

    // Interaction.
    void onPress(double x, double y, vtkRenderer* renderer);
    void onDrag(double x, double y, vtkRenderer* renderer);
    void onRelease();
    void onSecondaryPress(double x, double y, vtkRenderer* renderer);
    void onHover(double x, double y, vtkRenderer* renderer);
    void onNudgeAngle(int direction, bool fine);
    bool pickHandle(double x, double y, vtkRenderer* renderer, int& edge, int& segment) const;
    bool pickSplitMarker(double x, double y, vtkRenderer* renderer, int& edge, int& index, double radius) const;
    int pickEdgeVertex(double x, double y, vtkRenderer* renderer, int& edge, double radius);
    bool handleDirection(int edge, int segment, core::Vec3& direction, double& mmPerDegree) const;
    void refreshOverlay();
    void refreshHandles();
    void showReadout(double x, double y, bool blocked);
    void grabbed(bool value);

    LegEdgeCurlDeps deps_;
    core::BusSubscriptions subscriptions_;
    LegEdgeCurlOverlay overlay_;
    vtkRenderer* attachedRenderer_ = nullptr;

    bool active_ = false;
    bool applied_ = false;
    bool splitMode_ = false;
    bool hasCurl_ = false;
    int activeEdge_ = -1;
    int activeSegment_ = -1;
    double defaultBand_ = 12.0;
    double taper_ = 12.0;
    double arcFocus_ = 0.0;
    double arcPeak_ = 0.5;

    vtkSmartPointer<vtkPolyData> baseMesh_;
    std::vector<double> basePositions_;
    std::vector<int> triangles_;
    std::vector<geometry::legedge::LegEdgeLoop> openEdges_;
    std::vector<LegEdgeState> edgeStates_;
    std::vector<std::vector<double>> rememberedSplitFractions_;
    std::vector<PendingSplit> pendingSplits_;
    std::shared_ptr<LegEdgeCurlSnapshot> appliedSnapshot_;

    geometry::legedge::LegEdgeAdjacency adjacency_;
    // The touching pairs with a point in the current strip, found with the reference.
    std::vector<geometry::legedge::TouchingPair> touchingPairs_;
    double totalArea_ = 0.0;
    std::vector<float> influenceWeights_;
    std::vector<int> influencedVertices_;
    std::vector<double> previewPositions_;
    // Positions of the curl at a share of its angle, while the safe angle is searched.
    std::vector<double> trialPositions_;
    std::vector<int> writtenVertices_;
    bool fullWrite_ = true;
    std::vector<int> dirtyVertices_;
    std::vector<core::Vec3> dirtyBaseNormals_;
    std::vector<core::Vec3> dirtySavedNormals_;
    geometry::legedge::CurlReferenceAnalysis reference_;
    geometry::legedge::CurlQualityReport quality_;
    std::int64_t lastQualityTime_ = 0;
    bool qualityStale_ = false;
    bool snapshotStale_ = false;

    bool handleGrabbed_ = false;
    int grabbedEdge_ = -1;
    int grabbedSegment_ = -1;
    double grabStartAngle_ = 0.0;
    double pressX_ = 0.0;
    double pressY_ = 0.0;
    std::array<double, 2> screenPerDegree_{0.0, 1.0};
    double mmPerDegree_ = 0.0;
    int markerEdge_ = -1;
    int markerIndex_ = -1;
    double markerStartPosition_ = 0.0;
    int hoverEdge_ = -1;
    int hoverVertex_ = -1;
    std::vector<geometry::legedge::ScreenPoint> pickPoints_;
    std::vector<std::array<int, 2>> pickOwners_;
};

} // namespace fendral::tools::legedge
