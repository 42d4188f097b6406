#pragma once

#include "mesh/commands/IHeadSlicer.h"

#include <array>
#include <cstdint>

class vtkActor;

namespace fendral::viewport {

// What the interaction layer needs of the head clinical controller and its slicer to edit
// the measurement lines of the selected slice in the 3D view.
class IHeadSliceEditing {
public:
    struct Slice {
        double height = 0.0;
        double centre[2] = {0.0, 0.0};
        // The line actors by kind (index 1 Rmax .. 6 diagonal 2; index 0 unused), fed by
        // vtkLineSource; null where the slice has no such line.
        std::array<vtkActor*, 7> lines{};
    };

    virtual ~IHeadSliceEditing() = default;
    // Negative when no slice is selected.
    virtual std::int32_t selectedSliceId() const = 0;
    virtual bool lineEditingEnabled() const = 0;
    virtual bool findSlice(std::int32_t sliceId, Slice& slice) const = 0;
    virtual void refreshSelectedSliceView() = 0;
    // The slicer slot the line-editing command keeps (yields null when none exists).
    virtual mesh::HeadSlicerSlot slicerSlot() const = 0;
};

} // namespace fendral::viewport
