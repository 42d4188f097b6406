#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/geometry/Vec3.h"
#include "mesh/commands/ICropSpline.h"
#include "workspace/ISupportTool.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <cstdint>
#include <vector>

class vtkActor;
class vtkCellLocator;
class vtkGenericCell;
class vtkKochanekSpline;
class vtkLineSource;
class vtkParametricFunctionSource;
class vtkParametricSpline;
class vtkPoints;
class vtkPolyData;
class vtkProp;
class vtkRenderer;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
} // namespace fendral::mesh

namespace fendral::tools {

namespace crop {

// What a curve drag changed: the samples it moved, where they were and where they are.
struct SegmentAdjustment {
    bool valid = false;
    int revision = 0;
    std::vector<vtkIdType> ids;
    std::vector<core::Vec3> before;
    std::vector<core::Vec3> after;
};

struct CropSplineDeps {
    core::EventBus* bus = nullptr;
    mesh::ISceneView* view = nullptr;
    mesh::IMeshModule* meshModule = nullptr;
};

// The crop line: a smooth curve through the markers (closed loop or open line), sampled
// into 401 points that lie on the mesh the crop cuts (the first of kCropTargetNames with
// points; the samples nearest the markers pinned onto it, the others relaxed onto it), with a
// faint closing segment shown while the user is about to close the loop, and drags of the
// stretch between two markers with a smooth fall-off. The owner adds curveActor() to the
// scene. GUI thread only.
class CropSpline : public workspace::ISupportTool, public mesh::ICropSpline {
public:
    static constexpr int kSampleIntervals = 400;

    explicit CropSpline(CropSplineDeps deps);
    ~CropSpline() override;
    CropSpline(const CropSpline&) = delete;
    CropSpline& operator=(const CropSpline&) = delete;

    // A step change or a new crop empties the curve.
    void registerEvents();

    void setClosed(bool closed);
    bool closed() const { return closed_; }
    // With 2 points or more: the new control points (marker centres in order); resamples.
    void setControlPoints(vtkPoints* points) override;
    vtkProp* actor() const override;
    void reset();

    void showClosingPreview(const core::Vec3& from, const core::Vec3& to);
    void hideClosingPreview();
    bool closingPreviewShown() const { return closingShown_; }

    // Starts dragging the stretch between the two markers around the sample nearest to the
    // display position (within radiusPixels); grabbed is that sample's position.
    bool beginCurveDrag(double x, double y, vtkRenderer* renderer, double radiusPixels, core::Vec3& grabbed);
    // delta: world displacement of the pointer since the press.
    void dragCurve(const core::Vec3& delta);
    SegmentAdjustment takeCurveDragResult();
    void cancelCurveDrag();
    bool isCurveDragActive() const { return dragActive_; }
    // Writes the positions when the curve still has that revision; false otherwise.
    bool applySamplePositions(int revision, const std::vector<vtkIdType>& ids,
                              const std::vector<core::Vec3>& positions);

    int revision() const { return revision_; }
    const std::vector<int>& anchorIndices() const { return anchorIndices_; }
    // The 401 samples; null before any control points were set.
    vtkPolyData* sampledPolyline() const;
    vtkActor* curveActor() const;

private:
    vtkPolyData* workingMesh() const;
    vtkCellLocator* surfaceLocator();
    void snapSamplesToSurface(vtkPoints* controlPoints);
    void relax(std::vector<bool> pinned, vtkCellLocator* locator);
    std::vector<core::Vec3> samplePositions() const;
    void writeSamplePositions(const std::vector<core::Vec3>& positions);
    void copyFirstSampleToLast();
    void clearDragState();
    void requestRender();

    CropSplineDeps deps_;
    core::BusSubscriptions subscriptions_;

    vtkSmartPointer<vtkCellLocator> locator_;
    vtkPolyData* locatorMesh_ = nullptr;
    vtkMTimeType locatorPointsTime_ = 0;
    vtkMTimeType locatorPolysTime_ = 0;
    vtkSmartPointer<vtkGenericCell> genericCell_;

    bool closed_ = true;
    vtkSmartPointer<vtkKochanekSpline> xSpline_;
    vtkSmartPointer<vtkKochanekSpline> ySpline_;
    vtkSmartPointer<vtkKochanekSpline> zSpline_;
    vtkSmartPointer<vtkParametricSpline> spline_;
    vtkSmartPointer<vtkParametricFunctionSource> sampler_;
    vtkSmartPointer<vtkActor> curveActor_;
    vtkSmartPointer<vtkLineSource> closingLine_;
    vtkSmartPointer<vtkActor> closingActor_;
    bool closingShown_ = false;
    bool hasControlPoints_ = false;

    std::vector<int> anchorIndices_;
    int revision_ = 0;

    bool dragActive_ = false;
    bool lastSampleDuplicatesFirst_ = false;
    int grabbedSample_ = -1;
    std::vector<int> segmentIds_;
    std::vector<double> segmentWeights_;
    std::vector<core::Vec3> segmentStart_;
    vtkSmartPointer<vtkCellLocator> dragLocator_;
};

} // namespace crop

} // namespace fendral::tools
