#pragma once

#include <initializer_list>

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
} // namespace fendral::mesh

namespace fendral::tools::helmet {

// Takes the named meshes out of the mesh model and their actors out of the view, then asks
// the view for one frame if any was there. Names not in the model are skipped. GUI thread.
void removeSceneMeshes(mesh::IMeshModule* meshModule, mesh::ISceneView* view, std::initializer_list<const char*> names);

} // namespace fendral::tools::helmet
