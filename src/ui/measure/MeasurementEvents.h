#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// Results of the measurement tools of the 3D view, as the measurement cards and the
// tutorial read them. Lengths in millimetres, areas in mm², volumes in mm³, angles in
// degrees. The angle results are mesh::AngleMeasureCalculatedEvent and
// mesh::AngleMeasureClearedEvent.

namespace fendral::ui {

// The distance tool's points changed: the surface length along them and the straight
// distances between the first and the last point in the three planes.
struct DistanceMeasurementUpdatedEvent {
    std::int32_t pointCount = 0;
    // A path between the points is still being computed: no total length yet.
    bool pathPending = false;
    std::optional<double> totalLength;
    std::optional<double> distanceYZ;
    std::optional<double> distanceXZ;
    std::optional<double> distanceXY;
};

struct DistanceMeasureClearedEvent { };

struct VolumeMeasurementCalculatedEvent {
    double volume = 0.0;
    double surfaceArea = 0.0;
    bool valid = false;
};

struct VolumeMeasureClearedEvent { };

// One perimeter ring as its card lists it.
struct PerimeterRingRow {
    std::int32_t ringId = -1;
    std::int32_t number = 0;
    double perimeter = 0.0;
    bool hasContour = false;
    double height = 0.0; // above the lowest point of the working mesh
    double sagittalTilt = 0.0;
    double coronalTilt = 0.0;
};

struct PerimeterRingsUpdatedEvent {
    std::vector<PerimeterRingRow> rings;
    std::int32_t selectedRingId = -1;
    bool active = false;
};

// Requests of the perimeter ring card: a numeric edit (preview while scrubbing) and a
// selection.
struct PerimeterRingEditRequestedEvent {
    std::int32_t ringId = -1;
    bool preview = false;
    double height = 0.0;
    bool hasHeight = false;
    double sagittalTilt = 0.0;
    bool hasSagittalTilt = false;
    double coronalTilt = 0.0;
    bool hasCoronalTilt = false;
};

struct PerimeterRingSelectRequestedEvent {
    std::int32_t ringId = -1;
};

// Perimeter rings under the pointer in the 3D view: kind 0 hover, 1 leave, 2 press, 3 drag,
// 4 release; part 0 ring body, 1 sagittal and 2 coronal tilt handle; x, y are the event's
// display position (device pixels).
struct PerimeterRingPointerEvent {
    std::int32_t kind = 0;
    std::int32_t ringId = -1;
    std::int32_t part = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// A ring to delete; a negative id means the selected ring.
struct PerimeterRingDeleteRequestedEvent {
    std::int32_t ringId = -1;
};

} // namespace fendral::ui
