#pragma once

// Strap slotList of a splint shell: stadium openings cut through the surface, or a strap part
// (a template solid scaled and turned to the slot) united with the closed shell. Free
// functions; the shell given is only read. They run on a worker: they read the cancel flag
// between stages and call progress from the calling thread.

#include "core/Result.h"

#include <vtkSmartPointer.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

class vtkPolyData;

namespace fendral::tools::splint {

using SlotVector = std::array<double, 3>;

// One slot: centre on the surface, axis along the picked face's normal, the direction its
// length takes at rotation 0 (unit, across the axis), stadium length tip to tip and width,
// the extent along the axis, and the turn about the axis (degrees, kept in [-180, 180]).
struct StrapSlot {
    SlotVector center{0.0, 0.0, 0.0};
    SlotVector normal{0.0, 0.0, 1.0};
    SlotVector direction{1.0, 0.0, 0.0};
    double lengthMm = 25.0;
    double widthMm = 4.0;
    double extrusionMm = 15.0;
    double rotationDeg = 0.0;
    bool addMode = false;

    bool operator==(const StrapSlot& other) const
    {
        return center == other.center && normal == other.normal && direction == other.direction &&
               lengthMm == other.lengthMm && widthMm == other.widthMm && extrusionMm == other.extrusionMm &&
               rotationDeg == other.rotationDeg && addMode == other.addMode;
    }
};

// The slot's frame: U its length direction (direction turned by rotationDeg about N), V = N x U
// its width direction, N the unit axis.
struct SlotFrame {
    SlotVector u;
    SlotVector v;
    SlotVector n;
};
SlotFrame slotFrame(const StrapSlot& slot);

using SlotProgress = std::function<void(int)>;

// Refines the shell only near the slots (triangles the prisms' walls cross, down to an eighth of
// the smallest slot size, at most triangleBudget triangles more than the input), removes
// what lies inside the union of the slots' stadium prisms but a band 1 % of the
// smallest half width deep along their walls, and cleans the result. The input
// unchanged for no slots; null for a null shell or a cancel.
vtkSmartPointer<vtkPolyData> cutStrapSlots(vtkPolyData* shell, const std::vector<StrapSlot>& slotList,
                                           const SlotProgress& progress, const std::atomic<bool>* cancel,
                                           long long triangleBudget = 100000);

// The closed shell united with one placed strap part per slot (exact booleans). Refuses with
// the key of the reason and a null mesh: no template ("strap_slot_no_template"), a shell or
// part that is not closed or crosses itself (the boolean's keys), a cancel
// ("status_cancelled_fmt"). No slots: the input itself.
core::Result<vtkSmartPointer<vtkPolyData>> addStrapSlots(vtkPolyData* shell, const std::vector<StrapSlot>& slotList,
                                                         const SlotProgress& progress, const std::atomic<bool>* cancel);

// A private copy of the strap part template read from the program's resources (the file is
// read once per process); null when it cannot be read. Any thread.
vtkSmartPointer<vtkPolyData> loadStrapSlotTemplate();

// The template moved onto the slot: its base centre to 1 mm below the slot's centre along N,
// scaled to length x width x extrusion, template x along U, y along V, z along N.
vtkSmartPointer<vtkPolyData> placeStrapSlotTemplate(vtkPolyData* part, const StrapSlot& slot);

// The placed template of one slot; null without a template.
vtkSmartPointer<vtkPolyData> makeStrapSlotShape(const StrapSlot& slot);

} // namespace fendral::tools::splint
