#pragma once

#include <vtkType.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class vtkDataArray;
class vtkPolyData;

namespace fendral::mesh {

// What an edit that only moves points (a sculpt stroke, a brush dab) changed on a surface:
// the ids of the points whose coordinates or point data differ, and for the coordinates and
// each point-data array the values of those points before and after, byte for byte. Undoing
// and redoing write one side back in place, so holders of the surface object see the change
// and nothing is copied; what is kept grows with the points that moved, not with the surface.
//
// Pure VTK, no Qt; not thread-safe on a shared surface.
class PointChanges {
public:
    // Empty when the two surfaces differ in more than point values: other cells or point
    // counts, other point-data arrays (names, kinds, components, the attribute each one is),
    // other cell or field data, or arrays not laid out as plain values. One pass over both
    // surfaces' cells and points.
    static std::optional<PointChanges> between(vtkPolyData* before, vtkPolyData* after);

    // Write the values from before (after) the edit into the surface in place and mark what
    // they changed modified. False, with the surface untouched, when it does not have the
    // point count and coordinate kind recorded. A point-data array recorded that the surface
    // no longer has (or has in another kind) is left out, and one it gained since is left
    // alone: display arrays come and go with the tools that show them. An empty record
    // changes nothing and succeeds.
    bool restoreBefore(vtkPolyData* surface) const;
    bool restoreAfter(vtkPolyData* surface) const;

    std::size_t changedPointCount() const { return ids_.size(); }
    // Bytes of the ids and values kept.
    std::size_t bytes() const;

private:
    // One array of values per point: the coordinates (no name) or a point-data array.
    struct Values {
        bool coordinates = false;
        std::string name;
        int dataType = 0;
        int components = 0;
        std::size_t tupleBytes = 0;
        std::vector<unsigned char> before;
        std::vector<unsigned char> after;
    };

    bool write(vtkPolyData* surface, bool before) const;
    // The surface's arrays matching values_, in its order; null where one is missing, and
    // empty when the coordinates do not match.
    std::vector<vtkDataArray*> targetsIn(vtkPolyData* surface) const;

    vtkIdType pointCount_ = 0;
    std::vector<vtkIdType> ids_;
    std::vector<Values> values_;
};

} // namespace fendral::mesh
