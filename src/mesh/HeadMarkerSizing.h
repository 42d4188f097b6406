#pragma once

namespace fendral::mesh {

class HeadMarkerHandler;

// Resizes every head landmark about the centre of its current surface: a sphere gets the
// radius size, a cube (shape 1) edges of 2 * size; the size is kept as the handler's marker
// radius for later landmarks. GUI thread only.
void setMarkerSize(HeadMarkerHandler& markers, double size);

} // namespace fendral::mesh
