#pragma once

#include "core/commands/ICommand.h"
#include "core/geometry/Vec3.h"
#include "tools/crop/CropSpline.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace fendral::mesh {
class ISceneView;
class MarkerHandler;
} // namespace fendral::mesh

namespace fendral::tools {

namespace crop {

// The undoable edits of the crop line. Marker order is id order; after every change the
// curve is redrawn through the marker centres. All have category "marker", so a new crop
// (MarkersBeingDeletedEvent) drops them from the history. GUI thread only.

// The marker centres in id order.
std::vector<core::Vec3> markerCentres(const mesh::MarkerHandler& markers);
// Redraws the curve through the markers (shown from two markers on, hidden below).
void refreshCropCurve(const mesh::MarkerHandler& markers, mesh::ISceneView* view, CropSpline* spline);

// Puts a marker at `position` in the marker order (the markers from there on move one id up).
// `batched`: a caller that puts in or takes back many at once redraws the curve and the view
// once after them, not after each one.
class InsertMarkerCommand : public core::ICommand {
public:
    InsertMarkerCommand(mesh::MarkerHandler* markers, mesh::ISceneView* view, CropSpline* spline, int position,
                        const core::Vec3& point, double radius, bool batched = false);

    void execute() override;
    void undo() override;
    void redo() override;
    bool succeeded() const override { return markerId_ >= 0; }
    std::string name() const override { return "InsertMarkerCommand"; }
    std::string category() const override { return "marker"; }

    std::int32_t markerId() const { return markerId_; }

private:
    void insert();

    mesh::MarkerHandler* markers_;
    mesh::ISceneView* view_;
    CropSpline* spline_;
    int position_;
    core::Vec3 point_;
    double radius_;
    bool batched_;
    std::int32_t markerId_ = -1;
};

// Closes the marker line into a loop (the handler's flag, the curve) and hides the closing preview.
// `batched` as for InsertMarkerCommand.
class CloseCropLoopCommand : public core::ICommand {
public:
    CloseCropLoopCommand(bool& loopClosed, mesh::MarkerHandler* markers, mesh::ISceneView* view, CropSpline* spline,
                         bool batched = false);

    void execute() override;
    void undo() override;
    void redo() override { execute(); }
    bool succeeded() const override { return done_; }
    std::string name() const override { return "CloseCropLoopCommand"; }
    std::string category() const override { return "marker"; }

private:
    void setClosed(bool closed);

    bool& loopClosed_;
    mesh::MarkerHandler* markers_;
    mesh::ISceneView* view_;
    CropSpline* spline_;
    bool batched_;
    bool done_ = false;
};

// A drag of the curve between two markers; refused (no effect) once the curve was rebuilt.
class AdjustCropSegmentCommand : public core::ICommand {
public:
    AdjustCropSegmentCommand(CropSpline* spline, SegmentAdjustment adjustment);

    void execute() override;
    void undo() override;
    void redo() override { execute(); }
    bool succeeded() const override { return adjustment_.valid; }
    std::string name() const override { return "AdjustCropSegmentCommand"; }
    std::string category() const override { return "marker"; }

private:
    CropSpline* spline_;
    SegmentAdjustment adjustment_;
};

// A generated loop as markers appended in order, then closed; recorded only for 3 points or more.
// The curve and the view are redrawn once per execute, undo and redo, not once per marker.
class InjectCropLoopCommand : public core::ICommand {
public:
    InjectCropLoopCommand(mesh::MarkerHandler* markers, mesh::ISceneView* view, CropSpline* spline, bool& loopClosed,
                          std::vector<core::Vec3> loop, double markerRadius);
    ~InjectCropLoopCommand() override;

    void execute() override;
    void undo() override;
    void redo() override;
    bool succeeded() const override { return succeeded_; }
    std::string name() const override { return "InjectCropLoopCommand"; }
    std::string category() const override { return "marker"; }

private:
    void redraw();

    mesh::MarkerHandler* markers_;
    mesh::ISceneView* view_;
    CropSpline* spline_;
    bool& loopClosed_;
    std::vector<core::Vec3> loop_;
    double markerRadius_;
    std::vector<std::unique_ptr<core::ICommand>> subCommands_;
    bool succeeded_ = false;
};

} // namespace crop

} // namespace fendral::tools
