/*
 * Adds up the memory of several surfaces and reads the surface out of a mesh that may be null.
 */
#include "mesh/KeptBytes.h"

#include "mesh/Mesh.h"

#include <vtkPolyData.h>

#include <unordered_set>

namespace fendral::mesh {

std::size_t keptBytes(std::initializer_list<vtkPolyData*> surfaces)
{
    std::unordered_set<vtkPolyData*> counted;
    std::size_t total = 0;
    for (vtkPolyData* surface : surfaces) {
        // The insert fails for a pointer already seen, so {a, a, null} adds a once.
        if (surface && counted.insert(surface).second) {
            // VTK answers in KiB: 3 becomes 3072 bytes.
            total += static_cast<std::size_t>(surface->GetActualMemorySize()) * 1024u;
        }
    }
    return total;
}

vtkPolyData* surfaceOf(const Mesh* mesh)
{
    return mesh ? mesh->polyData.Get() : nullptr;
}

} // namespace fendral::mesh
