#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "geometry/head/SliceAsymmetry.h"
#include "tools/shellfeatures/cranial/CranialPreparation.h"
#include "tools/shellfeatures/cranial/CranialSectionContours.h"
#include "tools/shellfeatures/cranial/CranialSliceEvents.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>
#include <vtkWeakPointer.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QObject;
class vtkActor;
class vtkPlane;
class vtkPlaneSource;
class vtkPolyData;
class vtkPolyDataMapper;
class vtkRenderWindow;
class vtkRenderer;

namespace fendral::core {
class EventBus;
class IMainThreadDispatcher;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
} // namespace fendral::mesh

namespace fendral::tools::shellfeatures {

// What the slice handler works with: plain pointers that outlive it, and the 3D view read at
// the time of use (its main renderer, whose window is rendered, and the input router's mode
// switch). Without the bus nothing is heard or published; without a renderer nothing is
// drawn; without the dispatcher no preparation starts.
struct HsdSliceHandlerDeps {
    core::EventBus* bus = nullptr;
    mesh::IMeshModule* meshModule = nullptr;
    core::IMainThreadDispatcher* dispatcher = nullptr;
    std::function<vtkRenderer*()> mainRenderer;
    std::function<void(int toolId)> setToolMode;
    geometry::head::SliceMeasurer measurer; // how the head is measured during the preparation
};

// The cranial step of the helmet design. While the step is active it keeps a transverse
// slice through the working mesh "default" at a height the user drags (a green line drawn
// over the mesh on an overlay layer), two vertical reference planes (normal to x and to y),
// and, in the symmetry view, three translucent planes showing all three. It prepares itself
// once per mesh version (a private copy of the mesh cut and measured on Qt's thread pool;
// results of an outdated preparation are dropped) and publishes the 2D sections of the scan,
// the helmet target, the design layers and the symmetry snapshot for the cross-section panel.
// Layer changes, recaptures and target updates are coalesced into one refresh 75 ms after
// the last. Everything but the preparation's height index of the copy, its cut and its
// measurement runs on the GUI thread; the drag of the slice cuts through that index.
class HsdSliceHandler : public core::ITool {
public:
    static constexpr int kRefreshDelayMs = 75;

    explicit HsdSliceHandler(HsdSliceHandlerDeps deps);
    ~HsdSliceHandler() override;
    HsdSliceHandler(const HsdSliceHandler&) = delete;
    HsdSliceHandler& operator=(const HsdSliceHandler&) = delete;

    // Subscribes once for the workspace; later calls do nothing.
    void subscribeToEvents();

    void activate() override;
    void deactivate() override;
    bool isActive() const override { return active_; }

    void setSliceZ(double z);
    void movePlane(int axis, double position);
    void scheduleRefresh();
    void refreshSections();
    void onDefaultMeshReplaced();
    void setSymmetryView(bool on);
    void recaptureSymmetrySnapshot();
    void clearTargetSectionCache();
    void startAsyncPrep();

    // Cutting planes: added through the head's centre, then dragged and turned by index;
    // indices out of range are ignored.
    void addCuttingPlane();
    void dragCuttingPlane(int index, double dx, double dy, double dz);
    void setCuttingAngle(int index, double tiltDeg, double azimuthDeg);
    void removeCuttingPlane(int index);
    void publishCuttingStates();
    std::vector<SectionContour> cuttingPlaneContours(vtkPlane* plane);

    void publishPrepProgress(int percent, const char* textKey, bool done, bool ok);
    void publishSliceState();
    void publishTransverseSection(bool mainOnly);
    std::vector<SectionContour> axisSectionContours(int axis, double position, int firstAxis, int secondAxis,
                                                    bool mainOnly);

