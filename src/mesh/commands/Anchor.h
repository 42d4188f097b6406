#pragma once

#include <QString>

#include <memory>

namespace fendral::mesh {

class Mesh;

// The anchor block of the anchor extension: the adapter model beside the program
// ("adapters/adapter.stl"), centred on the origin and scaled to the given sizes, or a box
// of those sizes when there is no usable adapter file. The handler moves its actor into
// place. GUI thread only.
class Anchor {
public:
    Anchor(double sizeX, double sizeY, double sizeZ);

    std::shared_ptr<Mesh> blockMesh;
};

// The block from the adapter file at that path. Sizes of 0.1 or less count as 0.1; the
// file's model is scaled only when all three given sizes are above 0 (else it keeps its
// own dimensions); its bounds are always centred on the origin.
std::shared_ptr<Mesh> loadAdapterModelFrom(const QString& adapterPath, double sizeX, double sizeY, double sizeZ);

// The same with the adapter file beside the program.
std::shared_ptr<Mesh> loadAdapterModel(double sizeX, double sizeY, double sizeZ);

} // namespace fendral::mesh
