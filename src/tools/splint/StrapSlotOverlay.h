#pragma once

#include "tools/splint/StrapSlotGeometry.h"
#include "viewport/IStrapSlotOverlay.h"

#include <vtkSmartPointer.h>

#include <vector>

class vtkActor;
class vtkProp;
class vtkRenderer;

namespace fendral::tools::splint {

// The preview of the strap slots in the 3D view, one record per slot in the tool's order: an
// orange body (the stadium a cut slot removes, or the placed part of an add slot), and for
// the active slot in edit mode a blue rotation arc with two arrow handles. Draws in a layer
// renderer over the scene (made on the first slot added with a renderer that has a window),
// and answers the input router's picks. Nothing of it is pickable outside edit mode.
// GUI thread only.
class StrapSlotOverlay : public viewport::IStrapSlotOverlay {
public:
    ~StrapSlotOverlay() override;

    void addSlot(const StrapSlot& slot, vtkRenderer* mainRenderer);
    void updateSlot(int index, const StrapSlot& slot);
    // Later records move down; an active slot after the removed one keeps pointing at the
    // same slot, the removed active slot leaves none active.
    void removeSlot(int index);
    void clear();
    void setActiveSlot(int index);
    void setEditMode(bool enabled);
    int activeIndex() const { return activeIndex_; }
    int slotCount() const { return static_cast<int>(records_.size()); }
    // 0 body, 1 start handle, 2 end handle, 3 arc; index -1 for a prop of no slot.
    void hitTest(vtkProp* prop, int& index, int& part) const;
    vtkActor* body(int index) const;
    vtkActor* arc(int index) const;

    vtkRenderer* renderer() const override;
    Part partOf(vtkProp* prop) const override;
    std::array<double, 3> slotCentre(int slot) const override;
    void setSlotPickable(int slot, bool pickable) override;

private:
    struct Record {
        vtkSmartPointer<vtkActor> body;
        vtkSmartPointer<vtkActor> arc;
        vtkSmartPointer<vtkActor> handleStart;
        vtkSmartPointer<vtkActor> handleEnd;
        SlotVector center{0.0, 0.0, 0.0};
    };
    void build(Record& record, const StrapSlot& slot);
    void refresh();
    vtkRenderer* target() const;

    std::vector<Record> records_;
    bool editMode_ = false;
    int activeIndex_ = -1;
    vtkSmartPointer<vtkRenderer> layer_;
    vtkRenderer* mainRenderer_ = nullptr;
};

} // namespace fendral::tools::splint