    // State, for the wiring and tests.
    bool prepared() const { return prepared_; }
    bool symmetryView() const { return symmetryView_; }
    double sliceZ() const { return sliceZ_; }
    double lowestSliceZ() const { return sliceZMin_; }
    double highestSliceZ() const { return sliceZMax_; }
    double planeX() const { return planeX_; }
    double planeY() const { return planeY_; }
    vtkActor* sectionLineActor() const;
    vtkPolyData* sectionLine() const;
    vtkRenderer* overlayRenderer() const;
    vtkActor* referencePlaneActor(int axis) const;
    vtkPolyData* symmetrySnapshot() const;
    vtkPolyData* preparedCopy() const;
    // Whether the height index of the prepared copy, as it is now, is at hand: a drag of the
    // slice then only cuts.
    bool sliceIndexReady() const;
    int cuttingPlaneCount() const { return static_cast<int>(cuttingPlanes_.size()); }
    vtkActor* cuttingPlaneLineActor(int index) const;

private:
    struct CuttingPlane {
        vtkSmartPointer<vtkPlane> plane;
        vtkSmartPointer<vtkPolyDataMapper> mapper;
        vtkSmartPointer<vtkActor> actor;
        vtkWeakPointer<vtkRenderer> host;
    };

    vtkRenderer* renderer() const;
    void render();
    void renderWhileDragging();
    void ensureSectionOverlay();
    void removeSectionOverlay();
    void createReferencePlanes();
    void updateReferencePlanes();
    void removeReferencePlanes();
    void sliceIntoMapper(vtkPlane* plane, vtkPolyDataMapper* mapper);
    void applyPrepResult(const CranialPreparationResult& result);
    void publishAxisSection(int axis);
    void publishCuttingSection(int index);
    void hideCuttingPlaneLines();
    // The planes kept from an earlier visit of the step, cut through the working mesh again
    // and drawn; their states are published for the panel and the input router.
    void showKeptCuttingPlaneLines();
    // The meshes of the mesh model, the prepared copy of the scan and the symmetry snapshot.
    SectionSources sectionSources() const;

    HsdSliceHandlerDeps deps_;
    bool subscribed_ = false;
    bool active_ = false;
    bool symmetryView_ = false;
    bool prepared_ = false;
    vtkSmartPointer<vtkPolyData> working_;
    vtkMTimeType measuredTime_ = 0;
    CranialMeasurement measurement_;
    vtkSmartPointer<vtkPolyData> symmetrySnapshot_;
    vtkSmartPointer<vtkPolyData> preparedCopy_;
    vtkSmartPointer<vtkPlane> transversePlane_;
    std::int32_t refreshCounter_ = 0;
    TargetSectionCache targetSections_;
    double sliceZ_ = 0.0;
    double sliceZMin_ = 0.0;
    double sliceZMax_ = 0.0;
    double planeX_ = 0.0;
    double planeY_ = 0.0;
    std::array<double, 3> centre_{};
    vtkSmartPointer<vtkActor> sectionActor_;
    vtkSmartPointer<vtkPolyDataMapper> sectionMapper_;
    vtkSmartPointer<vtkRenderer> overlayRenderer_;
    // Where the section line and the overlay were put, so they can be taken out again even
    // after the view stopped answering.
    vtkWeakPointer<vtkRenderer> sectionHost_;
    vtkWeakPointer<vtkRenderWindow> overlayHost_;
    std::array<vtkSmartPointer<vtkPlaneSource>, 3> planeSources_;
    std::array<vtkSmartPointer<vtkPolyDataMapper>, 3> planeMappers_;
    std::array<vtkSmartPointer<vtkActor>, 3> planeActors_;
    vtkWeakPointer<vtkRenderer> planeHost_;
    std::vector<CuttingPlane> cuttingPlanes_;
    std::array<double, 6> bounds_{};
    std::array<double, 3> savedBackground_{};
    std::array<double, 3> savedBackground2_{};
    bool savedGradient_ = false;
    bool backgroundSaved_ = false;
    std::unique_ptr<QObject> timerContext_;
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::tools::shellfeatures
