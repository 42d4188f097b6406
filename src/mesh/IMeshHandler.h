#pragma once

namespace fendral::mesh {

// Base of the mesh model's handlers; only handlers that react to bus events themselves
// override subscribeToMeshEvents.
class IMeshHandler {
public:
    virtual ~IMeshHandler() = default;
    virtual void subscribeToMeshEvents() { }
};

} // namespace fendral::mesh
