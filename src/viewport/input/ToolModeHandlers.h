#pragma once

#include "viewport/input/InputModeHandlerTable.h"
#include "viewport/input/ToolModeHandlerRecipe.h"

#include <vtkSmartPointer.h>

#include <vector>

class vtkActor;
class vtkRenderer;

namespace fendral::viewport {

class BridgeHandleDrag;
class HsdSliceDrag;
class IFingerRotationGizmo;
class ISplintPatternOverlay;
class InputModeContext;
class PerimeterRingTargets;
class PickerSlot;
class StrapSlotDrag;
struct BrushCursor;

// What the router's owner installs and the handlers read at each input; all referenced,
// so a tool that installs or replaces one later is seen at the next input.
struct ToolModeResources {
    BrushCursor& importCleanupBrush;
    BrushCursor& sculptBrush;
    BrushCursor& localSmoothBrush;
    BrushCursor& localRemeshBrush;
    BrushCursor& localInflateBrush;
    BrushCursor& cranialSandBrush;
    const bool& angleMeasureEnabled;
    const bool& distancePickEnabled;
    const bool& distancePickPerimeter;
    PerimeterRingTargets& perimeterRings;
    const vtkSmartPointer<vtkActor>& cropCircleHandle;
    IFingerRotationGizmo* const& fingerRotationGizmo;
    const vtkSmartPointer<vtkRenderer>& fingerRotationRenderer;
    ISplintPatternOverlay* const& splintPatternOverlay;
    BridgeHandleDrag& bridgeHandleDrag;
    StrapSlotDrag& strapSlotDrag;
    HsdSliceDrag& hsdSliceDrag;
    // The helmet tools' picker, shared by the hinge, trim line and slice modes.
    PickerSlot& helmetSlot;
};

// The router's table of tool-mode handlers, the recipes' entries in the recipes' order. The
// families keep it at one handler per tool mode, so the order they are asked in changes no
// answer. Modes without a handler leave the left button to the camera.
InputModeHandlerTable makeToolModeHandlers(InputModeContext& context, const ToolModeResources& resources,
                                           const std::vector<ToolModeHandlerRecipe>& recipes);

} // namespace fendral::viewport
