#pragma once

#include <vtkSmartPointer.h>

#include <map>
#include <optional>
#include <vector>

class vtkActor;
class vtkCellPicker;
class vtkDataSet;
class vtkRenderer;
class vtkStaticCellLocator;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::viewport {

// The pick targets of the perimeter ring tool in the 3D view: hovering a ring part reports it,
// a press on one starts a drag that follows the cursor until the release; all of it is
// published as PerimeterRingPointerEvent. The picker sees only the target actors, so a ring
// in front of the mesh always wins. Cell locators are kept per dataset and rebuilt only when
// the dataset changes, so the pick on every hover move stays cheap on large ring tubes.
// GUI thread only.
class PerimeterRingTargets {
public:
    struct Target {
        vtkSmartPointer<vtkActor> actor;
        int ringId = -1;
        int part = 0;
    };
    // Cursors the caller shows after a hover; values are VTK's cursor shapes.
    enum class Cursor { Unchanged = -1, Default = 0, Hand = 9 };

    PerimeterRingTargets();
    ~PerimeterRingTargets();

    // Replaces the whole list; an empty list also ends a drag and forgets the hovered ring,
    // without publishing anything.
    void setTargets(std::vector<Target> targets);
    bool hasTargets() const { return !targets_.empty(); }
    bool dragging() const { return dragging_; }
    int hovered() const { return hovered_; }

    // The first target whose actor is under (x, y) in the renderer, if any.
    std::optional<Target> pick(int x, int y, vtkRenderer* renderer);
    // True when the press grabbed a ring part (the press is taken).
    bool press(int x, int y, core::EventBus& bus, vtkRenderer* renderer);
    // True when a drag handled the move.
    bool move(int x, int y, core::EventBus& bus);
    Cursor hover(int x, int y, core::EventBus& bus, vtkRenderer* renderer);
    // True when a drag ended.
    bool release(int x, int y, core::EventBus& bus);

    // The cached locator of a dataset, null when there is none.
    vtkStaticCellLocator* locatorFor(vtkDataSet* dataSet) const;

private:
    struct CachedLocator {
        vtkSmartPointer<vtkStaticCellLocator> locator;
        unsigned long dataSetTime = 0;
    };

    vtkCellPicker* picker();
    void rebuildLocators();

    std::vector<Target> targets_;
    bool dirty_ = false;
    vtkSmartPointer<vtkCellPicker> picker_;
    // Each locator holds its dataset, so a key cannot be reused by another dataset while cached.
    std::map<vtkDataSet*, CachedLocator> locators_;
    bool dragging_ = false;
    int dragRing_ = -1;
    int dragPart_ = 0;
    int hovered_ = -1;
};

} // namespace fendral::viewport
