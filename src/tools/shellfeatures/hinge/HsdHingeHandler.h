#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "tools/shellfeatures/ShellCutJob.h"
#include "tools/shellfeatures/hinge/HingePattern.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

class vtkActor;
class vtkPolyData;

namespace fendral::tools::shellfeatures {

// What the hinge handler works with.
using HsdHingeHandlerDeps = ShellCutDeps;

// The hinge step of the helmet design. Keeps a two-point hinge line on the working mesh
// ("default"), picked point by point or placed automatically beside the ear, previews the
// slit and hole pattern across it, and on apply cuts the pattern through a copy of the shell
// in the background and replaces the working mesh through one undoable command. Line changes
// are undoable too; they leave the history when the step is left, cleared or applied.
// Driven by bus events, answered with HsdHinge*Event. Everything except the cut runs on the
// GUI thread; the cut reports back through the dispatcher only while the handler lives, and
// is dropped when the working mesh changed meanwhile.
class HsdHingeHandler : public core::ITool {
public:
    using Point = std::array<double, 3>;

    static constexpr const char* kGateLabel = "hsd_op_hinge";
    static constexpr const char* kLineCategory = "hsd_hinge_line";

    explicit HsdHingeHandler(HsdHingeHandlerDeps deps);
    ~HsdHingeHandler() override;
    HsdHingeHandler(const HsdHingeHandler&) = delete;
    HsdHingeHandler& operator=(const HsdHingeHandler&) = delete;

    void subscribeToEvents();

    void activate() override;
    void deactivate() override;
    void execute() override { previewHinge(params_); }
    bool isActive() const override { return active_; }

    void addLinePoint(double x, double y, double z);
    void previewHinge(const HingeParams& params);
    void autoPlaceLine(bool rightSide, double lengthMm, double shiftMm, double angleDeg);
    void applyHinge();
    // Asked before every preview, placement and cut: a key not empty refuses with that status
    // (a design whose shell is already a closed solid); empty: the working mesh is cut.
    void setRefusal(std::function<std::string()> refusal);
    void clearHinge();

    std::unique_ptr<core::ICommand> makeLinePointsCommand(const std::vector<Point>& before,
                                                          const std::vector<Point>& after);

    // State, for the wiring and tests.
    const std::vector<Point>& linePoints() const { return linePoints_; }
    const HingeParams& params() const { return params_; }
    std::uint8_t rightSide() const { return rightSide_; }
    std::size_t lineActorCount() const { return lineActors_.size(); }
    std::size_t previewActorCount() const { return previewActors_.size(); }
    // Waits for the running cut (tests); its answer still comes through the dispatcher.
    void waitForCut();

private:
    vtkPolyData* workingPolyData() const;
    void onLinePointsChanged();
    void rebuildLineActor();
    void removeActors(std::vector<vtkSmartPointer<vtkActor>>& actors);
    void render();
    void purgeLineCommands();
    void startHingeCut(vtkPolyData* mesh);
    void onCutFinished(vtkSmartPointer<vtkPolyData> result);
    void finishGateJob();
    void publishPreview(bool ok, int cuts, int holes, const char* key);

    HsdHingeHandlerDeps deps_;
    bool subscribed_ = false;
    bool active_ = false;
    HingePatternService service_;
    HingeParams params_;
    std::vector<Point> linePoints_;
    std::function<std::string()> refusal_;
    std::uint8_t rightSide_ = 0;
    std::vector<vtkSmartPointer<vtkActor>> lineActors_;
    std::vector<vtkSmartPointer<vtkActor>> previewActors_;
    std::atomic<bool> cancelFlag_{false};
    std::future<void> cutTask_;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    core::BusSubscriptions subscriptions_;

    // What the running cut was computed from, to drop a result the mesh has outgrown.
    CutSourceStamp cutSource_;
};

} // namespace fendral::tools::shellfeatures
