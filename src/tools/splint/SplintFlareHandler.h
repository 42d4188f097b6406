#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "geometry/splint/GeometryStamp.h"
#include "geometry/splint/RimFlare.h"
#include "geometry/splint/RimLoops.h"
#include "tools/region/RegionToolDeps.h"

#include <vtkSmartPointer.h>

#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

class vtkActor;

namespace fendral::tools::splint {

using SplintToolDeps = RegionToolDeps;

// The defaults a new flare segment takes in a product: 15 degrees and 15 mm for the lower
// extremity (name compared without letter case), 15 degrees and 8 mm otherwise.
struct FlareDefaults {
    double angleDeg = 15.0;
    double offsetMm = 8.0;
    std::string name = "Standard";
};
FlareDefaults flareDefaultsFor(const std::string& workspaceName);

// Palette entry id mod 10 (entry 0 for a negative id).
geometry::splint::RimVector flareSegmentColor(int segmentId);

// The rim flare step. Keeps the flare segments the user picks on the working mesh's rim loops
// (a whole loop, or arcs of it cut at picked points or in the split mode), draws their
// outlines, arcs and markers, reports every change on the bus, and flares the shell: a
// request (GUI thread) deep-copies the mesh with its geometry stamp, a worker flares the copy,
// and the result is committed as one undoable command only while the handler lives and the
// mesh is unchanged. One flare at a time (a request while one runs is dropped without an
// event); every accepted request ends in exactly one SplintFlareCompletedEvent, false also
// when the command was refused. Picking publishes SetActiveToolEvent 38 so the view turns
// clicks on the shell into FlareSegmentPickedEvent, and 0 when it ends. Segments survive
// mesh changes; those whose loop vanished keep their entry without previews. GUI thread
// only, apart from the worker, which reads only its copy.
class SplintFlareHandler : public core::ITool {
public:
    struct Segment {
        int ringIndex = -1;
        vtkIdType startVertex = -1;
        vtkIdType endVertex = -1;
        bool forward = true;
        geometry::splint::RimVector colour{0.23, 0.51, 0.96};
        vtkSmartPointer<vtkActor> ringOutline;
        vtkSmartPointer<vtkActor> arc;
        vtkSmartPointer<vtkActor> startMarker;
    };

    explicit SplintFlareHandler(SplintToolDeps deps);
    ~SplintFlareHandler() override;

    void activate() override { active_ = true; }
    void deactivate() override
    {
        active_ = false;
        pickMode_ = 0;
    }
    bool isActive() const override { return active_; }

    void subscribeEvents();
    void selectStrategy(const std::string& workspaceName) { defaults_ = flareDefaultsFor(workspaceName); }
    double defaultAngleDeg() const { return defaults_.angleDeg; }
    double defaultOffsetMm() const { return defaults_.offsetMm; }

    void requestPick(int mode, int segmentId);
    void pickedPoint(const geometry::splint::RimVector& position);
    void cutSegment(int segmentId, const std::vector<vtkIdType>& cutPoints, int keptPiece);
    void removeSegment(int segmentId);
    void flipArc(int segmentId, bool forward);
    void clearSegments();
    void startSplit(int segmentId);
    void addSplitPoint(vtkIdType loopVertex);
    void commitSplit();
    void cancelSplit();
    void setStepActive(bool active);
    void refreshPreviews();

    void applyFlareSegments(const std::vector<splintFlare::FlareSegment>& segments,
                            const splintFlare::GlobalFlareParams& params);

    bool busy() const { return busy_.load(); }
    int pickMode() const { return pickMode_; }
    const std::map<int, Segment>& segments() const { return segments_; }
    const std::vector<geometry::splint::RimLoop>& rimLoops() const { return rimLoops_; }
    const std::vector<vtkIdType>& splitPoints() const { return splitPoints_; }
    std::size_t splitMarkerCount() const { return splitMarkers_.size(); }

private:
    struct Job;
    void refreshRimLoops();
    bool validRing(int ringIndex) const;
    void publishActiveTool(int toolId);
    void addSegment(int ringIndex, vtkIdType start, vtkIdType end, const geometry::splint::RimVector& colour);
    void rebuildRingOutline(int segmentId, Segment& segment);
    void rebuildArc(Segment& segment);
    void showStartMarker(Segment& segment, vtkIdType loopVertex);
    void dropActors(Segment& segment);
    void hidePreviews();
    void render();
    void launch(std::shared_ptr<Job> job);
    void complete(const std::shared_ptr<Job>& job);
    void publishCompleted(bool success, const std::string& message);
    void publishProgress(int percent);

    SplintToolDeps deps_;
    bool active_ = false;
    FlareDefaults defaults_;
    std::atomic<bool> busy_{false};
    std::future<void> task_;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    int pickMode_ = 0;
    int pickSegmentId_ = -1;
    int nextSegmentId_ = 0;
    vtkIdType savedStartVertex_ = -1;
    vtkIdType savedEndVertex_ = -1;
    std::vector<geometry::splint::RimLoop> rimLoops_;
    geometry::splint::GeometryStamp rimLoopsStamp_;
    bool rimLoopsKnown_ = false;
    std::map<int, Segment> segments_;
    int splitSourceId_ = -1;
    std::vector<vtkIdType> splitPoints_;
    std::vector<vtkSmartPointer<vtkActor>> splitMarkers_;
    bool previewsSuspended_ = false;
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::tools::splint
