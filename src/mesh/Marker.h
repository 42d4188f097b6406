#pragma once

#include <cstdint>
#include <memory>

namespace fendral::mesh {

class Mesh;

// A small sphere (or, for shape 1, a cube whose edge is twice the radius) at a world
// position, drawn through a shared Mesh. Nothing is added to the scene here.
class Marker {
public:
    static constexpr std::int32_t kSphere = 0;
    static constexpr std::int32_t kCube = 1;

    Marker(double x, double y, double z, double radius, std::int32_t shape = kSphere);
    virtual ~Marker();

    std::shared_ptr<Mesh> mesh;
    double position[3] = {0.0, 0.0, 0.0};
    double radius = 0.0;
    std::int32_t shape = kSphere;
};

// A head landmark: types 0 to 5 (3 left ear, 4 right ear, 5 nasion); 6 means no type.
class HeadMarker : public Marker {
public:
    static constexpr std::int32_t kNoType = 6;

    HeadMarker(double x, double y, double z, double radius, std::int32_t type);

    std::int32_t type = kNoType;
};

// Where the marker is drawn in the world: the centre of its surface moved by its actor's user
// transform, or by the actor's position when it has none. False, out untouched, for a null
// marker or one without a surface.
bool markerWorldPosition(const Marker* marker, double out[3]);

} // namespace fendral::mesh
