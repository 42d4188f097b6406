#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "tools/limb/flange/FlangeEdgeSelection.h"
#include "workspace/FlangeProfileConfig.h"

#include <QString>

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class vtkActor;
class vtkDataArray;
class vtkPolyData;

namespace fendral::core {
class CommandManager;
class EventBus;
class IMainThreadDispatcher;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
} // namespace fendral::mesh

namespace fendral::workspace {
struct FlangeRegionChangedEvent;
} // namespace fendral::workspace

namespace fendral::tools::flange {

// What the flange handler works with: plain pointers that outlive it.
struct FlangeHandlerDeps {
    core::EventBus* bus = nullptr;
    mesh::IMeshModule* meshModule = nullptr;
    mesh::ISceneView* scene = nullptr;
    core::CommandManager* commandManager = nullptr;
    // Brings the edge search's answer back to the GUI thread; without one the search runs
    // inline.
    core::IMainThreadDispatcher* dispatcher = nullptr;
};

// The flange tool ("flange"). "Select Edges" searches the open edge loop of the working mesh
// ("default") on a copy, off the GUI thread, and then shows the flange sheets of its runs in
// the view; an answer for a mesh that changed meanwhile, or superseded by a later search, is
// dropped. Region and setting changes from the page rebuild that preview at once (the
// sheets only, on the GUI thread).
// "Apply Flange" builds the solid flange and merges it into the shell in the background as
// one undoable FlangeCommand, then answers with FlangeApplyFinishedEvent. The selection
// belongs to the surface it was made on: a replaced or reloaded working mesh drops it, and
// an apply whose mesh changed meanwhile is dropped with a status text. GUI thread only.
class FlangeHandler : public core::ITool {
public:
    explicit FlangeHandler(FlangeHandlerDeps deps);
    ~FlangeHandler() override;
    FlangeHandler(const FlangeHandler&) = delete;
    FlangeHandler& operator=(const FlangeHandler&) = delete;

    // Registering again replaces the earlier subscriptions.
    void subscribeToEvents();

    void activate() override { active_ = true; }
    void deactivate() override { active_ = false; }
    bool isActive() const override { return active_; }

    void onSelectEdgesRequested();
    void onRegionChanged(const workspace::FlangeRegionChangedEvent& event);
    void onDefaultMeshChanged();
    void requestApply();
    // Waits until no edge search runs any more (tests, destruction); its answer still goes
    // through the dispatcher.
    void waitForSelection() const;

    // State, for tests.
    const std::vector<vtkIdType>& loopPointIds() const { return edgeSelector_.loopPointIds; }
    const FlangeEdgeSelector& edgeSelector() const { return edgeSelector_; }
    const std::vector<vtkSmartPointer<vtkActor>>& previewActors() const { return previewActors_; }
    vtkPolyData* sourceMesh() const;
    vtkPolyData* workingMesh() const;
    const workspace::FlangeProfileConfig& config() const { return config_; }
    // Counts loop searches, so a test can tell a reselection from a preview rebuild.
    int loopSearchCount() const { return loopSearches_; }

private:
    void setSourceMesh(vtkPolyData* polyData);
    struct LoopSearch;
    void reselectEdges(bool hintWhenNoLoop);
    void adoptLoop(FlangeEdgeSelector found, vtkSmartPointer<vtkDataArray> normals, std::uint64_t generation,
                   vtkPolyData* searchedOn, vtkMTimeType revision, bool hintWhenNoLoop);
    void rebuildPreview();
    void clearPreviewActors();
    void render();
    void hint(const QString& text);
    vtkPolyData* defaultPolyData() const;
    void onApplyFinished(bool success, const std::string& failureKey);

    FlangeHandlerDeps deps_;
    vtkSmartPointer<vtkPolyData> sourceMesh_;
    vtkSmartPointer<vtkPolyData> workingMesh_;
    // Point normals of workingMesh_, computed once per selection.
    vtkSmartPointer<vtkDataArray> workingNormals_;
    vtkMTimeType selectedRevision_ = 0;
    std::vector<workspace::EdgeRegion> regions_;
    workspace::FlangeProfileConfig config_;
    FlangeEdgeSelector edgeSelector_;
    std::vector<vtkSmartPointer<vtkActor>> previewActors_;
    bool active_ = false;
    int loopSearches_ = 0;
    // Searches started; only the latest one's answer is taken.
    std::uint64_t searchGeneration_ = 0;
    std::shared_ptr<std::atomic<int>> searchesRunning_ = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::tools::flange
