#pragma once

#include <cstdint>

namespace fendral::mesh {

class HeadMarker;
class HeadMarkerHandler;

// Placement of the head landmarks held by the mesh model's HeadMarkerHandler. Types 0 to
// 5 are markers (3 left ear, 4 right ear, 5 nasion); 6 means no type. GUI thread only.

inline constexpr std::int32_t kNoHeadMarkerType = 6;
inline constexpr double kHeadMarkerRadius = 1.5;

// The first marker of that type in the handler's list, or null.
HeadMarker* headMarkerOfType(const HeadMarkerHandler& handler, std::int32_t type);

// Removes every marker of the type, keeping the others in order; their actors are left
// where they are (callers take them out of the scene).
void removeHeadMarkersOfType(HeadMarkerHandler& handler, std::int32_t type);

// Replaces the markers of the type by one sphere of radius 1.5 centred at (x, y, z),
// coloured by type, appended to the list; adds nothing to the scene. Returns the new
// marker, or null for a type outside 0 to 5 (which only removes).
HeadMarker* placeHeadMarker(HeadMarkerHandler& handler, std::int32_t type, double x, double y, double z);

} // namespace fendral::mesh
