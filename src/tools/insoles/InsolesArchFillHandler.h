#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/geometry/Vec3.h"
#include "core/tools/ITool.h"
#include "tools/insoles/ArchFillField.h"
#include "ui/panels/InsolesArchFillParams.h"

#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class vtkActor;
class vtkCellLocator;
class vtkLookupTable;
class vtkPolyData;

namespace fendral::core {
class CommandManager;
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
} // namespace fendral::mesh

namespace fendral::tools::crop {
class CropSpline;
} // namespace fendral::tools::crop

namespace fendral::tools::insoles {

class FootLandmarkStore;

struct InsolesArchFillHandlerDeps {
    core::EventBus* bus = nullptr;
    core::CommandManager* commandManager = nullptr;
    mesh::IMeshModule* meshModule = nullptr;
    mesh::ISceneView* sceneView = nullptr;
    FootLandmarkStore* store = nullptr;
};

struct ArchRegionState {
    bool enabled = false;
    ui::InsolesArchFillParams params;
    std::vector<core::Vec3> boundary; // control points in foot-frame coordinates
};

// The arch fill step (tool 64): keeps a medial and a lateral region boundary (in foot-frame
// coordinates, so they follow the foot), suggests them from the landmarks, draws them over
// the foot, previews the fill as a colour map and applies it as one undoable command. Every
// fill is computed from the baseline, the surface as it was before any fill, recognised by
// its signature: filling twice does not add up, amount 0 puts the baseline back, and any
// other change of the surface makes that surface the new baseline. A refused apply keeps the
// boundaries and the preview and says it was blocked. GUI thread only; the store, module,
// view and history must outlive it.
class InsolesArchFillHandler : public core::ITool {
public:
    explicit InsolesArchFillHandler(InsolesArchFillHandlerDeps deps);
    ~InsolesArchFillHandler() override;
    InsolesArchFillHandler(const InsolesArchFillHandler&) = delete;
    InsolesArchFillHandler& operator=(const InsolesArchFillHandler&) = delete;

    void activate() override { }
    void deactivate() override;
    bool isActive() const override { return stepActive_; }

    void subscribeEvents();

    void setStepActive(bool active);
    void setRegionEnabled(int region, bool enabled);
    void setParams(int region, const ui::InsolesArchFillParams& params);
    void setPreviewShown(bool shown);
    void setBoundaryEditing(bool editing);
    void suggestBoundaries(bool onlyEmpty);
    void clearBoundaries();
    void updatePreview();
    void applyFill();

    const ArchRegionState& region(int index) const { return regions_[static_cast<std::size_t>(index)]; }
    bool previewShown() const { return previewShown_; }
    bool previewVisible() const;
    vtkActor* previewActor() const;
    const std::string& regionMessage() const { return regionMessage_; }
    const std::string& resultMessage() const { return resultMessage_; }
    bool hasAppliedFill();
    vtkPolyData* baselineMesh();
    const std::vector<vtkSmartPointer<vtkActor>>& overlayActors() const { return overlayActors_; }

private:
    struct FillRequest {
        ArchFillField field;
        std::vector<int> regionIds;
    };

    vtkPolyData* currentMesh() const;
    std::uint64_t currentSignature();
    vtkCellLocator* currentMeshLocator();
    std::vector<core::Vec3> projectedBoundary(int region);
    std::vector<core::Vec3> regionCurvePoints(int region);
    std::optional<FillRequest> buildFillField();
    double amountMm(int region, const std::vector<core::Vec3>& loop, vtkPolyData* baseline, bool cachedOnly);
    void refreshArchHeightFromLandmarks();
    void refreshOverlay();
    void hidePreview();
    void stopBoundaryEditing();
    void publishState();
    void render();

    InsolesArchFillHandlerDeps deps_;
    core::BusSubscriptions subscriptions_;
    std::array<ArchRegionState, 2> regions_;
    bool stepActive_ = false;
    bool boundaryEditing_ = false;
    bool previewShown_ = false;
    bool suppressToolEvent_ = false;
    bool applying_ = false;
    std::string regionMessage_;
    std::string resultMessage_;
    std::array<std::unique_ptr<crop::CropSpline>, 2> curves_;
    std::vector<vtkSmartPointer<vtkActor>> overlayActors_;
    vtkSmartPointer<vtkActor> previewActor_;
    vtkSmartPointer<vtkLookupTable> previewColours_;
    vtkSmartPointer<vtkPolyData> baseline_;
    std::uint64_t baselineSignature_ = 0;
    std::vector<std::uint64_t> knownSignatures_;
    std::optional<double> medialArchHeight_;

    struct SignatureCache {
        const vtkPolyData* mesh = nullptr;
        unsigned long pointsTime = 0;
        std::uint64_t signature = 0;
    } signatureCache_;
    vtkSmartPointer<vtkCellLocator> baselineLocator_;
    vtkSmartPointer<vtkCellLocator> locator_;
    const vtkPolyData* locatorMesh_ = nullptr;
    unsigned long locatorTime_ = 0;
};

} // namespace fendral::tools::insoles
