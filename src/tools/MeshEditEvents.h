#pragma once

#include "geometry/surface/MeshDensityService.h"

#include <cstdint>

namespace fendral::tools {

// Published on the workspace's bus whenever the working mesh ("default") was given a new polydata.
struct DefaultMeshSurfaceReplacedEvent { };

// The measured density of the working mesh after a change to it.
struct MeshDensityCheckedEvent {
    double meanEdgeLength = 0.0;
    std::int64_t cellCount = 0;
    std::int64_t pointCount = 0;
    std::uint8_t level = 2; // 0 coarse, 1 medium, 2 fine
};

inline MeshDensityCheckedEvent makeMeshDensityCheckedEvent(const geometry::surface::MeshDensityStats& stats)
{
    std::uint8_t level = 2;
    if (stats.level == geometry::surface::MeshDensityLevel::Coarse) {
        level = 0;
    } else if (stats.level == geometry::surface::MeshDensityLevel::Medium) {
        level = 1;
    }
    return {stats.meanEdgeLength, stats.cellCount, stats.pointCount, level};
}

} // namespace fendral::tools
