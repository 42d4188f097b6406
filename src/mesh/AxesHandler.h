#pragma once

#include "core/events/BusSubscriptions.h"

#include <vtkWeakPointer.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class vtkRenderWindow;
class vtkRenderer;

namespace fendral::core {
class CommandManager;
class EventBus;
class ICommand;
} // namespace fendral::core

namespace fendral::mesh {

class Axes;
class AxesTranslationGizmo;
class IMeshModule;

// What the axes handler needs from the 3D view: its main renderer and render window
// (either may be missing) and the undoable translation of the working mesh by a drag's
// offset (the scene view and body preview live behind that factory).
struct AxesDragView {
    using TranslateCommandFactory = std::function<std::unique_ptr<core::ICommand>(const std::array<double, 3>& offset)>;

    vtkWeakPointer<vtkRenderer> renderer;
    vtkWeakPointer<vtkRenderWindow> renderWindow;
    TranslateCommandFactory makeTranslateCommand;
};

// Drags the working mesh along one axis with the translation gizmo: during the drag the
// mesh and the head markers move by a user transform on their actors (renders through the
// interaction throttle); at the end one undoable translation moves the points.
// GUI thread only.
class AxesHandler {
public:
    AxesHandler();
    ~AxesHandler();

    void registerEvents(core::EventBus* bus, core::CommandManager* commandManager, IMeshModule* meshModule,
                        AxesDragView view);

    bool active = false;
    // -1 when idle, else 0 x, 1 y, 2 z.
    std::int32_t axis = -1;
    // Millimetres accumulated during the current drag.
    std::array<double, 3> offset = {0.0, 0.0, 0.0};
    std::shared_ptr<Axes> axes;
    // Created and shown by the head-clinical code.
    std::unique_ptr<AxesTranslationGizmo> translationGizmo;

private:
    void onStarted(std::int32_t startedAxis);
    void onTranslate(std::int32_t movedAxis, double step);
    void onStopped();
    void rebuildGizmoIfPlaced();
    void reset();

    core::EventBus* bus_ = nullptr;
    core::CommandManager* commandManager_ = nullptr;
    IMeshModule* meshModule_ = nullptr;
    AxesDragView view_;
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::mesh
